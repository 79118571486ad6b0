// The built-in step materials of the graphics settings on the fixture's shaders: the pass-count
// error, the material made for an empty slot and the shader set on a caller's material, and the
// warm-up of the preloaded collections.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Startup/EngineGraphicsServices.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Lighting/HaloList.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Rendering/Materials/Tests/MaterialTestSupport.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/ShaderWarmup.h"
#include "Runtime/Rendering/Shaders/ShaderVariantCollection.h"

namespace
{
// Adds two helpers to the material fixture: a search for a shader by its pass count, so that a
// test can sit exactly on or below a required number of passes, and a count of live materials,
// which shows whether a call made one without handing it back.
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
        // Path IDs start at 1 and the bound is included. The loop stops at the first match, so
        // which shader is returned depends on the order of the fixture's IDs.
        for (int64_t pathID = 1; pathID <= kShaderFixtureShaderCount; ++pathID)
        {
            Shader& shader = LoadShader(pathID);
            const ParsedShader* parsed = shader.GetParsedForm();
            // The order of these conditions matters: a shader may have no parsed form, and the
            // active sub-shader is asked for only once there is known to be at least one.
            if (parsed != nullptr && parsed->GetSubShaderCount() > 0
                && parsed->GetActiveSubShader().GetPassCount() == passes)
                return &shader;
        }
        // Callers assert on the result before they use it, because null here means that no fixture
        // shader has this pass count.
        return nullptr;
    }

    // Counts the Material objects that the object search finds, not just those made by one test,
    // so the number is only useful when compared with an earlier count.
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
    // Taken after the shader is loaded, so that only materials made by the calls under test can
    // change the count.
    const int32_t materialsBefore = MaterialCount();

    Material* material = nullptr;
    // Each round has its own capture, so exactly one entry is expected per call. A report given
    // only the first time would fail at call 1.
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
    // A null slot alone would not rule out a material that was made and then lost; the unchanged
    // count does. This has to come before MakeMaterial below, which adds a material of its own.
    EXPECT_EQ(MaterialCount(), materialsBefore);

    // A caller's material is left as it is too.
    Material& own = MakeMaterial();
    // GetMaterial takes the slot by reference and may replace the pointer, so the test passes a
    // copy and can still compare it with the original.
    Material* slot = &own;
    {
        LogCapture log;
        record.GetMaterial(slot, 2);
        EXPECT_EQ(log.Entries().size(), 1u);
    }
    EXPECT_EQ(slot, &own);
    // The pass count is checked before the shader is assigned: a one-pass shader asked for two
    // passes must not end up on the caller's material.
    EXPECT_NE(own.GetShader(), onePass);
}

TEST_F(GraphicsSettingsMaterialTest, AnEmptySlotGetsAHiddenMaterialAndACallersMaterialTheShader)
{
    Shader* onePass = FixtureShaderWithPasses(1);
    ASSERT_NE(onePass, nullptr);
    BuiltinShaderSettings record;
    record.shader.m_InstanceID = onePass->GetInstanceID();

    // One capture spans all three successful calls, and the last line of the test expects it to be
    // empty.
    LogCapture log;
    Material* made = nullptr;
    record.GetMaterial(made, 1);
    ASSERT_NE(made, nullptr);
    // The test does not destroy this material itself but adds it to the fixture's list, as
    // GetMaterial leaves the new object with the caller.
    m_Materials.push_back(made);
    EXPECT_EQ(made->GetShader(), onePass);
    // The flags are compared as a whole value, so one flag more or less fails the test.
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
    // Two different failures: the ID of a live object of the wrong class, and an ID that is
    // expected to match no object. GetMaterial treats both alike, leaving the slot null and
    // logging nothing.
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
    // The two unusable references come before the real collection, so it is only warmed up if the
    // loop passes over them instead of stopping at the first.
    settings->GetPreloadedShaders().push_back(GraphicsCollectionReference {notACollection.GetInstanceID()});
    settings->GetPreloadedShaders().push_back(GraphicsCollectionReference {987654321});
    settings->GetPreloadedShaders().push_back(GraphicsCollectionReference {collection->GetInstanceID()});
    // Without this check the later expectation could pass on a collection that started out warmed
    // up. No variants are added, so an empty collection must also count as warmed up afterwards.
    ASSERT_FALSE(collection->IsWarmedUp());

    settings->WarmUpPreloadedShaders();
    EXPECT_TRUE(collection->IsWarmedUp());

    DestroyObjectInstance(settings);
    DestroyObjectInstance(collection);
}

// A stored reference naming an object of another class is refused once, when the references are
// first resolved before the first scene, instead of being passed over in silence on every frame.
TEST_F(GraphicsSettingsMaterialTest, ReferencesOfAnotherClassAreReportedOnceAndDropped)
{
    Shader* onePass = FixtureShaderWithPasses(1);
    ASSERT_NE(onePass, nullptr);
    const int32_t shader = onePass->GetInstanceID();
    auto* collection = static_cast<ShaderVariantCollection*>(
        CreateObjectOfType(ShaderVariantCollection::GetClassTypeRecord()));
    const int32_t notAShader = MakeMaterial().GetInstanceID();
    const int32_t unresolved = 987654321;

    auto* settings = static_cast<GraphicsSettings*>(CreateObjectOfType(GraphicsSettings::GetClassTypeRecord()));
    // Three built-in slots cover the three outcomes: a real shader is kept, an object of another
    // class is dropped, and an ID that does not resolve is kept without a report.
    settings->GetBuiltinShaderSettings(kBuiltinShaderDeferredShading).shader.m_InstanceID = shader;
    settings->GetBuiltinShaderSettings(kBuiltinShaderLensFlare).shader.m_InstanceID = notAShader;
    settings->GetBuiltinShaderSettings(kBuiltinShaderMotionVectors).shader.m_InstanceID = unresolved;
    settings->GetAlwaysIncludedShaders().push_back(GraphicsShaderReference {shader});
    settings->GetAlwaysIncludedShaders().push_back(GraphicsShaderReference {collection->GetInstanceID()});
    settings->GetPreloadedShaders().push_back(GraphicsCollectionReference {notAShader});
    settings->GetPreloadedShaders().push_back(GraphicsCollectionReference {collection->GetInstanceID()});

    // Through the step that runs before the first scene, with the manager in its slot.
    FillGlobalManagerTableTypes();
    // The table is shared beyond this test, so the manager found in the slot is remembered and put
    // back at the end.
    GameManager* previous = GetGlobalManagerByIndex(kGlobalManagerGraphicsSettings);
    ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerGraphicsSettings, settings));
    // Declared outside the block so that the entries outlive the capture, which covers only the
    // resolving step.
    std::vector<CapturedLogEntry> entries;
    {
        LogCapture log;
        GetEngineGraphicsServices().ResolveGraphicsSettingsReferences();
        entries = log.Entries();
    }
    // Of the seven references set above, three name an object of another class. They are expected
    // in this order: built-in slots, always included shaders, then preloaded collections, with the
    // index in the list given in brackets.
    const std::vector<std::string> expected = {
        "The graphics settings' m_LensFlare refers to a Material, not a Shader; the reference is dropped.",
        "The graphics settings' m_AlwaysIncludedShaders[1] refers to a ShaderVariantCollection, not a Shader; the "
        "reference is dropped.",
        "The graphics settings' m_PreloadedShaders[0] refers to a Material, not a ShaderVariantCollection; the "
        "reference is dropped.",
    };
    // Stops the test on a mismatch, since the loop below indexes both lists up to the expected
    // size.
    ASSERT_EQ(entries.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(entries[i].message, expected[i]) << i;
        // The entries point at the settings object that holds the reference, not at the object
        // wrongly referred to.
        EXPECT_EQ(entries[i].instanceID, settings->GetInstanceID()) << i;
    }
    // The same step also warms up the preloaded collections, and the dropped entry at index 0 does
    // not keep it from reaching the one at index 1.
    EXPECT_TRUE(collection->IsWarmedUp());

    // The refused references are gone; the sound ones and the one that does not resolve stay.
    EXPECT_EQ(settings->GetBuiltinShaderSettings(kBuiltinShaderDeferredShading).shader.m_InstanceID, shader);
    // Dropping a reference sets its ID to 0. In the lists the entry stays in place, so the sizes
    // remain 2 and the other entries keep their indices.
    EXPECT_EQ(settings->GetBuiltinShaderSettings(kBuiltinShaderLensFlare).shader.m_InstanceID, 0);
    EXPECT_EQ(settings->GetBuiltinShaderSettings(kBuiltinShaderMotionVectors).shader.m_InstanceID, unresolved);
    ASSERT_EQ(settings->GetAlwaysIncludedShaders().size(), 2u);
    EXPECT_EQ(settings->GetAlwaysIncludedShaders()[0].m_InstanceID, shader);
    EXPECT_EQ(settings->GetAlwaysIncludedShaders()[1].m_InstanceID, 0);
    ASSERT_EQ(settings->GetPreloadedShaders().size(), 2u);
    EXPECT_EQ(settings->GetPreloadedShaders()[0].m_InstanceID, 0);
    EXPECT_EQ(settings->GetPreloadedShaders()[1].m_InstanceID, collection->GetInstanceID());

    // Nothing is reported again, neither by a second pass nor by the readers that draw.
    {
        LogCapture log;
        settings->RefuseReferencesOfOtherClasses();
        Material* material = nullptr;
        settings->GetBuiltinShaderSettings(kBuiltinShaderLensFlare).GetMaterial(material, 1);
        EXPECT_EQ(material, nullptr);
        EXPECT_TRUE(log.Entries().empty());
    }

    // The slot must be restored before the settings are destroyed, or the table would be left with
    // a pointer to a dead object.
    SetGlobalManagerByIndex(kGlobalManagerGraphicsSettings, previous);
    DestroyObjectInstance(settings);
    DestroyObjectInstance(collection);
}

// The graphics settings fuzz target's seeds are written by the project's own writers: run this
// case with QUELT_WRITE_GRAPHICS_SETTINGS_FUZZ_SEEDS naming the corpus folder
// (Fuzz/Corpus/GraphicsSettingsReadFuzzer). Byte 0 of a seed picks the class and the read (see
// the target).
TEST_F(GraphicsSettingsMaterialTest, FuzzSeedsComeFromTheWritersWhenAsked)
{
    // Read before any object is created, so the skip leaves nothing to clean up. The folder has to
    // exist already, because opening an output stream does not create directories.
    const char* folder = std::getenv("QUELT_WRITE_GRAPHICS_SETTINGS_FUZZ_SEEDS");
    if (folder == nullptr)
        GTEST_SKIP() << "no seed folder asked for";
    // The bytes are taken by value because the selector is inserted at their front; the caller's
    // copy stays unchanged and can be written again under another selector. If the file cannot be
    // opened the stream is in a failed state, and the result is false.
    const auto writeSeed = [folder](const char* name, uint8_t selector, std::vector<uint8_t> bytes) {
        bytes.insert(bytes.begin(), selector);
        std::ofstream out(std::string(folder) + "/" + name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return out.good();
    };

    auto* settings = static_cast<GraphicsSettings*>(CreateObjectOfType(GraphicsSettings::GetClassTypeRecord()));
    Shader& shader = LoadShader(kShaderFixturePass);
    // The modes cycle through 0, 1, 2, 0 and so on, so neighbouring kinds are stored with
    // different values.
    for (int32_t kind = 0; kind < kBuiltinShaderKindCount; ++kind)
        settings->GetBuiltinShaderSettings(kind).mode = kind % 3;
    settings->GetBuiltinShaderSettings(kBuiltinShaderLightHalo).shader.m_InstanceID = shader.GetInstanceID();
    settings->GetAlwaysIncludedShaders().push_back(GraphicsShaderReference {shader.GetInstanceID()});
    settings->GetPreloadedShaders().push_back(GraphicsCollectionReference {12});
    settings->GetTierSettings(1).renderingPath = 3;
    settings->GetTierSettings(2).useHDR = true;
    PlatformShaderDefines defines;
    defines.shaderPlatform = 15;
    // Tiers 0 and 2 each get one define, at different positions, while tier 1 is left as
    // constructed, so the stored tiers differ from one another.
    defines.definesPerTier[0].Set(3, true);
    defines.definesPerTier[2].Set(31, true);
    settings->GetShaderDefinesPerShaderCompiler().push_back(defines);
    settings->SetLightsUseLinearIntensity(true);
    const std::vector<uint8_t> settingsBytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*settings);
    // Both settings seeds hold the same payload and differ only in the selector, 0 or 2; the
    // collection seeds below do the same with 1 and 3.
    EXPECT_TRUE(writeSeed("settings-binary", 0, settingsBytes));
    EXPECT_TRUE(writeSeed("settings-typechecked", 2, settingsBytes));
    DestroyObjectInstance(settings);

    auto* collection = static_cast<ShaderVariantCollection*>(
        CreateObjectOfType(ShaderVariantCollection::GetClassTypeRecord()));
    // Null pads the rows to two names. With the nulls left out, the sets hold one, two and no
    // keywords.
    const char* keywordSets[][2] = {{"FOG_LINEAR", nullptr}, {"FOG_EXP", "SHADOWS_SCREEN"}, {nullptr, nullptr}};
    for (const auto& names : keywordSets)
    {
        std::vector<const char*> list;
        for (const char* name : names)
        {
            if (name != nullptr)
                list.push_back(name);
        }
        // Three keyword sets with two pass types each give six AddVariant calls. For the last set
        // the list is empty and the count passed is 0.
        for (int32_t passType : {0, 4})
            collection->AddVariant(&shader, passType, KeywordNamesToBits(list.data(), int32_t(list.size())));
    }
    const std::vector<uint8_t> collectionBytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*collection);
    EXPECT_TRUE(writeSeed("collection-binary", 1, collectionBytes));
    EXPECT_TRUE(writeSeed("collection-typechecked", 3, collectionBytes));
    DestroyObjectInstance(collection);
}

TEST(GraphicsSettingsClass, ItsInitialisationMakesTheRenderManagerAndItsCleanUpShutsItDown)
{
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    // The render manager is global state, so the test notes whether there was one and, if so,
    // creates a new one at the end for whatever runs next.
    const bool existedBefore = GetRenderManager() != nullptr;
    // Shut down first, so that a manager found after InitializeClass can only have come from that
    // call.
    RenderManager::Shutdown();
    ASSERT_EQ(GetRenderManager(), nullptr);

    GraphicsSettings::InitializeClass();
    EXPECT_NE(GetRenderManager(), nullptr);
    EXPECT_NE(GetHaloList(), nullptr);
    GraphicsSettings::CleanupClass();
    EXPECT_EQ(GetRenderManager(), nullptr);
    EXPECT_EQ(GetHaloList(), nullptr);

    if (existedBefore)
        CreateRenderManager();
}

// The rendering services make the render manager at start-up and the class's initialisation asks
// for it again; the class's clean-up and the services' removal both shut it down.
TEST(GraphicsSettingsClass, TheRenderingServicesAndTheClassShareOneRenderManagerAndOneShutdown)
{
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    const bool existedBefore = GetRenderManager() != nullptr;
    CreateRenderManager();
    RenderManager* made = GetRenderManager();
    ASSERT_NE(made, nullptr);
    // The baseline includes the manager's own callback. If it were 5, the counts expected below
    // would be 5 after the class's initialisation, 4 after its clean-up, still 4 after the second
    // shutdown, and 5 once a manager is created again.
    const int callbacks = GetCallbackRegistry().resolutionChanged.GetCount();

    GraphicsSettings::InitializeClass();
    // The same pointer and an unchanged callback count together show that the existing manager was
    // kept and did not register a second time.
    EXPECT_EQ(GetRenderManager(), made);
    EXPECT_EQ(GetCallbackRegistry().resolutionChanged.GetCount(), callbacks);

    GraphicsSettings::CleanupClass();
    EXPECT_EQ(GetRenderManager(), nullptr);
    EXPECT_EQ(GetCallbackRegistry().resolutionChanged.GetCount(), callbacks - 1);
    // Shutting down with no manager left must do nothing; in particular it must not take a further
    // callback off the registry.
    RenderManager::Shutdown();
    EXPECT_EQ(GetRenderManager(), nullptr);
    EXPECT_EQ(GetCallbackRegistry().resolutionChanged.GetCount(), callbacks - 1);

    // Creating the manager again must register its callback again. It also restores the state for
    // a run that began with a manager; otherwise the new one is shut down below.
    CreateRenderManager();
    EXPECT_EQ(GetCallbackRegistry().resolutionChanged.GetCount(), callbacks);
    if (!existedBefore)
        RenderManager::Shutdown();
}

