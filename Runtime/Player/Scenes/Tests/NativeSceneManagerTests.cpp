/*
 * Drives the native scene manager through creating, finding, activating, merging and unloading
 * scenes and compares the outcome with exact expected lists. The fixture hooks four of the
 * callback registry's lists to free functions that append text to one shared vector, so the order
 * of entries is the order of the calls. Calls to the managed side are recorded apart, in the
 * vector behind GetSceneTestManagedCalls. Tests whose set-up already causes events clear the
 * vector just before the step they check. Loading states are set by hand where a test needs a
 * scene that is not plainly loaded.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Transform/SceneRootServices.h"
#include "Runtime/Player/Loading/PreloadData.h"
#include "Runtime/Player/Loading/PreloadManager.h"
#include "Runtime/Player/Scenes/NativeSceneManager.h"
#include "Runtime/Player/Scenes/SceneRecord.h"
#include "Runtime/Player/Scenes/UnloadSceneOperation.h"
#include "Runtime/Player/Scenes/Tests/SceneTestClasses.h"
#include "Runtime/Player/Scenes/Tests/SceneTestFixture.h"

namespace
{
// What the registry's scene lists heard, one line per call.
std::vector<std::string> g_SceneManagerEvents;

// Null prints as "none" and an unnamed scene as an empty string, so "active none -> " reads as: no
// previous scene, then a scene without a name.
std::string SceneManagerEventName(const SceneRecord* scene)
{
    return scene == nullptr ? "none" : std::string(scene->GetName().c_str());
}

void SceneManagerHeardActiveChanged(SceneRecord* previous, SceneRecord* scene)
{
    g_SceneManagerEvents.push_back("active " + SceneManagerEventName(previous) + " -> " + SceneManagerEventName(scene));
}

// Only the handle arrives, so the name has to be looked up. An entry such as "unloaded A"
// therefore also proves that the manager could still find the scene while the listeners ran; a
// scene already taken off the list would print "none".
void SceneManagerHeardUnloaded(int32_t handle)
{
    NativeSceneManager* manager = GetNativeSceneManager();
    SceneRecord* scene = manager != nullptr ? manager->GetSceneByHandle(handle) : nullptr;
    g_SceneManagerEvents.push_back("unloaded " + SceneManagerEventName(scene));
}

void SceneManagerHeardMerged(SceneRecord* source, SceneRecord* destination)
{
    g_SceneManagerEvents.push_back("merged " + SceneManagerEventName(source) + " -> " + SceneManagerEventName(destination));
}

void SceneManagerHeardRootAdded(GameObject* gameObject)
{
    g_SceneManagerEvents.push_back(std::string("root ") + gameObject->GetName());
}

// Only takes up a slot in the full-list test, where the number of entries matters and not what
// they do.
void SceneManagerDoNothing(UnloadMarker&) {}

class SceneManagerTest : public SceneFixture
{
protected:
    void SetUp() override
    {
        // The base fixture comes up first, and the vector is emptied before the listeners are
        // registered, so each test starts without the entries of the one before.
        SceneFixture::SetUp();
        g_SceneManagerEvents.clear();
        CallbackRegistry& callbacks = GetCallbackRegistry();
        callbacks.activeSceneChanged.Register(&SceneManagerHeardActiveChanged);
        callbacks.sceneUnloaded.Register(&SceneManagerHeardUnloaded);
        callbacks.scenesMerged.Register(&SceneManagerHeardMerged);
        callbacks.rootAddedToScene.Register(&SceneManagerHeardRootAdded);
    }

    void TearDown() override
    {
        // The registry is global and outlives the fixture, so each listener registered in SetUp is
        // taken out again. This happens before the base tear-down, so whatever that does to scenes
        // adds no entries.
        CallbackRegistry& callbacks = GetCallbackRegistry();
        callbacks.activeSceneChanged.Unregister(&SceneManagerHeardActiveChanged);
        callbacks.sceneUnloaded.Unregister(&SceneManagerHeardUnloaded);
        callbacks.scenesMerged.Unregister(&SceneManagerHeardMerged);
        callbacks.rootAddedToScene.Unregister(&SceneManagerHeardRootAdded);
        SceneFixture::TearDown();
    }

    // A loaded run-time scene with that name.
    SceneRecord* Named(const char* name)
    {
        SceneRecord* scene = Scenes().CreateScene();
        // CreateScene leaves every scene with an empty path and build index -1, so the name is
        // what tells scenes apart in the recorded events.
        scene->SetName(core::string(name));
        return scene;
    }

    // A root GameObject in that scene.
    GameObject& RootIn(SceneRecord* scene, const char* name)
    {
        GameObject& gameObject = MakeGameObject(name);
        // MakeGameObject puts a new root into the active scene when there is one, so the root must
        // leave that scene before it joins the requested one. The call is also made when no scene
        // is active and there is nothing to leave.
        RemoveRootFromScene(*gameObject.GetTransform(), false);
        AddRootToScene(scene, *gameObject.GetTransform());
        return gameObject;
    }
};
} // namespace

TEST_F(SceneManagerTest, ACreatedSceneIsLoadedWithDefaultManagersButNotActive)
{
    SceneRecord* scene = Scenes().CreateScene();
    ASSERT_NE(scene, nullptr);
    EXPECT_TRUE(scene->IsLoaded());
    EXPECT_LT(scene->GetHandle(), 0);
    // Run-time handles are even as well as negative. Comparing with 0 works below zero too: -4 % 2
    // is 0, while -3 % 2 is -1.
    EXPECT_EQ(scene->GetHandle() % 2, 0);
    EXPECT_EQ(scene->GetBuildIndex(), -1);
    EXPECT_TRUE(scene->GetPath().empty());
    EXPECT_EQ(Scenes().GetActiveScene(), nullptr);
    EXPECT_EQ(Scenes().GetSceneCount(), 1);
    // The manager classes this program knows get an object named after the class; the other none.
    Object* occlusion = scene->GetLevelGameManager(kGlobalManagerOcclusionCullingSettings);
    Object* navMesh = scene->GetLevelGameManager(kGlobalManagerNavMeshSettings);
    ASSERT_NE(occlusion, nullptr);
    ASSERT_NE(navMesh, nullptr);
    EXPECT_STREQ(occlusion->GetName(), "OcclusionCullingSettings");
    // The name alone could come from any object, so the type is checked as well: the slot must
    // hold an instance of the registered test class.
    EXPECT_TRUE(occlusion->IsDerivedFrom(*SceneTestOcclusionSettings::GetClassTypeRecord()));
    EXPECT_TRUE(navMesh->IsDerivedFrom(*SceneTestNavMeshSettings::GetClassTypeRecord()));
    EXPECT_EQ(scene->GetLevelManagerID(kGlobalManagerRenderSettings), 0);
    EXPECT_EQ(scene->GetLevelManagerID(kGlobalManagerLightmapSettings), 0) << "the lightmap settings are rendering's";
    // Creating a scene fires none of the four hooked lists; the first event comes with activation.
    EXPECT_TRUE(g_SceneManagerEvents.empty());
}

TEST_F(SceneManagerTest, TheInitialSceneBecomesActiveWithItsManagersAndOneEvent)
{
    Scenes().EnsureInitialScene();
    SceneRecord* scene = Scenes().GetActiveScene();
    ASSERT_NE(scene, nullptr);
    // Activating a scene also puts its own level managers into the global table, so both lookups
    // must return the same object.
    EXPECT_EQ(GetGlobalManagerByIndex(kGlobalManagerOcclusionCullingSettings),
        scene->GetLevelGameManager(kGlobalManagerOcclusionCullingSettings));
    EXPECT_EQ(g_SceneManagerEvents, (std::vector<std::string>{"active none -> "}));
    EXPECT_EQ(GetSceneTestManagedCalls(), (std::vector<std::string>{"active 0 " + std::to_string(scene->GetHandle())}));
    // A new root joins the active scene, and the GameObject answers its scene's handle.
    GameObject& made = MakeGameObject("Made");
    EXPECT_EQ(RootNames(*scene), (std::vector<std::string>{"Made"}));
    EXPECT_EQ(made.GetSceneHandle(), scene->GetHandle());
}

TEST_F(SceneManagerTest, HandlesFindListedScenesAndTheHiddenOne)
{
    SceneRecord* a = Named("A");
    SceneRecord& hidden = Scenes().GetDontDestroyOnLoadScene();
    EXPECT_EQ(Scenes().GetSceneByHandle(a->GetHandle()), a);
    EXPECT_EQ(Scenes().GetSceneByHandle(hidden.GetHandle()), &hidden);
    EXPECT_STREQ(hidden.GetName().c_str(), "DontDestroyOnLoad");
    EXPECT_TRUE(hidden.IsLoaded());
    EXPECT_EQ(hidden.GetBuildIndex(), -1);
    EXPECT_EQ(Scenes().GetSceneByHandle(0), nullptr);
    // With a handle of -2 this asks for -1002, which is still negative and even, so the lookup
    // fails because no scene has that handle and not because of its form.
    EXPECT_EQ(Scenes().GetSceneByHandle(a->GetHandle() - 1000), nullptr);
    // The hidden scene is not in the script API's list.
    EXPECT_EQ(Scenes().GetSceneCount(), 1);
}

TEST_F(SceneManagerTest, ScenesAreFoundByNameOrPathIgnoringCase)
{
    SceneRecord* level = Named("level1");
    SceneRecord* nested = Named("Menus/Main");
    SceneRecord* other = Named("Boss");
    struct Row
    {
        const char* text;
        SceneRecord* expected;
    };
    // "Level" and "Level10" differ from "level1" by one character more or less, so matching by
    // prefix in either direction would show up here. The empty text must find nothing instead of
    // the first scene.
    const Row rows[] = {
        {"Level1", level},
        {"LEVEL1", level},
        {"Level", nullptr},
        {"Level10", nullptr},
        // A text with '/' matches only a name that is that whole text.
        {"Menus/Main", nested},
        {"menus/MAIN", nested},
        {"Other/Level1", nullptr},
        // Without '/', a name's last component is compared.
        {"Main", nested},
        {"boss", other},
        {"", nullptr},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(Scenes().FindSceneByNameOrPath(core::string(row.text)), row.expected);
    }
}

TEST_F(SceneManagerTest, PathAndBuildIndexLookupsAreExact)
{
    SceneRecord* scene = Scenes().CreateScene();
    // -1 and the empty path are compared like any other value, so a run-time scene is found by
    // them. This differs from the lookup by name or path, where an empty text finds nothing.
    EXPECT_EQ(Scenes().GetSceneByBuildIndex(-1), scene);
    EXPECT_EQ(Scenes().GetSceneByBuildIndex(0), nullptr);
    EXPECT_EQ(Scenes().GetSceneByPath(core::string("")), scene);
    EXPECT_EQ(Scenes().GetSceneByPath(core::string("Assets/A.quelt")), nullptr);
}

TEST_F(SceneManagerTest, SettingTheActiveSceneNeedsALoadedSceneThatIsNotActiveYet)
{
    SceneRecord* a = Named("A");
    SceneRecord* b = Named("B");
    EXPECT_TRUE(Scenes().SetActiveScene(a));
    // Activating the active scene again is refused and announces nothing, which is why the list at
    // the end has two entries and not three.
    EXPECT_FALSE(Scenes().SetActiveScene(a));
    // Only the state is changed; nothing is really loading. The same scene is accepted below once
    // its state is loaded again, so the state alone decides.
    b->SetLoadingState(kSceneLoading);
    EXPECT_FALSE(Scenes().SetActiveScene(b));
    EXPECT_FALSE(Scenes().SetActiveScene(nullptr));
    b->SetLoadingState(kSceneLoaded);
    EXPECT_TRUE(Scenes().SetActiveScene(b));
    EXPECT_EQ(Scenes().GetActiveScene(), b);
    // The global table follows each switch: after A and then B it must hold B's manager.
    EXPECT_EQ(GetGlobalManagerByIndex(kGlobalManagerNavMeshSettings), b->GetLevelGameManager(kGlobalManagerNavMeshSettings));
    EXPECT_EQ(g_SceneManagerEvents, (std::vector<std::string>{"active none -> A", "active A -> B"}));
}

TEST_F(SceneManagerTest, TheLastLoadedSceneCannotBeUnloadedEvenWhileOthersLoad)
{
    SceneRecord* only = Named("Only");
    SceneRecord* loading = Named("Loading");
    // Two scenes are listed from here on, but just one is loaded. The check for the last scene
    // must count loaded scenes and not listed ones.
    loading->SetLoadingState(kSceneLoading);
    {
        LogCapture capture;
        EXPECT_FALSE(Scenes().UnloadScene(only));
        EXPECT_TRUE(capture.Contains("Unloading the last loaded scene (build index: -1), is not supported. Please use "
                                     "SceneManager.LoadScene()/EditorSceneManager.OpenScene() to switch to another scene."));
    }
    {
        // A scene that is still loading is refused without a word.
        LogCapture capture;
        EXPECT_FALSE(Scenes().CanUnloadScene(loading));
        EXPECT_EQ(Scenes().UnloadSceneAsync(loading), nullptr);
        EXPECT_TRUE(capture.Entries().empty());
    }
    // This record is made without the manager, so it is in no list and must be refused. The test
    // holds the reference Create returned and has to release it itself.
    SceneRecord* stranger = SceneRecord::Create(-4000, kMemSceneManager, core::string(), core::string(), GUID(), -1);
    EXPECT_FALSE(Scenes().CanUnloadScene(stranger));
    stranger->Release();
    EXPECT_TRUE(only->IsLoaded());
    EXPECT_EQ(Scenes().GetSceneCount(), 2);
}

TEST_F(SceneManagerTest, UnloadingTheActiveSceneActivatesTheFirstOtherLoadedScene)
{
    SceneRecord* a = Named("A");
    SceneRecord* loading = Named("Loading");
    SceneRecord* b = Named("B");
    SceneRecord* c = Named("C");
    // This scene stands between A and B in the list. Taking simply the next entry would activate a
    // scene that is not loaded, so the search has to pass over it and stop at B, before C.
    loading->SetLoadingState(kSceneLoading);
    (void)c;
    Scenes().SetActiveScene(a);
    RootIn(a, "Crate");
    RootIn(a, "Lamp");
    // The IDs are taken while the objects exist. After the unload the pointers must not be used,
    // but looking up an ID just returns null.
    const int32_t crateID = FindGameObject("Crate")->GetInstanceID();
    const int32_t managerID = a->GetLevelManagerID(kGlobalManagerOcclusionCullingSettings);
    g_SceneManagerEvents.clear();
    GetSceneTestManagedCalls().clear();
    const int32_t aHandle = a->GetHandle();

    EXPECT_TRUE(Scenes().UnloadScene(a));
    EXPECT_EQ(Scenes().GetActiveScene(), b);
    // The switch is announced before the unload, so listeners of the second event already find B
    // active, while A can still be looked up by its handle.
    EXPECT_EQ(g_SceneManagerEvents, (std::vector<std::string>{"active A -> B", "unloaded A"}));
    EXPECT_EQ(GetSceneTestManagedCalls(), (std::vector<std::string>{"active " + std::to_string(aHandle) + " " +
                                              std::to_string(b->GetHandle()), "unloaded " + std::to_string(aHandle)}));
    EXPECT_EQ(FindRegisteredObject(crateID), nullptr);
    EXPECT_EQ(FindRegisteredObject(managerID), nullptr);
    EXPECT_EQ(Scenes().GetSceneByHandle(aHandle), nullptr);
    // The global table must have moved on to B's manager, as A's was destroyed with its scene.
    EXPECT_EQ(GetGlobalManagerByIndex(kGlobalManagerOcclusionCullingSettings),
        b->GetLevelGameManager(kGlobalManagerOcclusionCullingSettings));
}

TEST_F(SceneManagerTest, AnAsynchronousUnloadHappensWhenItIsIntegrated)
{
    SceneRecord* a = Named("A");
    // A second loaded scene is needed: as the last loaded one, A would be refused.
    Named("B");
    RootIn(a, "Crate");
    const int32_t handle = a->GetHandle();
    AsyncOperation* operation = Scenes().UnloadSceneAsync(a);
    ASSERT_NE(operation, nullptr);
    // The call only marks the scene and returns an operation. The scene and its objects stay until
    // the operation is integrated, so Crate can still be found.
    EXPECT_EQ(a->GetLoadingState(), kSceneUnloading);
    EXPECT_NE(FindGameObject("Crate"), nullptr);
    // Decided once: a second unload is refused.
    EXPECT_EQ(Scenes().UnloadSceneAsync(a), nullptr);

    EXPECT_TRUE(StepUntilDone(*operation));
    EXPECT_EQ(operation->GetProgress(), 1.0f);
    // The operation sets its handle to 0 once it has run, so it no longer refers to a scene.
    EXPECT_EQ(static_cast<UnloadSceneOperation*>(operation)->GetSceneHandle(), 0);
    EXPECT_EQ(Scenes().GetSceneByHandle(handle), nullptr);
    EXPECT_EQ(FindGameObject("Crate"), nullptr);
    EXPECT_EQ(Scenes().GetSceneCount(), 1);
    // The caller holds a reference to the returned operation and gives it back after the last
    // read.
    operation->Release();
}

TEST_F(SceneManagerTest, AnAsynchronousUnloadOfASceneThatLeftMeanwhileDoesNothing)
{
    SceneRecord* a = Named("A");
    SceneRecord* b = Named("B");
    AsyncOperation* operation = Scenes().UnloadSceneAsync(a);
    ASSERT_NE(operation, nullptr);
    Scenes().SetActiveScene(b);
    // The asynchronous unload left A in the unloading state. Setting it back to loaded lets the
    // direct unload take the scene while the operation still carries its handle.
    a->SetLoadingState(kSceneLoaded);
    EXPECT_TRUE(Scenes().UnloadScene(a));
    g_SceneManagerEvents.clear();
    // The handle now finds no scene, so integration must finish without events and without turning
    // to B, the only scene left.
    EXPECT_TRUE(StepUntilDone(*operation));
    EXPECT_TRUE(g_SceneManagerEvents.empty());
    EXPECT_EQ(Scenes().GetSceneCount(), 1);
    EXPECT_EQ(Scenes().GetActiveScene(), b);
    operation->Release();
}

TEST_F(SceneManagerTest, AnUnloadGivenTheHiddenScenesHandleKeepsTheHiddenScene)
{
    Named("A");
    SceneRecord& hidden = Scenes().GetDontDestroyOnLoadScene();
    RootIn(&hidden, "Kept");
    // GetSceneByHandle does find the hidden scene, so a handle that resolves is not reason enough
    // to unload. The operation is built directly to bring exactly that handle to the integration
    // step.
    UnloadSceneOperation* operation = CreateAsyncOperation<UnloadSceneOperation>(kMemDefault, hidden.GetHandle());
    ASSERT_NE(operation, nullptr);
    EXPECT_EQ(operation->GetProgress(), 0.0f);
    operation->IntegrateMainThread();
    EXPECT_EQ(Scenes().GetSceneByHandle(hidden.GetHandle()), &hidden) << "the objects kept across loads keep their scene";
    EXPECT_NE(FindGameObject("Kept"), nullptr);
    EXPECT_TRUE(hidden.IsLoaded());
    // Passing over the hidden scene still completes the operation: the handle is cleared and the
    // progress goes from 0 to 1.
    EXPECT_EQ(operation->GetSceneHandle(), 0);
    EXPECT_EQ(operation->GetProgress(), 1.0f);
    operation->Release();
}

TEST_F(SceneManagerTest, RootsEnumerateInTheOrderTheyJoinedAndMergingKeepsTheDestinationsFirst)
{
    SceneRecord* source = Named("Source");
    SceneRecord* destination = Named("Destination");
    Scenes().SetActiveScene(destination);
    RootIn(destination, "D1");
    RootIn(source, "S1");
    RootIn(destination, "D2");
    GameObject& s2 = RootIn(source, "S2");
    RootIn(source, "S3");
    // Leaving and joining again puts a root at the end.
    RemoveRootFromScene(*s2.GetTransform(), false);
    AddRootToScene(source, *s2.GetTransform());
    EXPECT_EQ(RootNames(*source), (std::vector<std::string>{"S1", "S3", "S2"}));
    EXPECT_EQ(source->GetRootCount(), 3);
    g_SceneManagerEvents.clear();
    // The merge removes the source scene together with its managers, so the ID is read beforehand
    // to check that afterwards.
    const int32_t sourceManagerID = source->GetLevelManagerID(kGlobalManagerNavMeshSettings);

    Scenes().MergeScenes(source, destination);
    // The source's roots are appended in their current order, S1, S3, S2, behind D1 and D2. The
    // order in which the roots of both scenes were made, D1, S1, D2 and so on, plays no part.
    EXPECT_EQ(RootNames(*destination), (std::vector<std::string>{"D1", "D2", "S1", "S3", "S2"}));
    EXPECT_EQ(FindGameObject("S1")->GetTransform()->GetRootScene(), destination);
    EXPECT_EQ(Scenes().GetSceneCount(), 1);
    EXPECT_EQ(FindRegisteredObject(sourceManagerID), nullptr);
    // Three roots changed scene, yet there is no "root" entry: the merge is announced once as a
    // whole, and then the unload of the emptied source.
    EXPECT_EQ(g_SceneManagerEvents, (std::vector<std::string>{"merged Source -> Destination", "unloaded Source"}));

    // A scene merged into itself stays as it is.
    Scenes().MergeScenes(destination, destination);
    // Handling this like any other merge would remove the source, which here is also the
    // destination, so the root list must come out unchanged.
    EXPECT_EQ(RootNames(*destination), (std::vector<std::string>{"D1", "D2", "S1", "S3", "S2"}));
}

TEST_F(SceneManagerTest, DontDestroyOnLoadMovesRootGameObjectsIntoTheHiddenScene)
{
    SceneRecord* scene = Named("A");
    Scenes().SetActiveScene(scene);
    // Made while A is active, so Root and Other join its root list. Child hangs below Root and is
    // in no root list of its own.
    GameObject& root = MakeGameObject("Root");
    GameObject& child = MakeGameObject("Child", &root);
    GameObject& other = MakeGameObject("Other");
    SceneRecord& hidden = Scenes().GetDontDestroyOnLoadScene();
    g_SceneManagerEvents.clear();

    // Through a component, the GameObject moves.
    EXPECT_TRUE(Scenes().DontDestroyOnLoad(other.GetTransform()));
    EXPECT_EQ(RootNames(hidden), (std::vector<std::string>{"Other"}));
    EXPECT_EQ(RootNames(*scene), (std::vector<std::string>{"Root"}));
    EXPECT_EQ(g_SceneManagerEvents, (std::vector<std::string>{"root Other"}));
    EXPECT_EQ(other.GetSceneHandle(), hidden.GetHandle());

    {
        LogCapture capture;
        EXPECT_FALSE(Scenes().DontDestroyOnLoad(&child));
        EXPECT_TRUE(capture.Contains("DontDestroyOnLoad only work for root GameObjects or components on root GameObjects."));
        // A refused call must leave the hierarchy alone: the child is not detached to make it a
        // root.
        EXPECT_EQ(child.GetTransform()->GetParent(), root.GetTransform());
    }
    {
        LogCapture capture;
        // An object that is neither a GameObject nor a component is refused like null, without the
        // message a child gets. It belongs to no scene, so the test destroys it itself.
        Object* asset = CreateObjectOfType(PreloadData::GetClassTypeRecord());
        EXPECT_FALSE(Scenes().DontDestroyOnLoad(asset));
        EXPECT_FALSE(Scenes().DontDestroyOnLoad(nullptr));
        EXPECT_TRUE(capture.Entries().empty());
        DestroyObjectInstance(asset);
    }
    EXPECT_TRUE(Scenes().DontDestroyOnLoad(&root));
    // Roots are added at the end, so Root follows Other. Its child comes along below it and does
    // not appear in the list.
    EXPECT_EQ(RootNames(hidden), (std::vector<std::string>{"Other", "Root"}));
    EXPECT_TRUE(scene->GetRoots().IsEmpty());
}

TEST_F(SceneManagerTest, ASingleLoadsUnloadAnnouncesAndReleasesEveryLoadedScene)
{
    SceneRecord* a = Named("A");
    SceneRecord* loading = Named("Loading");
    SceneRecord* b = Named("B");
    loading->SetLoadingState(kSceneLoading);
    Scenes().SetActiveScene(a);
    GameObject& survivor = RootIn(b, "Survivor");
    const int32_t bManager = b->GetLevelManagerID(kGlobalManagerOcclusionCullingSettings);
    g_SceneManagerEvents.clear();

    Scenes().UnloadScenesForSingleLoad();
    // Loaded scenes go in list order, and the one still loading is passed over. The active scene
    // changes from A to none, but no "active" entry is recorded for that.
    EXPECT_EQ(g_SceneManagerEvents, (std::vector<std::string>{"unloaded A", "unloaded B"}));
    ASSERT_EQ(Scenes().GetSceneCount(), 1);
    EXPECT_EQ(Scenes().GetSceneAt(0), loading);
    EXPECT_EQ(Scenes().GetActiveScene(), nullptr);
    EXPECT_EQ(FindRegisteredObject(bManager), nullptr);
    // Roots are let go, not destroyed (the scene objects' clean-up destroys them first).
    EXPECT_EQ(survivor.GetTransform()->GetRootScene(), nullptr);
    EXPECT_FALSE(survivor.GetTransform()->GetSceneRootNode().IsLinked());
}

TEST_F(SceneManagerTest, LoadedScenesAreCollectedUnlessNotLoaded)
{
    SceneRecord* a = Named("A");
    SceneRecord* b = Named("B");
    SceneRecord* c = Named("C");
    b->SetLoadingState(kSceneNotLoaded);
    c->SetLoadingState(kSceneUnloading);
    dynamic_array<SceneRecord*> collected(kMemTempAlloc);
    // A scene being unloaded still counts and is collected, while one that is not loaded is left
    // out. The result keeps the list order: A, then C.
    Scenes().CollectLoadedScenes(collected);
    ASSERT_EQ(collected.size(), 2u);
    EXPECT_EQ(collected[0], a);
    EXPECT_EQ(collected[1], c);
}

TEST_F(SceneManagerTest, AFullUnloadRootsListRefusesTheManagersEntry)
{
    // The manager takes an entry in this list when it is created. Removing the fixture's manager
    // first gives that entry back, so the loop below can fill every slot before a new manager asks
    // for one.
    DestroyNativeSceneManager();
    CallbackArray<UnloadMarker&>& roots = GetCallbackRegistry().unloadUnusedAssets;
    // Other code may hold entries already, so the ones added here are counted and exactly that
    // many are removed later.
    int filled = 0;
    // Each Register call takes a slot of its own even for the same function; the loop relies on
    // that to reach the limit.
    while (roots.GetCount() < CallbackArray<UnloadMarker&>::kMaxCallback)
    {
        roots.Register(&SceneManagerDoNothing);
        ++filled;
    }
    {
        LogCapture capture;
        CreateNativeSceneManager();
        EXPECT_TRUE(capture.Contains("Callback registration failed. Increase kMaxCallback."));
    }
    EXPECT_EQ(roots.GetCount(), CallbackArray<UnloadMarker&>::kMaxCallback);
    for (int i = 0; i < filled; ++i)
        roots.Unregister(&SceneManagerDoNothing);
    // The manager still works, and its destruction removes none of the others' entries.
    const int before = roots.GetCount();
    // This manager's entry was refused, so its destruction has nothing to take out and the count
    // must stay the same.
    DestroyNativeSceneManager();
    EXPECT_EQ(roots.GetCount(), before);
    // SetUp left a manager in place, so one is put back before the fixture's tear-down, now with
    // room for its entry.
    CreateNativeSceneManager();
}
