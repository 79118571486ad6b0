// The table of contact records: its pair order, its bucket order (which orders messages between
// pairs), its growth and shrinking, and the point sets of a record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Runtime/2D/Physics/Contacts/Contact2DTable.h"

namespace
{
// Colliders stand in as distinct addresses: the table never reads them.
Collider2D* FakeContactCollider(uintptr_t n)
{
    // Addresses lie 16 bytes apart from a nonzero base, so small numbers give distinct, non-null
    // pointers: 3 becomes 0x1030. They must not be dereferenced.
    return reinterpret_cast<Collider2D*>(0x1000 + 16 * n);
}

// Undoes FakeContactCollider: 0x1030 less the base is 0x30, and 0x30 / 16 is 3. It is meaningful
// only for pointers made by that function, and lets a walk's records be compared as plain numbers.
int32_t IDOfFakeContactCollider(const Collider2D* collider)
{
    return static_cast<int32_t>((reinterpret_cast<uintptr_t>(collider) - 0x1000) / 16);
}

// Derives each address from its ID, so a record's collider pointers reveal which key it came from.
// A negative ID passes through uint32_t first: -4 becomes 4294967292, which with 64-bit pointers
// still has an address of its own and turns back into -4.
Contact2DKey ContactKeyOf(int32_t idX, int32_t idY)
{
    return MakeContact2DKey(
        FakeContactCollider(static_cast<uint32_t>(idX)), idX, FakeContactCollider(static_cast<uint32_t>(idY)), idY);
}

// Where the table's triangular probing puts keys inserted in order into `buckets` buckets.
std::vector<size_t> ExpectedContactBuckets(const std::vector<Contact2DKey>& keys, size_t buckets)
{
    std::vector<bool> used(buckets, false);
    std::vector<size_t> placed;
    for (const Contact2DKey& key : keys)
    {
        // The mask picks a bucket correctly only when the bucket count is a power of two.
        size_t index = HashCollider2DPair(key.idA, key.idB) & (buckets - 1);
        // The step grows by one at each try, so a key whose home bucket 5 is taken tries 6, then
        // 8, then 11. The loop ends only at a free bucket, so there must be fewer keys than
        // buckets.
        for (size_t probe = 1; used[index]; ++probe)
            index = (index + probe) & (buckets - 1);
        used[index] = true;
        placed.push_back(index);
    }
    return placed;
}
} // namespace

TEST(Contact2DTable, APairIsOneKeyInEitherOrderWithTheSmallerSignedIDFirst)
{
    const struct
    {
        int32_t x, y;
        int32_t first;
        bool swapped;
    } cases[] = {
        {3, 9, 3, false},
        {9, 3, 3, true},
        {-5, 2, -5, false},  // signed: a negative ID (an object made at run time) comes first
        {2, -5, -5, true},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(testing::Message() << row.x << "," << row.y);
        bool swapped = false;
        // The addresses stay fixed while the IDs change, which shows that the IDs alone decide the
        // order: for 9 and 3 the collider with the higher address becomes A.
        const Contact2DKey key =
            MakeContact2DKey(FakeContactCollider(10), row.x, FakeContactCollider(20), row.y, &swapped);
        EXPECT_EQ(key.idA, row.first);
        EXPECT_EQ(swapped, row.swapped);
        EXPECT_EQ(key.colliderA, row.swapped ? FakeContactCollider(20) : FakeContactCollider(10));
    }
    Contact2DTable table;
    table.Insert(MakeContact2DKey(FakeContactCollider(1), 1, FakeContactCollider(2), 2));
    EXPECT_NE(table.Find(MakeContact2DKey(FakeContactCollider(2), 2, FakeContactCollider(1), 1)), nullptr);
    EXPECT_EQ(table.Find(MakeContact2DKey(FakeContactCollider(2), 2, FakeContactCollider(3), 3)), nullptr);
}

TEST(Contact2DTable, ThePairHashIsTheFirstStepsOfTheIntegerHashWithTheSecondIDMixedIn)
{
    // Worked out apart from the code, in arbitrary-precision arithmetic reduced to 32 bits.
    const struct
    {
        int32_t a, b;
        uint32_t hash;
    } cases[] = {
        {0, 0, 0xE012390Du},
        {1, 2, 0xE40F8370u},
        {-1, 7, 0xEC332191u},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(testing::Message() << row.a << "," << row.b);
        EXPECT_EQ(HashCollider2DPair(row.a, row.b), row.hash);
    }
    // The hash depends on the order of its arguments, so a pair finds its bucket from either side
    // only because MakeContact2DKey has sorted the IDs first.
    EXPECT_NE(HashCollider2DPair(1, 2), HashCollider2DPair(2, 1));
}

TEST(Contact2DTable, AWalkVisitsRecordsInBucketOrderNotInsertionOrder)
{
    // Pairs chosen so that the bucket order differs from the order they began touching in.
    const std::vector<Contact2DKey> keys = {ContactKeyOf(2, 3), ContactKeyOf(4, 5), ContactKeyOf(6, 7),
        ContactKeyOf(8, 9), ContactKeyOf(10, 11), ContactKeyOf(-4, 12)};
    Contact2DTable table;
    for (const Contact2DKey& key : keys)
        table.Insert(key);
    // The expected buckets are worked out for the starting size, so the comparison holds only if
    // six insertions have caused no growth.
    ASSERT_EQ(table.BucketCount(), Contact2DTable::kInitialBuckets);

    const std::vector<size_t> buckets = ExpectedContactBuckets(keys, Contact2DTable::kInitialBuckets);
    std::vector<size_t> order(keys.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // No two keys share a bucket, so there are no ties and the unstable sort gives one definite
    // order.
    std::sort(order.begin(), order.end(), [&buckets](size_t x, size_t y) { return buckets[x] < buckets[y]; });
    std::vector<int32_t> expected;
    for (size_t i : order)
        expected.push_back(keys[i].idA);
    // The first IDs of the chosen keys all differ, so they are enough to identify the records.
    std::vector<int32_t> walked;
    for (auto& entry : table)
        walked.push_back(entry.first.idA);
    EXPECT_EQ(walked, expected);
    std::vector<int32_t> inserted;
    for (const Contact2DKey& key : keys)
        inserted.push_back(key.idA);
    EXPECT_NE(walked, inserted) << "the chosen pairs must fall out of creation order";
}

// The walk reads the records from a store it keeps in bucket order; insertions, erasures during a
// walk and reused places must never let it fall out of that order.
TEST(Contact2DTable, AWalkFollowsTheBucketsThroughInsertionsErasuresAndGrowth)
{
    Contact2DTable table;
    // Reads the order through the iterators and RecordOf, as the reference against which the order
    // of Walk is compared.
    auto bucketOrder = [&table] {
        std::vector<int32_t> ids;
        for (auto it = table.begin(); it != table.end(); ++it)
            ids.push_back(IDOfFakeContactCollider(table.RecordOf(it).colliderA));
        return ids;
    };
    // A callback that returns true has its record erased, so the IDs passed in name the records to
    // drop, and the default list drops none. The ID is noted before the callback returns, so
    // erased records still appear in the result.
    auto walkOrder = [&table](std::vector<int32_t> erase = {}) {
        std::vector<int32_t> ids;
        table.Walk([&](Contact2DRecord& record) {
            ids.push_back(IDOfFakeContactCollider(record.colliderA));
            return std::find(erase.begin(), erase.end(), IDOfFakeContactCollider(record.colliderA)) != erase.end();
        });
        return ids;
    };
    // The second ID is the first plus 3 throughout, so the whole key can be rebuilt from the first
    // ID for the lookups below.
    for (int32_t i = 1; i <= 8; ++i)
        table.Insert(ContactKeyOf(10 * i, 10 * i + 3));
    EXPECT_EQ(walkOrder(), bucketOrder());
    // Copied before the erasing walk, which removes the second and the sixth record and must still
    // report all eight in this order.
    const std::vector<int32_t> before = bucketOrder();
    EXPECT_EQ(walkOrder({before[1], before[5]}), before) << "erasing visits on in the same order";
    EXPECT_EQ(table.Size(), 6u);
    EXPECT_EQ(table.Find(ContactKeyOf(before[1], before[1] + 3)), nullptr);
    EXPECT_EQ(walkOrder(), bucketOrder());
    // Reused places and a growth that rehashes every bucket.
    for (int32_t i = 9; i <= 30; ++i)
        table.Insert(ContactKeyOf(10 * i, 10 * i + 3));
    // Six survivors and 22 new pairs make 28: more than half of 32 buckets, but not more than half
    // of 64.
    EXPECT_EQ(table.BucketCount(), 64u);
    EXPECT_EQ(walkOrder(), bucketOrder());
    for (const int32_t id : bucketOrder())
    {
        Contact2DRecord* record = table.Find(ContactKeyOf(id, id + 3));
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(IDOfFakeContactCollider(record->colliderA), id) << "each key still finds its own record";
    }
}

TEST(Contact2DTable, ItGrowsPastHalfFullAndShrinksAtTheNextInsertionBelowAFifth)
{
    Contact2DTable table;
    EXPECT_EQ(table.BucketCount(), 32u);
    for (int32_t i = 1; i <= 16; ++i)
        table.Insert(ContactKeyOf(2 * i, 2 * i + 1));
    EXPECT_EQ(table.BucketCount(), 32u) << "16 of 32 is half: no growth yet";
    table.Insert(ContactKeyOf(100, 101));
    // The seventeenth pair is the first to exceed half of 32.
    EXPECT_EQ(table.BucketCount(), 64u);
    for (int32_t i = 17; i <= 40; ++i)
        table.Insert(ContactKeyOf(2 * i, 2 * i + 1));
    EXPECT_EQ(table.Size(), 41u);
    // 41 pairs exceed half of 64, so the table has doubled once more.
    EXPECT_EQ(table.BucketCount(), 128u);

    // Erasing never rebuilds; the next insertion halves while fewer than a fifth are live.
    table.Walk([](const Contact2DRecord& record) { return IDOfFakeContactCollider(record.colliderA) != 100; });
    EXPECT_EQ(table.Size(), 1u);
    EXPECT_EQ(table.BucketCount(), 128u);
    table.Insert(ContactKeyOf(200, 201));
    // One insertion halves twice: two live records are below a fifth of 128 (25.6) and also below
    // a fifth of 64 (12.8).
    EXPECT_EQ(table.BucketCount(), 32u) << "never below the starting size";
    // The old survivor and the new record must both be found after the rebuild has moved them to
    // other buckets.
    EXPECT_NE(table.Find(ContactKeyOf(100, 101)), nullptr);
    EXPECT_NE(table.Find(ContactKeyOf(200, 201)), nullptr);

    table.Clear();
    EXPECT_EQ(table.Size(), 0u);
    table.Insert(ContactKeyOf(300, 301));
    EXPECT_EQ(table.BucketCount(), 32u);
}

TEST(Contact2DTable, ANewRecordHoldsItsPairAndRoomForFourPointSets)
{
    Contact2DTable table;
    Contact2DRecord& record = table.Insert(ContactKeyOf(7, 3));
    // The key was asked for as 7 and 3, and the record holds the sorted pair.
    EXPECT_EQ(record.colliderA, FakeContactCollider(3));
    EXPECT_EQ(record.colliderB, FakeContactCollider(7));
    EXPECT_EQ(record.state, kContact2DNone);
    EXPECT_TRUE(record.points.empty());
    // The room is reserved at insertion, so the first point sets can be added without
    // reallocating.
    EXPECT_GE(record.points.capacity(), Contact2DRecord::kInitialPointSets);
}

TEST(Contact2DRecord, PointSetsAreFoundByTheirFixturesAndChildrenAndRemovedByTheLastTakingTheirPlace)
{
    Contact2DRecord record;
    // Fixtures are compared by address and not read, so made-up pointers will do.
    auto* f1 = reinterpret_cast<solver2d::b2Fixture*>(0x100);
    auto* f2 = reinterpret_cast<solver2d::b2Fixture*>(0x200);
    for (int32_t child = 0; child < 3; ++child)
    {
        Contact2DPointSet* set = record.points.emplace_back();
        *set = Contact2DPointSet{};
        set->fixtureA = f1;
        set->fixtureB = f2;
        set->childA = child;
        set->childB = 0;
    }
    ASSERT_NE(record.FindPointSet(f1, 1, f2, 0), nullptr);
    EXPECT_EQ(record.FindPointSet(f1, 1, f2, 0)->childA, 1);
    EXPECT_EQ(record.FindPointSet(f2, 0, f1, 1), nullptr) << "the record's fixture order counts";
    EXPECT_EQ(record.FindPointSet(f1, 1, f2, 1), nullptr);
    // Removal moves the last set into the gap: children 0, 1, 2 become 2, 1, and removing index 1
    // then leaves 2. Order is not kept, so an index held across a removal may name another set.
    record.RemovePointSet(0);
    ASSERT_EQ(record.points.size(), 2u);
    EXPECT_EQ(record.points[0].childA, 2);
    record.RemovePointSet(1);
    ASSERT_EQ(record.points.size(), 1u);
    EXPECT_EQ(record.points[0].childA, 2);
}
