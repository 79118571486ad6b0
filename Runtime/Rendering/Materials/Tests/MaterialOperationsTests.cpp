// The script-facing operations of materials over the shader fixture file on the null device:
// property setters and getters (saved entries, undeclared names, textures without a parsed shader,
// tiling, colour space), keywords (canonical strings, duplicates, the registry's limit), tag
// overrides, disabled passes and the pass lookups with their messages.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Player/Startup/EngineGraphicsServices.h"
#include "Runtime/Player/Startup/PlayerInitialization.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/Shaders/ErrorShader.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Rendering/Shaders/ShaderKeywords.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Tests/ShaderFixtures/Tests/ShaderFixtureFileReading.h"

namespace
{
// Property IDs stand for names, so each call with the same string must give the same ID; the tests
// rely on that when they write under one call and read under another.
int32_t MatOpsName(const char* name)
{
    return PropertyNameToId(name);
}

// Installed through SetActiveColorSpaceHook by the colour test. While it answers 1, SetColor is
// expected to convert red, green and blue before they reach the sheet.
int MatOpsLinearSpace()
{
    return 1;
}

// Owns what a test makes: materials and textures in m_Objects, shaders in the inherited m_Shaders.
// Tests work on plain references and destroy nothing themselves, except through DestroyShader,
// which also takes the shader off its list.
class MaterialOperations : public ShaderFixtureFileReading
{
protected:
    void SetUp() override
    {
        ShaderFixtureFileReading::SetUp();
        KeepObjectManagerAndDevices();
        m_Device.reset(CreateNullGfxDevice());
        // InstallDevice gets a raw pointer while m_Device keeps the ownership, so the device has
        // to outlive everything that TearDown destroys.
        InstallDevice(m_Device.get());
    }
    void TearDown() override
    {
        // The hook is process-wide. It is cleared in each teardown, whether or not the test set
        // it, so that linear space cannot leak into a later test.
        SetActiveColorSpaceHook(nullptr);
        // Textures and materials go before the shaders the materials refer to.
        for (Object* object : m_Objects)
            DestroyObjectInstance(object);
        m_Objects.clear();
        for (Shader* shader : m_Shaders)
            DestroyObjectInstance(shader);
        // The list is inherited, so it is emptied here, before the base class's TearDown runs with
        // pointers to destroyed shaders in it.
        m_Shaders.clear();
        if (m_LoadedBuiltins)
        {
            // The graphics services let go of the error shader before the built-in resources it
            // was loaded from are destroyed.
            GetEngineGraphicsServices().ReleaseErrorShader();
            DestroyBuiltinResources();
            // The table goes back unfilled: a filled one without its resources would report every
            // later lookup missing, and the error shader's lookup would stay marked missing in the
            // tests that follow.
            GetBuiltinResourceRegistry() = BuiltinResourceRegistry();
        }
        ShaderFixtureFileReading::TearDown();
        // The device goes last, after the objects, the shaders and the base class's own teardown.
        m_Device.reset();
    }

    // The paths must be registered before the resources are initialized, and the error shader is
    // loaded from those resources. It is a separate step and not part of SetUp because some tests
    // need the time before it, when a material without its shader has nothing to fall back to.
    void LoadBuiltinErrorShader()
    {
        RegisterBuiltinResourcePaths(TestProgramPath("BuiltinResources").c_str());
        InitializeBuiltinResources();
        // Set before the error shader is loaded, so TearDown undoes the registration and the
        // resources whatever the load gives.
        m_LoadedBuiltins = true;
        GetEngineGraphicsServices().LoadErrorShader();
    }
    // An unsupported shader is reported with its path ID but does not end the test, since a fatal
    // assertion cannot be used in a function that returns a value.
    Shader& LoadShader(int64_t pathID)
    {
        Shader& shader = ReadAndApplyShader(pathID);
        EXPECT_TRUE(shader.IsSupported()) << pathID;
        return shader;
    }
    // The material is destroyed in TearDown, so the reference stays good for the whole test body,
    // also when the test destroys the shader earlier.
    Material& MakeMaterial(Shader& shader)
    {
        Material* material = Material::CreateMaterial(&shader, 0);
        m_Objects.push_back(material);
        return *material;
    }
    /// A shader that goes away while its material lives (the material keeps its reference).
    void DestroyShader(Shader& shader)
    {
        // The pointer leaves the list before the shader is destroyed; otherwise TearDown would
        // destroy the same shader a second time.
        for (size_t i = 0; i < m_Shaders.size(); ++i)
            if (m_Shaders[i] == &shader)
                m_Shaders.erase(m_Shaders.begin() + long(i));
        DestroyObjectInstance(&shader);
    }
    Texture2D& MakeTexture()
    {
        Texture2D* texture = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
        // Textures go to the front of the list and materials to its back, so TearDown destroys a
        // texture before the materials that use it.
        m_Objects.insert(m_Objects.begin(), texture);
        EXPECT_TRUE(texture->CreatePixelStorage(16, 8, 4, 0, 1, 1, 0));
        texture->Apply(false, false);
        return *texture;
    }

    // The reference is good only until the material replaces its state. A write to a state that
    // someone else holds does that, so the tests call this again after a write instead of keeping
    // the result.
    static MaterialSharedState& State(Material& material) { return *material.GetSharedState(); }
    static const ShaderParameterSheet& Sheet(Material& material) { return State(material).GetSheet(); }
    // Reads the four floats as the sheet stores them, without the conversion GetVector makes in
    // linear space. This is how the colour test tells the stored value from the one read back.
    static Vector4f RawVector(Material& material, const char* name)
    {
        const ShaderParameterSheet& sheet = Sheet(material);
        const int32_t index = sheet.Find(kShaderParamVector, MatOpsName(name));
        EXPECT_GE(index, 0) << name;
        // A missing entry has already failed the expectation above; the made-up value only keeps a
        // negative index away from GetValueData.
        return index < 0 ? Vector4f(-1, -1, -1, -1) : Vector4f(reinterpret_cast<const float*>(sheet.GetValueData(index)));
    }

    // Set only by LoadBuiltinErrorShader; TearDown touches the built-in resources only when it is
    // true.
    bool m_LoadedBuiltins = false;
    std::unique_ptr<NullGfxDevice> m_Device;
    std::vector<Object*> m_Objects;
};

TEST_F(MaterialOperations, AFloatTheShaderDeclaresIsSavedAndAnUndeclaredOneLastsOnlyUntilTheNextBuild)
{
    Material& material = MakeMaterial(LoadShader(kShaderFixturePass));
    // A reference to the live sheet, not a copy, so the setters' effect on the saved entries can
    // be read through it.
    const QueltPropertySheet& saved = material.GetSavedProperties();
    material.SetFloat(MatOpsName("_SrcBlend"), 5.0f);
    material.SetFloat(MatOpsName("_MatOpsUndeclared"), 3.0f);
    EXPECT_EQ(saved.m_Floats.at(MatOpsName("_SrcBlend")), 5.0f);
    EXPECT_EQ(material.GetFloat(MatOpsName("_SrcBlend")), 5.0f);
    EXPECT_EQ(saved.m_Floats.count(MatOpsName("_MatOpsUndeclared")), 0u) << "a setter never adds a saved entry";
    EXPECT_EQ(material.GetFloat(MatOpsName("_MatOpsUndeclared")), 3.0f);
    EXPECT_TRUE(material.HasProperty(MatOpsName("_MatOpsUndeclared")));

    // The rebuild starts from the saved entries. _SrcBlend has one holding 5 and comes back with
    // it; the undeclared name has none, so it is gone and its getter answers 0.
    material.ApplyLoadedState(0);
    EXPECT_EQ(material.GetFloat(MatOpsName("_SrcBlend")), 5.0f);
    EXPECT_FALSE(material.HasProperty(MatOpsName("_MatOpsUndeclared")));
    EXPECT_EQ(material.GetFloat(MatOpsName("_MatOpsUndeclared")), 0.0f);
}

// Every setter and getter over names the shader does not declare: what each writes, what each
// answers when absent.
TEST_F(MaterialOperations, GettersAnswerNeutralValuesAndSettersAddToTheSheetOnly)
{
    Material& material = MakeMaterial(LoadShader(kShaderFixturePass));
    // An absent name answers with a value that changes nothing where it is used: a zero vector,
    // the identity matrix, no texture, and tiling (1, 1, 0, 0), which is scale 1 and offset 0.
    EXPECT_EQ(material.GetVector(MatOpsName("_MatOpsVector")), Vector4f(0, 0, 0, 0));
    EXPECT_TRUE(material.GetMatrix(MatOpsName("_MatOpsMatrix")).IsIdentity(0.0f));
    EXPECT_EQ(material.GetTexture(MatOpsName("_MatOpsTexture")), nullptr);
    EXPECT_EQ(material.GetTextureScaleAndOffset(MatOpsName("_MatOpsTexture")), Vector4f(1, 1, 0, 0));

    Matrix4x4f matrix = Matrix4x4f::identity;
    // One element differs from the identity, so the matrix read back cannot be mistaken for the
    // one an absent name answers with.
    matrix.m_Data[12] = 7.0f;
    material.SetMatrix(MatOpsName("_MatOpsMatrix"), matrix);
    material.SetVector(MatOpsName("_MatOpsVector"), Vector4f(1, 2, 3, 4));
    material.SetBuffer(MatOpsName("_MatOpsBuffer"), 9);
    EXPECT_EQ(material.GetMatrix(MatOpsName("_MatOpsMatrix")).m_Data[12], 7.0f);
    EXPECT_EQ(material.GetVector(MatOpsName("_MatOpsVector")), Vector4f(1, 2, 3, 4));
    // The test has no value to read back for a buffer, so its presence in the sheet is what shows
    // that the setter worked.
    EXPECT_TRUE(material.HasProperty(MatOpsName("_MatOpsBuffer")));
    EXPECT_TRUE(material.GetSavedProperties().m_Colors.count(MatOpsName("_MatOpsVector")) == 0);

    // Arrays are capped as the sheet caps them.
    LogCapture log;
    // More values than kMaxShaderParamArraySize: the sheet keeps the first part up to that size
    // and logs a warning.
    std::vector<float> values(2000, 0.5f);
    material.SetFloatArrayProperty(MatOpsName("_MatOpsArray"), values.data(), int32_t(values.size()));
    const ShaderParameterSheet& sheet = Sheet(material);
    const int32_t index = sheet.Find(kShaderParamFloat, MatOpsName("_MatOpsArray"));
    // Fatal, because GetArraySize below would otherwise be asked about a negative index.
    ASSERT_GE(index, 0);
    EXPECT_EQ(sheet.GetArraySize(index), kMaxShaderParamArraySize);
    EXPECT_FALSE(log.Entries().empty()) << "the sheet's cap warning";
}

TEST_F(MaterialOperations, WritingAHeldStateCopiesItAndTheHolderKeepsTheOldValue)
{
    Material& material = MakeMaterial(LoadShader(kShaderFixturePass));
    // The returned state carries a reference of its own, which the test gives back with Release.
    // While it is held the state is shared, and that is what forces the next write to make a copy.
    MaterialSharedState* held = material.AcquireSharedData();
    material.SetFloat(MatOpsName("_SrcBlend"), 4.0f);
    EXPECT_NE(material.GetSharedState(), held);
    // The held state still has 1, the value from before the write, while the material reads 4 from
    // its new state.
    EXPECT_EQ(held->GetSheet().GetFloatAt(held->GetSheet().Find(kShaderParamFloat, MatOpsName("_SrcBlend"))), 1.0f);
    EXPECT_EQ(material.GetFloat(MatOpsName("_SrcBlend")), 4.0f);
    held->Release();

    // "_DstBlend" feeds the pass's blend state: the keys go stale; an unread name leaves them.
    material.AcquireSharedData()->Release();
    // Acquiring the state brought its keys up to date. The flag has to be clear here, or the
    // checks below could not tell which write set it.
    ASSERT_FALSE(State(material).HasFlag(kMaterialStateKeysStale));
    // The unread name is written first: once the flag is set it stays set, and a write of
    // _DstBlend before this one would hide the result.
    material.SetFloat(MatOpsName("_MatOpsUnread"), 1.0f);
    EXPECT_FALSE(State(material).HasFlag(kMaterialStateKeysStale));
    material.SetFloat(MatOpsName("_DstBlend"), 1.0f);
    EXPECT_TRUE(State(material).HasFlag(kMaterialStateKeysStale));
}

// Property writes keep the shader they resolved only while the reference and the registry's
// erasures stand: a new reference is seen at the next write, and so is the shader's destruction
// (the state, rebuilt on the error shader, must not be handed the destroyed shader).
TEST_F(MaterialOperations, PropertyWritesSeeTheShaderTheReferenceNamesNow)
{
    // Needed from the start because the colour shader is destroyed halfway through, and the state
    // then has to be rebuilt on some other shader.
    LoadBuiltinErrorShader();
    ASSERT_NE(GetErrorShader(), nullptr);
    Shader& pass = LoadShader(kShaderFixturePass);
    Shader& color = LoadShader(kShaderFixtureColor);
    Material& material = MakeMaterial(pass);
    material.AcquireSharedData()->Release();
    // This first write leaves the material with a resolved shader to keep, so the later steps can
    // show that the kept one is given up when the reference changes.
    material.SetFloat(MatOpsName("_MatOpsUnread"), 1.0f);
    material.SetFloat(MatOpsName("_DstBlend"), 1.0f);
    EXPECT_TRUE(State(material).HasFlag(kMaterialStateKeysStale)) << "the pass shader's blend state reads it";

    material.SetShader(&color);
    // Clears the flag again after the change of shader, so the next write alone decides whether it
    // is set.
    material.AcquireSharedData()->Release();
    ASSERT_FALSE(State(material).HasFlag(kMaterialStateKeysStale));
    material.SetFloat(MatOpsName("_DstBlend"), 1.0f);
    // The same write set the flag under the pass shader. A shader kept from before SetShader would
    // set it here too.
    EXPECT_FALSE(State(material).HasFlag(kMaterialStateKeysStale)) << "the colour shader has no such render state";
    EXPECT_EQ(State(material).GetShader(), &color);

    // Kept for its address alone; after the destruction it is compared and never followed.
    const Shader* destroyed = &color;
    DestroyShader(color);
    material.SetFloat(MatOpsName("_DstBlend"), 2.0f);
    // The reference no longer resolves to an object, yet the write above still lands: the value 2
    // is read back from a state built on another shader.
    EXPECT_EQ(material.GetReferencedShader(), nullptr);
    EXPECT_NE(State(material).GetShader(), destroyed);
    EXPECT_EQ(material.GetFloat(MatOpsName("_DstBlend")), 2.0f);

    // The reference named again (a new shader, at a new ID): the next write sees it.
    Shader& again = LoadShader(kShaderFixturePass);
    material.SetShader(&again);
    material.AcquireSharedData()->Release();
    // The shader is a new object, so neither the destroyed one nor the error shader may be used
    // for this write. The stale flag shows that the pass shader's blend state was consulted again.
    material.SetFloat(MatOpsName("_DstBlend"), 3.0f);
    EXPECT_EQ(State(material).GetShader(), &again);
    EXPECT_TRUE(State(material).HasFlag(kMaterialStateKeysStale));
}

TEST_F(MaterialOperations, ColoursAreStoredLinearInLinearSpaceAndReadBackInGamma)
{
    // In place before the material exists, so every value the test writes is converted under the
    // same colour space.
    SetActiveColorSpaceHook(&MatOpsLinearSpace);
    Material& material = MakeMaterial(LoadShader(kShaderFixturePass));
    material.SetColor(MatOpsName("_Color"), Vector4f(0.5f, 0.25f, 1.0f, 0.5f));
    const Vector4f raw = RawVector(material, "_Color");
    // Compared with the conversion function itself, so the test holds the sheet to the engine's
    // curve and not to a number copied into the test.
    EXPECT_FLOAT_EQ(raw.x, GammaToLinearSpace(0.5f));
    EXPECT_FLOAT_EQ(raw.y, GammaToLinearSpace(0.25f));
    EXPECT_EQ(raw.w, 0.5f) << "alpha is never converted";
    const Vector4f read = material.GetVector(MatOpsName("_Color"));
    // A tolerance instead of equality, because the value went to linear and back and may lose its
    // last bits on the way.
    EXPECT_NEAR(read.x, 0.5f, 1e-5f);
    EXPECT_NEAR(read.y, 0.25f, 1e-5f);
    EXPECT_EQ(material.GetSavedProperties().m_Colors.at(MatOpsName("_Color")).r, 0.5f) << "saved in gamma";

    // Component 1 is green. The sheet must get the converted value and the saved entry the plain
    // 0.5, just as when the whole colour is set.
    material.SetColorComponent(MatOpsName("_Color"), 1, 0.5f);
    EXPECT_FLOAT_EQ(RawVector(material, "_Color").y, GammaToLinearSpace(0.5f));
    EXPECT_EQ(material.GetSavedProperties().m_Colors.at(MatOpsName("_Color")).g, 0.5f);
    // Components run from 0 to 3, so index 4 must leave the colour alone; alpha, the last valid
    // one, is checked because it is the nearest to an overrun.
    material.SetColorComponent(MatOpsName("_Color"), 4, 0.0f);
    EXPECT_EQ(material.GetSavedProperties().m_Colors.at(MatOpsName("_Color")).a, 0.5f) << "component 4 is none";
}

// The blend factor is clamped, so the ends are reached and never passed; the target is made
// private first (a holder of its old state keeps the old values) and its keys go stale.
TEST_F(MaterialOperations, LerpClampsTheFactorAndWritesOnlyAPrivateState)
{
    Shader& shader = LoadShader(kShaderFixturePass);
    Material& from = MakeMaterial(shader);
    Material& to = MakeMaterial(shader);
    // The ends are 2 and 6, and both differ from the 1 a new material starts with, so a blend that
    // did nothing cannot pass.
    from.SetFloat(MatOpsName("_SrcBlend"), 2.0f);
    to.SetFloat(MatOpsName("_SrcBlend"), 6.0f);
    from.SetVector(MatOpsName("_Color"), Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    to.SetVector(MatOpsName("_Color"), Vector4f(1.0f, 0.5f, 0.25f, 1.0f));

    // With factor 0.5 the float is 2 + (6 - 2) * 0.5 = 4. Factor 2 is cut to 1 and gives 6, where
    // an unclamped blend would give 10; factor -1 is cut to 0 and gives 2 instead of -2.
    const struct
    {
        float t;
        float expectedFloat;
        Vector4f expectedColor;
    } lerpCases[] = {
        {0.5f, 4.0f, Vector4f(0.5f, 0.25f, 0.125f, 0.5f)},
        {2.0f, 6.0f, Vector4f(1.0f, 0.5f, 0.25f, 1.0f)},
        {1.0f, 6.0f, Vector4f(1.0f, 0.5f, 0.25f, 1.0f)},
        {-1.0f, 2.0f, Vector4f(0.0f, 0.0f, 0.0f, 0.0f)},
        {0.0f, 2.0f, Vector4f(0.0f, 0.0f, 0.0f, 0.0f)},
    };
    for (const auto& row : lerpCases)
    {
        // Each row has a target of its own, so a result left by an earlier row cannot satisfy a
        // later one.
        Material& target = MakeMaterial(shader);
        // The extra reference makes the state shared, so Lerp has to leave it and write to a copy.
        // The old state is read once more below before it is released.
        MaterialSharedState* held = target.AcquireSharedData();
        target.Lerp(from, to, row.t);
        EXPECT_NE(target.GetSharedState(), held) << "t " << row.t;
        EXPECT_EQ(held->GetSheet().GetFloatAt(held->GetSheet().Find(kShaderParamFloat, MatOpsName("_SrcBlend"))), 1.0f);
        held->Release();
        EXPECT_FLOAT_EQ(target.GetFloat(MatOpsName("_SrcBlend")), row.expectedFloat) << "t " << row.t;
        const Vector4f color = target.GetVector(MatOpsName("_Color"));
        EXPECT_NEAR(color.x, row.expectedColor.x, 1e-5f) << "t " << row.t;
        EXPECT_NEAR(color.y, row.expectedColor.y, 1e-5f) << "t " << row.t;
        EXPECT_NEAR(color.w, row.expectedColor.w, 1e-5f) << "t " << row.t;
        EXPECT_TRUE(State(target).HasFlag(kMaterialStateKeysStale)) << "t " << row.t;
    }

    // A material blended with itself reads the values from before the blend.
    to.Lerp(from, to, 0.5f);
    // The target is also the second end: 2 and 6 give 4. The 6 has to be read before the result is
    // written over it.
    EXPECT_FLOAT_EQ(to.GetFloat(MatOpsName("_SrcBlend")), 4.0f);
}

TEST_F(MaterialOperations, TextureTilingFollowsTheSheetWhereItHoldsTheTexture)
{
    Material& material = MakeMaterial(LoadShader(kShaderFixtureColor));
    // Not const, because the test changes an entry directly, past the material's setters.
    QueltPropertySheet& saved = material.GetSavedProperties();
    // Fatal, because the indexing below would silently add an entry if the material had none.
    ASSERT_EQ(saved.m_TexEnvs.count(MatOpsName("_MainTex")), 1u);
    // The saved tiling changed behind the sheet's back: the sheet still answers.
    saved.m_TexEnvs[MatOpsName("_MainTex")].m_Scale[0] = 3.0f;
    // The sheet holds the texture and still has scale 1, so the 3 written to the saved entry is
    // not seen.
    EXPECT_EQ(material.GetTextureScaleAndOffset(MatOpsName("_MainTex")), Vector4f(1, 1, 0, 0));

    // The setter writes both places, which also replaces the 3 put in the saved entry above.
    material.SetTextureScaleAndOffset(MatOpsName("_MainTex"), Vector2f(2, 4), Vector2f(0.5f, 0));
    EXPECT_EQ(material.GetTextureScaleAndOffset(MatOpsName("_MainTex")), Vector4f(2, 4, 0.5f, 0));
    EXPECT_EQ(saved.m_TexEnvs[MatOpsName("_MainTex")].m_Scale[1], 4.0f);
    // Components count through scale x, scale y, offset x and offset y, so 3 is offset y, which
    // the saved entry keeps as m_Offset[1].
    material.SetTextureScaleOffsetComponent(MatOpsName("_MainTex"), 3, 0.25f);
    EXPECT_EQ(material.GetTextureScaleAndOffset(MatOpsName("_MainTex")), Vector4f(2, 4, 0.5f, 0.25f));
    EXPECT_EQ(saved.m_TexEnvs[MatOpsName("_MainTex")].m_Offset[1], 0.25f);

    // A saved texture the shader does not declare answers from the saved entry.
    QueltTexEnv other;
    // Only scale x is set; the other parts keep their defaults, hence the expected (6, 1, 0, 0).
    other.m_Scale[0] = 6.0f;
    saved.m_TexEnvs[MatOpsName("_MatOpsSavedOnly")] = other;
    EXPECT_EQ(material.GetTextureScaleAndOffset(MatOpsName("_MatOpsSavedOnly")), Vector4f(6, 1, 0, 0));
}

TEST_F(MaterialOperations, ATextureSetWithoutAParsedShaderChangesOnlyTheSavedEntry)
{
    Shader& color = LoadShader(kShaderFixtureColor);
    Material& material = MakeMaterial(color);
    Texture2D& texture = MakeTexture();
    material.SetTexture(MatOpsName("_MainTex"), &texture);
    EXPECT_EQ(material.GetTexture(MatOpsName("_MainTex")), &texture);
    // A copy of the entry, so the check does not depend on the material keeping the same state.
    // The sheet identifies the texture by its texture ID, while the saved entry further down holds
    // its instance ID.
    const SheetTextureEntry bound = Sheet(material).GetTextureEntryAt(Sheet(material).FindTextureEntry(MatOpsName("_MainTex")));
    EXPECT_EQ(bound.textureID, texture.GetOwnTextureID()) << "with its shader the texture reaches the sheet";

    // Takes the texture out of the sheet while the shader is still there. Otherwise the ID from
    // the first SetTexture would remain, and the later check for 0 could not show that the second
    // one left the sheet alone.
    material.SetTexture(MatOpsName("_MainTex"), nullptr);
    DestroyShader(color); // no error shader: nothing to build from
    MaterialSharedState* before = material.GetSharedState();
    material.SetTexture(MatOpsName("_MainTex"), &texture);
    EXPECT_EQ(material.GetSavedProperties().m_TexEnvs.at(MatOpsName("_MainTex")).m_Texture, texture.GetInstanceID());
    // The same state object as before: without a shader to build from, the material neither copies
    // nor rebuilds it.
    EXPECT_EQ(material.GetSharedState(), before);
    EXPECT_EQ(Sheet(material).GetTextureEntryAt(Sheet(material).FindTextureEntry(MatOpsName("_MainTex"))).textureID, 0u);
    // The sheet has no texture at this point, so this answer comes from the saved entry.
    EXPECT_EQ(material.GetTexture(MatOpsName("_MainTex")), &texture);
}

// Keyword strings as a loaded material may hold them: not sorted, doubled spaces.
TEST_F(MaterialOperations, KeywordChangesRewriteTheStringSortedAndNoChangeKeepsIt)
{
    Material& material = MakeMaterial(LoadShader(kShaderFixturePass));
    material.SetKeywordString("MATOPS_B  MATOPS_A");
    // Turns the string into keyword bits the way loading does, and leaves the string as it was
    // written.
    material.ApplyLoadedState(0);
    material.EnableKeyword("MATOPS_A");
    EXPECT_EQ(material.GetKeywordString(), "MATOPS_B  MATOPS_A") << "an enabled keyword changes nothing";
    // MATOPS_C was not enabled, so switching it off is no change either, and the string is not put
    // in order on the side.
    material.DisableKeyword("MATOPS_C");
    EXPECT_EQ(material.GetKeywordString(), "MATOPS_B  MATOPS_A");
    material.SetShaderKeywords({"MATOPS_A", "MATOPS_B"});
    EXPECT_EQ(material.GetKeywordString(), "MATOPS_B  MATOPS_A") << "the same set keeps the string";

    // The first real change. The string is written anew from the whole set, which sorts it and
    // drops the doubled space.
    material.EnableKeyword("MATOPS_C");
    EXPECT_EQ(material.GetKeywordString(), "MATOPS_A MATOPS_B MATOPS_C");
    EXPECT_TRUE(material.IsKeywordEnabled("MATOPS_C"));
    EXPECT_TRUE(State(material).HasFlag(kMaterialStateKeysStale));
    material.DisableKeyword("MATOPS_A");
    EXPECT_EQ(material.GetKeywordString(), "MATOPS_B MATOPS_C");
    EXPECT_FALSE(material.IsKeywordEnabled("MATOPS_A"));
    EXPECT_FALSE(material.IsKeywordEnabled("MATOPS_NEVER_SEEN"));

    // The duplicate counts once and the given order does not matter: Z, A, Z becomes A and Z. The
    // names not in the list, B and C, are switched off.
    material.SetShaderKeywords({"MATOPS_Z", "MATOPS_A", "MATOPS_Z"});
    EXPECT_EQ(material.GetKeywordString(), "MATOPS_A MATOPS_Z");
    std::vector<core::string> names;
    material.GetShaderKeywords(names);
    // Fatal, since the elements are indexed right after it.
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "MATOPS_A");
    EXPECT_EQ(names[1], "MATOPS_Z");
}

// The process-wide registry started again and filled to its limit for one test, then given back
// its earlier keywords under their earlier indices: bits and indices kept by other tests' objects
// and by lookups made once stay valid.
class MaterialKeywordLimit : public MaterialOperations
{
protected:
    // The names are copied while the old registry still exists, and the new one is in place before
    // the base class's SetUp runs, so whatever that registers gets its index in the new registry.
    void SetUp() override
    {
        ShaderKeywordRegistry& registry = GetShaderKeywordRegistry();
        for (int32_t index = 0; index < registry.GetCount(); ++index)
            m_EarlierKeywords.emplace_back(registry.GetName(index));
        DestroyShaderKeywordRegistry();
        CreateShaderKeywordRegistry();
        MaterialOperations::SetUp();
    }
    // The base class's teardown comes first, so the test's materials and shaders are gone before
    // the registry that gave them their keyword indices is replaced.
    void TearDown() override
    {
        MaterialOperations::TearDown();
        DestroyShaderKeywordRegistry();
        CreateShaderKeywordRegistry();
        for (const std::string& name : m_EarlierKeywords)
            GetShaderKeywordIndex(name.c_str());
    }

    // Filled in index order, so the position of a name is its earlier index. TearDown asks for the
    // names in the same order, which gives each its index back. The strings are copies because the
    // registry they came from is destroyed.
    std::vector<std::string> m_EarlierKeywords;
};

TEST_F(MaterialKeywordLimit, AKeywordPastTheRegistrysLimitIsDroppedWithItsMessage)
{
    Material& material = MakeMaterial(LoadShader(kShaderFixturePass));
    material.SetShaderKeywords({"SPOT"});
    // Starts at the present count and adds one new name per step, so the registry holds exactly
    // kShaderKeywordCount names afterwards. With 10 names present, the loop would run from 10 up
    // to the limit.
    for (int32_t i = GetShaderKeywordRegistry().GetCount(); i < kShaderKeywordCount; ++i)
        GetShaderKeywordIndex(("MATOPS_FILL_" + std::to_string(i)).c_str());
    // A copy, to be compared with the bits after the refused keyword.
    const ShaderKeywordBits before = State(material).GetKeywordBits();

    LogCapture log;
    material.EnableKeyword("MATOPS_OVER_LIMIT");
    EXPECT_TRUE(log.Contains("Maximum number (256) of shader keywords exceeded, keyword MATOPS_OVER_LIMIT will be ignored."));
    EXPECT_TRUE(State(material).GetKeywordBits() == before) << "no bit, the highest index least of all";
    EXPECT_EQ(material.GetKeywordString(), "SPOT");
    // The refused name costs the others nothing. DIRECTIONAL still works with a full registry
    // because a name that already has an index needs no new one.
    material.SetShaderKeywords({"MATOPS_OVER_LIMIT", "DIRECTIONAL", "SPOT"});
    EXPECT_EQ(material.GetKeywordString(), "DIRECTIONAL SPOT");
    EXPECT_FALSE(material.IsKeywordEnabled("MATOPS_OVER_LIMIT"));
}

TEST_F(MaterialOperations, AnEmptyTagValueRemovesTheOverrideAndTheShaderAnswersAgain)
{
    Material& material = MakeMaterial(LoadShader(kShaderFixtureColor));
    // No override exists yet, so this is the shader's own value, the one that must come back once
    // the override is removed.
    EXPECT_EQ(material.GetTag("RenderType", false, "none"), "Opaque");
    material.SetOverrideTag("RenderType", "Transparent");
    material.SetOverrideTag("MatOpsTag", "Yes");
    material.SetOverrideTag("RENDERTYPE", "TransparentCutout") ; // tag names ignore case
    EXPECT_EQ(material.GetTag("RenderType", false, "none"), "TransparentCutout");
    const auto& overrides = State(material).GetTagOverrides();
    // Three calls but two tags: the differently written RENDERTYPE replaced the value of
    // RenderType.
    ASSERT_EQ(overrides.size(), 2u);
    EXPECT_LT(overrides[0].tag, overrides[1].tag) << "sorted by tag id";

    material.SetOverrideTag("RenderType", "");
    EXPECT_EQ(material.GetTag("RenderType", false, "none"), "Opaque");
    // The overrides are fetched from the material again, because a write may have given it another
    // state since the reference above was taken.
    ASSERT_EQ(State(material).GetTagOverrides().size(), 1u);
    EXPECT_EQ(State(material).GetTagOverrides()[0].tag, GetShaderTagID("MatOpsTag"));
    EXPECT_EQ(material.GetTag("MatOpsAbsent", false, "fallback"), "fallback");
}

TEST_F(MaterialOperations, APassDisabledTwiceIsStoredOnceUntilEnabled)
{
    Material& material = MakeMaterial(LoadShader(kShaderFixturePass));
    const int32_t p = GetShaderTagID("P");
    const int32_t other = GetShaderTagID("MatOpsOtherPass");
    // A third pass, so that enabling the first has to leave two entries behind; a removal that
    // moved or dropped a neighbour would show.
    const int32_t third = GetShaderTagID("MatOpsThirdPass");
    material.SetShaderPassEnabled(p, false);
    material.SetShaderPassEnabled(other, false);
    material.SetShaderPassEnabled(p, false);
    material.SetShaderPassEnabled(third, false);
    // Four calls for three passes: the second one for P finds it already disabled and adds
    // nothing.
    EXPECT_EQ(State(material).GetDisabledPasses().size(), 3u);
    EXPECT_FALSE(material.GetShaderPassEnabled(p));
    material.SetShaderPassEnabled(p, true);
    EXPECT_TRUE(material.GetShaderPassEnabled(p));
    EXPECT_FALSE(material.GetShaderPassEnabled(other));
    EXPECT_FALSE(material.GetShaderPassEnabled(third));
    EXPECT_EQ(State(material).GetDisabledPasses().size(), 2u);
}

TEST_F(MaterialOperations, PassLookupsReportIndicesOutOfRangeAndMatchNamesExactly)
{
    Material& material = MakeMaterial(LoadShader(kShaderFixturePass));
    material.SetName("MatOpsPassMaterial");
    EXPECT_EQ(material.GetPassName(0), "P");
    // The shader has one pass, so only index 0 is valid; -1 and 1 are the nearest indices on
    // either side.
    for (const int32_t index : {-1, 1})
    {
        // A fresh capture for each index, so the message of the first cannot satisfy the check of
        // the second.
        LogCapture log;
        EXPECT_EQ(material.GetPassName(index), "");
        const std::string expected = "Trying to access pass " + std::to_string(index) +
            ", but material 'MatOpsPassMaterial' has only 1 passes.";
        EXPECT_TRUE(log.Contains(expected.c_str())) << index;
    }
    EXPECT_EQ(material.FindPass("P"), 0);
    EXPECT_EQ(material.FindPass("p"), -1) << "case-sensitive";
    EXPECT_EQ(material.FindPass(""), -1);
    // Fatal, because the next line follows the pointer.
    ASSERT_NE(material.GetActiveSubShaderPass(0), nullptr);
    EXPECT_EQ(material.GetActiveSubShaderPass(0)->GetName(), "P");
    EXPECT_EQ(material.GetActiveSubShaderPass(-1), nullptr);
    EXPECT_EQ(material.GetActiveSubShaderPass(1), nullptr);
}

TEST_F(MaterialOperations, PassLookupsFallBackToTheErrorShaderAndReportWhenThereIsNone)
{
    Shader& pass = LoadShader(kShaderFixturePass);
    Material& material = MakeMaterial(pass);
    material.SetName("MatOpsOrphan");
    // No error shader is loaded yet, so the material is left with no passes at all and both
    // lookups have to say so.
    DestroyShader(pass);
    {
        LogCapture log;
        EXPECT_EQ(material.GetPassName(0), "");
        EXPECT_TRUE(log.Contains("Trying to access pass 0, but material 'MatOpsOrphan' has no shader."));
        EXPECT_EQ(material.FindPass("P"), -1);
        EXPECT_TRUE(log.Contains("Trying to find pass P, but material 'MatOpsOrphan' has no shader."));
    }
    LoadBuiltinErrorShader();
    ASSERT_NE(GetErrorShader(), nullptr);
    // The same material now answers with the error shader's single pass, without its shader having
    // been set again.
    EXPECT_EQ(material.GetPassCount(), 1);
    LogCapture log;
    // P belonged to the destroyed shader; the error shader has no pass of that name.
    EXPECT_EQ(material.FindPass("P"), -1);
    EXPECT_EQ(material.GetPassName(1), "");
    EXPECT_TRUE(log.Contains("Trying to access pass 1, but material 'MatOpsOrphan' has only 1 passes."));
}

TEST_F(MaterialOperations, InstancingIsCopiedIntoThePrivateStateTheOtherSettingsAreStored)
{
    Material& material = MakeMaterial(LoadShader(kShaderFixturePass));
    // Holds the state across the change, so that the flag has to go to a copy.
    MaterialSharedState* held = material.AcquireSharedData();
    material.SetEnableInstancing(true);
    EXPECT_NE(material.GetSharedState(), held);
    EXPECT_FALSE(held->HasFlag(kMaterialStateInstancing)) << "the held state is not written";
    EXPECT_TRUE(State(material).HasFlag(kMaterialStateInstancing));
    held->Release();
    material.SetEnableInstancing(false);
    EXPECT_FALSE(State(material).HasFlag(kMaterialStateInstancing));

    // Queue 0 is a value like any other and must not be taken for an unset queue that falls back
    // to the shader's.
    material.SetCustomRenderQueue(0);
    EXPECT_EQ(material.GetActualRenderQueue(), 0);
    material.SetLightmapFlags(2);
    EXPECT_EQ(material.GetLightmapFlags(), 2u);
    material.SetDoubleSidedGI(true);
    EXPECT_TRUE(material.GetDoubleSidedGI());
}
} // namespace
