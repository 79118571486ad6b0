// The scene's pair table against an ordered map fed the same insertions and erasures: probe runs
// that wrap around the end of the slots, erasures inside runs, whole proxies forgotten at once,
// and growth keep every answer the map gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>

#include "Runtime/Physics/Kit/KitPairTable.h"

namespace
{
void ExpectSameAs(const KitPairTable& table, const std::map<uint64_t, uint16_t>& reference, uint32_t maxID)
{
    ASSERT_EQ(table.GetCount(), reference.size());
    for (uint32_t a = 1; a <= maxID; ++a)
    {
        for (uint32_t b = a + 1; b <= maxID; ++b)
        {
            const uint64_t key = KitPairTable::Key(a, b);
            const auto found = reference.find(key);
            const uint16_t* flags = table.Find(key);
            ASSERT_EQ(flags != nullptr, found != reference.end()) << a << " " << b;
            if (flags != nullptr)
            {
                ASSERT_EQ(*flags, found->second) << a << " " << b;
            }
        }
    }
}

TEST(KitPairTableTest, KeysNameTheTwoProxiesInEitherOrder)
{
    EXPECT_EQ(KitPairTable::Key(3, 9), KitPairTable::Key(9, 3));
    EXPECT_NE(KitPairTable::Key(3, 9), KitPairTable::Key(3, 10));
    KitPairTable table;
    EXPECT_EQ(table.Find(KitPairTable::Key(1, 2)), nullptr);
    EXPECT_FALSE(table.Erase(KitPairTable::Key(1, 2)));
    table.Insert(KitPairTable::Key(1, 2), 0x401);
    ASSERT_NE(table.Find(KitPairTable::Key(2, 1)), nullptr);
    EXPECT_EQ(*table.Find(KitPairTable::Key(2, 1)), 0x401);
    uint16_t flags = 0;
    EXPECT_TRUE(table.Erase(KitPairTable::Key(2, 1), &flags));
    EXPECT_EQ(flags, 0x401);
    EXPECT_EQ(table.GetCount(), 0u);
}

// Random insertions and erasures of pairs among 80 proxies: thousands of keys, so the table grows
// several times, and the dense IDs fill long probe runs.
TEST(KitPairTableTest, RandomInsertionsAndErasuresAnswerAsAnOrderedMap)
{
    constexpr uint32_t kProxies = 80;
    std::mt19937 random(140);
    std::uniform_int_distribution<uint32_t> id(1, kProxies);
    KitPairTable table;
    std::map<uint64_t, uint16_t> reference;
    for (int round = 0; round < 20000; ++round)
    {
        const uint32_t a = id(random);
        const uint32_t b = id(random);
        if (a == b)
            continue;
        const uint64_t key = KitPairTable::Key(a, b);
        if (round % 3 == 2)
        {
            uint16_t flags = 0;
            const bool erased = table.Erase(key, &flags);
            const auto found = reference.find(key);
            ASSERT_EQ(erased, found != reference.end());
            if (erased)
            {
                ASSERT_EQ(flags, found->second);
                reference.erase(found);
            }
        }
        else if (reference.find(key) == reference.end())
        {
            const auto flags = static_cast<uint16_t>(round & 0xFFFF);
            table.Insert(key, flags);
            reference[key] = flags;
        }
    }
    ExpectSameAs(table, reference, kProxies);

    // A proxy that leaves takes every pair that names it, and only those.
    int removed = 0;
    table.EraseProxy(7, [&removed](uint16_t) { ++removed; });
    int expected = 0;
    for (auto it = reference.begin(); it != reference.end();)
    {
        if (static_cast<uint32_t>(it->first >> 32) == 7 || static_cast<uint32_t>(it->first) == 7)
        {
            it = reference.erase(it);
            ++expected;
        }
        else
            ++it;
    }
    EXPECT_EQ(removed, expected);
    ExpectSameAs(table, reference, kProxies);
}
} // namespace
