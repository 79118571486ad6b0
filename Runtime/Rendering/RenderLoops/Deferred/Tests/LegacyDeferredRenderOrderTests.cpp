// The legacy deferred draw order: each step decides only when the steps before it tie, static
// batches group before the other objects, distance buckets only when the camera asks for them,
// the order stays a strict weak order over mixed records, and the sort puts lists short and long
// in the order a comparison sort with the comparator gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

#include "Runtime/Rendering/RenderLoops/ForwardRenderItems.h"
#include "Runtime/Rendering/RenderLoops/Deferred/LegacyDeferredRenderOrder.h"
#include "Runtime/Rendering/RenderLoops/Deferred/PackedSortKeys.h"

namespace
{
// The record both sides of a comparison start from. The braces zero the fields not set here, among
// them staticBatched, meshID, firstSubMesh and intermediateOrder, so two fresh records tie at
// every step and only the fields a test changes can order them.
ForwardSortRecord MakeRecord()
{
    ForwardSortRecord record {};
    record.sortingKey = 0x80008000u;
    record.renderQueue = 2000;
    record.materialKey = 5u << 20;
    record.staticBatchKey = 0;
    // Distances are negative and the larger value is the nearer: a row that sets -1 moves its
    // record in front of this one, a row that sets -9 moves it behind.
    record.sortDistance = -4.0f;
    record.lightmaps = 0xFFFFFFFFu;
    record.slotLeader = -1;
    return record;
}

using Change = void (*)(ForwardSortRecord&);

// One pair of records and the distance mode they are compared in. The changes are captureless
// lambdas, which convert to plain function pointers.
struct OrderRow
{
    const char* name;
    /// Makes the first record, then the second, which the order must put after it.
    Change first;
    Change second;
    // Handed to the sort context: when true, the distance bucket is compared before the lightmaps.
    bool buckets;
};
} // namespace

// Every row but the last also sets a later field the other way round, so a comparator that skips
// the step under test, or runs it too late, gives the opposite answer. In "smaller sorting key"
// the keys 1 and 2 must decide although the queues, 3000 against 2000, would put the second record
// first.
TEST(LegacyDeferredRenderOrder, EachStepDecidesWhenTheStepsBeforeItTie)
{
    // Two rows depend on signed comparison: queue -5 goes before 2000 and batch id -3 before 2,
    // and both would come out reversed if read as unsigned. Distances -5 and -4.5 must share a
    // bucket for the row "lightmaps within a bucket" to reach the lightmaps.
    const OrderRow rows[] = {
        {"smaller sorting key", [](ForwardSortRecord& r) { r.sortingKey = 1; r.renderQueue = 3000; },
            [](ForwardSortRecord& r) { r.sortingKey = 2; }, false},
        {"smaller queue", [](ForwardSortRecord& r) { r.renderQueue = -5; r.staticBatched = 0; },
            [](ForwardSortRecord& r) { r.renderQueue = 2000; r.staticBatched = 1; }, false},
        {"statically batched first", [](ForwardSortRecord& r) { r.staticBatched = 1; r.sortDistance = -100.0f; },
            [](ForwardSortRecord& r) { r.sortDistance = -1.0f; }, true},
        {"batches by batch key", [](ForwardSortRecord& r) { r.staticBatched = 1; r.materialKey = 1; r.meshID = 9; },
            [](ForwardSortRecord& r) { r.staticBatched = 1; r.materialKey = 2; r.meshID = 1; }, false},
        {"then by signed batch id", [](ForwardSortRecord& r) { r.staticBatched = 1; r.meshID = -3; r.firstSubMesh = 7; },
            [](ForwardSortRecord& r) { r.staticBatched = 1; r.meshID = 2; }, false},
        {"then by first sub-mesh", [](ForwardSortRecord& r) { r.staticBatched = 1; r.firstSubMesh = 1; r.sortDistance = -9.0f; },
            [](ForwardSortRecord& r) { r.staticBatched = 1; r.firstSubMesh = 2; }, false},
        {"nearer bucket with buckets", [](ForwardSortRecord& r) { r.sortDistance = -1.0f; r.lightmaps = 9; },
            [](ForwardSortRecord& r) { r.sortDistance = -100.0f; r.lightmaps = 1; }, true},
        {"lightmaps before distance without buckets", [](ForwardSortRecord& r) { r.lightmaps = 1; r.sortDistance = -100.0f; },
            [](ForwardSortRecord& r) { r.lightmaps = 9; r.sortDistance = -1.0f; }, false},
        {"lightmaps within a bucket", [](ForwardSortRecord& r) { r.lightmaps = 1; r.sortDistance = -5.0f; },
            [](ForwardSortRecord& r) { r.lightmaps = 2; r.sortDistance = -4.5f; }, true},
        {"batch key", [](ForwardSortRecord& r) { r.materialKey = 1; r.staticBatchKey = 0; },
            [](ForwardSortRecord& r) { r.materialKey = 2; r.staticBatchKey = 7; }, false},
        {"larger secondary key", [](ForwardSortRecord& r) { r.staticBatchKey = 7; r.sortDistance = -9.0f; },
            [](ForwardSortRecord& r) { r.staticBatchKey = 6; }, false},
        {"nearer", [](ForwardSortRecord& r) { r.sortDistance = -1.0f; r.intermediateOrder = 0; },
            [](ForwardSortRecord& r) { r.sortDistance = -2.0f; r.intermediateOrder = 5; }, false},
        {"larger order word", [](ForwardSortRecord& r) { r.intermediateOrder = 5; },
            [](ForwardSortRecord& r) { r.intermediateOrder = 4; }, false},
    };
    for (const OrderRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Fresh records for each row, so no change carries over to the next.
        ForwardSortRecord records[2] = {MakeRecord(), MakeRecord()};
        row.first(records[0]);
        row.second(records[1]);
        const LegacyDeferredSortContext context {records, row.buckets};
        EXPECT_TRUE(CompareLegacyDeferredRenderItems(context, 0, 1));
        // The swapped call catches a comparator that answers true both ways, which the first
        // expectation alone would let through.
        EXPECT_FALSE(CompareLegacyDeferredRenderItems(context, 1, 0));
    }
}

TEST(LegacyDeferredRenderOrder, ObjectsOfOneStaticBatchRunAndIdenticalObjectsAreEqual)
{
    ForwardSortRecord records[2] = {MakeRecord(), MakeRecord()};
    records[0].staticBatched = records[1].staticBatched = 1;
    records[0].sortDistance = -1.0f;
    records[1].sortDistance = -50.0f;
    const LegacyDeferredSortContext context {records, true};
    EXPECT_FALSE(CompareLegacyDeferredRenderItems(context, 0, 1)) << "a batch draws as one: distance does not count";
    EXPECT_FALSE(CompareLegacyDeferredRenderItems(context, 1, 0));
    records[1] = records[0];
    records[1].staticBatched = 0;
    records[0].staticBatched = 0;
    // An object never goes before itself. std::sort requires this of its comparator and has
    // undefined behaviour without it.
    EXPECT_FALSE(CompareLegacyDeferredRenderItems(context, 0, 0));
}

TEST(LegacyDeferredRenderOrder, SortingMixedRecordsGivesAStrictWeakOrder)
{
    // The standard fixes the output of mt19937 for a given seed, so a failure repeats on every
    // platform. Adding or moving a draw below changes all the values after it.
    std::mt19937 random(121);
    std::vector<ForwardSortRecord> records(200, MakeRecord());
    for (ForwardSortRecord& record : records)
    {
        record.renderQueue = 2000 + int32_t(random() % 2);
        record.staticBatched = uint8_t(random() % 3 == 0);
        record.materialKey = uint32_t(random() % 3) << 20;
        record.meshID = int32_t(random() % 3) - 1;
        record.firstSubMesh = uint16_t(random() % 2);
        record.lightmaps = random() % 2 ? 0xFFFFFFFFu : 0u;
        record.staticBatchKey = random() % 2;
        // Both zeros, which compare equal, and distances of either sign.
        const int32_t step = int32_t(random() % 10);
        // Steps 0 to 8 give -2.0 to 2.0 in halves, with step 4 giving +0.0; step 9 gives -0.0.
        record.sortDistance = step == 9 ? -0.0f : float(step - 4) * 0.5f;
        record.intermediateOrder = uint16_t(random() % 2);
    }
    for (bool buckets : {false, true})
    {
        SCOPED_TRACE(buckets);
        // The context takes the records without a length, so every index must stay below
        // records.size(), and the vector must not reallocate while the context is in use.
        const LegacyDeferredSortContext context {records.data(), buckets};
        std::vector<uint32_t> indices(records.size());
        for (uint32_t i = 0; i < indices.size(); ++i)
            indices[i] = i;
        SortLegacyDeferredRenderItems(context, indices.data(), uint32_t(indices.size()));
        // Sorted: no later object goes before an earlier one.
        for (size_t i = 0; i < indices.size(); ++i)
            for (size_t j = i + 1; j < indices.size(); ++j)
                ASSERT_FALSE(CompareLegacyDeferredRenderItems(context, indices[j], indices[i])) << i << " " << j;
        // Equivalence is transitive: among the first 40, a ~ b and b ~ c give a ~ c.
        auto equivalent = [&](uint32_t a, uint32_t b) {
            // Neither goes before the other, which is how a sort sees a tie.
            return !CompareLegacyDeferredRenderItems(context, a, b) && !CompareLegacyDeferredRenderItems(context, b, a);
        };
        // Every triple is tried, 64,000 of them in each mode; all 200 records would make eight
        // million. These are record indices, not places in the sorted list.
        for (uint32_t a = 0; a < 40; ++a)
            for (uint32_t b = 0; b < 40; ++b)
                for (uint32_t c = 0; c < 40; ++c)
                {
                    if (equivalent(a, b) && equivalent(b, c))
                    {
                        ASSERT_TRUE(equivalent(a, c)) << a << " " << b << " " << c;
                    }
                }
    }
}

TEST(LegacyDeferredRenderOrder, TheSortAgreesWithAComparisonSortByTheComparator)
{
    // Few values per field, extremes among them, so that every step meets ties and its limits.
    const uint32_t sortingKeys[] = {0u, 1u, 0x80008000u, 0xFFFFFFFFu};
    const int32_t queues[] = {-5, 1000, 2000, 2450, 5000};
    const uint32_t words[] = {0u, 1u, 5u << 20, 0x80000000u, 0xFFFFFFFFu};
    // The extremes catch an order made by subtraction, which overflows between them, and a packed
    // key that mishandles the sign bit.
    const int32_t meshes[] = {std::numeric_limits<int32_t>::min(), -1, 0, 1, std::numeric_limits<int32_t>::max()};
    const uint16_t shorts[] = {0, 1, 0x8000, 0xFFFF};
    const float infinity = std::numeric_limits<float>::infinity();
    // Both zeros, subnormals (1e-40), values close to the float limit and the infinities. There is
    // no NaN, since it compares unordered with every value and could break the strict weak order
    // std::sort needs.
    const float distances[] = {0.0f, -0.0f, 0.25f, -0.25f, 1e-40f, -1e-40f, -4.0f, -160000.0f, 3e38f, -3e38f, infinity, -infinity};
    std::mt19937 random(25120);
    // Taking the array by reference keeps its length for std::size.
    auto pick = [&random](const auto& values) { return values[random() % std::size(values)]; };
    // Either side of the length where the sort changes its method.
    constexpr uint32_t radix = uint32_t(kPackedSortKeysRadixMinimum);
    for (const uint32_t count : {0u, 1u, 2u, 17u, radix - 1, radix, radix + 1, 3000u})
    {
        std::vector<ForwardSortRecord> records(count, MakeRecord());
        for (ForwardSortRecord& record : records)
        {
            // Zero for about 13 in 16 records, three quarters directly and a quarter of the rest
            // by pick, so that most pairs tie here and the later steps get to decide.
            record.sortingKey = random() % 4 == 0 ? pick(sortingKeys) : 0u;
            record.renderQueue = pick(queues);
            record.staticBatched = uint8_t(random() % 4 == 0);
            record.materialKey = pick(words);
            record.meshID = pick(meshes);
            record.firstSubMesh = pick(shorts);
            record.lightmaps = pick(words);
            record.staticBatchKey = pick(words);
            record.sortDistance = pick(distances);
            record.intermediateOrder = pick(shorts);
        }
        for (bool buckets : {false, true})
        {
            SCOPED_TRACE(testing::Message() << count << " objects, buckets " << buckets);
            const LegacyDeferredSortContext context {records.data(), buckets};
            const auto less = [&context](uint32_t a, uint32_t b) { return CompareLegacyDeferredRenderItems(context, a, b); };
            std::vector<uint32_t> sorted(count);
            for (uint32_t i = 0; i < count; ++i)
                sorted[i] = i;
            // Copied before the sort, so both sorts start from the same order.
            std::vector<uint32_t> expected = sorted;
            SortLegacyDeferredRenderItems(context, sorted.data(), count);
            std::sort(expected.begin(), expected.end(), less);
            // The sort need not be stable: each place holds an object equal to the expected one.
            for (uint32_t i = 0; i < count; ++i)
                ASSERT_TRUE(!less(sorted[i], expected[i]) && !less(expected[i], sorted[i])) << "at " << i;
            // Checks that each index is still there exactly once. The comparison above cannot
            // tell: if objects 3 and 4 are equal, a result holding 3 twice would pass it.
            std::vector<uint32_t> kept = sorted;
            std::sort(kept.begin(), kept.end());
            for (uint32_t i = 0; i < count; ++i)
                ASSERT_EQ(kept[i], i);
        }
    }
}
