// Where a parameter's value comes from: the neutral values of misses, built-in ids before the
// sheets, ids past the built-in lists, and buffers that hold no buffer; the inline answer of the
// local sheet against the whole lookup.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/ShaderState/ShaderValueLookup.h"
#include "Runtime/GfxDevice/Textures/TextureDefaults.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"

namespace
{
int32_t LookupName(const char* name)
{
    int32_t id = -1;
    InternPropertyName(id, name);
    return id;
}

TEST(ShaderValueLookupDefaults, MissesGiveTheNeutralValueOfTheirKind)
{
    ShaderParameterSheet local, global;
    BuiltinShaderParamValues builtins;
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float zero[16] = {};
    struct Row
    {
        const char* what;
        int32_t name;
        ShaderParamType type;
        ShaderValueSource source;
        const float* expected;
        size_t floats;
    };
    const Row rows[] = {
        {"float of -1", -1, kShaderParamFloat, kShaderValueNoName, zero, 1},
        {"float nobody holds", LookupName("_LookupMissFloat"), kShaderParamFloat, kShaderValueNotFound, zero, 1},
        {"vector nobody holds", LookupName("_LookupMissVector"), kShaderParamVector, kShaderValueNotFound, zero, 4},
        {"matrix nobody holds", LookupName("_LookupMissMatrix"), kShaderParamMatrix, kShaderValueNotFound, identity, 16},
        {"matrix of -1", -1, kShaderParamMatrix, kShaderValueNoName, identity, 16},
        {"vector past the built-in list", MakeBuiltinPropertyId(kBuiltinPropertyVector, 114), kShaderParamVector,
            kShaderValueNotFound, zero, 4},
        {"matrix past the built-in list", MakeBuiltinPropertyId(kBuiltinPropertyMatrix, 22), kShaderParamMatrix,
            kShaderValueNotFound, identity, 16},
        {"any index a script passes", MakeBuiltinPropertyId(kBuiltinPropertyVector, 0x3FFFFFFF), kShaderParamVector,
            kShaderValueNotFound, zero, 4},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        const ShaderValueLookup found = LookupShaderValue(row.name, row.type, &local, &global, &builtins);
        EXPECT_EQ(found.source, row.source);
        ASSERT_NE(found.data, nullptr);
        EXPECT_EQ(std::memcmp(found.data, row.expected, row.floats * 4), 0);
    }
}

TEST(ShaderValueLookupDefaults, BuiltinIdsReadTheStoreBeforeAnySheet)
{
    BuiltinShaderParamValues builtins;
    const int32_t time = LookupName("_Time");
    builtins.GetWritableVectorParam(GetBuiltinPropertyIndex(time)) = Vector4f(1, 2, 3, 4);
    ShaderParameterSheet local;
    local.SetVector(time, Vector4f(9, 9, 9, 9));
    const ShaderValueLookup found = LookupShaderValue(time, kShaderParamVector, &local, nullptr, &builtins);
    EXPECT_EQ(found.source, kShaderValueFromBuiltin);
    float x;
    std::memcpy(&x, found.data, 4);
    EXPECT_EQ(x, 1.0f);

    // Both sheets: the first answers.
    const int32_t both = LookupName("_LookupBothSheets");
    ShaderParameterSheet first, second;
    first.SetFloat(both, 1.0f);
    second.SetFloat(both, 2.0f);
    EXPECT_EQ(LookupShaderValue(both, kShaderParamFloat, &first, &second, &builtins).source, kShaderValueFromLocal);
}

TEST(ShaderValueLookupDefaults, WritesPastTheBuiltinListsTouchNoNeighbour)
{
    BuiltinShaderParamValues builtins;
    const Vector4f lastVector = builtins.GetVectorParam(kBuiltinVectorParamCount - 1);
    const Matrix4x4f firstMatrix = builtins.GetMatrixParam(0);
    builtins.GetWritableVectorParam(kBuiltinVectorParamCount) = Vector4f(5, 5, 5, 5);
    builtins.GetWritableVectorParam(-1) = Vector4f(5, 5, 5, 5);
    builtins.GetWritableMatrixParam(kBuiltinMatrixParamCount).SetIdentity();
    builtins.SetTexParam(kBuiltinTexParamCount, 7, 2);
    EXPECT_EQ(std::memcmp(&builtins.GetVectorParam(kBuiltinVectorParamCount - 1), &lastVector, sizeof(lastVector)), 0);
    EXPECT_EQ(std::memcmp(&builtins.GetMatrixParam(0), &firstMatrix, sizeof(firstMatrix)), 0);
    EXPECT_EQ(builtins.GetTexParam(kBuiltinTexParamCount - 1).m_TextureID, 0u);
}

TextureID DefaultTextureOfDimension(int32_t dimension)
{
    return TextureID(100 + dimension);
}

// A texture nobody set: the default texture of the wanted dimension, once the textures subsystem
// names one; a 3D texture is skipped for a 2D request and taken for "any" (1).
TEST(ShaderValueLookupDefaults, MissingTexturesTakeTheInstalledDefault)
{
    const int32_t name = LookupName("_LookupVolume");
    ShaderParameterSheet local;
    local.SetTextureProperty(name, 9, 3);
    EXPECT_EQ(LookupShaderTexture(name, 3, &local, nullptr, nullptr).value.textureID, 9u);
    EXPECT_EQ(LookupShaderTexture(name, 1, &local, nullptr, nullptr).value.textureID, 9u);
    EXPECT_EQ(LookupShaderTexture(name, 2, &local, nullptr, nullptr).source, kShaderValueNotFound);
    EXPECT_EQ(LookupShaderTexture(LookupName("_LookupNoTexture"), 2, &local, nullptr, nullptr).value.textureID, 0u);

    SetDefaultTextureHook(&DefaultTextureOfDimension);
    const ShaderTextureLookup missing = LookupShaderTexture(LookupName("_LookupNoTexture"), 2, &local, nullptr, nullptr);
    EXPECT_EQ(missing.value.textureID, 102u);
    EXPECT_EQ(missing.value.dimension, 2);
    EXPECT_EQ(missing.source, kShaderValueNotFound);
    SetDefaultTextureHook(nullptr);
    EXPECT_EQ(GetDefaultTextureID(2), 0u);
}

// A material's texture property left empty draws the built-in texture its shader declared as the
// default ("white" here) when the device's store holds it; without it, or without a declared
// default, the installed default of its dimension; a texture set on the entry wins over both.
TEST(ShaderValueLookupDefaults, AnEmptyTextureTakesTheDefaultItsShaderDeclared)
{
    BuiltinShaderParamValues builtins;
    const int32_t white = LookupName("white");
    ASSERT_EQ(GetBuiltinPropertyKind(white), kBuiltinPropertyTexture);
    builtins.SetTexParam(GetBuiltinPropertyIndex(white), 55, 2);
    const int32_t declared = LookupName("_LookupDeclaredWhite");
    const int32_t plain = LookupName("_LookupNoDeclaredDefault");
    ShaderParameterSheet local;
    const SheetDefaultTexture whiteDefault {"white", 2};
    local.SetTextureDerivedProperties(TexturePropertyNames(declared), &whiteDefault);
    local.SetTextureDerivedProperties(TexturePropertyNames(plain), nullptr);
    SetDefaultTextureHook(&DefaultTextureOfDimension);

    EXPECT_EQ(LookupShaderTexture(declared, 2, &local, nullptr, &builtins).value.textureID, 55u);
    EXPECT_EQ(LookupShaderTexture(plain, 2, &local, nullptr, &builtins).value.textureID, 100u);
    // No store, or a store without that texture: the installed default.
    EXPECT_EQ(LookupShaderTexture(declared, 2, &local, nullptr, nullptr).value.textureID, 100u);
    BuiltinShaderParamValues empty;
    EXPECT_EQ(LookupShaderTexture(declared, 2, &local, nullptr, &empty).value.textureID, 100u);
    // A global texture of the name still comes before the declared default.
    ShaderParameterSheet global;
    global.SetTextureProperty(declared, 77, 2);
    EXPECT_EQ(LookupShaderTexture(declared, 2, &local, &global, &builtins).value.textureID, 77u);
    local.SetTextureProperty(declared, 9, 2);
    EXPECT_EQ(LookupShaderTexture(declared, 2, &local, nullptr, &builtins).value.textureID, 9u);
    SetDefaultTextureHook(nullptr);
}

TEST(ShaderValueLookupDefaults, ABufferPropertyHoldingNoBufferFallsThrough)
{
    const int32_t name = LookupName("_LookupBuffer");
    ShaderParameterSheet local, global;
    local.SetBuffer(name, 0);
    global.SetBuffer(name, 42);
    ShaderBufferLookup found = LookupShaderBuffer(name, &local, &global);
    EXPECT_EQ(found.source, kShaderValueFromGlobal);
    EXPECT_EQ(found.buffer, 42u);
    global.SetBuffer(name, 0);
    found = LookupShaderBuffer(name, &local, &global);
    EXPECT_EQ(found.source, kShaderValueNotFound);
    EXPECT_EQ(found.buffer, 0u);
    EXPECT_EQ(LookupShaderBuffer(-1, &local, &global).source, kShaderValueNoName);
}
// A material-like sheet: `floats` floats, `vectors` vectors (the second one an array of three),
// two matrices (the first an array of two), a texture and a buffer, each name made of `prefix`;
// the first float appended a second time when `duplicate` (the first of the two answers).
void FillLookupSheet(ShaderParameterSheet& sheet, const std::string& prefix, int32_t floats, int32_t vectors, bool duplicate,
    std::vector<int32_t>& names)
{
    for (int32_t i = 0; i < floats; ++i)
    {
        names.push_back(LookupName((prefix + "Float" + std::to_string(i)).c_str()));
        sheet.SetFloat(names.back(), float(i) + 0.5f);
    }
    for (int32_t i = 0; i < vectors; ++i)
    {
        names.push_back(LookupName((prefix + "Vector" + std::to_string(i)).c_str()));
        const float values[12] = {float(i), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
        sheet.AddArrayProperty(names.back(), kShaderParamVector, values, i == 1 ? 3 : 1);
    }
    for (int32_t i = 0; i < 2; ++i)
    {
        names.push_back(LookupName((prefix + "Matrix" + std::to_string(i)).c_str()));
        float matrices[32] = {};
        matrices[0] = float(i + 2);
        sheet.AddArrayProperty(names.back(), kShaderParamMatrix, matrices, i == 0 ? 2 : 1);
    }
    names.push_back(LookupName((prefix + "Texture").c_str()));
    sheet.SetTextureProperty(names.back(), 5, 2);
    names.push_back(LookupName((prefix + "Buffer").c_str()));
    sheet.SetBuffer(names.back(), 6);
    if (duplicate && floats > 0)
        sheet.FindOrAddProperty(names[names.size() - size_t(vectors) - 4 - size_t(floats)], kShaderParamFloat, 1, kShaderPropertyFlagAppend);
}

// The local sheet's ordinary names are answered inline; LookupBeyondLocal, given the local sheet,
// is the whole lookup as it ran before (built-ins, local, global, neutral values), so the two must
// agree field by field on every sheet pair, name and section asked: the sheets' own names asked in
// every section (type mismatches), names only the other sheet holds, a name nobody holds, -1,
// built-in ids of each kind with and without a store (and past the lists), sections past the last
// one, empty sheets, sections longer than sixteen names, a sheet viewing its flat image.
TEST(ShaderValueLookupPaths, TheInlineAnswerMatchesTheWholeLookup)
{
    std::vector<int32_t> names;
    ShaderParameterSheet empty;
    ShaderParameterSheet material;
    FillLookupSheet(material, "_LookupPathMaterial", 3, 5, true, names);
    ShaderParameterSheet wide;
    FillLookupSheet(wide, "_LookupPathWide", 21, 18, true, names);
    ShaderParameterSheet global;
    FillLookupSheet(global, "_LookupPathGlobal", 2, 2, false, names);
    // Names the material holds too, one in another section than the material's.
    global.SetFloat(LookupName("_LookupPathMaterialFloat1"), 7.0f);
    global.SetVector(LookupName("_LookupPathMaterialFloat2"), Vector4f(1, 2, 3, 4));
    const int32_t time = LookupName("_Time");
    material.SetVector(time, Vector4f(9, 9, 9, 9));
    std::vector<uint8_t> image(material.GetFlatSize());
    material.WriteFlat(image.data());
    ShaderParameterSheet viewed;
    ASSERT_TRUE(viewed.AttachFlat(image.data(), image.size()));

    names.push_back(LookupName("_LookupPathNobody"));
    names.push_back(kNonInitializedPropertyId);
    names.push_back(time);
    names.push_back(MakeBuiltinPropertyId(kBuiltinPropertyMatrix, 0));
    names.push_back(MakeBuiltinPropertyId(kBuiltinPropertyTexture, 0));
    names.push_back(MakeBuiltinPropertyId(kBuiltinPropertyVector, kBuiltinVectorParamCount));
    names.push_back(MakeBuiltinPropertyId(kBuiltinPropertyMatrix, 0x3FFFFFFF));
    names.push_back(0);

    BuiltinShaderParamValues builtins;
    builtins.GetWritableVectorParam(GetBuiltinPropertyIndex(time)) = Vector4f(1, 2, 3, 4);
    const ShaderParameterSheet* locals[] = {nullptr, &empty, &material, &wide, &viewed};
    const ShaderParameterSheet* globals[] = {nullptr, &empty, &global, &material};
    const BuiltinShaderParamValues* stores[] = {nullptr, &builtins};
    const ShaderParamType types[] = {kShaderParamFloat, kShaderParamVector, kShaderParamMatrix, kShaderParamTexture,
        kShaderParamBuffer, kShaderParamTypeCount, ShaderParamType(-1), ShaderParamType(99)};
    int32_t localAnswers = 0;
    for (const ShaderParameterSheet* local : locals)
        for (const ShaderParameterSheet* globalSheet : globals)
            for (const BuiltinShaderParamValues* store : stores)
                for (const int32_t name : names)
                    for (const ShaderParamType type : types)
                    {
                        const ShaderValueLookup fast = LookupShaderValue(name, type, local, globalSheet, store);
                        const ShaderValueLookup whole = ShaderValueLookupDetail::LookupBeyondLocal(name, type, local, globalSheet, store);
                        const bool same = fast.data == whole.data && fast.availableCount == whole.availableCount &&
                            fast.source == whole.source && fast.sourceOffset == whole.sourceOffset;
                        EXPECT_TRUE(same) << "name " << name << " type " << int32_t(type) << " local " << (local != nullptr)
                                          << " global " << (globalSheet != nullptr) << " store " << (store != nullptr);
                        localAnswers += fast.source == kShaderValueFromLocal;
                    }
    // The table reaches the inline answer, not only the out-of-line one.
    EXPECT_GT(localAnswers, 100);
    // The duplicate float: its first property answers.
    const int32_t first = LookupName("_LookupPathWideFloat0");
    const ShaderValueLookup duplicate = LookupShaderValue(first, kShaderParamFloat, &wide, nullptr, nullptr);
    EXPECT_EQ(duplicate.sourceOffset, GetShaderParamOffset(wide.GetPackedWord(0)));
}
} // namespace
