/*
 * Pins down the order of GUIDs and the behaviour of the three containers built on it. The set
 * sorts only when it is read, so its tests add keys out of order or twice and then look at the
 * sorted contents, the content hash or the difference to another set. The vector is checked for
 * staying sorted after each insertion, the map for its zero-initialised values. Expected results
 * are written out, or kept in a std::set that goes through the same erasures.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "Runtime/GI/Enlighten/Containers/GuidContainers.h"

namespace
{
Geo::GeoGuid Guid(uint64_t first, uint64_t second = 0)
{
    return {first, second};
}

// An entry that is more than its GUID: the set finds the key through the leading m_Guid and
// carries the payload along.
struct LightEntry
{
    Geo::GeoGuid m_Guid;
    int32_t m_Payload;
};

// Takes the set by non-const reference because reading it may sort it; the copy stays valid when
// the set changes afterwards.
std::vector<Geo::GeoGuid> Contents(SortedGuidSet<Geo::GeoGuid>& set)
{
    const dynamic_array<Geo::GeoGuid>& sorted = set.Sorted();
    return std::vector<Geo::GeoGuid>(sorted.begin(), sorted.end());
}
} // namespace

TEST(GeoGuidOrder, ComparesTheFirstWordThenTheSecondUnsigned)
{
    EXPECT_TRUE(Guid(1, 99) < Guid(2, 0));
    EXPECT_TRUE(Guid(1, 1) < Guid(1, 2));
    EXPECT_TRUE(Guid(0x7FFFFFFFFFFFFFFF) < Guid(0x8000000000000000)) << "unsigned, not signed";
    EXPECT_FALSE(Guid(3, 3) < Guid(3, 3));
    EXPECT_EQ(GuidOf(HashFromGuid(Guid(5, 6))), Guid(5, 6));
}

TEST(SortedGuidSet, SortsAndDropsDuplicatesBeforeItIsRead)
{
    SortedGuidSet<Geo::GeoGuid> set;
    for (uint64_t key : {5, 1, 3, 1, 5, 2})
        set.Add(Guid(key));
    EXPECT_EQ(Contents(set), (std::vector<Geo::GeoGuid>{Guid(1), Guid(2), Guid(3), Guid(5)}));
    EXPECT_NE(set.Find(Guid(3)), nullptr);
    EXPECT_EQ(set.Find(Guid(4)), nullptr);
    EXPECT_EQ(set.Find(Guid(3, 1)), nullptr) << "both words must match";
}

TEST(SortedGuidSet, EqualContentGivesEqualHashesAndNoDifference)
{
    SortedGuidSet<Geo::GeoGuid> forward;
    SortedGuidSet<Geo::GeoGuid> backward;
    for (uint64_t key = 1; key <= 20; ++key)
    {
        forward.Add(Guid(key, key * 7));
        // The same 20 pairs in reverse: for key 1 `forward` gets (1, 7) and `backward` gets (20,
        // 140).
        backward.Add(Guid(21 - key, (21 - key) * 7));
    }
    EXPECT_EQ(forward.GetContentHash(), backward.GetContentHash());
    dynamic_array<Geo::GeoGuid> added;
    dynamic_array<Geo::GeoGuid> removed;
    EXPECT_EQ(forward.Difference(backward, added, removed), 0u);
    EXPECT_TRUE(added.empty());
    EXPECT_TRUE(removed.empty());

    SortedGuidSet<Geo::GeoGuid> empty;
    EXPECT_EQ(empty.GetContentHash(), Hash128());
    backward.Add(Guid(99));
    // Both hashes were cached above; adding to `backward` must force its hash to be computed anew.
    EXPECT_NE(forward.GetContentHash(), backward.GetContentHash()) << "a change makes the cached hash stale";
}

TEST(SortedGuidSet, DifferenceListsWhatEachSideLacks)
{
    SortedGuidSet<LightEntry> old;
    SortedGuidSet<LightEntry> now;
    for (uint64_t key : {1, 2, 4, 6})
        old.Add({Guid(key), int32_t(key)});
    // Keys 2 and 6 are in both sets with other payloads (2 against 20). They count as equal, since
    // only GUIDs are compared.
    for (uint64_t key : {2, 3, 6, 7})
        now.Add({Guid(key), int32_t(key * 10)});
    dynamic_array<LightEntry> added;
    dynamic_array<LightEntry> removed;
    // The answer is the sum of both lists: 3 and 7 added, 1 and 4 removed.
    EXPECT_EQ(old.Difference(now, added, removed), 4u);
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[0].m_Guid, Guid(3));
    EXPECT_EQ(added[0].m_Payload, 30) << "an added entry keeps its payload";
    EXPECT_EQ(added[1].m_Guid, Guid(7));
    ASSERT_EQ(removed.size(), 2u);
    EXPECT_EQ(removed[0].m_Guid, Guid(1));
    EXPECT_EQ(removed[1].m_Guid, Guid(4));
}

TEST(SortedGuidSet, ErasingSeveralKeysRemovesExactlyThosePresent)
{
    // Below 500 keys the index array lies on the stack, from 500 on on the heap: the same result.
    for (size_t keyCount : {size_t(3), size_t(499), size_t(500), size_t(1200)})
    {
        SCOPED_TRACE(keyCount);
        SortedGuidSet<Geo::GeoGuid> set;
        for (uint64_t key = 0; key < 1000; ++key)
            set.Add(Guid(key * 2));
        std::vector<Geo::GeoGuid> keys;
        std::set<uint64_t> expected;
        for (uint64_t key = 0; key < 1000; ++key)
            expected.insert(key * 2);
        size_t present = 0;
        for (size_t i = 0; i < keyCount; ++i)
        {
            // Every third key is absent (odd), one key is given twice.
            const uint64_t key = i % 3 == 0 ? i * 2 + 1 : (i * 2) % 2000;
            keys.push_back(Guid(key));
            // Counts a key only the first time. With 1200 keys the numbers wrap at 2000, so i =
            // 1001 gives key 2 again, which i = 1 has already erased.
            if (expected.erase(key) != 0)
                ++present;
        }
        // Repeats the last key, so a duplicate occurs at the small sizes too; it must not raise
        // the answer or remove a neighbour. For 3 keys the list is 1, 2, 4, 4 and two entries go.
        keys.push_back(keys.back());
        EXPECT_EQ(set.Erase(keys.data(), keys.size()), present);
        std::vector<Geo::GeoGuid> left;
        for (uint64_t key : expected)
            left.push_back(Guid(key));
        EXPECT_EQ(Contents(set), left);
    }
}

TEST(SortedGuidSet, AbsorbAndClear)
{
    SortedGuidSet<Geo::GeoGuid> committed;
    SortedGuidSet<Geo::GeoGuid> loaded;
    committed.Add(Guid(2));
    loaded.Add(Guid(1));
    loaded.Add(Guid(1));
    committed.Absorb(loaded);
    EXPECT_EQ(Contents(committed), (std::vector<Geo::GeoGuid>{Guid(1), Guid(2)}));
    EXPECT_TRUE(loaded.Empty());
    EXPECT_TRUE(committed.Erase(Guid(1)));
    // Fails only if the duplicate added to `loaded` was dropped during the merge.
    EXPECT_FALSE(committed.Erase(Guid(1)));
    committed.Clear();
    EXPECT_TRUE(committed.Empty());
}

TEST(SortedGuidVector, InsertsOnlyWhatIsAbsentAndStaysInOrder)
{
    SortedGuidVector vector;
    EXPECT_TRUE(vector.Insert(Guid(5)));
    EXPECT_TRUE(vector.Insert(Guid(1)));
    EXPECT_FALSE(vector.Insert(Guid(5)));
    // Belongs between the two present keys, so the vector has to move 5 up, not just append.
    EXPECT_TRUE(vector.Insert(Guid(3)));
    ASSERT_EQ(vector.Guids().size(), 3u);
    EXPECT_EQ(vector.Guids()[0], Guid(1));
    EXPECT_EQ(vector.Guids()[1], Guid(3));
    EXPECT_EQ(vector.Guids()[2], Guid(5));
    EXPECT_TRUE(vector.Erase(Guid(3)));
    EXPECT_FALSE(vector.Contains(Guid(3)));
    EXPECT_TRUE(vector.Contains(Guid(5)));
}

TEST(GuidMap, ASubscriptThatMissesInsertsAZeroValue)
{
    GuidMap<int32_t> map;
    map[Guid(9)] += 3;
    map[Guid(2)] = 1;
    EXPECT_EQ(map[Guid(9)], 3);
    EXPECT_EQ(map.begin()->first, Guid(2));
    // The rejected emplace leaves the value at 3.
    EXPECT_FALSE(map.emplace(Guid(9), 100).second) << "a present key keeps its entry";
}
