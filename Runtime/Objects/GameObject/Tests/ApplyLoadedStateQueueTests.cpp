#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/BaseLevels/Tests/BaseLevelTestClasses.h"
#include "Runtime/Objects/GameObject/ApplyLoadedStateQueue.h"
#include "Runtime/Objects/GameObject/Tests/GameObjectTestSupport.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassCatalogue.h"

namespace
{
class ApplyLoadedStateQueueTest : public GameObjectTest
{
protected:
    /// A recording component with the ID a file's object would have, made as a loading thread
    /// makes it (not registered) and destroyed when the test ends.
    RecordingComponent* MakeLoaded(int32_t instanceID)
    {
        const TypeRecord* type = RecordingComponent::GetClassTypeRecord();
        Object* object = CreateObjectOfType(type, type, instanceID, kMemBaseObject, kCreateObjectFromNonMainThread);
        EXPECT_NE(object, nullptr);
        m_Objects.push_back(object);
        return static_cast<RecordingComponent*>(object);
    }
};

int32_t TestBucketOfGameObjects(const TypeRecord& type)
{
    return &type == RecordingComponent::GetClassTypeRecord() ? ApplyLoadedStateQueue::kGameObjectBucket
                                                             : ApplyLoadedStateQueue::kNoLoadBucketPreference;
}

int32_t TestBucketForRecordingClasses(const TypeRecord& type)
{
    return &type == RecordingComponent::GetClassTypeRecord() ? ApplyLoadedStateQueue::kSortedBucket
                                                             : ApplyLoadedStateQueue::kNoLoadBucketPreference;
}

// Execution orders by instance ID for the test: every third object runs early.
int32_t TestExecutionOrder(int32_t instanceID, const TypeRecord&)
{
    return (instanceID / 2) % 3 == 0 ? -5 : 0;
}

TEST_F(ApplyLoadedStateQueueTest, ClassesFallIntoTheirFixedBuckets)
{
    struct Row
    {
        PersistentTypeID classID;
        int32_t bucket;
    };
    const Row rows[] = {
        {1, 1},     // GameObject
        {4, 2},     // Transform
        {224, 2},   // RectTransform, of the Transform family
        {114, 17},  // MonoBehaviour
        {20, 14},   // Camera: another component
        {208, 14},  // a behaviour is a component too
        {95, 15},   // Animator
        {54, 11},   // Rigidbody
        {50, 11},   // Rigidbody2D
        {66, 12},   // CompositeCollider2D
        {61, 13},   // BoxCollider2D, derived from Collider2D
        {223, 8},   // Canvas
        {210, 16},  // SortingGroup
        {156, 6},   // TerrainData
        {78, 0},    // TagManager, a manager
        {21, 5},    // Material
        {48, 4},    // Shader
        {28, 3},    // Texture2D, derived from Texture
        {49, 7},    // TextAsset: another asset
    };
    for (const Row& row : rows)
    {
        const TypeRecord* type = GetClassCatalogueRecord(row.classID);
        ASSERT_NE(type, nullptr) << row.classID;
        EXPECT_EQ(ApplyLoadedStateQueue::GetBucketForClass(*type), row.bucket) << type->className;
    }

    // A class's own choice wins; out-of-range answers leave it to the rule.
    SetClassLoadBucketHook([](const TypeRecord&) { return 9; });
    EXPECT_EQ(ApplyLoadedStateQueue::GetBucketForClass(*GetClassCatalogueRecord(1)), 9);
    SetClassLoadBucketHook([](const TypeRecord&) { return 18; });
    EXPECT_EQ(ApplyLoadedStateQueue::GetBucketForClass(*GetClassCatalogueRecord(1)), 1);
    SetClassLoadBucketHook(nullptr);
}

TEST_F(ApplyLoadedStateQueueTest, BucketsApplyInOrderAndSkipObjectsDestroyedMeanwhile)
{
    GameObject* gameObject = MakeGameObject("Node");
    RecordingComponent* component = Make<RecordingComponent>();
    RecordingComponent* gone = Make<RecordingComponent>();
    Transform* transform = Make<Transform>();
    transform->Reset();
    ApplyLoadedStateQueue queue(kMemTempAlloc);
    queue.Reserve(4);
    queue.Add(*component);
    queue.Add(*gone);
    queue.Add(*transform);
    queue.Add(*gameObject);
    EXPECT_EQ(queue.GetBucket(14).size(), 2u);
    EXPECT_EQ(queue.GetBucket(2).size(), 1u);
    EXPECT_EQ(queue.GetBucket(1).size(), 1u);
    EXPECT_EQ(queue.GetBucket(14)[1].instanceID, gone->GetInstanceID());
    EXPECT_EQ(queue.GetBucket(14)[1].type, RecordingComponent::GetClassTypeRecord());

    DestroyNow(gone);
    GetTestJournal().clear();
    queue.ApplyAllWithMode(4);
    EXPECT_EQ(GetTestJournal(), (std::vector<JournalEntry>{{component->GetInstanceID(), "ApplyLoadedState", 4}}));
    // The Transform was applied too, before the component: it now has its block.
    EXPECT_NE(transform->GetHierarchy(), nullptr);
    ReleaseTransformHierarchy(*transform);

    queue.Clear();
    EXPECT_EQ(queue.GetBucket(14).size(), 0u);
    EXPECT_EQ(queue.GetBucket(14).capacity(), 0u);
}

// Objects as a loader hands them over: two Transforms naming each other as father, and a
// GameObject with no Transform. Their repairs run before any loaded state is applied, so applying
// them ends with sound trees.
TEST_F(ApplyLoadedStateQueueTest, LoadedObjectsAreRepairedBeforeTheirLoadedStatesAreApplied)
{
    GameObject* bare = MakeGameObject("Bare");
    Transform* first = Make<Transform>();
    Transform* second = Make<Transform>();
    for (Transform* transform : {first, second})
        transform->Reset();
    first->SetParentInternal(second);
    first->GetChildrenInternal().push_back(second);
    second->SetParentInternal(first);
    second->GetChildrenInternal().push_back(first);
    ApplyLoadedStateQueue queue(kMemTempAlloc);
    for (Object* object : std::initializer_list<Object*>{bare, first, second})
        queue.Add(*object);

    LogCapture capture;
    queue.CheckConsistencyOfAll();
    ASSERT_NE(bare->GetTransform(), nullptr);
    m_Objects.push_back(bare->GetTransform());
    const std::vector<std::string> messages = capture.Messages();
    for (const char* repair : {"Transform component could not be found on game object. Adding one!",
             "CheckConsistency: Transform is its own ancestor; detached it from its parent"})
        EXPECT_NE(std::find(messages.begin(), messages.end(), repair), messages.end()) << repair;

    queue.ApplyAllWithMode(0);
    EXPECT_EQ(first->GetParent() == nullptr, second->GetParent() == first);
    EXPECT_EQ(first->GetRoot()->GetHierarchy(), second->GetHierarchy());
    EXPECT_NE(second->GetHierarchy(), nullptr);
}

TEST_F(ApplyLoadedStateQueueTest, TheScriptBucketIsSortedByExecutionOrderThenByDescendingID)
{
    SetClassLoadBucketHook(&TestBucketForRecordingClasses);
    SetExecutionOrderHook(&TestExecutionOrder);
    std::vector<RecordingComponent*> components;
    ApplyLoadedStateQueue queue(kMemTempAlloc);
    for (int index = 0; index < 6; ++index)
    {
        components.push_back(Make<RecordingComponent>());
        queue.Add(*components.back());
    }
    GetTestJournal().clear();
    queue.ApplyAllWithMode(8);
    SetClassLoadBucketHook(nullptr);
    SetExecutionOrderHook(nullptr);

    // Orders -5 before 0; within an order the higher instance ID first.
    std::vector<int32_t> expected;
    for (int32_t order : {-5, 0})
    {
        std::vector<int32_t> ids;
        for (RecordingComponent* component : components)
        {
            if (TestExecutionOrder(component->GetInstanceID(), *RecordingComponent::GetClassTypeRecord()) == order)
                ids.push_back(component->GetInstanceID());
        }
        std::sort(ids.begin(), ids.end(), [](int32_t a, int32_t b) { return a > b; });
        expected.insert(expected.end(), ids.begin(), ids.end());
    }
    std::vector<int32_t> applied;
    for (const JournalEntry& entry : GetTestJournal())
        applied.push_back(entry.instanceID);
    EXPECT_EQ(applied, expected);
}
}

namespace
{
// After a load the objects of a bucket are applied in the order of their file (ascending IDs),
// whatever order they were added in, and GameObjects under the loading restriction alone.
TEST_F(ApplyLoadedStateQueueTest, AfterALoadEachBucketIsAppliedByAscendingID)
{
    struct Case
    {
        const char* bucket;
        ClassLoadBucketHook hook;
        uint32_t restrictionInside; // the destroy restriction while the bucket is applied
    };
    const Case cases[] = {
        {"other components", nullptr, kDestroyRestrictedInCallbacks},
        {"GameObjects", &TestBucketOfGameObjects, kDestroyRestrictedApplyingLoadedState},
        // Execution order plays no part after a load, even in the script bucket.
        {"scripts", &TestBucketForRecordingClasses, kDestroyRestrictedInCallbacks},
    };
    int32_t firstID = 40;
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.bucket);
        SetClassLoadBucketHook(row.hook);
        SetExecutionOrderHook([](int32_t instanceID, const TypeRecord&) { return -instanceID; });
        ApplyLoadedStateQueue queue(kMemTempAlloc);
        queue.Init(kMemTempAlloc);
        std::vector<uint32_t> restrictions;
        for (const int32_t offset : {0, -28, -15})
        {
            RecordingComponent* component = MakeLoaded(firstID + offset);
            component->m_OnApply = [&](RecordingComponent&, int32_t) { restrictions.push_back(GetDestroyRestrictionFlags()); };
            queue.Add(*component);
        }
        queue.RegisterAll();
        for (const int32_t offset : {0, -28, -15})
            EXPECT_NE(FindRegisteredObject(firstID + offset), nullptr);

        GetTestJournal().clear();
        const uint32_t saved = SetDestroyRestrictionFlags(kDestroyRestrictedInCallbacks);
        queue.ApplyAll();
        EXPECT_EQ(SetDestroyRestrictionFlags(saved), kDestroyRestrictedInCallbacks);
        SetClassLoadBucketHook(nullptr);
        SetExecutionOrderHook(nullptr);

        // 40, 12 and 25 added; 12, 25, 40 applied.
        EXPECT_EQ(GetTestJournal(), (std::vector<JournalEntry>{{firstID - 28, "ApplyLoadedState", 3},
                                        {firstID - 15, "ApplyLoadedState", 3}, {firstID, "ApplyLoadedState", 3}}));
        EXPECT_EQ(restrictions, std::vector<uint32_t>(3, row.restrictionInside));
        firstID += 100;
    }
}
}
