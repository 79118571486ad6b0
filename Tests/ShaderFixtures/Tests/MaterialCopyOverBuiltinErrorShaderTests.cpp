// A material copied with Material::CreateFromMaterial is built on the error shader before it takes
// the source's shader, and the names that shader declares keep the error shader's values. The
// project's own error shader, loaded from the built-in resources file the build writes, declares
// no property, so every value of the source reaches the copy.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Player/Startup/EngineGraphicsServices.h"
#include "Runtime/Player/Startup/PlayerInitialization.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/Shaders/ErrorShader.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Tests/ShaderFixtures/Tests/ShaderFixtureFileReading.h"

namespace
{
// Sets up just enough of the engine to load the real error shader: an object manager, a null
// graphics device and the built-in resources. These are process-wide, so TearDown puts back what
// was there before.
class MaterialCopyOverBuiltinErrorShader : public ShaderFixtureFileReading
{
protected:
    void SetUp() override
    {
        ShaderFixtureFileReading::SetUp();
        // Measured before any material exists, to be compared at the very end of TearDown.
        m_MaterialLiveBytes = GetMemoryLabelLiveBytes(kMemMaterial);
        // A manager that already exists is used and left alone; only one made here is destroyed
        // here.
        m_MadeObjectManager = GetStoredObjectManager() == nullptr;
        if (m_MadeObjectManager)
            CreateStoredObjectManager();
        m_PreviousDevice = GetMainGfxDevice();
        m_PreviousExecuting = GetExecutingGfxDevice();
        m_Device.reset(CreateNullGfxDevice());
        SetGfxDevice(m_Device.get());
        SetExecutingGfxDevice(m_Device.get());
        // The order is needed: the path must be registered before the resources are initialised,
        // and the error shader is loaded from those resources.
        RegisterBuiltinResourcePaths(TestProgramPath("BuiltinResources").c_str());
        InitializeBuiltinResources();
        GetEngineGraphicsServices().LoadErrorShader();
    }
    void TearDown() override
    {
        // Newest first, so a copy goes before its source, and all materials go before the shaders
        // they use.
        for (auto it = m_Materials.rbegin(); it != m_Materials.rend(); ++it)
            DestroyObjectInstance(*it);
        for (Shader* shader : m_Shaders)
            DestroyObjectInstance(shader);
        // The list comes from the base class, whose own TearDown runs later and must not find
        // pointers to destroyed shaders.
        m_Shaders.clear();
        GetEngineGraphicsServices().ReleaseErrorShader();
        DestroyBuiltinResources();
        // The earlier devices return while m_Device is still alive; it is freed only with the
        // fixture object, when no global points at it any more.
        SetGfxDevice(m_PreviousDevice);
        SetExecutingGfxDevice(m_PreviousExecuting);
        if (m_MadeObjectManager)
            DestroyStoredObjectManager();
        ShaderFixtureFileReading::TearDown();
        // Comes last, once every owner of material memory has been taken down, so that any
        // difference is a leak.
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemMaterial), m_MaterialLiveBytes);
    }

    // Hands the material to TearDown for destruction, even when an assertion ends the test early.
    Material* Track(Material* material)
    {
        m_Materials.push_back(material);
        return material;
    }

    std::vector<Material*> m_Materials;

private:
    int64_t m_MaterialLiveBytes = 0;
    bool m_MadeObjectManager = false;
    GfxDevice* m_PreviousDevice = nullptr;
    GfxDevice* m_PreviousExecuting = nullptr;
    std::unique_ptr<NullGfxDevice> m_Device;
};

TEST_F(MaterialCopyOverBuiltinErrorShader, TheCopyKeepsEverySavedValueOfTheSource)
{
    Shader* errorShader = GetCachedErrorShader();
    ASSERT_NE(errorShader, nullptr);
    ASSERT_NE(errorShader->GetParsedForm(), nullptr);
    // This is the premise of the test: a property declared here would keep the error shader's
    // value in the copy. No sheet at all counts as declaring nothing.
    const ShaderParameterSheet* errorDefaults = errorShader->GetParsedForm()->GetDefaultProperties();
    EXPECT_TRUE(errorDefaults == nullptr || errorDefaults->GetCount() == 0) << "the error shader declares nothing";

    Shader& pass = ReadShader(kShaderFixturePass);
    // The two steps that complete loading are called by hand for a shader read this way, before it
    // is asked for support or given to a material.
    pass.AfterStateRead();
    pass.ApplyLoadedState(0);
    ASSERT_TRUE(pass.IsSupported());
    Material* source = Track(Material::CreateMaterial(&pass, 0));
    // A reference into the source, so the comparisons further down are made with the source's own
    // values.
    QueltPropertySheet& saved = source->GetSavedProperties();
    saved.m_Colors[PropertyNameToId("_Color")] = {0.6f, 0.6f, 0.6f, 1.0f};
    saved.m_Floats[PropertyNameToId("_SrcBlend")] = 5.0f;
    saved.m_Floats[PropertyNameToId("_DstBlend")] = 10.0f;
    saved.m_Floats[PropertyNameToId("_Cutoff")] = 0.5f;
    // Runs after the saved values are written, so that the source takes them up before it is
    // copied.
    source->ApplyLoadedState(0);

    Material* copy = Track(Material::CreateFromMaterial(*source, 0));
    EXPECT_EQ(copy->GetShaderID(), pass.GetInstanceID());
    EXPECT_EQ(copy->GetSavedProperties().m_Floats, saved.m_Floats);
    ASSERT_EQ(copy->GetSavedProperties().m_Colors.size(), saved.m_Colors.size());
    const QueltSavedColor color = copy->GetSavedProperties().m_Colors.at(PropertyNameToId("_Color"));
    EXPECT_EQ(color.r, 0.6f);
    EXPECT_EQ(color.a, 1.0f);

    // The saved values matched above; this looks at the sheet built from them, where a value of
    // the error shader could still have taken their place.
    const ShaderParameterSheet& sheet = copy->GetSharedState()->GetSheet();
    const int32_t colorIndex = sheet.Find(kShaderParamVector, PropertyNameToId("_Color"));
    const int32_t blendIndex = sheet.Find(kShaderParamFloat, PropertyNameToId("_DstBlend"));
    // Find gives a negative index for a missing name, so both are checked before they are used to
    // read values.
    ASSERT_GE(colorIndex, 0);
    ASSERT_GE(blendIndex, 0);
    EXPECT_FLOAT_EQ(sheet.GetVectorAt(colorIndex).x, 0.6f);
    EXPECT_EQ(sheet.GetFloatAt(blendIndex), 10.0f);
}
} // namespace
