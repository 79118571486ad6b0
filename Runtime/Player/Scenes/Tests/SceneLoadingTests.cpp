/*
 * Loads small levels, written to disk for each test, through the synchronous, asynchronous and
 * by-name entry points, and checks the scenes that come out. A typical test writes a level, loads
 * it in one of the three modes (first scene, single, additive) and compares root names, active
 * scene, level managers and the recorded managed calls. Asynchronous loads advance when the test
 * runs frames through the preload manager, so those tests step or poll until the operation reaches
 * the state they need. Bundle answers, activation steps, upload progress and the scripted
 * follow-up load live in globals, because the hooks that use them are plain functions. Such state
 * is reset and hooks are removed around the tests, as it would otherwise carry over into the next
 * one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Threads/Tests/PollUntil.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Player/Loading/PreloadManager.h"
#include "Runtime/Player/Loading/TextureUploadServices.h"
#include "Runtime/Player/Loading/UnloadUnusedAssetsOperation.h"
#include "Runtime/Player/Scenes/NativeSceneManager.h"
#include "Runtime/Player/Scenes/SceneCleanup.h"
#include "Runtime/Player/Scenes/SceneLoadOperation.h"
#include "Runtime/Player/Scenes/SceneLoading.h"
#include "Runtime/Player/Scenes/SceneLoadingServices.h"
#include "Runtime/Player/Scenes/SceneRecord.h"
#include "Runtime/Player/Scenes/Tests/SceneTestClasses.h"
#include "Runtime/Player/Scenes/Tests/SceneTestFixture.h"
#include "Runtime/Serialization/SerializedFile/SerializedFile.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"

namespace
{
// The answer of the fake streamed-scene bundle: the scene it holds and its level file.
std::string g_SceneLoadBundleScene;
std::string g_SceneLoadBundleLevel;

// An empty g_SceneLoadBundleScene stands for no bundle at all, so resolution falls through to the
// build settings. The name must match "Level1" exactly, case included. On false neither output is
// written.
bool SceneLoadResolveBundleScene(const core::string& name, core::string& scenePath, core::string& levelFile)
{
    if (g_SceneLoadBundleScene.empty() || std::string(name.c_str()) != "Level1")
        return false;
    scenePath = g_SceneLoadBundleScene.c_str();
    levelFile = g_SceneLoadBundleLevel.c_str();
    return true;
}

// A level: a root with a child (the child listens), a second root, and both kinds of managers.
const std::vector<SceneTestNode> kSceneLoadLevel = {
    {"Root", -1, false},
    {"Child", 0, true},
    {"Second", -1, false},
};

// Adds the scene loading services and the level writer to the base fixture. The two aliases below
// give the same fixture other suite names, which groups the tests and lets them be filtered by
// kind.
class SceneLoadTest : public SceneFixture
{
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        // The bundle strings are globals and keep their values between tests, so a bundle set up
        // by one test would still answer in the next without this.
        g_SceneLoadBundleScene.clear();
        g_SceneLoadBundleLevel.clear();
        m_Services.m_ResolveStreamedScene = &SceneLoadResolveBundleScene;
        // The address of a fixture member is handed out here, so TearDown has to withdraw it
        // before the fixture object is destroyed.
        SetSceneLoadingServices(&m_Services);
    }

    void TearDown() override
    {
        // One test installs upload services in its body. Resetting them here covers the case where
        // a failed ASSERT leaves that body early.
        SetTextureUploadServices(nullptr);
        SetSceneLoadingServices(nullptr);
        SceneFixture::TearDown();
    }

    // Writes a level whose GameObjects are named with `prefix`, with one manager of each class
    // this program knows, and its shared assets; answers the level's path.
    core::string WritePrefixedLevel(const std::string& prefix, bool withManagers = true)
    {
        // The node names are set from c_str() pointers, so the strings are kept in m_Names until
        // the fixture is destroyed. A later push_back may move the inner vectors but leaves the
        // strings at their addresses, so names of earlier levels stay valid.
        m_Names.push_back({(prefix + "Root"), (prefix + "Child"), (prefix + "Second")});
        const std::vector<std::string>& names = m_Names.back();
        std::vector<SceneTestNode> nodes = kSceneLoadLevel;
        // The names follow the order of kSceneLoadLevel: with prefix "A", node 0 becomes "ARoot",
        // node 1 "AChild" and node 2 "ASecond". Parent indices and listener flags are kept from
        // the template.
        for (size_t i = 0; i < nodes.size(); ++i)
            nodes[i].name = names[i].c_str();
        std::vector<const TypeRecord*> managers;
        if (withManagers)
            managers = {SceneTestOcclusionSettings::GetClassTypeRecord(), SceneTestNavMeshSettings::GetClassTypeRecord()};
        // The prefix is also part of the file name, so levels "A" and "B" become "Alevel" and
        // "Blevel" and can exist side by side in one test.
        return WriteLevel(prefix + "level", nodes, managers);
    }

    SceneLoadingServices m_Services;
    // One entry per level written by the current test. Clearing it while a node list still points
    // into it would leave dangling names.
    std::vector<std::vector<std::string>> m_Names;
};

using SceneLoadResolutionTest = SceneLoadTest;
// The preload thread reads while the main thread runs frames.
using SceneLoadConcurrency = SceneLoadTest;
} // namespace

// The first-scene mode makes the scene active and its managers current like a single load, but
// sends no level-loaded message and queues no unload of unused assets.
TEST_F(SceneLoadTest, TheFirstSceneIsLoadedActiveWithItsManagersAndNoLevelLoadedMessage)
{
    const core::string level = WritePrefixedLevel("A");
    // The shared assets are written before the load because the load is given their path and reads
    // the listed "Crate" asset along with the level.
    const core::string shared = WriteSharedAssets("sharedassets0.assets", "Crate");
    ConsoleCapture console;
    SceneRecord* scene = LoadScene(core::string("Assets/First.quelt"), level, shared, GUID(), 0, kSceneLoadFirstScene);
    ASSERT_NE(scene, nullptr);
    EXPECT_TRUE(scene->IsLoaded());
    EXPECT_EQ(Scenes().GetActiveScene(), scene);
    EXPECT_STREQ(scene->GetName().c_str(), "First");
    EXPECT_EQ(RootNames(*scene), (std::vector<std::string>{"ARoot", "ASecond"}));
    // The child is checked as well as the roots, since a non-root object must also be activated
    // and carry the handle of its scene.
    GameObject* child = FindGameObject("AChild");
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(child->IsActiveInHierarchy());
    EXPECT_EQ(child->GetSceneHandle(), scene->GetHandle());
    // The level's managers are the scene's and current.
    Object* occlusion = scene->GetLevelGameManager(kGlobalManagerOcclusionCullingSettings);
    ASSERT_NE(occlusion, nullptr);
    EXPECT_EQ(GetGlobalManagerByIndex(kGlobalManagerOcclusionCullingSettings), occlusion);
    EXPECT_NE(scene->GetLevelManagerID(kGlobalManagerNavMeshSettings), 0);
    // The asset the preload data lists was loaded and integrated.
    bool crateLoaded = false;
    dynamic_array<Object*> assets(kMemTempAlloc);
    FindObjectsOfType(PreloadData::GetClassTypeRecord(), assets);
    for (Object* asset : assets)
        crateLoaded = crateLoaded || std::string(asset->GetName()) == "Crate";
    EXPECT_TRUE(crateLoaded);
    // The level does contain a listener, AChild, so an empty list shows that the message was not
    // sent rather than that nobody could hear it.
    EXPECT_TRUE(GetSceneTestLevelLoadedMessages().empty());
    EXPECT_TRUE(m_UnusedAssetUnloads.empty());
    EXPECT_NE(console.Text().find("UnloadTime: "), std::string::npos);
    EXPECT_NE(console.Text().find(" ms\n"), std::string::npos);
    // The change of active scene is reported before the loaded event. The loaded line ends in 2
    // for this mode, where the single load in the next test ends in 0.
    EXPECT_EQ(GetSceneTestManagedCalls(),
        (std::vector<std::string>{"active 0 " + std::to_string(scene->GetHandle()),
            "loaded " + std::to_string(scene->GetHandle()) + " 2"}));
}

TEST_F(SceneLoadTest, ASingleLoadReplacesEveryLoadedSceneAndSendsTheLevelLoadedMessage)
{
    const core::string first = WritePrefixedLevel("A");
    const core::string second = WritePrefixedLevel("B");
    SceneRecord* a = LoadScene(core::string("Assets/A.quelt"), first, core::string(), GUID(), 0, kSceneLoadFirstScene);
    // A second, empty scene makes the later count meaningful: a load that replaced just the active
    // scene would leave two scenes instead of one.
    SceneRecord* extra = Scenes().CreateScene();
    // The handle and the manager ID are copied as numbers because the record of A must not be read
    // once the single load has unloaded it.
    const int32_t aHandle = a->GetHandle();
    const int32_t aManager = a->GetLevelManagerID(kGlobalManagerOcclusionCullingSettings);
    // Drops the calls made by the first load and by CreateScene, so that the four entries counted
    // below belong to the single load alone.
    GetSceneTestManagedCalls().clear();

    SceneRecord* b = LoadScene(core::string("Assets/B.quelt"), second, core::string(), GUID(), 3, kSceneLoadSingle);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(Scenes().GetSceneCount(), 1);
    EXPECT_EQ(Scenes().GetSceneAt(0), b);
    EXPECT_EQ(Scenes().GetActiveScene(), b);
    EXPECT_EQ(FindGameObject("ARoot"), nullptr);
    EXPECT_EQ(FindGameObject("AChild"), nullptr);
    // Level managers are destroyed together with their scene, so the old ID no longer finds an
    // object.
    EXPECT_EQ(FindRegisteredObject(aManager), nullptr);
    EXPECT_EQ(RootNames(*b), (std::vector<std::string>{"BRoot", "BSecond"}));
    // Both levels have a listening child. A single message, from BChild, shows that the old
    // scene's objects were gone before the message was sent.
    ASSERT_EQ(GetSceneTestLevelLoadedMessages().size(), 1u);
    EXPECT_EQ(GetSceneTestLevelLoadedMessages()[0].gameObject, "BChild");
    EXPECT_EQ(GetSceneTestLevelLoadedMessages()[0].buildIndex, 3);
    // The unload of unused assets right behind it, with managed references.
    EXPECT_EQ(m_UnusedAssetUnloads, (std::vector<bool>{true}));
    (void)extra;
    const std::vector<std::string>& calls = GetSceneTestManagedCalls();
    // With two scenes to replace, the unload calls come first, then the new active scene, then the
    // loaded event. The ASSERT on the size guards the indexing that follows.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0], "unloaded " + std::to_string(aHandle));
    EXPECT_EQ(calls[2], "active 0 " + std::to_string(b->GetHandle()));
    EXPECT_EQ(calls[3], "loaded " + std::to_string(b->GetHandle()) + " 0");
}

namespace
{
// The activation's lists in the order they ran; the before-activation list also notes whether
// the new scene's listening child was awake by then.
std::vector<std::string> g_SceneLoadActivationSteps;

// The handlers ignore their arguments and append one word each, so the resulting vector is the
// order of the calls.
void SceneLoadHeardSceneActivated(int64_t, ApplyLoadedStateQueue&, int32_t) { g_SceneLoadActivationSteps.push_back("activated"); }
void SceneLoadHeardAfterLoad() { g_SceneLoadActivationSteps.push_back("after load"); }
void SceneLoadHeardAfterActivation() { g_SceneLoadActivationSteps.push_back("after activation"); }
// The registered handler is a plain function and cannot capture, so the test passes its probe
// through this global. It has to be set before the load, because calling an empty std::function
// throws.
std::function<bool()> g_SceneLoadChildAwake;
void SceneLoadHeardBeforeActivation()
{
    g_SceneLoadActivationSteps.push_back(g_SceneLoadChildAwake() ? "before activation, awake" : "before activation");
}
} // namespace

// Checks both the order of the four callback lists and the point by which the new objects are
// active. A handler on the before-activation list may therefore rely on finding the scene's active
// GameObjects.
TEST_F(SceneLoadTest, AnActivationRunsTheBeforeActivationListOnTheAwokenObjectsBeforeTheCleanUp)
{
    const core::string first = WritePrefixedLevel("A");
    const core::string second = WritePrefixedLevel("B");
    ASSERT_NE(LoadScene(core::string("Assets/A.quelt"), first, core::string(), GUID(), 0, kSceneLoadFirstScene), nullptr);
    CallbackRegistry& callbacks = GetCallbackRegistry();
    // Registration follows the load of A, so the steps recorded come from the single load of B and
    // not from the first scene.
    callbacks.sceneActivated.Register(&SceneLoadHeardSceneActivated);
    callbacks.beforeSceneActivation.Register(&SceneLoadHeardBeforeActivation);
    callbacks.afterLoad.Register(&SceneLoadHeardAfterLoad);
    callbacks.afterSceneActivation.Register(&SceneLoadHeardAfterActivation);
    g_SceneLoadActivationSteps.clear();
    // The probe searches by name at the moment it is called. It yields false both when BChild does
    // not exist yet and when it exists but is not active.
    g_SceneLoadChildAwake = [] {
        GameObject* child = FindGameObject("BChild");
        return child != nullptr && child->IsActiveInHierarchy();
    };

    const SceneRecord* b = LoadScene(core::string("Assets/B.quelt"), second, core::string(), GUID(), 1, kSceneLoadSingle);
    // Unregistering comes before the first ASSERT after the load. A failure there returns from the
    // test and would otherwise leave the handlers in the shared registry for later tests.
    callbacks.sceneActivated.Unregister(&SceneLoadHeardSceneActivated);
    callbacks.beforeSceneActivation.Unregister(&SceneLoadHeardBeforeActivation);
    callbacks.afterLoad.Unregister(&SceneLoadHeardAfterLoad);
    callbacks.afterSceneActivation.Unregister(&SceneLoadHeardAfterActivation);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(g_SceneLoadActivationSteps,
        (std::vector<std::string>{"activated", "before activation, awake", "after load", "after activation"}));
}

// An additive load must not disturb what is current: the active scene, its roots and its managers
// stay, and neither the level-loaded message nor an unload of unused assets follows.
TEST_F(SceneLoadTest, AnAdditiveLoadAddsTheSceneAndLeavesTheActiveOneAlone)
{
    const core::string first = WritePrefixedLevel("A");
    const core::string second = WritePrefixedLevel("B");
    SceneRecord* a = LoadScene(core::string("Assets/A.quelt"), first, core::string(), GUID(), 0, kSceneLoadFirstScene);
    // Remembered before the second load, to show afterwards that the current occlusion manager is
    // still the same object.
    Object* aOcclusion = a->GetLevelGameManager(kGlobalManagerOcclusionCullingSettings);

    SceneRecord* b = LoadScene(core::string("Assets/B.quelt"), second, core::string(), GUID(), 1, kSceneLoadAdditive);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->IsLoaded());
    EXPECT_EQ(Scenes().GetSceneCount(), 2);
    EXPECT_EQ(Scenes().GetActiveScene(), a);
    EXPECT_NE(FindGameObject("ARoot"), nullptr);
    EXPECT_EQ(RootNames(*a), (std::vector<std::string>{"ARoot", "ASecond"}));
    EXPECT_EQ(RootNames(*b), (std::vector<std::string>{"BRoot", "BSecond"}));
    // Its managers are its own, not current.
    EXPECT_NE(b->GetLevelManagerID(kGlobalManagerOcclusionCullingSettings), 0);
    EXPECT_EQ(GetGlobalManagerByIndex(kGlobalManagerOcclusionCullingSettings), aOcclusion);
    EXPECT_TRUE(GetSceneTestLevelLoadedMessages().empty());
    EXPECT_TRUE(m_UnusedAssetUnloads.empty());
    // Once it is integrated, a new root joins the active scene, not the one loaded last.
    MakeGameObject("Made");
    // The new root is appended behind the loaded ones. If the load left its own scene as the
    // target for new objects, "Made" would show up among the roots of B instead.
    EXPECT_EQ(RootNames(*a), (std::vector<std::string>{"ARoot", "ASecond", "Made"}));
    EXPECT_EQ(RootNames(*b), (std::vector<std::string>{"BRoot", "BSecond"}));
}

// The exception to the rule above: with no active scene to leave alone, the added scene becomes
// active and its managers become the current ones.
TEST_F(SceneLoadTest, AnAdditiveLoadWithoutAnActiveSceneBecomesActive)
{
    const core::string level = WritePrefixedLevel("A");
    SceneRecord* scene = LoadScene(core::string("Assets/A.quelt"), level, core::string(), GUID(), 0, kSceneLoadAdditive);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(Scenes().GetActiveScene(), scene);
    EXPECT_EQ(GetGlobalManagerByIndex(kGlobalManagerOcclusionCullingSettings),
        scene->GetLevelGameManager(kGlobalManagerOcclusionCullingSettings));
}

// Objects moved to the hidden scene must survive a single load, and the keep bit must read
// afterwards as it did before. A bit set on a survivor that lacked it, or cleared on one that had
// it, breaks the second part.
TEST_F(SceneLoadTest, HiddenSceneObjectsSurviveASingleLoadAndKeepTheirOwnFlags)
{
    const core::string first = WritePrefixedLevel("A");
    const core::string second = WritePrefixedLevel("B");
    LoadScene(core::string("Assets/A.quelt"), first, core::string(), GUID(), 0, kSceneLoadFirstScene);
    // Kept and its child start without the keep bit, while FlaggedBefore is given it explicitly.
    // The two cases tell a restored bit from one that is simply cleared on everything.
    GameObject& kept = MakeGameObject("Kept");
    GameObject& keptChild = MakeGameObject("KeptChild", &kept);
    GameObject& flaggedBefore = MakeGameObject("FlaggedBefore");
    ASSERT_TRUE(Scenes().DontDestroyOnLoad(&kept));
    ASSERT_TRUE(Scenes().DontDestroyOnLoad(&flaggedBefore));
    // kKeepAcrossSceneUnloadBit is a position in the packed bits, whereas the hide flags are read
    // and set without that offset, so the bit is shifted down before it is combined with them.
    const uint32_t keepFlag = kKeepAcrossSceneUnloadBit >> Object::kHideFlagsShift;
    flaggedBefore.Object::SetHideFlags(flaggedBefore.GetHideFlags() | keepFlag);
    // The survivors are looked up by ID afterwards instead of through the references, so a
    // destroyed object shows as a failed lookup and not as access to freed memory.
    const int32_t keptID = kept.GetInstanceID();
    const int32_t childID = keptChild.GetInstanceID();
    const int32_t flaggedID = flaggedBefore.GetInstanceID();
    const int32_t transformID = kept.GetTransform()->GetInstanceID();

    LoadScene(core::string("Assets/B.quelt"), second, core::string(), GUID(), 1, kSceneLoadSingle);
    EXPECT_EQ(FindGameObject("ARoot"), nullptr);
    // The child and the Transform are included because keeping just the GameObject that was passed
    // to DontDestroyOnLoad would leave a broken hierarchy.
    for (const int32_t id : {keptID, childID, flaggedID, transformID})
    {
        SCOPED_TRACE(id);
        ASSERT_NE(FindRegisteredObject(id), nullptr);
    }
    // The three objects that lacked the bit must lack it still, or they would also outlive unloads
    // they should not survive.
    EXPECT_EQ(FindRegisteredObject(keptID)->GetPackedBits() & kKeepAcrossSceneUnloadBit, 0u);
    EXPECT_EQ(FindRegisteredObject(childID)->GetPackedBits() & kKeepAcrossSceneUnloadBit, 0u);
    EXPECT_EQ(FindRegisteredObject(transformID)->GetPackedBits() & kKeepAcrossSceneUnloadBit, 0u);
    // The bit set by the test itself must remain, so restoring the others may not clear it on all
    // survivors alike.
    EXPECT_NE(FindRegisteredObject(flaggedID)->GetPackedBits() & kKeepAcrossSceneUnloadBit, 0u);
    EXPECT_EQ(RootNames(Scenes().GetDontDestroyOnLoadScene()), (std::vector<std::string>{"Kept", "FlaggedBefore"}));
    // The hidden scene's GameObjects receive the message too.
    std::vector<std::string> receivers;
    for (const SceneTestLevelLoadedMessage& message : GetSceneTestLevelLoadedMessages())
        receivers.push_back(message.gameObject);
    EXPECT_EQ(receivers, (std::vector<std::string>{"BChild"}));
}

// Holding back activation splits a load in two: the data is read, but no object can be found and
// the scene cannot be made active until activation is allowed.
TEST_F(SceneLoadConcurrency, WithoutActivationTheSceneWaitsAtNinetyPercentAndLoading)
{
    const core::string level = WritePrefixedLevel("A");
    SceneRecord* scene = nullptr;
    // The record is handed out through the last argument at once, before any frame has run, and is
    // in the loading state from then on.
    SceneLoadOperation* operation = LoadSceneAsync(core::string("Assets/A.quelt"), level, core::string(), GUID(), 0,
        kSceneLoadAdditive, false, &scene);
    ASSERT_NE(operation, nullptr);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->GetLoadingState(), kSceneLoading);
    EXPECT_TRUE(operation->GetAllowSceneActivation());
    // Set before the first UpdatePreloading, since a frame that finds the operation read and
    // allowed to activate may complete it.
    operation->SetAllowSceneActivation(false);
    EXPECT_FALSE(operation->GetAllowSceneActivation());
    // Run frames until it has been read, and a good many more.
    ASSERT_TRUE(PollUntil([&] {
        GetPreloadManager().UpdatePreloading();
        return operation->GetState() == kPreloadOperationPerformed;
    }));
    // Extra frames show that the operation is really held, and was not merely caught between being
    // read and being integrated.
    for (int frame = 0; frame < 20; ++frame)
        GetPreloadManager().UpdatePreloading();
    // Progress stops at 0.9 while activation is pending and reaches 1.0 with completion, so
    // waiting for 1.0 while activation is off would not end.
    EXPECT_FLOAT_EQ(operation->GetProgress(), 0.9f);
    EXPECT_FALSE(operation->IsDone());
    EXPECT_EQ(scene->GetLoadingState(), kSceneLoading);
    EXPECT_EQ(FindGameObject("ARoot"), nullptr);
    EXPECT_FALSE(Scenes().SetActiveScene(scene));

    operation->SetAllowSceneActivation(true);
    EXPECT_TRUE(StepUntilDone(*operation));
    EXPECT_FLOAT_EQ(operation->GetProgress(), 1.0f);
    EXPECT_TRUE(scene->IsLoaded());
    EXPECT_NE(FindGameObject("ARoot"), nullptr);
    // The reference held by the test keeps the operation readable after it is done, so it is given
    // up after the last check.
    operation->Release();
}

namespace
{
// A texture subsystem whose upload of the asset named "Crate" is in flight until it is let go.
std::atomic<bool> g_SceneLoadUploadFinished{false};

// Returning true with a filled ticket reports an upload in flight. Objects with another name
// answer false and so do not delay the scene.
bool SceneLoadCrateUploadPending(Object& object, TextureUploadTicket& ticket)
{
    if (std::string(object.GetName()) != "Crate")
        return false;
    ticket.fence = 1;
    return true;
}

// The ticket is ignored because the test has a single upload. The flag is atomic, so it can be
// read on a different thread from the one that sets it.
bool SceneLoadIsUploadFinished(const TextureUploadTicket&)
{
    return g_SceneLoadUploadFinished.load();
}

const TextureUploadServices kSceneLoadUploads = {&SceneLoadCrateUploadPending, &SceneLoadIsUploadFinished};
} // namespace

// Activation stays allowed here, as it is by default, so the pending upload is the one thing that
// can keep the scene from completing.
TEST_F(SceneLoadConcurrency, AnAssetWhoseUploadIsInFlightHoldsTheSceneBack)
{
    const core::string level = WritePrefixedLevel("A");
    const core::string shared = WriteSharedAssets("sharedassets0.assets", "Crate");
    // Reset before the services are installed, because a value of true left by an earlier run
    // would let the scene through at once.
    g_SceneLoadUploadFinished = false;
    SetTextureUploadServices(&kSceneLoadUploads);
    SceneRecord* scene = nullptr;
    SceneLoadOperation* operation =
        LoadSceneAsync(core::string("Assets/A.quelt"), level, shared, GUID(), 0, kSceneLoadAdditive, false, &scene);
    ASSERT_NE(operation, nullptr);
    ASSERT_TRUE(PollUntil([&] {
        GetPreloadManager().UpdatePreloading();
        return operation->GetState() == kPreloadOperationPerformed;
    }));
    for (int frame = 0; frame < 20; ++frame)
        GetPreloadManager().UpdatePreloading();
    // The operation counts as read, yet neither the scene nor its objects appear: integration
    // waits until the texture is usable.
    EXPECT_FALSE(operation->IsDone());
    EXPECT_EQ(scene->GetLoadingState(), kSceneLoading);
    EXPECT_EQ(FindGameObject("ARoot"), nullptr);

    g_SceneLoadUploadFinished = true;
    EXPECT_TRUE(StepUntilDone(*operation));
    EXPECT_TRUE(scene->IsLoaded());
    EXPECT_NE(FindGameObject("ARoot"), nullptr);
    operation->Release();
}

// The synchronous load does not overtake the queue. An operation queued before it is complete by
// the time LoadScene returns.
TEST_F(SceneLoadTest, ASynchronousLoadCompletesEveryQueuedOperationFirst)
{
    const core::string level = WritePrefixedLevel("A");
    UnloadUnusedAssetsOperation* earlier = QueueUnloadUnusedAssets(false);
    SceneRecord* scene = LoadScene(core::string("Assets/A.quelt"), level, core::string(), GUID(), 0, kSceneLoadAdditive);
    EXPECT_TRUE(earlier->IsDone());
    // The single entry is false, the argument given to the earlier operation. The additive load
    // adds no unload of its own, otherwise a second entry would follow.
    EXPECT_EQ(m_UnusedAssetUnloads, (std::vector<bool>{false}));
    EXPECT_TRUE(scene->IsLoaded());
    EXPECT_FALSE(GetPreloadManager().IsLoadingLevel());
    earlier->Release();
}

// Covers the two ways a level's managers can differ from one per kind: a duplicate is reported
// once and one manager is used, and a missing kind is filled in with a default object.
TEST_F(SceneLoadTest, ALevelWithTwoManagersOfOneKindKeepsTheFirstAndMissingOnesAreMade)
{
    const core::string level = WriteLevel("twice", {{"Root", -1, false}},
        {SceneTestOcclusionSettings::GetClassTypeRecord(), SceneTestOcclusionSettings::GetClassTypeRecord()});
    LogCapture capture;
    SceneRecord* scene = LoadScene(core::string("Assets/Twice.quelt"), level, core::string(), GUID(), 0, kSceneLoadFirstScene);
    EXPECT_EQ(capture.CountContaining("Multiple managers are loaded of type: OcclusionCullingSettings"), 1u);
    EXPECT_NE(scene->GetLevelManagerID(kGlobalManagerOcclusionCullingSettings), 0);
    // No navigation settings in the level: a default one, named after its class.
    Object* navMesh = scene->GetLevelGameManager(kGlobalManagerNavMeshSettings);
    ASSERT_NE(navMesh, nullptr);
    EXPECT_STREQ(navMesh->GetName(), "NavMeshSettings");
}

// A damaged level does not make the load fail. The caller gets a loaded scene without roots, and
// the error log is the sign that something went wrong, so a non-null result does not prove that
// the level was read.
TEST_F(SceneLoadTest, ALevelFileThatCannotBeReadIsReportedAndTheSceneStillLoads)
{
    // Sixty-four identical bytes give a file that exists but cannot be read as a level, which is a
    // different case from a path that leads nowhere.
    const core::string broken(WriteScratchFile("brokenlevel", std::vector<uint8_t>(64, 0xEE)).c_str());
    LogCapture capture;
    SceneRecord* scene = LoadScene(core::string("Assets/None.quelt"), broken, core::string(), GUID(), 2, kSceneLoadAdditive);
    ASSERT_NE(scene, nullptr);
    EXPECT_TRUE(scene->IsLoaded());
    EXPECT_TRUE(scene->GetRoots().IsEmpty());
    // The entries are searched for an error naming the file, without fixing the number or the full
    // text of the messages.
    bool reported = false;
    for (const CapturedLogEntry& entry : capture.Entries())
        reported = reported || (entry.type == kLogTypeError && entry.message.find("brokenlevel") != std::string::npos);
    EXPECT_TRUE(reported);
}

TEST_F(SceneLoadTest, ALevelLoadedAgainMakesNewObjects)
{
    const core::string level = WritePrefixedLevel("A");
    LoadScene(core::string("Assets/A.quelt"), level, core::string(), GUID(), 0, kSceneLoadFirstScene);
    // The ID is taken before the second load, which destroys this root and creates another of the
    // same name.
    const int32_t firstRoot = FindGameObject("ARoot")->GetInstanceID();
    SceneRecord* again = LoadScene(core::string("Assets/A.quelt"), level, core::string(), GUID(), 0, kSceneLoadSingle);
    GameObject* root = FindGameObject("ARoot");
    ASSERT_NE(root, nullptr);
    // The level file is the same, so equal IDs would mean that the old objects were handed out
    // again instead of being made anew.
    EXPECT_NE(root->GetInstanceID(), firstRoot);
    EXPECT_EQ(RootNames(*again), (std::vector<std::string>{"ARoot", "ASecond"}));
}

namespace
{
// The children's names under each root of the scene, "root/child", in list order.
std::vector<std::string> SceneLoadHierarchy(SceneRecord& scene)
{
    std::vector<std::string> lines;
    SceneRootList& roots = scene.GetRoots();
    // The roots form a linked list whose End() is the stop node and holds no root, so it is
    // compared against and not read.
    for (TransformListNode* node = roots.Begin(); node != roots.End(); node = node->next)
    {
        const std::string root = node->owner->GetGameObjectPtr()->GetName();
        lines.push_back(root);
        // Direct children are listed, one level deep, which is enough for the test level: it
        // yields "ARoot", "ARoot/AChild", "ASecond".
        for (Transform* child : node->owner->GetChildren())
            lines.push_back(root + "/" + child->GetGameObjectPtr()->GetName());
    }
    return lines;
}
} // namespace

// Loading one file twice may not let the copies share objects: names are equal, but roots, parents
// and managers must differ, and unloading one copy must not reach into the other.
TEST_F(SceneLoadTest, TheSameLevelLoadedTwiceAdditivelyMakesTwoCopiesThatReferToThemselves)
{
    const core::string level = WritePrefixedLevel("A");
    const std::vector<std::string> hierarchy = {"ARoot", "ARoot/AChild", "ASecond"};
    SceneRecord* first = LoadScene(core::string("Assets/A.quelt"), level, core::string(), GUID(), 0, kSceneLoadFirstScene);
    SceneRecord* second = LoadScene(core::string("Assets/A.quelt"), level, core::string(), GUID(), 0, kSceneLoadAdditive);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(SceneLoadHierarchy(*first), hierarchy);
    EXPECT_EQ(SceneLoadHierarchy(*second), hierarchy);
    // The first root in list order is ARoot, the one with a child, so index 0 of its children is
    // valid below.
    Transform* firstRoot = first->GetRoots().Begin()->owner;
    Transform* secondRoot = second->GetRoots().Begin()->owner;
    ASSERT_NE(firstRoot, secondRoot);
    // Each child's father is its own copy's root, and no copy belongs to the level file.
    EXPECT_EQ(firstRoot->GetChildren()[0]->GetParent(), firstRoot);
    EXPECT_EQ(secondRoot->GetChildren()[0]->GetParent(), secondRoot);
    // Scene objects made from a level are not persistent, unlike the prefab asset in the next
    // test, which stays tied to its file.
    EXPECT_FALSE(firstRoot->IsPersistent());
    EXPECT_FALSE(secondRoot->GetGameObjectPtr()->IsPersistent());
    EXPECT_NE(first->GetLevelManagerID(kGlobalManagerOcclusionCullingSettings),
        second->GetLevelManagerID(kGlobalManagerOcclusionCullingSettings));

    // Unloading one copy leaves the other whole, and the level loads once more after it.
    ASSERT_TRUE(Scenes().UnloadScene(first));
    EXPECT_EQ(SceneLoadHierarchy(*second), hierarchy);
    // The first copy has just been unloaded, so this load shows that unloading did not remove what
    // the level file needs to be read again.
    SceneRecord* third = LoadScene(core::string("Assets/A.quelt"), level, core::string(), GUID(), 0, kSceneLoadAdditive);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(SceneLoadHierarchy(*third), hierarchy);
    EXPECT_NE(third->GetLevelGameManager(kGlobalManagerOcclusionCullingSettings), nullptr);
    EXPECT_EQ(SceneLoadHierarchy(*second), hierarchy);
}

// The counterpart to scene objects: a persistent GameObject loaded from an asset file belongs to
// no replaced scene and must keep both its address and its ID through a single load.
TEST_F(SceneLoadTest, AGameObjectAssetLoadedFromAFileIsNotDestroyedByASingleLoad)
{
    // A file of assets holding one GameObject (local ID 1) with its Transform (2), as a prefab is.
    const core::string prefabs = WriteLevel("prefabs.assets", {{"Prefab", -1, false}}, {});
    const core::string level = WritePrefixedLevel("A");
    LoadScene(core::string("Assets/A.quelt"), level, core::string(), GUID(), 0, kSceneLoadFirstScene);
    // The ID is derived from the path and the local ID 1, before the object exists in memory.
    // LoadObjectForInstanceID then reads it from the file.
    const int32_t prefabID = m_Manager->GetInstanceIDForPathAndLocalID(prefabs, 1);
    Object* prefab = LoadObjectForInstanceID(prefabID);
    ASSERT_NE(prefab, nullptr);
    ASSERT_TRUE(prefab->IsPersistent());

    LoadScene(core::string("Assets/A.quelt"), level, core::string(), GUID(), 0, kSceneLoadSingle);
    EXPECT_EQ(FindRegisteredObject(prefabID), prefab);
    EXPECT_EQ(m_Manager->GetInstanceIDForPathAndLocalID(prefabs, 1), prefabID);
    EXPECT_EQ(RootNames(*Scenes().GetActiveScene()), (std::vector<std::string>{"ARoot", "ASecond"}));
}

namespace
{
// A script that answers the first additive scene's loaded event with a single load of another
// level, as a loading screen does.
core::string g_SceneLoadNextLevel;
// Also serves as the mark that the follow-up load was queued: while it is null the next additive
// loaded event starts one, afterwards the handler does nothing.
SceneLoadOperation* g_SceneLoadNextOperation = nullptr;

void SceneLoadQueueNextLevel(int32_t, int32_t loadMode)
{
    // The single load of B raises a loaded event too. Its mode is not additive, so the handler
    // does not queue a further load from it.
    if (loadMode == kSceneLoadAdditive && g_SceneLoadNextOperation == nullptr)
        g_SceneLoadNextOperation = LoadSceneAsync(core::string("Assets/B.quelt"), g_SceneLoadNextLevel, core::string(),
            GUID(), 1, kSceneLoadSingle, false, nullptr);
}
} // namespace

// LoadScene integrates A, whose loaded event queues a single load of B. The same wait finishes B
// as well, which unloads A, so there is no scene left to return. Callers must therefore expect
// null even when the level was read correctly.
TEST_F(SceneLoadTest, ASynchronousLoadWhoseSceneIsReplacedWhileItWaitsAnswersNull)
{
    const core::string levelA = WritePrefixedLevel("A");
    g_SceneLoadNextLevel = WritePrefixedLevel("B");
    // The services object is local to the test, so its address is withdrawn below, ahead of the
    // ASSERT that could return early.
    SceneScriptingServices script;
    script.m_SceneLoaded = &SceneLoadQueueNextLevel;
    SetSceneScriptingServices(&script);

    // The wait integrates the load queued meanwhile too, which replaces the scene.
    EXPECT_EQ(LoadScene(core::string("Assets/A.quelt"), levelA, core::string(), GUID(), 0, kSceneLoadAdditive), nullptr);
    SetSceneScriptingServices(nullptr);
    ASSERT_NE(g_SceneLoadNextOperation, nullptr);
    EXPECT_TRUE(g_SceneLoadNextOperation->IsDone());
    EXPECT_EQ(Scenes().GetSceneCount(), 1);
    EXPECT_EQ(RootNames(*Scenes().GetActiveScene()), (std::vector<std::string>{"BRoot", "BSecond"}));
    g_SceneLoadNextOperation->Release();
    // Reset to null so that the handler would queue the load again if the test were repeated in
    // the same process.
    g_SceneLoadNextOperation = nullptr;
}

TEST_F(SceneLoadTest, QuittingUnloadsTheScenesStillLoading)
{
    const core::string level = WritePrefixedLevel("A");
    SceneRecord* scene = nullptr;
    SceneLoadOperation* operation = LoadSceneAsync(core::string("Assets/A.quelt"), level, core::string(), GUID(), 0,
        kSceneLoadAdditive, false, &scene);
    // Draining is switched off before Stop, so the queued load is not completed on the way out and
    // the scene is still loading when AbortLoadingScenes runs.
    GetPreloadManager().SetSkipDrainOnStop(true);
    GetPreloadManager().Stop();
    const int32_t handle = scene->GetHandle();
    // Cleared so that the one call expected below is the unload made by the abort.
    GetSceneTestManagedCalls().clear();
    Scenes().AbortLoadingScenes();
    EXPECT_EQ(Scenes().GetSceneByHandle(handle), nullptr);
    EXPECT_EQ(Scenes().GetSceneCount(), 0);
    EXPECT_EQ(GetSceneTestManagedCalls(), (std::vector<std::string>{"unloaded " + std::to_string(handle)}));
    // The operation still holds the record.
    EXPECT_EQ(operation->GetScene(), scene);
    EXPECT_EQ(scene->GetLoadingState(), kSceneNotLoaded);
    // Released last, because the operation keeps the record alive after the manager has dropped
    // it, and the checks above still read that record.
    operation->Release();
}

// An index that is not negative decides alone, and the name counts otherwise. The position in the
// build list gives the file names: entry 1 becomes "level1" and "sharedassets1.assets".
TEST_F(SceneLoadResolutionTest, NamesAndBuildIndicesResolveToTheBuildsFiles)
{
    InstallBuildSettings({"Assets/Menu.quelt", "Assets/Levels/Level1.quelt", "Assets/Boss.quelt", "Assets/End.quelt"});
    struct Row
    {
        const char* name;
        int32_t buildIndex;
        bool resolved;
        const char* scenePath;
        const char* levelFile;
        const char* sharedAssets;
        int32_t resolvedIndex;
    };
    // "Level1" is found without folder or extension. "Ignored" with index 0 yields the Menu scene,
    // since the index wins. With four scenes 3 is the last valid index, so 4 fails, and a failed
    // lookup returns the given index with empty paths.
    const Row rows[] = {
        {"Level1", -1, true, "Assets/Levels/Level1.quelt", "level1", "sharedassets1.assets", 1},
        {"", 3, true, "Assets/End.quelt", "level3", "sharedassets3.assets", 3},
        {"Ignored", 0, true, "Assets/Menu.quelt", "level0", "sharedassets0.assets", 0},
        {"Missing", -1, false, "", "", "", -1},
        {"", 4, false, "", "", "", 4},
        {"", -3, false, "", "", "", -3},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.name) + " " + std::to_string(row.buildIndex));
        // Made anew for each row, so paths left by a resolved row cannot leak into the empty
        // strings expected from a failed one.
        SceneResolution resolution;
        EXPECT_EQ(ResolveSceneBuildIndexAndPath(core::string(row.name), row.buildIndex, resolution), row.resolved);
        EXPECT_STREQ(resolution.scenePath.c_str(), row.scenePath);
        EXPECT_STREQ(resolution.levelFile.c_str(), row.levelFile);
        EXPECT_STREQ(resolution.sharedAssetsFile.c_str(), row.sharedAssets);
        EXPECT_EQ(resolution.buildIndex, row.resolvedIndex);
    }
}

TEST_F(SceneLoadResolutionTest, AScenesThatCannotBeResolvedLogOneErrorAndLoadNothing)
{
    InstallBuildSettings({"Assets/A.quelt", "Assets/B.quelt", "Assets/C.quelt", "Assets/D.quelt"});
    struct Row
    {
        const char* name;
        int32_t buildIndex;
        const char* error;
    };
    // The message follows the input: an index of 0 or more that is missing is named by number, an
    // empty name with a negative index reports both, and an unknown name with a negative index is
    // named as text.
    const Row rows[] = {
        {"", 5, "Scene with build index: 5 couldn't be loaded because it has not been added to the build settings.\n"
                "To add a scene to the build settings use the menu File->Build Settings..."},
        {"", -3, "Cannot load scene: Invalid scene name (empty string) and invalid build index -3"},
        {"", -1, "Cannot load scene: Invalid scene name (empty string) and invalid build index -1"},
        {"Nowhere", -1, "Scene 'Nowhere' couldn't be loaded because it has not been added to the build settings or the "
                        "AssetBundle has not been loaded.\nTo add a scene to the build settings use the menu File->Build "
                        "Settings..."},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.error);
        // The capture lives for one row, so the expected count of one is not raised by errors of
        // earlier rows.
        LogCapture capture;
        EXPECT_EQ(LoadSceneByNameOrIndex(core::string(row.name), row.buildIndex, false, false), nullptr);
        const std::vector<CapturedLogEntry> entries = capture.Entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].message, row.error);
        EXPECT_EQ(entries[0].type, kLogTypeError);
        // A failed resolution must stop before a scene record is created or an operation queued,
        // otherwise an unfinished scene would stay in the list.
        EXPECT_EQ(Scenes().GetSceneCount(), 0);
        EXPECT_FALSE(GetPreloadManager().IsLoadingLevel());
    }
}

// The bundle takes precedence, but just when two things hold: it answers for the name, and its
// level file is already open as a stream. The test checks the state before and after the second
// becomes true.
TEST_F(SceneLoadResolutionTest, ALoadedStreamedSceneBundleWinsOverTheBuildSettings)
{
    InstallBuildSettings({"Assets/Menu.quelt", "Assets/Level1.quelt"});
    const core::string level = WritePrefixedLevel("Bundle");
    g_SceneLoadBundleScene = "Assets/Bundled/Level1.quelt";
    g_SceneLoadBundleLevel = "BuildPlayer-Level1";
    // The bundle answers, but its level file is not a loaded stream yet: the build settings decide.
    SceneResolution resolution;
    EXPECT_FALSE(CanStreamedLevelBeLoadedByName(core::string("Level1")));
    EXPECT_TRUE(ResolveSceneBuildIndexAndPath(core::string("Level1"), -1, resolution));
    // The index 1 is the position of "Assets/Level1.quelt" in the build list, which shows that the
    // bundle's answer was passed over.
    EXPECT_EQ(resolution.buildIndex, 1);

    // Opens the written level under the name the bundle gives for it, which makes the second
    // condition true.
    ASSERT_TRUE(m_Manager->LoadStream(core::string(g_SceneLoadBundleLevel.c_str()), level, 0, 0, -1));
    EXPECT_TRUE(CanStreamedLevelBeLoadedByName(core::string("Level1")));
    // Menu is in the build settings but not in the bundle, so this query looks at streamed scenes
    // and not at the build list.
    EXPECT_FALSE(CanStreamedLevelBeLoadedByName(core::string("Menu")));
    EXPECT_TRUE(ResolveSceneBuildIndexAndPath(core::string("Level1"), -1, resolution));
    EXPECT_STREQ(resolution.scenePath.c_str(), "Assets/Bundled/Level1.quelt");
    EXPECT_STREQ(resolution.levelFile.c_str(), "BuildPlayer-Level1");
    // For a bundle the shared assets name is the level name with ".sharedAssets" appended, not a
    // number from the build list. The build index is -1, as the scene has no place there.
    EXPECT_STREQ(resolution.sharedAssetsFile.c_str(), "BuildPlayer-Level1.sharedAssets");
    EXPECT_EQ(resolution.buildIndex, -1);

    // Loading it reads the bundle's stream, which stays open.
    SceneLoadOperation* operation = LoadSceneByNameOrIndex(core::string("Level1"), -1, true, false);
    ASSERT_NE(operation, nullptr);
    // The third argument of LoadSceneByNameOrIndex selects the additive mode. The script load test
    // below passes false and gets a single load.
    EXPECT_EQ(operation->GetLoadMode(), kSceneLoadAdditive);
    EXPECT_TRUE(StepUntilDone(*operation));
    EXPECT_EQ(RootNames(*operation->GetScene()), (std::vector<std::string>{"BundleRoot", "BundleSecond"}));
    EXPECT_EQ(operation->GetScene()->GetBuildIndex(), -1);
    EXPECT_TRUE(m_Manager->IsStreamLoaded(core::string(g_SceneLoadBundleLevel.c_str())));
    // The level file that stays open carries the handle of the scene it was loaded into.
    m_Manager->Lock();
    const SerializedFile* stream = m_Manager->GetSerializedFileOfPath(core::string(g_SceneLoadBundleLevel.c_str()));
    // The file is read while the manager is locked and the handle is copied out. After Unlock the
    // pointer is compared with null but not followed.
    const int32_t tagged = stream != nullptr ? stream->GetSceneHandle() : 0;
    m_Manager->Unlock();
    EXPECT_NE(stream, nullptr);
    EXPECT_EQ(tagged, operation->GetScene()->GetHandle());
    // A missing stream leaves 0 in tagged, so this check makes sure that the match above is with a
    // real handle.
    EXPECT_NE(tagged, 0);
    operation->Release();
}

TEST_F(SceneLoadResolutionTest, AScriptLoadByNameReadsTheBuildsFilesAndCompletesInTheNextFrame)
{
    InstallBuildSettings({"Assets/Menu.quelt", "Assets/Levels/Level1.quelt"});
    const core::string level = WritePrefixedLevel("L");
    // The build's file name "level1" is redirected to the written level, so the load uses the same
    // path as in a build while reading the test's data.
    m_Manager->SetPathRedirect(core::string("level1"), level);
    // The lower-case name still resolves to "Assets/Levels/Level1.quelt". The last argument asks
    // for completion in the next frame, which MustCompleteNextFrame reports below.
    SceneLoadOperation* operation = LoadSceneByNameOrIndex(core::string("level1"), -1, false, true);
    ASSERT_NE(operation, nullptr);
    SceneRecord* scene = operation->GetScene();
    EXPECT_STREQ(scene->GetPath().c_str(), "Assets/Levels/Level1.quelt");
    EXPECT_STREQ(scene->GetSharedAssetsPath().c_str(), "sharedassets1.assets");
    EXPECT_STREQ(operation->GetLevelPath().c_str(), "level1");
    EXPECT_EQ(operation->GetLoadMode(), kSceneLoadSingle);
    EXPECT_TRUE(operation->MustCompleteNextFrame());
    EXPECT_EQ(scene->GetLoadingState(), kSceneLoading);

    // One frame waits for everything queued: the load and the unload of unused assets behind it.
    GetPreloadManager().UpdatePreloading();
    // No polling is needed: the single UpdatePreloading call blocks until the load is done, which
    // is what completing in the next frame promises to a script.
    EXPECT_TRUE(operation->IsDone());
    EXPECT_FALSE(GetPreloadManager().IsLoadingLevel());
    EXPECT_TRUE(scene->IsLoaded());
    EXPECT_EQ(Scenes().GetActiveScene(), scene);
    EXPECT_EQ(RootNames(*scene), (std::vector<std::string>{"LRoot", "LSecond"}));
    ASSERT_EQ(GetSceneTestLevelLoadedMessages().size(), 1u);
    // The message carries 1, the position of the scene in the build list, although the load was
    // requested by name with index -1.
    EXPECT_EQ(GetSceneTestLevelLoadedMessages()[0].buildIndex, 1);
    EXPECT_EQ(m_UnusedAssetUnloads, (std::vector<bool>{true}));
    operation->Release();
}
