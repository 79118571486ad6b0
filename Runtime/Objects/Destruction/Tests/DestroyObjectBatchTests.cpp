// Destruction in bulk: the batch's capacity, the flushes that adding to a full batch makes and
// their registry locks, the order of destruction, null entries, and what the stored-object manager
// is told (the batch forgets persistent IDs, destruction by instance ID keeps them).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Objects/BaseLevels/Tests/BaseLevelTestClasses.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/Destruction/DestroyObjectBatch.h"
#include "Runtime/Objects/Destruction/DestroyObjectsByInstanceID.h"
#include "Runtime/Objects/Destruction/Tests/DestructionTestSupport.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/StoredObjectServices.h"

namespace
{
using DestroyObjectBatchTest = DestructionTest;

std::vector<std::pair<int32_t, int32_t>>& DestroyBatchForgottenIDs()
{
    static std::vector<std::pair<int32_t, int32_t>> s_Forgotten;
    return s_Forgotten;
}

void DestroyBatchRecordForget(int32_t instanceID, int32_t mode)
{
    DestroyBatchForgottenIDs().push_back({instanceID, mode});
}

// Records what the stored-object manager is told while it lives.
class DestroyBatchForgetRecorder
{
public:
    DestroyBatchForgetRecorder()
    {
        DestroyBatchForgottenIDs().clear();
        m_Services.forgetInstanceID = &DestroyBatchRecordForget;
        SetStoredObjectServices(&m_Services);
    }
    ~DestroyBatchForgetRecorder() { SetStoredObjectServices(nullptr); }

private:
    StoredObjectServices m_Services{};
};

void DestroyBatchRecordDestroyedID(void* userData, Object* object, int32_t eventCode)
{
    if (eventCode == kObjectEventWillDestroy)
        static_cast<std::vector<int32_t>*>(userData)->push_back(object->GetInstanceID());
}

// One burst of destruction: during which add (1-based; 0 = the final flush) and how many objects.
using DestroyBatchBurst = std::pair<size_t, size_t>;

TEST_F(DestroyObjectBatchTest, InitCapsTheCapacityAndEmptiesTheBatch)
{
    const std::pair<size_t, size_t> cases[] = {{0, 0}, {3, 3}, {256, 256}, {257, 256}, {100000, 256}};
    for (const auto& [count, capacity] : cases)
    {
        DestroyObjectBatch batch;
        batch.Init(count);
        EXPECT_EQ(batch.GetCapacity(), capacity) << count;
        EXPECT_EQ(batch.GetCount(), 0u);
    }
}

TEST_F(DestroyObjectBatchTest, AFullBatchIsFlushedByTheNextAddAndEachFlushTakesTheLockOnce)
{
    struct Row
    {
        size_t expected;
        size_t added;
        std::vector<DestroyBatchBurst> bursts;
        uint64_t locks;
    };
    const Row rows[] = {
        // The 257th and the 513th add each destroy the 256 held; the final flush the last 88.
        {600, 600, {{257, 256}, {513, 256}, {0, 88}}, 3},
        // Nothing before the final flush.
        {10, 10, {{0, 10}}, 1},
        // The 11th add destroys the first 10; the batch goes on with capacity 256.
        {10, 12, {{11, 10}, {0, 2}}, 2},
        // Capacity 0: the first add flushes the empty batch (one lock, nothing destroyed).
        {0, 3, {{0, 3}}, 2},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.expected * 1000 + row.added);
        std::vector<Object*> objects;
        std::vector<std::string> names;
        for (size_t index = 0; index < row.added; ++index)
        {
            names.push_back("B" + std::to_string(index));
            GameObject* gameObject = MakeGameObject(names.back().c_str());
            WatchDeletion(*gameObject);
            objects.push_back(gameObject);
        }
        m_Deleted.clear();

        std::vector<DestroyBatchBurst> bursts;
        size_t seen = 0;
        const uint64_t locksBefore = GetDestroyObjectGroupLockCount();
        DestroyObjectBatch batch;
        batch.Init(row.expected);
        for (size_t index = 0; index < objects.size(); ++index)
        {
            batch.Add(objects[index]);
            if (m_Deleted.size() != seen)
                bursts.push_back({index + 1, m_Deleted.size() - seen});
            seen = m_Deleted.size();
        }
        batch.Flush();
        if (m_Deleted.size() != seen)
            bursts.push_back({0, m_Deleted.size() - seen});

        EXPECT_EQ(bursts, row.bursts);
        EXPECT_EQ(GetDestroyObjectGroupLockCount() - locksBefore, row.locks);
        // Strictly in the order of adding, from group to group.
        EXPECT_EQ(m_Deleted, names);
    }
}

TEST_F(DestroyObjectBatchTest, AFlushEmptiesTheBatchSoThatASecondOneFreesNothing)
{
    GameObject* first = MakeGameObject("F0");
    GameObject* second = MakeGameObject("F1");
    WatchDeletion(*first);
    WatchDeletion(*second);
    const int32_t firstID = first->GetInstanceID();

    DestroyObjectBatch batch;
    batch.Init(2);
    batch.Add(first);
    batch.Add(second);
    batch.Flush();
    EXPECT_EQ(batch.GetCount(), 0u);
    batch.Flush();
    EXPECT_EQ(m_Deleted, (std::vector<std::string>{"F0", "F1"}));
    EXPECT_FALSE(IsAlive(firstID));
}

TEST_F(DestroyObjectBatchTest, ANullEntryIsSkippedByTheFlush)
{
    GameObject* kept = MakeGameObject("N0");
    WatchDeletion(*kept);

    DestroyObjectBatch batch;
    batch.Init(3);
    batch.Add(nullptr);
    batch.Add(kept);
    batch.Add(nullptr);
    EXPECT_EQ(batch.GetCount(), 3u);
    batch.Flush();
    EXPECT_EQ(m_Deleted, (std::vector<std::string>{"N0"}));
}

TEST_F(DestroyObjectBatchTest, OnlyTheBatchMakesTheStoredObjectManagerForgetAPersistentObject)
{
    DestroyBatchForgetRecorder recorder;
    TestNamedAsset* batched = MakeTestObject<TestNamedAsset>();
    TestNamedAsset* byID = MakeTestObject<TestNamedAsset>();
    TestNamedAsset* made = MakeTestObject<TestNamedAsset>();
    batched->SetIsPersistent(true);
    byID->SetIsPersistent(true);
    const int32_t batchedID = batched->GetInstanceID();
    const int32_t byIDID = byID->GetInstanceID();
    const int32_t madeID = made->GetInstanceID();

    DestroyObjectBatch batch;
    batch.Init(2);
    batch.Add(batched);
    batch.Add(made);
    // Forgotten when added, before anything is destroyed.
    EXPECT_EQ(DestroyBatchForgottenIDs(), (std::vector<std::pair<int32_t, int32_t>>{{batchedID, 1}}));
    EXPECT_TRUE(IsAlive(batchedID));
    batch.Flush();

    DestroyObjectsByInstanceID(&byIDID, 1);
    EXPECT_EQ(DestroyBatchForgottenIDs().size(), 1u) << "destruction by ID keeps the persistent identity";
    for (int32_t id : {batchedID, byIDID, madeID})
        EXPECT_FALSE(IsAlive(id)) << id;
}

TEST_F(DestroyObjectBatchTest, DestructionByInstanceIDCutsGroupsOf256AndSkipsIDsNoLongerThere)
{
    struct Row
    {
        size_t objects;
        uint64_t locks;
    };
    // Fixed groups of 256 IDs (the missing ones count towards their group).
    const Row rows[] = {{0, 0}, {1, 1}, {255, 1}, {256, 1}, {257, 2}, {600, 3}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.objects);
        std::vector<int32_t> ids;
        std::vector<std::string> names;
        for (size_t index = 0; index < row.objects; ++index)
        {
            // Every tenth ID names nothing: 0, or an object destroyed already.
            if (index % 10 == 3)
            {
                ids.push_back(0);
                continue;
            }
            if (index % 10 == 7)
            {
                GameObject* gone = MakeGameObject("gone");
                ids.push_back(gone->GetInstanceID());
                DestroyObjectInstance(gone);
                continue;
            }
            names.push_back("I" + std::to_string(index));
            GameObject* gameObject = MakeGameObject(names.back().c_str());
            WatchDeletion(*gameObject);
            ids.push_back(gameObject->GetInstanceID());
        }
        m_Deleted.clear();
        const uint64_t locksBefore = GetDestroyObjectGroupLockCount();
        DestroyObjectsByInstanceID(ids.data(), ids.size());
        EXPECT_EQ(GetDestroyObjectGroupLockCount() - locksBefore, row.locks);
        EXPECT_EQ(m_Deleted, names);
        for (int32_t id : ids)
            EXPECT_FALSE(id != 0 && IsAlive(id)) << id;
    }
}

// An object whose destroy event destroys another object (by its ID) on the spot.
void DestroyBatchTakeAlong(void* userData, Object*, int32_t eventCode)
{
    if (eventCode != kObjectEventWillDestroy)
        return;
    if (Object* other = FindRegisteredObject(*static_cast<const int32_t*>(userData)))
        DestroyObjectInstance(other);
}

TEST_F(DestroyObjectBatchTest, DestructionByInstanceIDFreesEachObjectOnceWhateverTheIDsRepeat)
{
    struct Row
    {
        const char* behaviour;
        std::vector<const char*> ids;
        // The object whose destruction takes "B" with it, or null.
        const char* takesB;
        std::vector<std::string> deleted;
    };
    const Row rows[] = {
        {"an ID given twice in one group", {"A", "B", "A", "C", "B"}, nullptr, {"A", "B", "C"}},
        {"an ID given three times in a row", {"A", "A", "A"}, nullptr, {"A"}},
        {"an object that an earlier one of its group took along", {"A", "B", "C"}, "A", {"A", "B", "C"}},
        {"the same, with the taken object given twice", {"A", "C", "B", "B"}, "C", {"A", "C", "B"}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.behaviour);
        std::vector<std::pair<std::string, int32_t>> made;
        for (const char* name : {"A", "B", "C"})
        {
            GameObject* gameObject = MakeGameObject(name);
            WatchDeletion(*gameObject);
            made.push_back({name, gameObject->GetInstanceID()});
        }
        auto idOf = [&made](const std::string& name) {
            for (const auto& [madeName, id] : made)
            {
                if (madeName == name)
                    return id;
            }
            return 0;
        };
        const int32_t bID = idOf("B");
        if (row.takesB != nullptr)
            FindRegisteredObject(idOf(row.takesB))->AddEventCallback(&DestroyBatchTakeAlong, const_cast<int32_t*>(&bID));
        std::vector<int32_t> ids;
        for (const char* name : row.ids)
            ids.push_back(idOf(name));
        m_Deleted.clear();

        DestroyObjectsByInstanceID(ids.data(), ids.size());

        std::vector<std::string> deleted = m_Deleted;
        std::vector<std::string> expected = row.deleted;
        if (row.takesB != nullptr)
        {
            // Whether B leaves before or after its taker's own entry depends on the order of the
            // taker's callbacks; what matters is that each leaves once.
            std::sort(deleted.begin(), deleted.end());
            std::sort(expected.begin(), expected.end());
        }
        EXPECT_EQ(deleted, expected);
        for (const auto& [name, id] : made)
        {
            const bool given = std::find(row.deleted.begin(), row.deleted.end(), name) != row.deleted.end();
            EXPECT_EQ(IsAlive(id), !given) << name;
        }
    }
}

TEST_F(DestroyObjectBatchTest, ComponentsGoBeforeTheirGameObjectEvenAcrossAGroupBoundary)
{
    // 300 components and the GameObject: the first group of 256 ends among the components.
    GameObject* gameObject = MakeGameObject("G");
    std::vector<int32_t> expected;
    for (int index = 0; index < 300; ++index)
        expected.push_back(AddComponent<RecordingComponent>(*gameObject)->GetInstanceID());
    expected.push_back(gameObject->GetInstanceID());
    std::vector<int32_t> destroyed;
    for (int32_t id : expected)
        FindRegisteredObject(id)->AddEventCallback(&DestroyBatchRecordDestroyedID, &destroyed);
    const uint64_t locksBefore = GetDestroyObjectGroupLockCount();

    DestroyObject(gameObject);

    // Component-list order, then the GameObject.
    EXPECT_EQ(destroyed, expected);
    EXPECT_EQ(GetDestroyObjectGroupLockCount() - locksBefore, 2u);
}
} // namespace
