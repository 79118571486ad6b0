/*
 * Tests reference-counted objects, the text made for unknown enum values and lookup in a keyed
 * pointer table. The two resource types bump an atomic counter that the test owns from their
 * destructors, so a test can still tell that destruction ran once the object is gone. Objects
 * start with one reference from CreateRefCounted, and the Release that drops the last one destroys
 * them. The threaded tests join their threads before reading any result.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/EnumValueText.h"
#include "Runtime/Memory/Containers/KeyedPointerTable.h"
#include "Runtime/Memory/Pools/RefCountedObject.h"
#include "Runtime/Memory/Tests/RecordingAllocator.h"

namespace
{
// Counts its destructions in a counter the test owns.
class CountedResource : public RefCountedObject
{
public:
    CountedResource(MemLabelIdentifier label, std::atomic<int>* destructions) : RefCountedObject(label),
        m_Destructions(destructions)
    {
    }
    // Writes through a raw pointer, so the counter must outlive the object; the tests declare it
    // before creating the resource.
    ~CountedResource() override { m_Destructions->fetch_add(1); }
    const char* GetTypeName() const override { return "CountedResource"; }

    uint64_t m_Payload[4] = {};

private:
    std::atomic<int>* m_Destructions;
};

// A second base before RefCountedObject puts the counted part away from the block's start.
struct LeadingBase
{
    virtual ~LeadingBase() = default;
    uint64_t m_Leading[3] = {};
};

// The base order matters: with RefCountedObject first, both pointers would share an address and
// the offset test would stop at its ASSERT_NE.
class OffsetResource : public LeadingBase, public RefCountedObject
{
public:
    OffsetResource(MemLabelIdentifier label, std::atomic<int>* destructions) : RefCountedObject(label),
        m_Destructions(destructions)
    {
    }
    ~OffsetResource() override { m_Destructions->fetch_add(1); }
    const char* GetTypeName() const override { return "OffsetResource"; }

private:
    std::atomic<int>* m_Destructions;
};

class RefCountedObjectLabel : public RecordingLabelTest
{
};
}

TEST_F(RefCountedObjectLabel, TheLastReleaseDestroysTheObjectAndFreesItUnderItsLabel)
{
    struct Row
    {
        const char* name;
        int extraReferences;
    };
    // With 2 extra references the count goes 1, 2, 3, then back to 1 in the release loop; only the
    // Release after the loop reaches zero.
    const Row rows[] = {{"created and released once", 0}, {"retained twice, released three times", 2}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        std::atomic<int> destructions{0};
        CountedResource* resource = CreateRefCounted<CountedResource>(m_Label, &destructions);
        ASSERT_NE(resource, nullptr);
        EXPECT_EQ(resource->GetRefCount(), 1);
        EXPECT_EQ(resource->GetMemoryLabel(), m_Label);
        EXPECT_EQ(m_Allocator.LiveBlocks(), 1);

        for (int i = 0; i < row.extraReferences; ++i)
            resource->Retain();
        for (int i = 0; i < row.extraReferences; ++i)
        {
            resource->Release();
            // The creation reference is still held here, so no Release in this loop may destroy
            // the object.
            EXPECT_EQ(destructions.load(), 0);
            EXPECT_EQ(m_Allocator.LiveBlocks(), 1);
        }
        resource->Release();
        // From here on only the counter and the allocator are read, because the resource no longer
        // exists.
        EXPECT_EQ(destructions.load(), 1);
        EXPECT_EQ(m_Allocator.LiveBlocks(), 0);
    }
}

// Freeing from the counted base's address instead of the block's start is caught by the
// manager's heap checks and, in sanitizer builds, by the sanitizer.
TEST(RefCountedObject, AnObjectWhoseCountedBaseIsNotFirstFreesTheWholeBlock)
{
    std::atomic<int> destructions{0};
    OffsetResource* resource = CreateRefCounted<OffsetResource>(kMemDefault, &destructions);
    ASSERT_NE(resource, nullptr);
    RefCountedObject* counted = resource;
    // Compared as void* because comparing the typed pointers would first convert the derived one
    // to its base, making them equal whatever the layout.
    ASSERT_NE(static_cast<void*>(counted), static_cast<void*>(resource));
    counted->Release();
    EXPECT_EQ(destructions.load(), 1);
}

TEST(RefCountedObject, TwoThreadsDroppingTheLastTwoReferencesDestroyItOnce)
{
    // The outcome depends on thread timing, so one round proves little; the race is repeated with
    // a fresh object and counter.
    for (int round = 0; round < 200; ++round)
    {
        std::atomic<int> destructions{0};
        CountedResource* resource = CreateRefCounted<CountedResource>(kMemDefault, &destructions);
        ASSERT_NE(resource, nullptr);
        // Raises the count to 2, one reference for each thread to drop.
        resource->Retain();
        std::atomic<int> ready{0};
        auto dropOne = [&] {
            ready.fetch_add(1);
            // The first thread to arrive sees 1 and spins until the second makes it 2, so that the
            // two releases fall close together.
            while (ready.load() < 2)
            {
            }
            resource->Release();
        };
        std::thread first(dropOne);
        std::thread second(dropOne);
        first.join();
        second.join();
        ASSERT_EQ(destructions.load(), 1) << "round " << round;
    }
}

TEST(RefCountedObject, ManyThreadsRetainingAndReleasingKeepTheCountExact)
{
    std::atomic<int> destructions{0};
    CountedResource* resource = CreateRefCounted<CountedResource>(kMemDefault, &destructions);
    ASSERT_NE(resource, nullptr);
    // The creation reference stays held throughout, so the count cannot reach zero while the
    // threads run.
    auto churn = [resource] {
        for (int i = 0; i < 10000; ++i)
        {
            resource->Retain();
            resource->Release();
        }
    };
    std::thread threads[4] = {std::thread(churn), std::thread(churn), std::thread(churn), std::thread(churn)};
    for (std::thread& thread : threads)
        thread.join();
    // Four threads make 10000 balanced pairs each, so a lost or doubled update would show as a
    // count other than 1.
    EXPECT_EQ(resource->GetRefCount(), 1);
    EXPECT_EQ(destructions.load(), 0);
    resource->Release();
    EXPECT_EQ(destructions.load(), 1);
}

TEST(FormatUnknownEnumValue, GivesTheValueInDecimalAfterUnknown)
{
    struct Row
    {
        int32_t value;
        const char* text;
    };
    // The two limits matter most: INT32_MIN has no positive int32_t counterpart, so a conversion
    // that simply negates the value would overflow.
    const Row rows[] = {
        {-3, "UNKNOWN:-3"},
        {0, "UNKNOWN:0"},
        {42, "UNKNOWN:42"},
        {INT32_MIN, "UNKNOWN:-2147483648"},
        {INT32_MAX, "UNKNOWN:2147483647"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.text);
        const core::string text = FormatUnknownEnumValue(row.value);
        EXPECT_EQ(text, row.text);
        EXPECT_EQ(text.GetMemoryLabel(), kMemString);
    }
}

TEST(KeyedPointerTable, FindGivesThePointerOfTheFirstMatchingKey)
{
    int first = 0;
    int second = 0;
    int third = 0;
    void* const pointers[] = {&first, &second, &third};
    // Runs parallel to the pointers: key 7 sits at indexes 0 and 2, so a search from the back
    // would give &third instead of &first.
    const uint32_t keys[] = {7, 9, 7};
    struct Row
    {
        const char* name;
        uint64_t count;
        uint32_t key;
        void* expected;
    };
    // The arrays are set even for a count of 0, so the count alone bounds the search; with a count
    // of 1, key 9 at index 1 is out of reach.
    const Row rows[] = {
        {"empty table", 0, 7, nullptr},
        {"a repeated key finds its first entry", 3, 7, &first},
        {"a key in the middle", 3, 9, &second},
        {"a missing key", 3, 8, nullptr},
        {"entries past the count are not searched", 1, 9, nullptr},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        KeyedPointerTable table;
        table.m_Count = row.count;
        table.m_Pointers = pointers;
        table.m_Keys = keys;
        EXPECT_EQ(table.Find(row.key), row.expected);
    }
    // A default-constructed table can be searched without setting any field.
    EXPECT_EQ(KeyedPointerTable().Find(0), nullptr);
}
