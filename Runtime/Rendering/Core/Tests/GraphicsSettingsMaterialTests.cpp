// The built-in step materials of the graphics settings on the fixture's shaders: the pass-count
// error, the material made for an empty slot and the shader set on a caller's material, and the
// warm-up of the preloaded collections.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Materials/Tests/MaterialTestSupport.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/ShaderVariantCollection.h"

namespace
{
class GraphicsSettingsMaterialTest : public MaterialTestBase
{
protected:
    void SetUp() override
    {
        MaterialTestBase::SetUp();
        // The rendering layer's services come with the runtime initialisations.
        RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    }

    // The first fixture shader whose active sub-shader has exactly `passes` passes, or null.
    Shader* FixtureShaderWithPasses(int32_t passes)
    {
        for (int64_t pathID = 1; pathID <= kShaderFixtureShaderCount; ++pathID)
        {
            Shader& shader = LoadShader(pathID);
            const ParsedShader* parsed = shader.GetParsedForm();
            if (parsed != nullptr && parsed->GetSubShaderCount() > 0
                && parsed->GetActiveSubShader().GetPassCount() == passes)
                return &shader;
        }
        return nullptr;
    }

    int32_t MaterialCount() const
    {
        dynamic_array<Object*> materials(kMemTempAlloc);
        FindObjectsOfType(Material::GetClassTypeRecord(), materials);
        return int32_t(materials.size());
    }
};
} // namespace

TEST_F(GraphicsSettingsMaterialTest, TooFewPassesAreReportedOnEveryCallAndNoMaterialIsMade)
{
    Shader* onePass = FixtureShaderWithPasses(1);
    ASSERT_NE(onePass, nullptr);
    BuiltinShaderSettings record;
    record.shader.m_InstanceID = onePass->GetInstanceID();
    const int32_t materialsBefore = MaterialCount();

    Material* material = nullptr;
    for (int call = 0; call < 2; ++call)
    {
        LogCapture log;
        record.GetMaterial(material, 2);
        const std::vector<CapturedLogEntry> entries = log.Entries();
        ASSERT_EQ(entries.size(), 1u) << call;
        EXPECT_EQ(entries[0].message, "This custom render path shader needs to have at least 2 passes.");
        EXPECT_EQ(entries[0].instanceID, onePass->GetInstanceID());
        EXPECT_EQ(material, nullptr);
    }
    EXPECT_EQ(MaterialCount(), materialsBefore);

    // A caller's material is left as it is too.
    Material& own = MakeMaterial();
    Material* slot = &own;
    {
        LogCapture log;
        record.GetMaterial(slot, 2);
        EXPECT_EQ(log.Entries().size(), 1u);
    }
    EXPECT_EQ(slot, &own);
    EXPECT_NE(own.GetShader(), onePass);
}

TEST_F(GraphicsSettingsMaterialTest, AnEmptySlotGetsAHiddenMaterialAndACallersMaterialTheShader)
{
    Shader* onePass = FixtureShaderWithPasses(1);
    ASSERT_NE(onePass, nullptr);
    BuiltinShaderSettings record;
    record.shader.m_InstanceID = onePass->GetInstanceID();

    LogCapture log;
    Material* made = nullptr;
    record.GetMaterial(made, 1);
    ASSERT_NE(made, nullptr);
    m_Materials.push_back(made);
    EXPECT_EQ(made->GetShader(), onePass);
    EXPECT_EQ(made->GetHideFlags(), 61u);
    // Asked again, the slot keeps its material.
    Material* again = made;
    record.GetMaterial(again, 1);
    EXPECT_EQ(again, made);

    Material& own = MakeMaterial();
    Material* slot = &own;
    record.GetMaterial(slot, 1);
    EXPECT_EQ(slot, &own);
    EXPECT_EQ(own.GetShader(), onePass);
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(GraphicsSettingsMaterialTest, AReferenceThatIsNotAShaderOrNoLongerResolvesMakesNothing)
{
    Material& notAShader = MakeMaterial();
    const int32_t references[] = {notAShader.GetInstanceID(), 987654321};
    for (int32_t reference : references)
    {
        BuiltinShaderSettings record;
        record.shader.m_InstanceID = reference;
        LogCapture log;
        Material* material = nullptr;
        record.GetMaterial(material, 1);
        EXPECT_EQ(material, nullptr) << reference;
        EXPECT_TRUE(log.Entries().empty()) << reference;
    }
}

TEST_F(GraphicsSettingsMaterialTest, ThePreloadedCollectionsAreWarmedUpAndOtherReferencesSkipped)
{
    auto* collection = static_cast<ShaderVariantCollection*>(
        CreateObjectOfType(ShaderVariantCollection::GetClassTypeRecord()));
    auto* settings = static_cast<GraphicsSettings*>(CreateObjectOfType(GraphicsSettings::GetClassTypeRecord()));
    Material& notACollection = MakeMaterial();
    settings->GetPreloadedShaders().push_back(GraphicsCollectionReference {notACollection.GetInstanceID()});
    settings->GetPreloadedShaders().push_back(GraphicsCollectionReference {987654321});
    settings->GetPreloadedShaders().push_back(GraphicsCollectionReference {collection->GetInstanceID()});
    ASSERT_FALSE(collection->IsWarmedUp());

    settings->WarmUpPreloadedShaders();
    EXPECT_TRUE(collection->IsWarmedUp());

    DestroyObjectInstance(settings);
    DestroyObjectInstance(collection);
}
