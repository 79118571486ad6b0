// The text rendering module: its registration, what initialisation publishes and hooks, the
// interface's operations and the stand-in's answers, the rebuild of cached text after a font
// texture rebuild and what clean-up withdraws.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceLifecycleCallbacks.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/Text/UTF16String.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/GameObject/Tests/ObjectModelTestSetup.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/Tests/NotedTestObjects.h"
#include "Runtime/Objects/Shutdown/EngineCleanupServices.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Runtime/Text/Components/TextMesh.h"
#include "Runtime/Text/Fonts/DynamicFontTexture.h"
#include "Runtime/Text/Fonts/Font.h"
#include "Runtime/Text/Fonts/FontImpl.h"
#include "Runtime/Text/Fonts/Tests/TestBitmapFont.h"
#include "Runtime/Text/Generators/TextMeshGenerator.h"
#include "Runtime/Text/Module/TextRenderingModule.h"
#include "Runtime/Text/Scripting/TextRenderingBindings.h"

namespace
{
// A bitmap font of size 16 whose letters are 10 wide (the space 5), a time manager to count
// rendered frames, and the module initialised for the test and cleaned up after it.
class TextRenderingModuleTest : public ::testing::Test
{
protected:
    // The fixture builds things in dependency order: classes and message table first, then the
    // time manager, the font with its material, and the module last. The two ASSERT-style steps
    // matter because frame counts are read from the time manager held in the global table.
    void SetUp() override
    {
        MessageHandlerTable& table = SetUpObjectModelForTest();
        Renderer::InitializeClass();
        TextMesh::InitializeClass();
        table.Build();
        FillGlobalManagerTableTypes();
        m_Time = Make<TimeManager>();
        ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerTimeManager, m_Time));
        m_Font = Make<Font>();
        FillTestBitmapFont(*m_Font);
        FontImpl& impl = m_Font->GetImpl();
        // The space is the only record added here and its advance of 5 is half a letter's, so "ab
        // cd" is 10 + 10 + 5 + 10 + 10 = 45 wide.
        impl.AddCharacterRecord(Rectf(), Rectf(), ' ', false, 0, 0, 5.0f, 1.0f);
        Material* material = Material::CreateWithoutShader();
        m_Objects.push_back(material);
        m_Font->SetMaterial(material->GetInstanceID());
        // Must be read before the module is initialised, which overwrites this entry. The module's
        // own clean-up leaves its hook in place, so TearDown has to put the saved function back.
        m_SavedUpkeep = GetPlayerLoopSlots().entries[kPlayerLoopHookTextUpkeep];
        InitializeTextRenderingModule();
    }
    void TearDown() override
    {
        // Runs while the font still exists, because the cached generators it frees were made from
        // that font.
        CleanupTextRenderingModule();
        SetPlayerLoopEntry(kPlayerLoopHookTextUpkeep, m_SavedUpkeep);
        // The global table holds a plain pointer to the time manager, so the entry is cleared
        // before the next line destroys the object.
        SetGlobalManagerByIndex(kGlobalManagerTimeManager, nullptr);
        DestroyObjectsMadeForTest(m_Objects);
        Renderer::CleanupClass();
        TearDownObjectModelForTest();
    }
    // The new object is noted in m_Objects, which hands its destruction to TearDown; tests never
    // delete what they get from here.
    template<class Class>
    Class* Make()
    {
        return static_cast<Class*>(MakeNotedTestObject(Class::GetClassTypeRecord(), m_Objects));
    }
    TextMeshGenerator* Generate(const char* text)
    {
        return GetTextRenderingModuleInterface().GetTextMeshGenerator(UTF16String(text), *m_Font, 0, 0, false, false, 0.0f, 4.0f,
            1.0f, 1.0f, ColorRGBA32(255, 255, 255, 255).ToPacked(), 0, 0);
    }
    // Moves only forward, one Update at a time. A frame already reached changes nothing, so a test
    // has to call this with rising numbers.
    void AdvanceTo(int32_t frame)
    {
        while (m_Time->GetRenderedFrameCount() < frame)
            m_Time->Update();
    }

    std::vector<Object*> m_Objects;
    TimeManager* m_Time = nullptr;
    Font* m_Font = nullptr;
    PlayerLoopFunction m_SavedUpkeep = nullptr;
};

TEST(TextRenderingModuleRegistration, TheSlotRegistersTheModulesInitialisationAndCleanUp)
{
    // No test code sets this hook: the constructor of a static object in the module's source does,
    // before main runs.
    ASSERT_EQ(GetModuleRegistrationHook(kModuleSlotTextRendering), &RegisterTextRenderingCallbacks);
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    // Other modules may have entries in these lists, so the test compares against the counts
    // before the call instead of expecting fixed numbers.
    const int initializeCount = callbacks.initialize.GetCount();
    const int cleanupCount = callbacks.cleanup.GetCount();
    const int bindingsCount = callbacks.registerScriptBindings.GetCount();
    RegisterTextRenderingCallbacks();
    EXPECT_TRUE(callbacks.initialize.Contains(&InitializeTextRenderingModule));
    EXPECT_TRUE(callbacks.cleanup.Contains(&CleanupTextRenderingModule));
    EXPECT_TRUE(callbacks.registerScriptBindings.Contains(&RegisterTextRenderingScriptBindings));
    EXPECT_EQ(callbacks.initialize.GetCount(), initializeCount + 1);
    EXPECT_EQ(callbacks.cleanup.GetCount(), cleanupCount + 1);
    EXPECT_EQ(callbacks.registerScriptBindings.GetCount(), bindingsCount + 1);
    // The lists are shared by the whole program; taking the three entries out again leaves them as
    // later tests expect.
    callbacks.initialize.Unregister(&InitializeTextRenderingModule);
    callbacks.cleanup.Unregister(&CleanupTextRenderingModule);
    callbacks.registerScriptBindings.Unregister(&RegisterTextRenderingScriptBindings);
}

TEST_F(TextRenderingModuleTest, TheInterfaceForwardsToTheGeneratorCacheAndTheFont)
{
    ASSERT_TRUE(GetTextRenderingModuleInterface().IsModulePresent());
    TextMeshGenerator* generator = Generate("ab cd");
    ASSERT_NE(generator, nullptr);
    // Generate sends white in packed form while this call passes the colour itself, so the
    // pointers match only if packing and unpacking give back the same colour and every other
    // argument arrives unchanged.
    EXPECT_EQ(TextMeshGenerator::Get(UTF16String("ab cd"), &m_Font->GetImpl(), 0, 0, false, false, 0.0f, 4.0f, 1.0f, 1.0f,
                  ColorRGBA32(255, 255, 255, 255), 0, 0),
        generator)
        << "the interface's request and the cache's own share one generator";
    // Red is the only difference from the first request. An interface that dropped the colour
    // would return the first generator again.
    EXPECT_NE(GetTextRenderingModuleInterface().GetTextMeshGenerator(UTF16String("ab cd"), *m_Font, 0, 0, false, false, 0.0f,
                  4.0f, 1.0f, 1.0f, ColorRGBA32(255, 0, 0, 255).ToPacked(), 0, 0),
        generator)
        << "the packed colour reaches the cache";

    const Rectf screen(10.0f, 20.0f, 200.0f, 100.0f);
    // The text has 5 characters, so 0 to 5 are cursor places, 5 being the one after the last
    // character; -1 and 9 lie beyond either end. Expected values come from the generator itself,
    // which keeps this a check of forwarding and not of layout.
    for (int32_t index : {-1, 0, 2, 3, 5, 9})
    {
        const Vector2f expected = TextMeshGenerator::GetCursorPosition(*generator, screen, index);
        float x = -1.0f, y = -1.0f;
        GetTextRenderingModuleInterface().GetCursorPosition(*generator, screen, index, x, y);
        EXPECT_EQ(x, expected.x) << index;
        EXPECT_EQ(y, expected.y) << index;
    }
    // The rectangle spans x = 10 to 210, so 0 falls left of it, 500 right of it and the others
    // inside. The y of 25 is 5 below its top edge.
    for (float px : {0.0f, 14.0f, 26.0f, 38.0f, 500.0f})
    {
        const Vector2f point(px, 25.0f);
        EXPECT_EQ(GetTextRenderingModuleInterface().GetCursorIndexAtPosition(*generator, screen, point.x, point.y),
            TextMeshGenerator::GetCursorIndexAtPosition(*generator, screen, point))
            << px;
    }

    struct FitRow
    {
        const char* text;
        float width;
        int32_t count;
    };
    // With letters of 10, a width of 25 holds two (20) but not three (30). In "ab cd" the two
    // letters take 20 and the space would make 25, which is over 24, so the count is again 2. The
    // last row shows that a character without an advance gives -1 rather than a partial count.
    const FitRow fits[] = {
        {"abcd", 25.0f, 2},
        {"abcd", 100.0f, 4},
        {"ab cd", 24.0f, 2},
        {"", 10.0f, 0},
        {"a!b", 100.0f, -1}, // '!' has no advance
    };
    for (const FitRow& row : fits)
        EXPECT_EQ(GetTextRenderingModuleInterface().GetCharacterCountFittingWidth(*m_Font, UTF16String(row.text), 0, 0, row.width),
            row.count)
            << row.text << " in " << row.width;

    // Without a filled cache the zero after the flush would prove nothing. The flush comes last
    // because it frees `generator`, which must not be used afterwards.
    ASSERT_GT(TextMeshGenerator::GetCachedCount(), 0u);
    GetTextRenderingModuleInterface().FlushTextMeshGenerators();
    EXPECT_EQ(TextMeshGenerator::GetCachedCount(), 0u);
}

TEST_F(TextRenderingModuleTest, TheUpkeepHookFreesGeneratorsUnusedForMoreThanFiveFrames)
{
    // The function is taken from the player loop's table and called directly, so the test covers
    // both the entry and what it does.
    const PlayerLoopFunction upkeep = GetPlayerLoopSlots().entries[kPlayerLoopHookTextUpkeep];
    ASSERT_NE(upkeep, nullptr);
    // The request happens in frame 10. At frame 15 the generator is 5 frames old and stays, at 16
    // it is 6 frames old and goes. Reading the cached count is not a request and does not renew
    // it.
    AdvanceTo(10);
    ASSERT_NE(Generate("abc"), nullptr);
    AdvanceTo(15);
    upkeep();
    EXPECT_EQ(TextMeshGenerator::GetCachedCount(), 1u) << "5 frames without a request keep it";
    AdvanceTo(16);
    upkeep();
    EXPECT_EQ(TextMeshGenerator::GetCachedCount(), 0u);
}

TEST_F(TextRenderingModuleTest, SceneActivationDeviceShutdownAndQuitFlushTheCache)
{
    struct FlushRow
    {
        const char* when;
        void (*run)();
    };
    // Lambdas without captures convert to plain function pointers, which is what `run` stores.
    const FlushRow rows[] = {
        {"a loaded scene is activated", [] { GetCallbackRegistry().beforeSceneActivation.Invoke(); }},
        {"the device shuts down", [] { GetGfxDeviceShutdownCallbacks().Invoke(); }},
        {"the engine quits",
            [] {
                // A failed ASSERT returns from the lambda only, so the null function is not called
                // but the loop still goes on to its count check.
                ASSERT_NE(GetEngineCleanupServices().freeCachedTextGenerators, nullptr);
                GetEngineCleanupServices().freeCachedTextGenerators();
            }},
    };
    for (const FlushRow& row : rows)
    {
        // Each row fills the cache anew, since the row before has emptied it.
        ASSERT_NE(Generate("abc"), nullptr) << row.when;
        row.run();
        EXPECT_EQ(TextMeshGenerator::GetCachedCount(), 0u) << row.when;
    }
    // Only membership in the creation list is checked; the callback is not run.
    EXPECT_TRUE(GetGfxDeviceCreatedCallbacks().Contains(&ResetAllDynamicFontTextures));
}

TEST_F(TextRenderingModuleTest, AgainInitialisedTheModuleJoinsEachListOnce)
{
    // SetUp has already initialised the module, so its entries are in these counts. They survive
    // the clean-up, and registering them again would raise each count by one.
    const int activation = GetCallbackRegistry().beforeSceneActivation.GetCount();
    const int created = GetGfxDeviceCreatedCallbacks().GetCount();
    const int shutdown = GetGfxDeviceShutdownCallbacks().GetCount();
    CleanupTextRenderingModule();
    InitializeTextRenderingModule();
    EXPECT_EQ(GetCallbackRegistry().beforeSceneActivation.GetCount(), activation);
    EXPECT_EQ(GetGfxDeviceCreatedCallbacks().GetCount(), created);
    EXPECT_EQ(GetGfxDeviceShutdownCallbacks().GetCount(), shutdown);
    EXPECT_TRUE(GetTextRenderingModuleInterface().IsModulePresent());
}

TEST_F(TextRenderingModuleTest, AFontTextureRebuildFlushesTheCacheAndRegeneratesEveryTextMesh)
{
    // A text mesh needs a complete object around it: the transform goes in first, then the
    // renderer with one material slot, then the text mesh with its font and text before
    // activation.
    GameObject* gameObject = Make<GameObject>();
    gameObject->Reset();
    Transform* transform = Make<Transform>();
    transform->Reset();
    gameObject->InsertComponentFirst(*transform);
    MeshRenderer* renderer = Make<MeshRenderer>();
    renderer->Reset();
    renderer->SetMaterialCount(1);
    gameObject->AppendComponent(*renderer);
    TextMesh* textMesh = Make<TextMesh>();
    textMesh->Reset();
    gameObject->AppendComponent(*textMesh);
    textMesh->SetFont(m_Font->GetInstanceID());
    textMesh->SetText(core::string("abc"));
    gameObject->Activate();
    textMesh->ApplyLoadedState(0);
    Mesh* mesh = textMesh->GetMesh();
    ASSERT_NE(mesh, nullptr);
    const uint32_t vertices = mesh->GetVertexCount();
    ASSERT_GT(vertices, 0u);
    // An unrelated text joins the cache, so that the final count of 1 can be reached only if the
    // rebuild really flushed it.
    ASSERT_NE(Generate("other"), nullptr);

    // Regenerating the same text gives the same vertex count, so the mesh is emptied by hand
    // first; otherwise an untouched mesh would pass too.
    mesh->Clear(true);
    ASSERT_EQ(mesh->GetVertexCount(), 0u);
    NotifyFontTextureRebuilt();
    EXPECT_EQ(textMesh->GetMesh()->GetVertexCount(), vertices) << "the text mesh is generated anew";
    // The text mesh's own request is the only generator left.
    EXPECT_EQ(TextMeshGenerator::GetCachedCount(), 1u);
}

TEST_F(TextRenderingModuleTest, CleanUpWithdrawsTheInterfaceAndTheStandInAnswersNeutrally)
{
    ASSERT_NE(Generate("abc"), nullptr);
    CleanupTextRenderingModule();
    EXPECT_EQ(TextMeshGenerator::GetCachedCount(), 0u);
    // Fetched after the clean-up on purpose: a reference taken earlier would point at the service
    // object that has been freed.
    TextRenderingModuleInterface& standIn = GetTextRenderingModuleInterface();
    EXPECT_FALSE(standIn.IsModulePresent());
    EXPECT_EQ(Generate("abc"), nullptr);
    EXPECT_EQ(TextMeshGenerator::GetCachedCount(), 0u);
    // The cache itself outlives the module: the stand-in still answers nothing about its generator.
    TextMeshGenerator* generator = TextMeshGenerator::Get(UTF16String("abc"), &m_Font->GetImpl(), 0, 0, false, false, 0.0f, 4.0f,
        1.0f, 1.0f, ColorRGBA32(255, 255, 255, 255), 0, 0);
    ASSERT_NE(generator, nullptr);
    float x = 3.0f, y = 4.0f;
    standIn.GetCursorPosition(*generator, Rectf(0, 0, 100, 100), 2, x, y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(standIn.GetCursorIndexAtPosition(*generator, Rectf(0, 0, 100, 100), 25.0f, 5.0f), -1);
    TextMeshGenerator::Flush();
    // The letters need only 30 of the 100 units, so the real module would answer 3 here.
    EXPECT_EQ(standIn.GetCharacterCountFittingWidth(*m_Font, UTF16String("abc"), 0, 0, 100.0f), 0);
    // A second clean-up has nothing to withdraw.
    CleanupTextRenderingModule();
    // TearDown cleans up once more after this, and relies on the same tolerance of repeated calls.
    EXPECT_FALSE(GetTextRenderingModuleInterface().IsModulePresent());
}
} // namespace
