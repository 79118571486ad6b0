// The material bindings on live materials of the shader fixture file, behind wrapper stand-ins
// (the native pointer at byte 16) and array stand-ins (length at 24, elements from 32, allocated
// to the exact byte): the registered names, values crossing as the engine stores them, counts
// clamped to the arrays they describe, the blend, the pass set-up and the SetPassState it keeps,
// and the reported null copy source; then, on the fake runtime, what a gone material raises and
// when, arrays and lists handed out at their stored length, creation, keywords and strings.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/GfxDevice/TestSupport/Tests/InstalledTracingGfxDevice.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderState.h"
#include "Runtime/Rendering/Shaders/SetPassState.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"
#include "Tests/ShaderFixtures/Tests/ShaderFixtureFileReading.h"

namespace
{
// The family's names in registration order, written out here apart from the table.
const char* const kMaterialCallOrder[] = {"ExtractArrayFromList", "Internal_CreateWithString", "Internal_CreateWithShader",
    "Internal_CreateWithMaterial", "get_shader", "set_shader", "SetFloatImpl", "SetIntImpl", "INTERNAL_CALL_SetColorImpl",
    "INTERNAL_CALL_SetVectorImpl", "INTERNAL_CALL_SetMatrixImpl", "SetTextureImpl", "SetBufferImpl", "GetFloatImpl",
    "GetIntImpl", "INTERNAL_CALL_GetColorImpl", "INTERNAL_CALL_GetVectorImpl", "INTERNAL_CALL_GetMatrixImpl",
    "GetTextureImpl", "SetFloatArrayImpl", "SetVectorArrayImpl", "SetColorArrayImpl", "SetMatrixArrayImpl",
    "GetFloatArrayImpl", "GetVectorArrayImpl", "GetColorArrayImpl", "GetMatrixArrayImpl", "GetFloatArrayImplList",
    "GetVectorArrayImplList", "GetColorArrayImplList", "GetMatrixArrayImplList",
    "INTERNAL_CALL_GetTextureScaleAndOffsetImpl", "INTERNAL_CALL_SetTextureOffsetImpl",
    "INTERNAL_CALL_SetTextureScaleImpl", "HasProperty", "Lerp", "get_passCount", "GetPassName", "get_renderQueue",
    "set_renderQueue", "get_globalIlluminationFlags", "set_globalIlluminationFlags", "get_enableInstancing",
    "set_enableInstancing", "get_doubleSidedGI", "set_doubleSidedGI", "CopyPropertiesFromMaterial",
    "get_shaderKeywords", "set_shaderKeywords", "IsKeywordEnabled", "EnableKeyword", "DisableKeyword", "FindPass",
    "GetShaderPassEnabled", "SetShaderPassEnabled", "SetOverrideTag", "GetTag", "SetPass"};

// The registration sink is a plain function pointer that cannot carry a test's own data, so the
// captured names are collected in this file-level vector. The test that uses it clears it first.
std::vector<std::string> s_MaterialRegisteredNames;

// Receives one registered call at a time. A null function is reported under its name but the name
// is still recorded, so the order comparison afterwards stays meaningful.
void MaterialCaptureRegistration(const char* fullName, const void* function)
{
    EXPECT_NE(function, nullptr) << fullName;
    s_MaterialRegisteredNames.emplace_back(fullName);
}

// Looks the call up by its full managed name through the real registrar, so the tests go the way a
// script call would. The template argument must spell the exact signature of the registered
// function, because calling it through another type is undefined behaviour.
template<class Function>
Function* MaterialBinding(const char* method)
{
    Function* function =
        FindRegisteredBindingAs<Function>(&RegisterMaterialBindings, std::string("QueltEngine.Material::") + method);
    // A non-fatal check, since a fatal one would need a function returning void; it names the
    // missing method in the failure output.
    EXPECT_NE(function, nullptr) << method;
    return function;
}

// Property names are looked up by id throughout, and the same text gives the same id, so tests can
// ask again instead of carrying ids around.
int32_t MaterialTestName(const char* name)
{
    return PropertyNameToId(name);
}

/// A managed wrapper as the bindings read it: the object header, then the native pointer.
struct MaterialWrapperStandIn
{
    // 32 zeroed bytes leave an empty header in front and room for the 8-byte pointer at 16; the
    // alignment is what a managed object pointer can be expected to have.
    alignas(16) unsigned char bytes[32] = {};

    // The parameter is an Object pointer on purpose: a Material is converted to its base here, so
    // the stored address is the one a reader of Object pointers expects. A null object makes a
    // wrapper without a native side.
    explicit MaterialWrapperStandIn(Object* object) { std::memcpy(bytes + 16, &object, sizeof(object)); }
    ScriptingObjectPtr Get() { return reinterpret_cast<ScriptingObjectPtr>(bytes); }
};

/// A managed array of value structs as the bindings read it, exactly as long as its elements.
template<class Element>
struct MaterialArrayStandIn
{
    // Owns the whole fake array; what Get hands out is valid as long as this object lives.
    std::unique_ptr<unsigned char[]> bytes;

    // Allocates exactly header plus elements, zeroed by the trailing parentheses. Two floats take
    // 32 + 2 * 4 = 40 bytes, so reading a third float would touch byte 40, just past the block.
    explicit MaterialArrayStandIn(const std::vector<Element>& elements)
        : bytes(new unsigned char[kScriptingArrayElementsOffset + sizeof(Element) * elements.size()]())
    {
        const int32_t length = int32_t(elements.size());
        std::memcpy(bytes.get() + kScriptingArrayLengthOffset, &length, sizeof(length));
        // An empty vector may return a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!elements.empty())
            std::memcpy(bytes.get() + kScriptingArrayElementsOffset, elements.data(), sizeof(Element) * elements.size());
    }
    ScriptingArrayPtr Get() { return reinterpret_cast<ScriptingArrayPtr>(bytes.get()); }
};

using MaterialFloatSetter = void(ScriptingObjectPtr, int32_t, float);
using MaterialIntSetter = void(ScriptingObjectPtr, int32_t, int32_t);
using MaterialFloatGetter = float(ScriptingObjectPtr, int32_t);
using MaterialIntGetter = int32_t(ScriptingObjectPtr, int32_t);
using MaterialStructCall = void(ScriptingObjectPtr, int32_t, float*);
using MaterialStructInput = void(ScriptingObjectPtr, int32_t, const float*);
using MaterialArraySetter = void(ScriptingObjectPtr, int32_t, ScriptingArrayPtr, int32_t);
using MaterialSetPassCall = bool(ScriptingObjectPtr, int32_t);

// Gives each test a null graphics device, materials that are cleaned up for it, and a SetPassState
// put back afterwards. The pass state is shared by the whole process, so without the restore one
// test's values would reach the next.
class MaterialBindings : public ShaderFixtureFileReading
{
protected:
    void SetUp() override
    {
        ShaderFixtureFileReading::SetUp();
        KeepObjectManagerAndDevices();
        // The device stays owned by the fixture; the installation gets a plain pointer, so
        // m_Device must not be reset while code can still draw through it.
        m_Device.reset(CreateNullGfxDevice());
        InstallDevice(m_Device.get());
        // A copy is taken, not the reference, since the tests overwrite the live state.
        m_StateBefore = GetSetPassState();
    }
    // Undoes the set-up with the device last: the materials are destroyed and the base fixture is
    // torn down while the device object still exists.
    void TearDown() override
    {
        GetSetPassState() = m_StateBefore;
        for (Material* material : m_Materials)
            DestroyObjectInstance(material);
        // Dropped at once because the pointers now refer to destroyed objects.
        m_Materials.clear();
        ShaderFixtureFileReading::TearDown();
        m_Device.reset();
    }

    // Reads a shader of the fixture file and checks that it is supported. The check is non-fatal
    // because the function returns a reference, and fatal gtest checks are allowed just in
    // functions returning void.
    Shader& LoadShader(int64_t pathID)
    {
        Shader& shader = ReadAndApplyShader(pathID);
        EXPECT_TRUE(shader.IsSupported()) << pathID;
        return shader;
    }
    // Records the new material for destruction in TearDown, so a test must not destroy it itself
    // or it would be destroyed twice.
    Material& MakeMaterial(Shader& shader)
    {
        Material* material = Material::CreateMaterial(&shader, 0);
        m_Materials.push_back(material);
        return *material;
    }
    /// The stored element count of an array property, 0 when absent.
    static int32_t StoredArraySize(Material& material, ShaderParamType type, const char* name)
    {
        // The sheet is fetched again on each call, so the answer reflects the material after the
        // latest setter and not an earlier sheet.
        const ShaderParameterSheet& sheet = material.GetSharedState()->GetSheet();
        const int32_t index = sheet.Find(type, MaterialTestName(name));
        // The index has to be tested first, as a negative one names no property whose size could
        // be read.
        return index >= 0 ? sheet.GetArraySize(index) : 0;
    }

    std::unique_ptr<NullGfxDevice> m_Device;
    // Plain pointers, each destroyed once in TearDown; this covers both materials made by
    // MakeMaterial and those linked by constructor calls.
    std::vector<Material*> m_Materials;
    SetPassState m_StateBefore;
};
} // namespace

// Compares the captured names with the hand-written list as a whole, so a missing, extra, repeated
// or reordered registration fails. Adding a material call means extending kMaterialCallOrder at
// the same position.
TEST(MaterialBindingNames, TheFamilyRegistersEveryNameOnceInOrder)
{
    s_MaterialRegisteredNames.clear();
    {
        // The block bounds the redirection: when the scope object dies, later registrations no
        // longer land in the captured list.
        InternalCallSinkScope capturing(&MaterialCaptureRegistration);
        RegisterMaterialBindings();
    }
    std::vector<std::string> expected;
    for (const char* method : kMaterialCallOrder)
        expected.push_back(std::string("QueltEngine.Material::") + method);
    EXPECT_EQ(s_MaterialRegisteredNames, expected);
}

// Writes each kind of value through a setter call and reads it back through a getter call or
// straight from the sheet, so a conversion slipped in on either side would show.
TEST_F(MaterialBindings, ValuesCrossAsTheMaterialStoresThem)
{
    Material& material = MakeMaterial(LoadShader(kShaderFixturePass));
    MaterialWrapperStandIn self(&material);
    const int32_t floatID = MaterialTestName("_MatBindFloat");

    // Set as an integer and read as a float: both calls address one float property, so 3 comes
    // back as 3.0.
    MaterialBinding<MaterialIntSetter>("SetIntImpl")(self.Get(), floatID, 3);
    EXPECT_EQ(MaterialBinding<MaterialFloatGetter>("GetFloatImpl")(self.Get(), floatID), 3.0f);
    // Reading as an integer drops the fraction toward zero, so -2.7 gives -2 and not -3. Values
    // beyond the range stop at its ends and NaN gives 0, unlike the global getter, which answers 0
    // for 1e20 too. 2147483520 is the largest float below 2^31 and must come through exactly.
    const struct
    {
        float stored;
        int32_t read;
    } truncations[] = {{-2.7f, -2}, {2.7f, 2}, {-0.5f, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}, {1e20f, INT32_MAX},
        {-1e20f, INT32_MIN}, {2147483520.0f, 2147483520}};
    for (const auto& row : truncations)
    {
        // The same property is overwritten for each row, so each read can be satisfied just by the
        // value set right before it.
        MaterialBinding<MaterialFloatSetter>("SetFloatImpl")(self.Get(), floatID, row.stored);
        EXPECT_EQ(MaterialBinding<MaterialIntGetter>("GetIntImpl")(self.Get(), floatID), row.read) << row.stored;
    }

    // A vector is stored exactly as a colour of the same values.
    float value[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    MaterialBinding<MaterialStructInput>("INTERNAL_CALL_SetVectorImpl")(self.Get(), MaterialTestName("_MatBindVector"), value);
    MaterialBinding<MaterialStructInput>("INTERNAL_CALL_SetColorImpl")(self.Get(), MaterialTestName("_MatBindColor"), value);
    const ShaderParameterSheet& sheet = material.GetSharedState()->GetSheet();
    // Both properties are searched in the vector section, where a colour has to be found as well.
    const int32_t vectorIndex = sheet.Find(kShaderParamVector, MaterialTestName("_MatBindVector"));
    const int32_t colorIndex = sheet.Find(kShaderParamVector, MaterialTestName("_MatBindColor"));
    // Fatal, because the lines below read the sheet at these indices.
    ASSERT_GE(vectorIndex, 0);
    ASSERT_GE(colorIndex, 0);
    // The stored bytes alone would not reveal a colour mark in the packed word, so the flag is
    // compared separately.
    EXPECT_EQ(sheet.GetPackedWord(vectorIndex) & kShaderParamColorFlag, sheet.GetPackedWord(colorIndex) & kShaderParamColorFlag);
    EXPECT_EQ(std::memcmp(sheet.GetValueData(vectorIndex), sheet.GetValueData(colorIndex), 16), 0);
    float read[4] = {};
    // The vector property is read through the colour getter on purpose: the four channels must
    // come back unconverted.
    MaterialBinding<MaterialStructCall>("INTERNAL_CALL_GetColorImpl")(self.Get(), MaterialTestName("_MatBindVector"), read);
    EXPECT_EQ(Vector4f(read[0], read[1], read[2], read[3]), Vector4f(value[0], value[1], value[2], value[3]));

    // Sixteen different numbers, so that a transposed or shifted copy cannot compare equal; an
    // identity matrix would hide a transposition.
    float matrix[16];
    for (int i = 0; i < 16; ++i)
        matrix[i] = float(i);
    MaterialBinding<MaterialStructInput>("INTERNAL_CALL_SetMatrixImpl")(self.Get(), MaterialTestName("_MatBindMatrix"), matrix);
    float readMatrix[16] = {};
    MaterialBinding<MaterialStructCall>("INTERNAL_CALL_GetMatrixImpl")(self.Get(), MaterialTestName("_MatBindMatrix"), readMatrix);
    EXPECT_EQ(std::memcmp(matrix, readMatrix, sizeof(matrix)), 0) << "column-major as the script's struct";

    // Scale and offset, each written with the other kept.
    const int32_t textureID = MaterialTestName("_MatBindTex");
    // A null texture is a valid argument; the tiling that follows is checked on this property
    // without a real texture.
    MaterialBinding<void(ScriptingObjectPtr, int32_t, ScriptingObjectPtr)>("SetTextureImpl")(self.Get(), textureID, nullptr);
    float scale[2] = {2.0f, 3.0f};
    float offset[2] = {0.5f, 0.25f};
    MaterialBinding<MaterialStructInput>("INTERNAL_CALL_SetTextureScaleImpl")(self.Get(), textureID, scale);
    MaterialBinding<MaterialStructInput>("INTERNAL_CALL_SetTextureOffsetImpl")(self.Get(), textureID, offset);
    // Scale and offset come back together as four floats, scale in the first two and offset in the
    // last two.
    float tiling[4] = {};
    MaterialBinding<MaterialStructCall>("INTERNAL_CALL_GetTextureScaleAndOffsetImpl")(self.Get(), textureID, tiling);
    EXPECT_EQ(Vector4f(tiling[0], tiling[1], tiling[2], tiling[3]), Vector4f(2.0f, 3.0f, 0.5f, 0.25f));
    // Changing just the scale again must leave the offset at 0.5 and 0.25; a setter that rewrote
    // the whole tiling would reset it.
    scale[0] = 4.0f;
    MaterialBinding<MaterialStructInput>("INTERNAL_CALL_SetTextureScaleImpl")(self.Get(), textureID, scale);
    MaterialBinding<MaterialStructCall>("INTERNAL_CALL_GetTextureScaleAndOffsetImpl")(self.Get(), textureID, tiling);
    EXPECT_EQ(Vector4f(tiling[0], tiling[1], tiling[2], tiling[3]), Vector4f(4.0f, 3.0f, 0.5f, 0.25f));

    // The GI flags and the render queue are stored and answered unchanged.
    MaterialBinding<void(ScriptingObjectPtr, int32_t)>("set_globalIlluminationFlags")(self.Get(), 2);
    EXPECT_EQ(MaterialBinding<int32_t(ScriptingObjectPtr)>("get_globalIlluminationFlags")(self.Get()), 2);
    MaterialBinding<void(ScriptingObjectPtr, int32_t)>("set_renderQueue")(self.Get(), 3100);
    EXPECT_EQ(MaterialBinding<int32_t(ScriptingObjectPtr)>("get_renderQueue")(self.Get()), 3100);
}

// A count beside an array never reaches past the array: it is clamped to the array's length, and
// a negative count or a null array stores nothing. The stand-ins are allocated to the exact byte,
// so a read past them is an address-sanitizer fault.
TEST_F(MaterialBindings, ArraySettersClampTheCountToTheArray)
{
    Material& material = MakeMaterial(LoadShader(kShaderFixturePass));
    MaterialWrapperStandIn self(&material);
    // Two floats, so a count of 100 has to be cut to 2.
    MaterialArrayStandIn<float> floats({1.0f, 2.0f});
    // One vector serves both the vector and the colour setter, since the two element types have
    // the same 16-byte layout.
    MaterialArrayStandIn<Vector4f> vectors({Vector4f(1, 2, 3, 4)});
    MaterialArrayStandIn<Matrix4x4f> matrices({Matrix4x4f::identity, Matrix4x4f::identity});
    // A separate property name in each row keeps an array stored by an earlier row from passing as
    // the result of a later one.
    const struct
    {
        const char* binding;
        const char* property;
        ShaderParamType type;
        ScriptingArrayPtr array;
        int32_t count;
        // The expected size is the smaller of count and array length, and 0 for a negative count
        // or a null array: 7 asked of 1 vector stores 1, and -5 of 2 floats stores 0.
        int32_t stored;
    } rows[] = {
        {"SetFloatArrayImpl", "_MatBindFloatsLong", kShaderParamFloat, floats.Get(), 100, 2},
        {"SetFloatArrayImpl", "_MatBindFloatsShort", kShaderParamFloat, floats.Get(), 1, 1},
        {"SetFloatArrayImpl", "_MatBindFloatsNegative", kShaderParamFloat, floats.Get(), -5, 0},
        {"SetFloatArrayImpl", "_MatBindFloatsNull", kShaderParamFloat, nullptr, 4, 0},
        {"SetVectorArrayImpl", "_MatBindVectors", kShaderParamVector, vectors.Get(), 7, 1},
        {"SetColorArrayImpl", "_MatBindColors", kShaderParamVector, vectors.Get(), 2, 1},
        {"SetMatrixArrayImpl", "_MatBindMatrices", kShaderParamMatrix, matrices.Get(), 3, 2},
    };
    for (const auto& row : rows)
    {
        MaterialBinding<MaterialArraySetter>(row.binding)(self.Get(), MaterialTestName(row.property), row.array, row.count);
        EXPECT_EQ(StoredArraySize(material, row.type, row.property), row.stored) << row.binding << " " << row.property;
    }
    // Counts alone would pass with wrong contents, so the values of the clamped float array are
    // checked too.
    const ShaderParameterSheet& sheet = material.GetSharedState()->GetSheet();
    const int32_t index = sheet.Find(kShaderParamFloat, MaterialTestName("_MatBindFloatsLong"));
    ASSERT_GE(index, 0);
    float stored[2];
    std::memcpy(stored, sheet.GetValueData(index), sizeof(stored));
    EXPECT_EQ(stored[0], 1.0f);
    EXPECT_EQ(stored[1], 2.0f);
}

// With 2 and 6 as the ends, a factor of 2 would reach 2 + 4 * 2 = 10 if it were not clamped, and
// -1 would reach -2. The expected results are the ends themselves, 6 and 2.
TEST_F(MaterialBindings, LerpThroughTheBindingClampsTheFactor)
{
    Shader& shader = LoadShader(kShaderFixturePass);
    Material& from = MakeMaterial(shader);
    Material& to = MakeMaterial(shader);
    Material& target = MakeMaterial(shader);
    // The values are set directly on the materials so that the blend is the one binding under test
    // here.
    from.SetFloat(MaterialTestName("_MatBindBlend"), 2.0f);
    to.SetFloat(MaterialTestName("_MatBindBlend"), 6.0f);
    MaterialWrapperStandIn fromSelf(&from);
    MaterialWrapperStandIn toSelf(&to);
    MaterialWrapperStandIn targetSelf(&target);
    // The target comes first, then the two sources, then the factor.
    auto lerp = MaterialBinding<void(ScriptingObjectPtr, ScriptingObjectPtr, ScriptingObjectPtr, float)>("Lerp");
    for (const float t : {2.0f, 1.0f})
    {
        lerp(targetSelf.Get(), fromSelf.Get(), toSelf.Get(), t);
        EXPECT_EQ(target.GetFloat(MaterialTestName("_MatBindBlend")), 6.0f) << t;
    }
    // Running after the first loop, this starts from a target holding 6, so a blend that did
    // nothing would be noticed.
    for (const float t : {-1.0f, 0.0f})
    {
        lerp(targetSelf.Get(), fromSelf.Get(), toSelf.Get(), t);
        EXPECT_EQ(target.GetFloat(MaterialTestName("_MatBindBlend")), 2.0f) << t;
    }
}

// A pass outside the active sub-shader is reported and refused, and so is a pass that needs soft
// vegetation while the quality level has it off; neither touches SetPassState, so the next
// immediate draw keeps the previous set-up. An accepted pass stores the shader and the mask.
TEST_F(MaterialBindings, SetPassRefusesBadPassesAndKeepsThePreviousState)
{
    Material& material = MakeMaterial(LoadShader(kShaderFixturePass));
    // The name is set because the expected message quotes it.
    material.SetName("MatBindPasses");
    MaterialWrapperStandIn self(&material);
    auto setPass = MaterialBinding<MaterialSetPassCall>("SetPass");
    const int32_t count = material.GetPassCount();
    // One pass makes index 0 the sole valid one and count itself the first index past the end,
    // which the loop below relies on.
    ASSERT_EQ(count, 1);

    // Arbitrary marker values: if a refused call wrote to the state, they would be gone.
    GetSetPassState() = {12345, 77};
    // One index below the range, the first one above it and one far above it.
    for (const int32_t pass : {-1, count, 1000})
    {
        // A fresh capture for each index, so that a message from the previous round cannot satisfy
        // the check.
        LogCapture log;
        EXPECT_FALSE(setPass(self.Get(), pass)) << pass;
        const std::string expected = "Trying to access pass " + std::to_string(pass) +
            ", but material 'MatBindPasses' subshader (0) has only 1 valid passes.";
        EXPECT_TRUE(log.Contains(expected.c_str())) << pass;
        EXPECT_EQ(GetSetPassState().shaderInstanceID, 12345) << pass;
        EXPECT_EQ(GetSetPassState().channelMask, 77) << pass;
    }

    const bool applied = setPass(self.Get(), 0);
    EXPECT_EQ(GetSetPassState().shaderInstanceID, material.GetShaderID());
    // The expected mask is obtained by applying the same pass directly on the material, so the
    // test does not depend on which channels the fixture shader uses.
    const int32_t expectedMask = int32_t(material.SetPass(0, GetGlobalShaderState(), 0, true));
    EXPECT_EQ(GetSetPassState().channelMask, expectedMask);
    // The return value tells whether a program was applied: it is false exactly when the mask is
    // the special no-program one, though the state is stored either way.
    EXPECT_EQ(applied, expectedMask != int32_t(kShaderStateNoProgramMask));

    // The same pass once it asks for soft vegetation, which no quality level here turns on.
    ShaderPass& pass = const_cast<ShaderPass&>(*material.GetActiveSubShaderPass(0));
    pass.GetTags()[GetShaderTagID("REQUIREOPTIONS")] = GetShaderTagID("SoftVegetation");
    // The flags are derived from the tags, so they have to be read again after the edit.
    pass.ReadTags();
    // Makes sure the requirement really took hold; otherwise the refusal below could come from
    // something else.
    ASSERT_NE(pass.GetPassFlags() & kShaderPassFlagSoftVegetation, 0u);
    // The accepted pass replaced the markers, so they are set again before the second kind of
    // refusal.
    GetSetPassState() = {12345, 77};
    LogCapture quiet;
    EXPECT_FALSE(setPass(self.Get(), 0));
    EXPECT_EQ(GetSetPassState().shaderInstanceID, 12345);
    EXPECT_EQ(GetSetPassState().channelMask, 77);
    EXPECT_TRUE(quiet.Entries().empty()) << "a soft-vegetation refusal is silent";
}

// The immediate draw after a refused pass starts with the channel mask of the pass set before it.
TEST_F(MaterialBindings, AnImmediateDrawAfterARefusedPassKeepsThePreviousChannelMask)
{
    Material& material = MakeMaterial(LoadShader(kShaderFixturePass));
    MaterialWrapperStandIn self(&material);
    auto setPass = MaterialBinding<MaterialSetPassCall>("SetPass");
    // Looked up through the GL registrar, because this call belongs to another family than the one
    // MaterialBinding searches.
    auto begin = FindRegisteredBindingAs<void(int32_t)>(&RegisterGLBindings, "QueltEngine.GL::BeginInternal");
    ASSERT_NE(begin, nullptr);

    // Starting from zeros means that a non-zero mask afterwards must come from the pass just set.
    GetSetPassState() = {0, 0};
    EXPECT_TRUE(setPass(self.Get(), 0));
    const int32_t applied = GetSetPassState().channelMask;
    // Fatal, since with a mask of 0 a state that was wrongly cleared would look the same as one
    // that was kept.
    ASSERT_NE(applied, 0) << "the pass set-up returned its channels";
    {
        // Takes in the error message that the refused pass is expected to log.
        LogCapture quiet;
        EXPECT_FALSE(setPass(self.Get(), -1));
    }
    // The draw on a tracing device, which records what the immediate mode is started with.
    InstalledTracingGfxDevice device;
    begin(4);
    std::vector<std::string> began;
    for (const TracedGfxCall& call : device.GetTrace().GetCalls())
        if (std::string(call.name) == "ImmediateBegin")
            began.push_back(call.arguments);
    // Comparing whole vectors also demands exactly one ImmediateBegin; its second argument has to
    // be the mask of the accepted pass.
    EXPECT_EQ(began, std::vector<std::string> {"0, " + std::to_string(applied)});
}

// A missing copy source is reported and nothing is raised, even without a target.
TEST_F(MaterialBindings, CopyingFromANullMaterialIsReportedNotRaised)
{
    auto copy = MaterialBinding<void(ScriptingObjectPtr, ScriptingObjectPtr)>("CopyPropertiesFromMaterial");
    // A wrapper whose native pointer is null stands for a destroyed material and must be treated
    // like a null reference.
    MaterialWrapperStandIn noNative(nullptr);
    for (ScriptingObjectPtr source : {ScriptingObjectPtr(nullptr), noNative.Get()})
    {
        LogCapture log;
        // The target is null as well: the source is checked first, so the report wins over the
        // exception a missing target would raise.
        copy(nullptr, source);
        EXPECT_TRUE(log.Contains("Trying to copy properties from null material."));
    }

    Shader& shader = LoadShader(kShaderFixturePass);
    Material& source = MakeMaterial(shader);
    Material& target = MakeMaterial(shader);
    // The counterpart with two live materials shows that the call does copy, and not merely stay
    // quiet.
    source.SetFloat(MaterialTestName("_SrcBlend"), 7.0f);
    MaterialWrapperStandIn sourceSelf(&source);
    MaterialWrapperStandIn targetSelf(&target);
    copy(targetSelf.Get(), sourceSelf.Get());
    EXPECT_EQ(target.GetFloat(MaterialTestName("_SrcBlend")), 7.0f);
}

namespace
{
class MaterialBindingsOnTheRuntime : public MaterialBindings
{
protected:
    ScriptingClassPtr MaterialClass() { return m_Runtime.EngineClass("Material"); }
    ScriptingObjectPtr Wrap(Object& object) { return m_Runtime.WrapperOf(object); }
    /// The material a constructor binding linked to `wrapper`, destroyed at the end.
    Material* Linked(ScriptingObjectPtr wrapper)
    {
        // The pointer is taken as an Object first and then cast down, the reverse of how it is
        // linked; going straight to Material would skip that base conversion.
        Material* material = static_cast<Material*>(static_cast<Object*>(GetWrapperNativePointer(wrapper)));
        // Null means the constructor linked nothing; it is returned for the caller to check and
        // must not be queued for destruction.
        if (material != nullptr)
            m_Materials.push_back(material);
        return material;
    }
    static void ExpectEmptyNullReference(const std::optional<FakeManagedException>& raised, const char* what)
    {
        // Fatal, because the lines below read the exception out of the optional.
        ASSERT_TRUE(raised.has_value()) << what;
        EXPECT_EQ(raised->nameSpace, "System") << what;
        EXPECT_EQ(raised->className, "NullReferenceException") << what;
        // The message has to be empty, so an exception of the right class with an added text fails
        // as well.
        EXPECT_EQ(raised->message, "") << what;
    }

    // Lives in the test object itself, so it still exists while TearDown destroys the materials
    // wrapped through it.
    FakeScriptingRuntime m_Runtime;
};
} // namespace

// Every call with a receiver raises the table style's empty NullReferenceException for a null or
// destroyed material; a null list is reported first, as the argument it is.
TEST_F(MaterialBindingsOnTheRuntime, AGoneMaterialRaisesAnEmptyNullReferenceAfterTheArgumentChecks)
{
    Material& live = MakeMaterial(LoadShader(kShaderFixturePass));
    ScriptingObjectPtr liveWrapper = Wrap(live);
    // A valid array of two 4-byte elements, so that the receiver is the one thing wrong in the
    // array setter case.
    ScriptingArrayPtr floats = m_Runtime.NewArray(m_Runtime.Class("System", "Single"), 4, 2);
    const int32_t id = MaterialTestName("_MatBindGone");
    // Pairs a label for failure output with a call that takes the receiver under test, so calls of
    // different signatures fit in one table.
    struct Case
    {
        const char* what;
        std::function<void(ScriptingObjectPtr)> call;
    };
    // One or more calls from each group of bindings. The lambdas capture by reference, which is
    // fine because the table is used up within this test.
    const Case cases[] = {
        {"SetFloatImpl", [&](ScriptingObjectPtr self) { MaterialBinding<MaterialFloatSetter>("SetFloatImpl")(self, id, 1.0f); }},
        {"GetIntImpl", [&](ScriptingObjectPtr self) { MaterialBinding<MaterialIntGetter>("GetIntImpl")(self, id); }},
        {"INTERNAL_CALL_GetColorImpl", [&](ScriptingObjectPtr self) {
             float out[4];
             MaterialBinding<MaterialStructCall>("INTERNAL_CALL_GetColorImpl")(self, id, out);
         }},
        {"SetFloatArrayImpl", [&](ScriptingObjectPtr self) { MaterialBinding<MaterialArraySetter>("SetFloatArrayImpl")(self, id, floats, 2); }},
        {"GetMatrixArrayImpl", [&](ScriptingObjectPtr self) {
             MaterialBinding<ScriptingArrayPtr(ScriptingObjectPtr, int32_t)>("GetMatrixArrayImpl")(self, id);
         }},
        {"get_shader", [&](ScriptingObjectPtr self) { MaterialBinding<ScriptingObjectPtr(ScriptingObjectPtr)>("get_shader")(self); }},
        {"get_passCount", [&](ScriptingObjectPtr self) { MaterialBinding<int32_t(ScriptingObjectPtr)>("get_passCount")(self); }},
        {"SetPass", [&](ScriptingObjectPtr self) { MaterialBinding<MaterialSetPassCall>("SetPass")(self, 0); }},
        {"EnableKeyword", [&](ScriptingObjectPtr self) {
             MaterialBinding<void(ScriptingObjectPtr, ScriptingStringPtr)>("EnableKeyword")(self, m_Runtime.NewString("MATBIND"));
         }},
        {"GetTag", [&](ScriptingObjectPtr self) {
             // The tag name and the default are null too, yet the outcome must be the exception
             // for the receiver.
             MaterialBinding<ScriptingStringPtr(ScriptingObjectPtr, ScriptingStringPtr, bool, ScriptingStringPtr)>("GetTag")(
                 self, nullptr, true, nullptr);
         }},
        {"Lerp (the target)", [&](ScriptingObjectPtr self) {
             MaterialBinding<void(ScriptingObjectPtr, ScriptingObjectPtr, ScriptingObjectPtr, float)>("Lerp")(self, liveWrapper, liveWrapper, 0.5f);
         }},
        {"Lerp (a source)", [&](ScriptingObjectPtr self) {
             // The gone material is a source and the target is live, so this checks that the
             // sources are resolved before the target is written.
             MaterialBinding<void(ScriptingObjectPtr, ScriptingObjectPtr, ScriptingObjectPtr, float)>("Lerp")(liveWrapper, self, liveWrapper, 0.5f);
         }},
    };
    // Runs the whole table for a null reference and for a wrapper whose native object is gone; a
    // script has to see the same exception in both cases.
    for (ScriptingObjectPtr gone : {ScriptingObjectPtr(nullptr), m_Runtime.DestroyedWrapper(MaterialClass())})
        for (const Case& c : cases)
            ExpectEmptyNullReference(CatchManaged([&] { c.call(gone); }), c.what);
    EXPECT_FALSE(live.HasProperty(id)) << "a refused blend changed nothing";

    auto fillList = MaterialBinding<void(ScriptingObjectPtr, int32_t, ScriptingObjectPtr)>("GetFloatArrayImplList");
    // The live receiver shows that the null list is an error by itself, the destroyed one that the
    // list is checked before the receiver.
    for (ScriptingObjectPtr receiver : {liveWrapper, m_Runtime.DestroyedWrapper(MaterialClass())})
    {
        const auto raised = CatchManaged([&] { fillList(receiver, id, nullptr); });
        ASSERT_TRUE(raised.has_value());
        EXPECT_EQ(raised->className, "ArgumentNullException");
        // The exception must name the managed parameter, which is what a script author sees.
        EXPECT_EQ(raised->parameter, "values");
    }
    // Copying from nothing is no error, whatever the target.
    EXPECT_FALSE(CatchManaged([&] {
        // Both sides are destroyed here. The missing source ends the call before the target is
        // looked at, so nothing is raised.
        MaterialBinding<void(ScriptingObjectPtr, ScriptingObjectPtr)>("CopyPropertiesFromMaterial")(
            m_Runtime.DestroyedWrapper(MaterialClass()), m_Runtime.DestroyedWrapper(MaterialClass()));
    }).has_value());
}

// The array getters hand out exactly the stored elements (null when none), of the form's element
// class; the list forms reuse a long enough backing array, replace a short one, and leave the
// list empty for a missing property, advancing its version each time.
TEST_F(MaterialBindingsOnTheRuntime, ArraysAndListsComeOutAtTheStoredLength)
{
    // The values are stored natively, so what comes out is judged against known memory and not
    // against the array setters.
    Material& material = MakeMaterial(LoadShader(kShaderFixturePass));
    ScriptingObjectPtr self = Wrap(material);
    const float floats[3] = {1.0f, 2.0f, 3.0f};
    material.SetFloatArrayProperty(MaterialTestName("_MatBindFloats"), floats, 3);
    const Vector4f vectors[2] = {Vector4f(1, 2, 3, 4), Vector4f(5, 6, 7, 8)};
    material.SetVectorArrayProperty(MaterialTestName("_MatBindVectors"), vectors, 2);

    using ArrayGetter = ScriptingArrayPtr(ScriptingObjectPtr, int32_t);
    // A missing property answers null, not an empty array, and scripts have to tell the two apart.
    EXPECT_EQ(MaterialBinding<ArrayGetter>("GetFloatArrayImpl")(self, MaterialTestName("_MatBindMissing")), nullptr);
    EXPECT_EQ(MaterialBinding<ArrayGetter>("GetVectorArrayImpl")(self, MaterialTestName("_MatBindFloats")), nullptr)
        << "a float array is no vector array";
    ScriptingArrayPtr floatArray = MaterialBinding<ArrayGetter>("GetFloatArrayImpl")(self, MaterialTestName("_MatBindFloats"));
    ASSERT_NE(floatArray, nullptr);
    ASSERT_EQ(GetScriptingArrayLength(floatArray), 3);
    // Compares 3 * 4 = 12 bytes, following a check of the length so that the comparison stays
    // inside the array.
    EXPECT_EQ(std::memcmp(GetScriptingArrayElementPtr(floatArray, 0, 4), floats, sizeof(floats)), 0);
    EXPECT_EQ(GetScriptingArrayElementClass(floatArray), m_Runtime.Class("System", "Single"));
    // One stored property read in two forms: the bytes must be identical and the element class
    // alone may differ.
    const struct
    {
        const char* binding;
        const char* elementClass;
    } vectorForms[] = {{"GetVectorArrayImpl", "Vector4"}, {"GetColorArrayImpl", "Color"}};
    for (const auto& form : vectorForms)
    {
        ScriptingArrayPtr array = MaterialBinding<ArrayGetter>(form.binding)(self, MaterialTestName("_MatBindVectors"));
        ASSERT_NE(array, nullptr) << form.binding;
        ASSERT_EQ(GetScriptingArrayLength(array), 2) << form.binding;
        EXPECT_EQ(std::memcmp(GetScriptingArrayElementPtr(array, 0, 16), vectors, sizeof(vectors)), 0) << form.binding;
        EXPECT_EQ(GetScriptingArrayElementClass(array), m_Runtime.EngineClass(form.elementClass)) << form.binding;
    }

    auto fillFloats = MaterialBinding<void(ScriptingObjectPtr, int32_t, ScriptingObjectPtr)>("GetFloatArrayImplList");
    ScriptingClassPtr single = m_Runtime.Class("System", "Single");
    // A list with room for 8 floats and 5 in use, more than the 3 stored, so both the reuse of the
    // array and the shrinking of the size can be seen.
    ScriptingObjectPtr roomy = m_Runtime.NewList(single, 4, 8, 5);
    // Kept to compare identity afterwards; equal contents would not prove that the same array was
    // used.
    ScriptingArrayPtr roomyItems = m_Runtime.ListItems(roomy);
    const int32_t roomyVersion = m_Runtime.ListVersion(roomy);
    fillFloats(self, MaterialTestName("_MatBindFloats"), roomy);
    EXPECT_EQ(m_Runtime.ListItems(roomy), roomyItems) << "a long enough backing array is reused";
    EXPECT_EQ(m_Runtime.ListSize(roomy), 3);
    // One step for the whole fill, not one per element. The version is how enumerators of a
    // managed list notice that it changed.
    EXPECT_EQ(m_Runtime.ListVersion(roomy), roomyVersion + 1);
    EXPECT_EQ(std::memcmp(GetScriptingArrayElementPtr(roomyItems, 0, 4), floats, sizeof(floats)), 0);

    // Room for 1 where 3 are needed, which forces a new backing array of exactly 3.
    ScriptingObjectPtr tight = m_Runtime.NewList(single, 4, 1, 1);
    fillFloats(self, MaterialTestName("_MatBindFloats"), tight);
    EXPECT_EQ(GetScriptingArrayLength(m_Runtime.ListItems(tight)), 3) << "a short one is replaced at the stored length";
    EXPECT_EQ(m_Runtime.ListSize(tight), 3);

    // Read again because the first fill already advanced it.
    const int32_t version = m_Runtime.ListVersion(roomy);
    fillFloats(self, MaterialTestName("_MatBindMissing"), roomy);
    // The three floats from the earlier fill must no longer count as content, though the property
    // asked for does not exist.
    EXPECT_EQ(m_Runtime.ListSize(roomy), 0) << "a missing property leaves the list empty";
    EXPECT_EQ(m_Runtime.ListVersion(roomy), version + 1);
}

// Covers the three ways a script makes a material: from a shader, from another material and from
// text. Where a source is required and missing, the wrapper must stay unlinked.
TEST_F(MaterialBindingsOnTheRuntime, ConstructorsLinkANewMaterialOrRaiseBeforeMakingOne)
{
    Shader& shader = LoadShader(kShaderFixturePass);
    // A managed object without a native side, the state in which a constructor call receives its
    // receiver.
    ScriptingObjectPtr fromShader = m_Runtime.NewWrapper(MaterialClass(), nullptr);
    MaterialBinding<void(ScriptingObjectPtr, ScriptingObjectPtr)>("Internal_CreateWithShader")(fromShader, Wrap(shader));
    Material* made = Linked(fromShader);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetShader(), &shader);
    // Asking for the wrapper of the native material must find the script's own object; a different
    // one would mean the link exists in one direction alone.
    EXPECT_EQ(GetOrCreateManagedWrapper(made), fromShader) << "linked both ways";

    ScriptingObjectPtr copy = m_Runtime.NewWrapper(MaterialClass(), nullptr);
    // Set after creation and different from what the shader alone would have to supply, so the
    // copy is shown to take the source's values and not merely its shader.
    made->SetFloat(MaterialTestName("_SrcBlend"), 4.0f);
    MaterialBinding<void(ScriptingObjectPtr, ScriptingObjectPtr)>("Internal_CreateWithMaterial")(copy, fromShader);
    Material* copied = Linked(copy);
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->GetShader(), &shader);
    EXPECT_EQ(copied->GetFloat(MaterialTestName("_SrcBlend")), 4.0f);

    // One wrapper serves all four combinations, since a refused constructor leaves it as it was.
    ScriptingObjectPtr refused = m_Runtime.NewWrapper(MaterialClass(), nullptr);
    for (const char* binding : {"Internal_CreateWithShader", "Internal_CreateWithMaterial"})
        for (ScriptingObjectPtr source : {ScriptingObjectPtr(nullptr), m_Runtime.DestroyedWrapper(MaterialClass())})
        {
            ExpectEmptyNullReference(
                CatchManaged([&] { MaterialBinding<void(ScriptingObjectPtr, ScriptingObjectPtr)>(binding)(refused, source); }), binding);
            EXPECT_EQ(GetWrapperNativePointer(refused), nullptr) << binding << ": nothing linked";
        }

    // Empties the log, so the message looked for below belongs to the creation from text.
    m_Runtime.TakeLoggedErrors();
    ScriptingObjectPtr fromString = m_Runtime.NewWrapper(MaterialClass(), nullptr);
    MaterialBinding<void(ScriptingObjectPtr, ScriptingStringPtr)>("Internal_CreateWithString")(fromString, m_Runtime.NewString("Shader {}"));
    // Linked also queues this material for destruction, so the call does more than the check.
    EXPECT_NE(Linked(fromString), nullptr) << "a usable material all the same";
    const std::vector<std::string> logged = m_Runtime.TakeLoggedErrors();
    EXPECT_NE(std::find(logged.begin(), logged.end(), "Trying to create a material from string - this is no longer supported."), logged.end());
}

TEST_F(MaterialBindingsOnTheRuntime, KeywordsPassesAndTagsTakeAndGiveStrings)
{
    Material& material = MakeMaterial(LoadShader(kShaderFixturePass));
    ScriptingObjectPtr self = Wrap(material);
    using StringCall = void(ScriptingObjectPtr, ScriptingStringPtr);
    using StringQuery = bool(ScriptingObjectPtr, ScriptingStringPtr);
    // B is switched on before A, yet A is expected first in the list below, so the order of
    // enabling does not decide the order of the result.
    MaterialBinding<StringCall>("EnableKeyword")(self, m_Runtime.NewString("MATBIND_B"));
    MaterialBinding<StringCall>("EnableKeyword")(self, m_Runtime.NewString("MATBIND_A"));
    EXPECT_TRUE(MaterialBinding<StringQuery>("IsKeywordEnabled")(self, m_Runtime.NewString("MATBIND_A")));
    ScriptingArrayPtr keywords = MaterialBinding<ScriptingArrayPtr(ScriptingObjectPtr)>("get_shaderKeywords")(self);
    ASSERT_EQ(GetScriptingArrayLength(keywords), 2);
    EXPECT_EQ(m_Runtime.StringText(GetScriptingArrayElementString(keywords, 0)), "MATBIND_A");
    // A goes off and B stays on, which leaves the null array below something to clear.
    MaterialBinding<StringCall>("DisableKeyword")(self, m_Runtime.NewString("MATBIND_A"));
    EXPECT_FALSE(MaterialBinding<StringQuery>("IsKeywordEnabled")(self, m_Runtime.NewString("MATBIND_A")));
    // Setting replaces the whole keyword set, so with no names given B has to disappear as well.
    MaterialBinding<void(ScriptingObjectPtr, ScriptingArrayPtr)>("set_shaderKeywords")(self, nullptr);
    EXPECT_EQ(GetScriptingArrayLength(MaterialBinding<ScriptingArrayPtr(ScriptingObjectPtr)>("get_shaderKeywords")(self)), 0)
        << "a null array sets none";

    using FindPassCall = int32_t(ScriptingObjectPtr, ScriptingStringPtr);
    EXPECT_EQ(MaterialBinding<FindPassCall>("FindPass")(self, m_Runtime.NewString("P")), 0);
    // Not found is -1, and a null name ends there without an exception.
    EXPECT_EQ(MaterialBinding<FindPassCall>("FindPass")(self, nullptr), -1) << "a null name is the empty name";
    EXPECT_EQ(m_Runtime.StringText(MaterialBinding<ScriptingStringPtr(ScriptingObjectPtr, int32_t)>("GetPassName")(self, 0)), "P");

    MaterialBinding<void(ScriptingObjectPtr, ScriptingStringPtr, bool)>("SetShaderPassEnabled")(self, m_Runtime.NewString("MatBindPass"), false);
    EXPECT_FALSE(MaterialBinding<StringQuery>("GetShaderPassEnabled")(self, m_Runtime.NewString("MatBindPass")));
    // A pass name that was not mentioned before counts as enabled; switching one off must not
    // affect another.
    EXPECT_TRUE(MaterialBinding<StringQuery>("GetShaderPassEnabled")(self, m_Runtime.NewString("MatBindOther")));

    using TagCall = ScriptingStringPtr(ScriptingObjectPtr, ScriptingStringPtr, bool, ScriptingStringPtr);
    // Sets a tag on the material itself, which GetTag must find although fallbacks are not
    // searched and no default is given.
    MaterialBinding<void(ScriptingObjectPtr, ScriptingStringPtr, ScriptingStringPtr)>("SetOverrideTag")(
        self, m_Runtime.NewString("MatBindTag"), m_Runtime.NewString("Shown"));
    EXPECT_EQ(m_Runtime.StringText(MaterialBinding<TagCall>("GetTag")(self, m_Runtime.NewString("MatBindTag"), false, nullptr)), "Shown");
    // An absent tag gives back the caller's default text.
    EXPECT_EQ(m_Runtime.StringText(MaterialBinding<TagCall>("GetTag")(
                  self, m_Runtime.NewString("MatBindAbsent"), true, m_Runtime.NewString("Fallback"))),
        "Fallback");
}
