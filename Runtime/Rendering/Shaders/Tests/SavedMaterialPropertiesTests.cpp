// Saved material properties merged with a live sheet (textures resolved from their instance IDs),
// and their name-sorted exports.
#include <cstring>

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/TestSupport/Tests/SheetVectorTestSupport.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Rendering/Shaders/SavedMaterialProperties.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/Tests/TextureTestFixtures.h"

namespace
{
int32_t Id(const char* name)
{
    return PropertyNameToId(name);
}

float StoredFloat(const ShaderParameterSheet& sheet, ShaderParamType type, const char* name, int element = 0)
{
    float value;
    // Values are stored as raw bytes, so element n starts 4 * n bytes in; element 3 of a vector is
    // its w. The name must exist under this type, because Find gives -1 for a missing one and that
    // is not checked here.
    std::memcpy(&value, sheet.GetValueData(sheet.Find(type, Id(name))) + 4 * element, 4);
    return value;
}

SheetTextureEntry SavedTestTextureEntry(const ShaderParameterSheet& sheet, const char* name)
{
    // The entry is returned by value, so it shows the sheet at this moment and has to be fetched
    // again after a merge.
    return sheet.GetTextureEntryAt(sheet.FindTextureEntry(Id(name)));
}

// A shader's declarations as its default sheet holds them: a float, a colour, two textures with
// their derived vectors (_MainTex tiled (2, 3, 0.25, 0.5)) and a texture without derived vectors.
void DeclareShaderProperties(ShaderParameterSheet& sheet)
{
    sheet.SetFloat(Id("_Glossiness"), 0.5f);
    sheet.SetVector(Id("_Color"), Vector4f(1, 1, 1, 1));
    const SheetDefaultTexture white {"white", 2};
    // The call returns the entry's index, which the next call needs to set the tiling of that same
    // entry.
    const uint32_t main = sheet.SetTextureDerivedProperties(TexturePropertyNames(Id("_MainTex")), &white);
    sheet.SetTextureScaleOffsetVector(main, TexturePropertyNames(Id("_MainTex")), Vector4f(2, 3, 0.25f, 0.5f));
    sheet.SetTextureDerivedProperties(TexturePropertyNames(Id("_BumpMap")), &white);
    // Set as a bare texture, so no "_DetailMap_ST" is linked to it. This is the case in which the
    // export has to fall back to identity tiling.
    sheet.SetTextureProperty(Id("_DetailMap"), 0, 2);
}
} // namespace

// The saved textures name real objects: a texture reaches the sheet through the texture setter.
class SavedMaterialPropertiesOnTextures : public TextureTestBase
{
};

TEST_F(SavedMaterialPropertiesOnTextures, SavedValuesReachOnlyDeclaredPropertiesAndTexturesTheirTiling)
{
    Texture2D* texture = MakeTexture2D();
    // The sides differ so that swapped axes would show: the texel size must come out as (1/64,
    // 1/32, 64, 32).
    ASSERT_TRUE(texture->CreatePixelStorage(64, 32, 4, 0, 1, 1, 0));
    texture->Apply(false, false);
    ShaderParameterSheet sheet;
    DeclareShaderProperties(sheet);
    QueltPropertySheet saved;
    saved.m_Floats[Id("_Glossiness")] = 0.75f;
    saved.m_Floats[Id("_NotDeclared")] = 9.0f;
    saved.m_Floats[Id("_Color")] = 7.0f; // declared, but as a vector
    saved.m_Colors[Id("_Color")] = QueltSavedColor {0.1f, 0.2f, 0.3f, 0.4f};
    QueltTexEnv main;
    main.m_Texture = texture->GetInstanceID();
    // One scale and one offset component are set and the others keep their defaults, so the saved
    // tiling is (5, 1, 0, 6). It replaces the declared (2, 3, 0.25, 0.5) as a whole.
    main.m_Scale[0] = 5;
    main.m_Offset[1] = 6;
    saved.m_TexEnvs[Id("_MainTex")] = main;
    // The ID of a texture destroyed since it was saved names nothing.
    Texture2D* gone = MakeTexture2D();
    QueltTexEnv destroyed;
    // The ID is read while the object still exists; the fixture then has to forget the texture
    // before the test destroys it itself.
    destroyed.m_Texture = gone->GetInstanceID();
    Forget(gone);
    DestroyObjectInstance(gone);
    saved.m_TexEnvs[Id("_BumpMap")] = destroyed;

    // The count is taken before the merge, which has to leave it unchanged although the saved
    // sheet holds a name the live sheet lacks.
    const int32_t count = sheet.GetCount();
    saved.AssignDefinedPropertiesTo(sheet);
    EXPECT_EQ(sheet.GetCount(), count) << "nothing is added to the live sheet";
    EXPECT_FALSE(sheet.HasProperty(Id("_NotDeclared")));
    EXPECT_EQ(saved.m_Floats.count(Id("_NotDeclared")), 1u) << "and nothing is removed from the saved one";
    // The saved float "_Color" must not create a float beside the declared vector: a match needs
    // the type as well as the name.
    EXPECT_EQ(sheet.Find(kShaderParamFloat, Id("_Color")), -1);
    EXPECT_EQ(StoredFloat(sheet, kShaderParamFloat, "_Glossiness"), 0.75f);
    EXPECT_EQ(StoredFloat(sheet, kShaderParamVector, "_Color", 3), 0.4f);

    const SheetTextureEntry entry = SavedTestTextureEntry(sheet, "_MainTex");
    EXPECT_EQ(entry.textureID, texture->GetOwnTextureID());
    EXPECT_EQ(entry.dimension, 2);
    ExpectSheetTestVector(sheet, "_MainTex_ST", Vector4f(5, 1, 0, 6));
    ExpectSheetTestVector(sheet, "_MainTex_TexelSize", Vector4f(1.0f / 64, 1.0f / 32, 64, 32));
    // The ID resolves to nothing, so the entry ends with texture 0 rather than keeping a stale
    // one, while its saved tiling is still applied.
    EXPECT_EQ(SavedTestTextureEntry(sheet, "_BumpMap").textureID, 0u);
    ExpectSheetTestVector(sheet, "_BumpMap_ST", Vector4f(1, 1, 0, 0));
}

// An instance ID that names an object of another class binds no texture.
TEST_F(SavedMaterialPropertiesOnTextures, AnObjectThatIsNotATextureBindsNone)
{
    // A live shader object: its ID does resolve, so the class is what has to rule it out.
    Object* notTexture = CreateObjectOfType(Shader::GetClassTypeRecord());
    m_Objects.push_back(notTexture);
    ShaderParameterSheet sheet;
    DeclareShaderProperties(sheet);
    QueltPropertySheet saved;
    QueltTexEnv env;
    env.m_Texture = notTexture->GetInstanceID();
    saved.m_TexEnvs[Id("_MainTex")] = env;
    saved.AssignDefinedPropertiesTo(sheet);
    EXPECT_EQ(SavedTestTextureEntry(sheet, "_MainTex").textureID, 0u);
    // The declared tiling was (2, 3, 0.25, 0.5), so the identity shows that the saved entry was
    // applied and that its texture alone was dropped.
    ExpectSheetTestVector(sheet, "_MainTex_ST", Vector4f(1, 1, 0, 0));
}

namespace
{
TEST(SavedMaterialProperties, NewShaderPropertiesAreAddedOnceWithTheShadersValues)
{
    ShaderParameterSheet sheet;
    DeclareShaderProperties(sheet);
    QueltPropertySheet saved;
    saved.m_Floats[Id("_Glossiness")] = 0.9f;
    EXPECT_TRUE(saved.AddNewShaderProperties(sheet));
    EXPECT_EQ(saved.m_Floats[Id("_Glossiness")], 0.9f) << "an existing entry keeps its value";
    EXPECT_EQ(saved.m_Colors.count(Id("_Color")), 1u);
    // The sheet holds this vector, but its content is saved as the scale and offset of the
    // "_MainTex" entry, so a colour entry would store it twice.
    EXPECT_EQ(saved.m_Colors.count(Id("_MainTex_ST")), 0u) << "derived vectors are not saved";
    EXPECT_EQ(saved.m_Colors.count(Id("_BumpMap_TexelSize")), 0u);
    const QueltTexEnv& main = saved.m_TexEnvs[Id("_MainTex")];
    EXPECT_EQ(main.m_Texture, 0);
    // The shader's (2, 3, 0.25, 0.5) splits into scale (2, 3) and offset (0.25, 0.5), so the
    // second scale is 3 and the first offset 0.25.
    EXPECT_EQ(main.m_Scale[1], 3.0f);
    EXPECT_EQ(main.m_Offset[0], 0.25f);
    const QueltTexEnv& detail = saved.m_TexEnvs[Id("_DetailMap")];
    EXPECT_EQ(detail.m_Scale[0], 1.0f) << "without a linked name_ST the tiling is the identity";
    EXPECT_EQ(detail.m_Offset[1], 0.0f);

    const QueltPropertySheet before = saved;
    // The result tells whether anything was added. After the first call each declared property has
    // its entry, so the second returns false and leaves the entries alone.
    EXPECT_FALSE(saved.AddNewShaderProperties(sheet));
    EXPECT_EQ(saved.m_Floats, before.m_Floats);
    EXPECT_EQ(saved.m_TexEnvs.size(), before.m_TexEnvs.size());
}

TEST(SavedMaterialProperties, MissingEntriesComeFromTheOtherSheet)
{
    QueltPropertySheet mine, other;
    mine.m_Floats[Id("_Cutoff")] = 1.0f;
    other.m_Floats[Id("_Cutoff")] = 2.0f;
    other.m_Floats[Id("_Shininess")] = 3.0f;
    other.m_Colors[Id("_Color")] = QueltSavedColor {1, 0, 0, 1};
    QueltTexEnv env;
    env.m_Texture = 12;
    other.m_TexEnvs[Id("_MainTex")] = env;
    mine.AddMissingPropertiesFrom(other);
    // "_Cutoff" exists in both sheets and keeps its own 1, not the other sheet's 2.
    EXPECT_EQ(mine.m_Floats[Id("_Cutoff")], 1.0f);
    EXPECT_EQ(mine.m_Floats[Id("_Shininess")], 3.0f);
    EXPECT_EQ(mine.m_Colors[Id("_Color")].r, 1.0f);
    // The instance ID is carried over as a plain number between saved sheets.
    EXPECT_EQ(mine.m_TexEnvs[Id("_MainTex")].m_Texture, 12);
}

TEST(SavedMaterialProperties, ExportsAreSortedByNameWhateverTheIds)
{
    QueltPropertySheet saved;
    // Interned in an order unlike the names' order.
    for (const char* name : {"_Shininess", "_SrcBlend", "_Cutoff"})
        saved.m_Floats[Id(name)] = 1.0f;
    // The export is a list of (ID, value) pairs, so the names have to be looked up again to check
    // the order.
    const auto sorted = saved.GetSortedFloats();
    ASSERT_EQ(sorted.size(), 3u);
    EXPECT_STREQ(GetPropertyNameString(sorted[0].first), "_Cutoff");
    // Both names begin with "_S", so the third character decides: 'h' comes before 'r'.
    EXPECT_STREQ(GetPropertyNameString(sorted[1].first), "_Shininess");
    EXPECT_STREQ(GetPropertyNameString(sorted[2].first), "_SrcBlend");
}
} // namespace
