// The clean-up at quit. CleanupAllObjects and CleanupEngine take down every object of the process
// (and the engine's tables with them), so each runs in a child process, which compares what
// happened with what should have and prints the verdict; the test reads the verdict.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/BaseLevels/Tests/BaseLevelTestClasses.h"
#include "Runtime/Objects/ComponentRules/Tests/StandInComponents.h"
#include "Runtime/Objects/Destruction/Tests/DestructionTestSupport.h"
#include "Runtime/Objects/GameObject/ApplyLoadedStateQueue.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/InstanceIDMap.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/StoredObjectServices.h"
#include "Runtime/Objects/Scripting/ScriptComponentServices.h"
#include "Runtime/Objects/Shutdown/EngineCleanupServices.h"
#include "Runtime/Objects/Shutdown/ObjectCleanup.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

namespace
{
constexpr uint32_t kNotInScene = 4;

/// What happened, in order: service calls, callback lists, deactivations, end-of-life calls and
/// deletions ("-Label").
std::vector<std::string>& Trace()
{
    static std::vector<std::string> s_Trace;
    return s_Trace;
}

void Note(const std::string& word)
{
    Trace().push_back(word);
}

/// The words joined by spaces.
std::string Join(const std::vector<std::string>& words)
{
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : " ") + word;
    return text;
}

/// The trace with every run of deletions that follows `after` sorted: those steps delete in the
/// map's order, so what they delete is compared as a set. The managers' deletions end a run: they
/// go in slot order.
std::vector<std::string> SortDeletionsAfter(std::vector<std::string> words, const std::vector<std::string>& after)
{
    for (size_t index = 0; index < words.size(); ++index)
    {
        if (std::find(after.begin(), after.end(), words[index]) == after.end())
            continue;
        size_t end = index + 1;
        while (end < words.size() && words[end][0] == '-' && words[end].rfind("-Manager", 0) != 0)
            ++end;
        std::sort(words.begin() + long(index + 1), words.begin() + long(end));
    }
    return words;
}

/// Prints the verdict of a child process and ends it.
[[noreturn]] void ExitWithVerdict(const std::string& expected, const std::string& actual, bool extraCheck)
{
    if (expected == actual && extraCheck)
        std::fprintf(stderr, "verdict: as expected\n");
    else
        std::fprintf(stderr, "verdict: expected\n%s\nactual\n%s\nextra check %s\n", expected.c_str(), actual.c_str(),
            extraCheck ? "passed" : "FAILED");
    std::exit(0);
}

constexpr const char* kAsExpected = "verdict: as expected";

class ObjectCleanupTest : public DestructionTest
{
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        DestructionTest::SetUp();
    }

    /// Notes the object's deletion under a label taken now (at deletion its GameObject may be gone).
    void TraceDeletion(Object& object, const std::string& label = "")
    {
        m_Labels.push_back("-" + (label.empty() ? DeletionLabel(object) : label));
        object.AddEventCallback(&ObjectCleanupTest::NoteDeletion, &m_Labels.back());
    }
    void TraceGameObject(GameObject& gameObject)
    {
        TraceDeletion(gameObject);
        for (int32_t index = 0; index < gameObject.GetComponentCount(); ++index)
            TraceDeletion(gameObject.GetComponentAtIndex(index));
    }
    /// A GameObject with a Transform and a recorder whose deactivations are noted.
    GameObject* MakeSceneNode(const char* name, GameObject* parent)
    {
        GameObject* gameObject = MakeNode(name, parent);
        AddComponent<RecordingComponent>(*gameObject)->m_OnDeactivate = [](RecordingComponent& self) {
            Note(std::string("deactivate:") + self.GetGameObjectPtr()->GetName());
        };
        return gameObject;
    }

    std::deque<std::string> m_Labels;

private:
    static void NoteDeletion(void* label, Object*, int32_t eventCode)
    {
        if (eventCode == kObjectEventWillDestroy)
            Note(*static_cast<const std::string*>(label));
    }
};

/// What the scripting layer answers here: execution orders by behaviour ID, and the end-of-life call.
std::map<int32_t, int32_t>& ExecutionOrders()
{
    static std::map<int32_t, int32_t> s_Orders;
    return s_Orders;
}

int32_t OrderOf(int32_t instanceID, const TypeRecord&)
{
    auto found = ExecutionOrders().find(instanceID);
    return found != ExecutionOrders().end() ? found->second : 0;
}

/// "end:<order>:<instance ID>".
std::string EndOfLifeWord(int32_t instanceID)
{
    return "end:" + std::to_string(ExecutionOrders()[instanceID]) + ":" + std::to_string(instanceID);
}

void NoteEndOfLife(Component& behaviour)
{
    Note(EndOfLifeWord(behaviour.GetInstanceID()));
}

/// ".Class" of the recording component, as deletion labels end.
std::string Recorder()
{
    return std::string(".") + RecordingComponent::GetClassTypeRecord()->className;
}

/// A stored-object manager that knows no file and notes the IDs it is told to forget for good.
StoredObjectServices MakeForgettingStore()
{
    StoredObjectServices store{};
    store.loadObject = [](int32_t) -> Object* { return nullptr; };
    store.isObjectAvailable = [](int32_t) { return false; };
    store.instanceIDToLocation = [](int32_t, StoredObjectPathLocation& location) { location = {}; };
    store.resolveFileReference = [](int32_t, int64_t) { return int32_t(0); };
    store.resolveInstanceIDThreadSafe = [](int32_t) -> Object* { return nullptr; };
    store.findPendingObject = [](int32_t) -> Object* { return nullptr; };
    store.forgetInstanceID = [](int32_t, int32_t mode) {
        if (mode == 0)
            Note("forget");
    };
    return store;
}

TEST_F(ObjectCleanupTest, CleanupAllObjectsDestroysTheSceneThenEndsScriptsThenDeletesTheRestManagersLast)
{
    auto run = [this]() {
        StandInComponentScope standIns({"MonoBehaviour"});
        const TypeRecord* scriptType = FindTypeByName("MonoBehaviour");
        static EngineCleanupServices services;
        services.freeCachedTextGenerators = [] { Note("text"); };
        services.releaseTempRenderTextures = [] { Note("rendertextures"); };
        services.forgetGrabPassTextures = [] { Note("grabpass"); };
        SetEngineCleanupServices(&services);
        static ScriptComponentServices scripts;
        scripts.callEndOfLife = &NoteEndOfLife;
        SetScriptComponentServices(&scripts);
        SetExecutionOrderHook(&OrderOf);
        static StoredObjectServices store = MakeForgettingStore();
        SetStoredObjectServices(&store);
        CallbackRegistry& callbacks = GetCallbackRegistry();
        callbacks.cleanupStage1.Register([] { Note("list18"); });
        callbacks.cleanupStage2.Register([] { Note("list19"); });
        callbacks.cleanupStage3.Register([] { Note("list20"); });

        // The scene: a root with a child, a root that belongs to no scene, a GameObject without Transform.
        GameObject* root = MakeSceneNode("Root", nullptr);
        GameObject* child = MakeSceneNode("Child", root);
        GameObject* hidden = MakeSceneNode("Hidden", nullptr);
        hidden->SetHideFlags(kNotInScene);
        GameObject* bare = MakeGameObject("Bare");
        for (GameObject* gameObject : {root, hidden})
            gameObject->SetActiveRecursively(true);
        // For the deletion steps: a hidden GameObject without Transform whose enabled script is in
        // its update manager; a stored GameObject with scripts of the orders 5, -1 and 5; assets.
        GameObject* kept = MakeGameObject("Kept");
        Behaviour* running = static_cast<Behaviour*>(MakeObject(scriptType));
        kept->AppendComponent(*running);
        running->SetEnabled(true);
        kept->SetActive(true);
        kept->SetHideFlags(kNotInScene);
        GameObject* stored = MakeNode("Stored");
        int32_t firstScriptID = 0;
        std::vector<int32_t> equalOrderIDs;
        for (int32_t order : {5, -1, 5})
        {
            Component* script = static_cast<Component*>(MakeObject(scriptType));
            stored->AppendComponent(*script);
            ExecutionOrders()[script->GetInstanceID()] = order;
            if (order == 5)
                equalOrderIDs.push_back(script->GetInstanceID());
            else
                firstScriptID = script->GetInstanceID();
        }
        stored->SetIsPersistent(true);
        TestNamedAsset* asset = Make<TestNamedAsset>();
        asset->SetName("Asset");
        TestNamedAsset* hiddenAsset = Make<TestNamedAsset>();
        hiddenAsset->SetName("HiddenAsset");
        hiddenAsset->SetHideFlags(kNotInScene);
        // Managers in slots 0, 3 and 20 (placed directly: the test's class is not the slots' own).
        GlobalManagerTable& table = GetGlobalManagerTable();
        for (int32_t slot : {0, 3, 20})
        {
            TestGlobalManager* manager = Make<TestGlobalManager>();
            table.instances[slot] = manager;
            TraceDeletion(*manager, "Manager" + std::to_string(slot));
        }
        for (GameObject* gameObject : {root, child, hidden, bare, kept, stored})
            TraceGameObject(*gameObject);
        TraceDeletion(*asset);
        TraceDeletion(*hiddenAsset);

        // The first pass takes the roots in the map's order.
        const std::string rootGroup = "deactivate:Child deactivate:Root -Child.Transform -Child" + Recorder() +
            " -Child -Root.Transform -Root" + Recorder() + " -Root";
        dynamic_array<int32_t> gameObjectOrder(kMemTempAlloc);
        CollectInstanceIDsOfType(GameObject::GetClassTypeRecord(), gameObjectOrder);
        const bool bareFirst = std::find(gameObjectOrder.begin(), gameObjectOrder.end(), bare->GetInstanceID()) <
            std::find(gameObjectOrder.begin(), gameObjectOrder.end(), root->GetInstanceID());
        // Equal orders keep the map's order.
        dynamic_array<int32_t> scriptOrder(kMemTempAlloc);
        CollectInstanceIDsOfType(scriptType, scriptOrder);
        std::string endOfLife = EndOfLifeWord(firstScriptID);
        for (int32_t id : scriptOrder)
        {
            if (std::find(equalOrderIDs.begin(), equalOrderIDs.end(), id) != equalOrderIDs.end())
                endOfLife += " " + EndOfLifeWord(id);
        }
        const std::vector<std::string> expected = {"list18", bareFirst ? "-Bare " + rootGroup : rootGroup + " -Bare",
            "deactivate:Hidden -Hidden.Transform -Hidden" + Recorder() + " -Hidden",
            // The managers are forgotten before the registry lock is taken for the deletions.
            endOfLife, "forget forget", "text rendertextures grabpass",
            "-Asset -Stored -Stored.MonoBehaviour -Stored.MonoBehaviour -Stored.MonoBehaviour -Stored.Transform",
            "list19", "-HiddenAsset -Kept -Kept.MonoBehaviour", "-Manager20 -Manager3 -Manager0 list20"};
        Trace().clear();

        CleanupAllObjects();

        bool empty = GetInstanceIDMap()->GetLiveCount() == 0;
        if (!empty)
            std::fprintf(stderr, "%u objects left\n", GetInstanceIDMap()->GetLiveCount());
        for (int32_t slot = 0; slot < kGlobalManagerSlotCount; ++slot)
            empty = empty && table.instances[slot] == nullptr;
        ExitWithVerdict(Join(expected), Join(SortDeletionsAfter(Trace(), {"grabpass", "list19"})), empty);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(0), kAsExpected);
}

TEST_F(ObjectCleanupTest, CleanupEngineDrainsTheDeviceFirstAndReleasesTheSubsystemsAfterTheObjects)
{
    struct Case
    {
        bool hasDevice;
        const char* expected;
    };
    const Case cases[] = {
        {true, "device? wait finish list18 list20 attributes orders modules device? probebuffers rendertexturepool "
               "graphics cursors screen"},
        {false, "device? list18 list20 attributes orders modules device? rendertexturepool graphics cursors screen"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.expected);
        static bool s_HasDevice;
        s_HasDevice = test.hasDevice;
        auto run = [&test]() {
            static EngineCleanupServices services;
            services.hasGfxDevice = [] {
                Note("device?");
                return s_HasDevice;
            };
            services.waitForGfxDeviceJobs = [] { Note("wait"); };
            services.finishGfxDeviceRendering = [] { Note("finish"); };
            services.releaseLightProbeProxyVolumeBuffers = [] { Note("probebuffers"); };
            services.destroyTempRenderTexturePool = [] { Note("rendertexturepool"); };
            services.cleanupEngineGraphics = [] { Note("graphics"); };
            services.releasePlatformCursors = [] { Note("cursors"); };
            services.releaseScreenManager = [] { Note("screen"); };
            SetEngineCleanupServices(&services);
            static ScriptComponentServices scripts;
            scripts.releaseManagedAttributeManager = [] { Note("attributes"); };
            scripts.releaseExecutionOrderTable = [] { Note("orders"); };
            SetScriptComponentServices(&scripts);
            GetCallbackRegistry().cleanupStage1.Register([] { Note("list18"); });
            GetCallbackRegistry().cleanupStage3.Register([] { Note("list20"); });
            GetModuleCallbacks().cleanup.Register([] {
                // The message table is cleared before the modules clean up.
                Note(GetMessageHandlerTable().GetRow(0) != nullptr ? "modules:table-still-set" : "modules");
            });
            Trace().clear();

            CleanupEngine();

            ExitWithVerdict(test.expected, Join(Trace()), true);
        };
        EXPECT_EXIT(run(), testing::ExitedWithCode(0), kAsExpected);
    }
}

TEST_F(ObjectCleanupTest, SceneGameObjectsAreCollectedWithoutStoredOrHiddenOnes)
{
    GameObject* root = MakeNode("Root");
    GameObject* child = MakeNode("Child", root);
    GameObject* bare = MakeGameObject("Bare");
    GameObject* hidden = MakeGameObject("Hidden");
    hidden->SetHideFlags(kNotInScene);
    GameObject* stored = MakeGameObject("Stored");
    stored->SetIsPersistent(true);
    dynamic_array<int32_t> ids(kMemTempAlloc);
    ids.push_back(7);

    CollectSceneGameObjectIDs(ids);

    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids[0], 7);
    auto contains = [&ids](const GameObject* gameObject) {
        return std::find(ids.begin(), ids.end(), gameObject->GetInstanceID()) != ids.end();
    };
    EXPECT_TRUE(contains(root));
    EXPECT_TRUE(contains(child));
    EXPECT_TRUE(contains(bare));
    EXPECT_FALSE(contains(hidden));
    EXPECT_FALSE(contains(stored));
    // Nothing but GameObjects.
    EXPECT_FALSE(std::find(ids.begin(), ids.end(), root->GetTransform()->GetInstanceID()) != ids.end());
    stored->SetIsPersistent(false);
}
} // namespace
