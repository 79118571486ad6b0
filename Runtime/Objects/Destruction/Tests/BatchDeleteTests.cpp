// The deletion batch: its capacity, the commit of a full batch when more is added, the order of
// deletion, and the stored-object manager forgetting persistent objects.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Runtime/Objects/BaseLevels/Tests/BaseLevelTestClasses.h"
#include "Runtime/Objects/Destruction/BatchDelete.h"
#include "Runtime/Objects/Destruction/Tests/DestructionTestSupport.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/StoredObjectServices.h"

namespace
{
using BatchDeleteTest = DestructionTest;

std::vector<std::pair<int32_t, int32_t>>& ForgottenIDs()
{
    static std::vector<std::pair<int32_t, int32_t>> s_Forgotten;
    return s_Forgotten;
}

void RecordForget(int32_t instanceID, int32_t mode)
{
    ForgottenIDs().push_back({instanceID, mode});
}

TEST_F(BatchDeleteTest, InitCapsTheCapacityAndEmptiesTheBatch)
{
    const std::pair<size_t, size_t> cases[] = {{0, 0}, {3, 3}, {256, 256}, {257, 256}, {100000, 256}};
    for (const auto& [count, capacity] : cases)
    {
        BatchDelete batch;
        batch.Init(count);
        EXPECT_EQ(batch.GetCapacity(), capacity) << count;
        EXPECT_EQ(batch.GetCount(), 0u);
    }
}

TEST_F(BatchDeleteTest, AddingToAFullBatchCommitsItAndGoesOnWithAFullSizedOne)
{
    std::vector<int32_t> ids;
    for (int index = 0; index < 5; ++index)
    {
        GameObject* gameObject = MakeGameObject(("O" + std::to_string(index)).c_str());
        WatchDeletion(*gameObject);
        ids.push_back(gameObject->GetInstanceID());
    }
    std::vector<Object*> objects;
    for (int32_t id : ids)
        objects.push_back(ResolveInstanceID(id));

    BatchDelete batch;
    batch.Init(3);
    for (int index = 0; index < 3; ++index)
        batch.Add(*objects[size_t(index)]);
    EXPECT_TRUE(m_Deleted.empty());
    EXPECT_EQ(batch.GetCount(), 3u);

    batch.Add(*objects[3]);
    EXPECT_EQ(m_Deleted, (std::vector<std::string>{"O0", "O1", "O2"}));
    EXPECT_EQ(batch.GetCount(), 1u);
    EXPECT_EQ(batch.GetCapacity(), BatchDelete::kMaxObjects);

    batch.Add(*objects[4]);
    batch.Commit();
    EXPECT_EQ(m_Deleted, (std::vector<std::string>{"O0", "O1", "O2", "O3", "O4"}));
    for (int32_t id : ids)
        EXPECT_FALSE(IsAlive(id));
    // A second commit finds the batch empty.
    batch.Commit();
    EXPECT_EQ(m_Deleted.size(), 5u);
}

TEST_F(BatchDeleteTest, APersistentObjectIsForgottenByTheStoredObjectManagerWhenAdded)
{
    StoredObjectServices services{};
    services.forgetInstanceID = &RecordForget;
    SetStoredObjectServices(&services);
    ForgottenIDs().clear();
    TestNamedAsset* stored = MakeTestObject<TestNamedAsset>();
    TestNamedAsset* made = MakeTestObject<TestNamedAsset>();
    stored->SetIsPersistent(true);
    const int32_t storedID = stored->GetInstanceID();
    const int32_t madeID = made->GetInstanceID();

    BatchDelete batch;
    batch.Init(2);
    batch.Add(*stored);
    batch.Add(*made);
    EXPECT_EQ(ForgottenIDs(), (std::vector<std::pair<int32_t, int32_t>>{{storedID, 1}}));
    batch.Commit();
    SetStoredObjectServices(nullptr);

    EXPECT_FALSE(IsAlive(storedID));
    EXPECT_FALSE(IsAlive(madeID));
}
} // namespace
