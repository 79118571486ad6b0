#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>

#include "Runtime/Serialization/StoredObjects/LinearProbingTable.h"

namespace
{
struct LinearProbingTestHash
{
    static uint64_t Direct(uint64_t key) { return key; }
    static uint64_t Mixed(uint64_t key) { return MixHashBits64(key); }
};
using LinearProbingTestTable = LinearProbingTable<uint64_t, int32_t, LinearProbingTestHash>;

// Random sets and erasures checked against std::map after every step: what Find answers, the
// count, and that ForEach visits exactly the live entries.
void LinearProbingCheckAgainstMap(std::mt19937_64& random, uint64_t (*makeKey)(uint64_t), LinearProbingTestTable& table)
{
    std::map<uint64_t, int32_t> expected;
    for (int step = 0; step < 20000; ++step)
    {
        const uint64_t key = makeKey(random() % 3000);
        if (random() % 3 == 0)
        {
            ASSERT_EQ(table.Erase(key), expected.erase(key) == 1) << "step " << step;
        }
        else
        {
            const int32_t value = int32_t(random() % 1000);
            table.Set(key, value);
            expected[key] = value;
        }
        const uint64_t probe = makeKey(random() % 3000);
        const int32_t* found = table.Find(probe);
        const auto wanted = expected.find(probe);
        ASSERT_EQ(found != nullptr, wanted != expected.end()) << "step " << step;
        if (found != nullptr)
        {
            ASSERT_EQ(*found, wanted->second) << "step " << step;
        }
        ASSERT_EQ(table.Size(), expected.size());
    }
    std::map<uint64_t, int32_t> visited;
    table.ForEach([&](uint64_t key, int32_t value) { EXPECT_TRUE(visited.emplace(key, value).second); });
    EXPECT_EQ(visited, expected);
}
} // namespace

TEST(LinearProbingTable, SetsFindsAndErasuresAgreeWithAnOrderedMapForNeighbouringAndCollidingKeys)
{
    struct Row
    {
        const char* name;
        uint64_t (*makeKey)(uint64_t);
        bool mixedAfterwards;
    };
    const Row rows[] = {
        // Neighbours keep their direct homes.
        {"ascending keys", [](uint64_t n) { return n; }, false},
        // Keys whose low bits are all equal would pile onto one home; the table moves to mixed homes.
        {"keys sharing their low 32 bits", [](uint64_t n) { return n << 32; }, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        std::mt19937_64 random(7);
        LinearProbingTestTable table(kMemTempAlloc);
        LinearProbingCheckAgainstMap(random, row.makeKey, table);
        EXPECT_EQ(table.UsesMixedHomes(), row.mixedAfterwards);
    }
}

TEST(LinearProbingTable, ErasingFromARunKeepsTheEntriesAfterItFindable)
{
    // Keys 16, 32 and 48 share home 0 of the first 16 slots with key 0, so they form one run;
    // erasing from its middle must shift the rest back, not leave a gap that ends their probes.
    LinearProbingTestTable table(kMemTempAlloc);
    for (uint64_t key : {0, 16, 1, 32, 48})
        table.Set(key, int32_t(key));
    ASSERT_TRUE(table.Erase(16));
    ASSERT_TRUE(table.Erase(0));
    for (uint64_t key : {1, 32, 48})
    {
        ASSERT_NE(table.Find(key), nullptr) << key;
        EXPECT_EQ(*table.Find(key), int32_t(key));
    }
    EXPECT_EQ(table.Find(16), nullptr);
    EXPECT_FALSE(table.Erase(16));
    EXPECT_EQ(table.Size(), 3u);
}

TEST(LinearProbingTable, ReserveResizeAndClearKeepEveryEntryFindable)
{
    LinearProbingTestTable table(kMemTempAlloc, 32);
    EXPECT_EQ(table.SlotCount(), 32u) << "the minimum before the first insertion";
    table.Reserve(1000);
    EXPECT_EQ(table.SlotCount(), 2048u) << "the smallest power of two at least twice the entries";
    for (uint64_t key = 0; key < 1000; ++key)
        table.Set(key * 3, int32_t(key));
    EXPECT_EQ(table.SlotCount(), 2048u) << "the reserved entries fit without growing";
    table.Reserve(10);
    EXPECT_EQ(table.SlotCount(), 2048u) << "reserving less never shrinks";

    for (uint64_t key = 0; key < 990; ++key)
        ASSERT_TRUE(table.Erase(key * 3));
    // Refused: not a power of two, below the minimum, or too small for the ten entries left.
    for (size_t refused : {size_t(100), size_t(16), size_t(0)})
    {
        table.Resize(refused);
        EXPECT_EQ(table.SlotCount(), 2048u) << refused;
    }
    table.Resize(32);
    EXPECT_EQ(table.SlotCount(), 32u);
    for (uint64_t key = 990; key < 1000; ++key)
    {
        ASSERT_NE(table.Find(key * 3), nullptr) << key;
        EXPECT_EQ(*table.Find(key * 3), int32_t(key));
    }

    table.Clear();
    EXPECT_EQ(table.Size(), 0u);
    EXPECT_EQ(table.SlotCount(), 32u);
    EXPECT_EQ(table.Find(2997), nullptr);
    table.Set(5, 1);
    EXPECT_EQ(*table.Find(5), 1);
}
