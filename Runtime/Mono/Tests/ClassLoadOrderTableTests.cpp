// The per-class load buckets and sort keys, as the applying queue and the player's sort see them
// once the table is created.
#include <gtest/gtest.h>

#include "Runtime/Mono/ClassLoadOrderTable.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/ApplyLoadedStateQueue.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"

namespace
{
class ClassLoadOrderTableTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        CreateClassLoadOrderTable();
    }
    void TearDown() override { DestroyClassLoadOrderTable(); }

    static const TypeRecord& Type(const char* name) { return *FindTypeByName(name); }
};
} // namespace

TEST_F(ClassLoadOrderTableTest, ConfiguredClassesTakeTheirBucketAndOthersTheQueuesOwnRule)
{
    SetClassLoadOrder(Type("Transform"), 17, -100);
    struct Case
    {
        const char* className;
        int32_t tableBucket;
        int32_t queueBucket;
        int32_t key;
    };
    const Case cases[] = {
        {"Transform", 17, 17, -100}, // configured: the table wins over the queue's Transform rule
        {"GameObject", 18, 1, 0},    // not configured: the queue's own rule
        {"Material", 18, 5, 0},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.className);
        EXPECT_EQ(GetClassLoadBucket(Type(row.className)), row.tableBucket);
        EXPECT_EQ(ApplyLoadedStateQueue::GetBucketForClass(Type(row.className)), row.queueBucket);
        EXPECT_EQ(GetLoadOrderKey(0, Type(row.className)), row.key);
    }

    // Without the table the queue keeps to its rule.
    DestroyClassLoadOrderTable();
    EXPECT_EQ(ApplyLoadedStateQueue::GetBucketForClass(Type("Transform")), 2);
    EXPECT_EQ(GetClassLoadBucket(Type("Transform")), ClassLoadOrderTable::kNoBucket);
}

TEST_F(ClassLoadOrderTableTest, ObjectsCompareByTheirClassKeyAndNothingByZero)
{
    SetClassLoadOrder(Type("GameObject"), 18, 50);
    SetClassLoadOrder(Type("Transform"), 18, -100);
    Object* gameObject = CreateObjectOfType(&Type("GameObject"));
    Object* transform = CreateObjectOfType(&Type("Transform"));
    Object* material = CreateObjectOfType(&Type("Material"));
    ASSERT_NE(gameObject, nullptr);
    ASSERT_NE(transform, nullptr);
    const int32_t g = gameObject->GetInstanceID();
    const int32_t t = transform->GetInstanceID();
    struct Case
    {
        int32_t first;
        int32_t second;
        bool before;
    };
    const Case cases[] = {
        {t, g, true},   // -100 < 50
        {g, t, false},
        {t, 0, true},   // 0 names nothing: key 0
        {0, g, true},
        {0, 0, false},
        {g, g, false},  // strict
        {123456, t, false}, // an ID that names no object: key 0
    };
    for (const Case& row : cases)
        EXPECT_EQ(CompareByLoadOrder(row.first, row.second), row.before) << row.first << " " << row.second;
    if (material != nullptr)
    {
        // A class nobody configured keys 0: between the two.
        EXPECT_TRUE(CompareByLoadOrder(t, material->GetInstanceID()));
        EXPECT_TRUE(CompareByLoadOrder(material->GetInstanceID(), g));
        DestroyObjectInstance(material);
    }
    DestroyObjectInstance(transform);
    DestroyObjectInstance(gameObject);
}
