// The engine's built-in materials: the fallback material made by the graphics-initialised list
// that the material class's initialisation joins, the cached "Standard" and stencil-write
// materials (on the error shader when the name does not resolve), the default material primitives
// are made with, and the class clean-up that forgets them all.
#include <gtest/gtest.h>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Player/Geometry/PrimitiveServices.h"
#include "Runtime/Rendering/Materials/Tests/MaterialCopyTestFixture.h"
#include "Runtime/Rendering/Shaders/ScriptMapper.h"

namespace
{
// Takes up entries of the callback list in the full-list test; its address matters there, not its
// empty body.
void DefaultMaterialsTestsFillerCallback()
{
}

// Installs the project's error shader before each test body and undoes what a test may leave in
// process-wide tables: the graphics-initialised callback and the script mapper.
class BuiltinMaterials : public MaterialCopyTest
{
protected:
    void SetUp() override
    {
        MaterialCopyTest::SetUp();
        m_ErrorShader = LoadBuiltinErrorShader();
        ASSERT_NE(m_ErrorShader, nullptr);
    }
    void TearDown() override
    {
        // The callback registry outlives the test, and an entry left behind would break the check
        // for an empty list in the fallback material's test.
        GetCallbackRegistry().engineGraphicsInitialized.Unregister(&CreateDefaultMaterial);
        if (m_Mapper != nullptr)
        {
            // The global table gives up its pointer before the mapper is destroyed, so the slot
            // never refers to a dead object.
            SetGlobalManagerByIndex(kGlobalManagerScriptMapper, nullptr);
            DestroyObjectInstance(m_Mapper);
        }
        MaterialCopyTest::TearDown();
    }

    /// A shader name registry that knows `shader` by `name`.
    void RegisterShaderName(Shader* shader, const char* name)
    {
        // The mapper is made on the first call and shared by later ones, so a test that registers
        // no name runs without one and its TearDown skips the removal.
        if (m_Mapper == nullptr)
        {
            FillGlobalManagerTableTypes();
            m_Mapper = static_cast<ScriptMapper*>(CreateObjectOfType(ScriptMapper::GetClassTypeRecord()));
            ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerScriptMapper, m_Mapper));
        }
        m_Mapper->GetShaders().Add(shader->GetInstanceID(), core::string(name));
    }

    Shader* m_ErrorShader = nullptr;
    ScriptMapper* m_Mapper = nullptr;
};

TEST_F(BuiltinMaterials, TheFallbackMaterialIsMadeOnceGraphicsIsInitialisedAndForgottenAtCleanup)
{
    CallbackArray<>& graphicsInitialized = GetCallbackRegistry().engineGraphicsInitialized;
    ASSERT_EQ(graphicsInitialized.GetCount(), 0) << "nothing else in this program listens";
    RegisterDefaultMaterialCreation();
    EXPECT_TRUE(graphicsInitialized.Contains(&CreateDefaultMaterial));
    EXPECT_EQ(GetFallbackMaterial(), nullptr) << "nothing before graphics initialisation";

    graphicsInitialized.Invoke();
    // Tracking hands the material to the fixture for destruction; ForgetDefaultMaterials below
    // drops the cached pointer and leaves the object alive.
    Material* fallback = Track(GetFallbackMaterial());
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->GetHideFlags(), 61u);
    // The material records no shader of its own: ID 0 is kept, while GetShader answers with the
    // error shader.
    EXPECT_EQ(fallback->GetShaderID(), 0);
    EXPECT_STREQ(fallback->GetName(), "");
    EXPECT_EQ(fallback->GetShader(), m_ErrorShader) << "it builds and draws with the error shader";
    EXPECT_TRUE(fallback->IsSharedStateBuilt());

    ForgetDefaultMaterials();
    EXPECT_EQ(GetFallbackMaterial(), nullptr) << "forgotten, and not made again";
}

TEST_F(BuiltinMaterials, AFullGraphicsInitialisedListIsReportedAndGetsNoEntry)
{
    CallbackArray<>& graphicsInitialized = GetCallbackRegistry().engineGraphicsInitialized;
    int32_t fillers = 0;
    // Equal callbacks are accepted as separate entries, so one function can fill the list up to
    // kMaxCallback.
    while (graphicsInitialized.GetCount() < CallbackArray<>::kMaxCallback)
    {
        graphicsInitialized.Register(&DefaultMaterialsTestsFillerCallback);
        ++fillers;
    }
    LogCapture log;
    RegisterDefaultMaterialCreation();
    EXPECT_TRUE(log.Contains("Callback registration failed. Increase kMaxCallback."));
    EXPECT_FALSE(graphicsInitialized.Contains(&CreateDefaultMaterial));
    // One removal per registration, because each filler was added as an entry of its own.
    for (int32_t i = 0; i < fillers; ++i)
        graphicsInitialized.Unregister(&DefaultMaterialsTestsFillerCallback);
}

TEST_F(BuiltinMaterials, TheStandardAndStencilWriteMaterialsAreCachedOnTheirShadersOrTheErrorShader)
{
    Shader* standard = &LoadShader(kShaderFixtureColor);
    // The lookup goes by the registered name and the material is named after the shader's own:
    // "Standard" finds this fixture shader, and the material is called "Test/Color".
    RegisterShaderName(standard, "Standard");

    struct Row
    {
        Material* (*get)();
        Shader* shader;
        const char* name;
    };
    const Row rows[] = {
        {&GetStandardMaterial, standard, "Test/Color"},
        // "Hidden/Internal-StencilWrite" is not registered.
        {&GetStencilWriteMaterial, m_ErrorShader, "Hidden/InternalErrorShader"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Tracked once per getter. The cached check below must return this same pointer, which is
        // not tracked again because it would then be destroyed twice.
        Material* material = Track(row.get());
        ASSERT_NE(material, nullptr);
        EXPECT_EQ(material->GetHideFlags(), kBuiltinMaterialHideFlags);
        EXPECT_EQ(material->GetShaderID(), row.shader->GetInstanceID());
        EXPECT_STREQ(material->GetName(), row.name);
        EXPECT_TRUE(material->IsSharedStateBuilt());
        EXPECT_EQ(row.get(), material) << "cached";
    }
    EXPECT_EQ(GetBuiltinStandardMaterial(), GetStandardMaterial()) << "no render pipeline";

    // The old material is still alive after the built-in ones are forgotten, as the fixture
    // destroys it at the end of the test. The new one therefore cannot reuse its address, and
    // comparing the pointers is meaningful.
    Material* before = GetStandardMaterial();
    ForgetDefaultMaterials();
    Material* after = Track(GetStandardMaterial());
    EXPECT_NE(after, before) << "made again on demand after clean-up";
    EXPECT_EQ(after->GetShaderID(), standard->GetInstanceID());
}

TEST_F(BuiltinMaterials, PrimitivesAndOwnerlessInstancesStartFromTheStandardMaterial)
{
    // No shader name is registered in this test, so the standard material falls back to the error
    // shader, which is where the instance's name below comes from.
    Material* standard = Track(GetStandardMaterial());
    EXPECT_EQ(GetPrimitiveServices().GetBuiltinStandardMaterial(), standard->GetInstanceID());

    Material* owner = &MakeMaterial();
    // With a null source the clone starts from the standard material: it takes its shader and its
    // name plus the suffix, but not its hide flags, which are 0 here.
    Material* instance = Track(CloneMaterialInstance(nullptr, owner, true));
    ASSERT_NE(instance, standard);
    EXPECT_STREQ(instance->GetName(), "Hidden/InternalErrorShader (Instance)");
    EXPECT_EQ(instance->GetShaderID(), standard->GetShaderID());
    EXPECT_EQ(instance->GetHideFlags(), 0u);
}
} // namespace
