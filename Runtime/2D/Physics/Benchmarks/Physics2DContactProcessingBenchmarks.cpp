// The end-of-step pass over the contact records of 10,000 touching pairs, each with one solver
// contact of two points, staying and at rest (so nothing is sent): through the contact map, which
// walks its records in its hash table's bucket order (32,768 buckets for these pairs), against the
// same records advanced by the same rules in a plain array. The ratio is what the bucket order
// costs the pass. (Stepping through the buckets themselves cost 4.2 times the array; the map now
// keeps its records stored in bucket order while nothing is inserted or erased.)
#include <benchmark/benchmark.h>

#include <cstdint>

#include "Runtime/2D/Physics/Contacts/Contact2DRecord.h"
#include "Runtime/2D/Physics/Contacts/Contact2DTable.h"
#include "Runtime/2D/Physics/Contacts/Physics2DContactMap.h"
#include "Runtime/2D/Physics/Manager/Physics2DManager.h"
#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

namespace
{
constexpr int32_t kContactProcessingPairs = 10000;

// Distinct addresses for the colliders, which the pass only compares.
Collider2D* ContactProcessingCollider(int32_t n)
{
    return reinterpret_cast<Collider2D*>(uintptr_t{0x100000} + 16u * static_cast<uint32_t>(n));
}

void FillStayingContactRecord(Contact2DRecord& record)
{
    record.state = kContact2DStay;
    record.touchCount = 1;
    Contact2DPointSet* set = record.points.emplace_back();
    *set = Contact2DPointSet{};
    set->pointCount = 2;
    set->enabled = true;
}

void BM_Physics2DContactProcessingThroughTheMap(benchmark::State& state)
{
    Physics2DManager manager(kMemPhysics2D);
    Physics2DContactMap& contacts = *manager.GetContacts();
    for (int32_t i = 0; i < kContactProcessingPairs; ++i)
        FillStayingContactRecord(contacts.GetTable().Insert(MakeContact2DKey(
            ContactProcessingCollider(2 * i), 2 * i + 1, ContactProcessingCollider(2 * i + 1), 2 * i + 2)));
    for (auto _ : state)
    {
        contacts.ProcessContacts(nullptr, true);
        benchmark::ClobberMemory();
    }
    state.counters["pairs"] = static_cast<double>(contacts.GetTable().Size());
    state.counters["buckets"] = static_cast<double>(contacts.GetTable().BucketCount());
}

// The same records and the same rules, with no table around them.
void BM_Physics2DContactProcessingPlainArray(benchmark::State& state)
{
    dynamic_array<Contact2DRecord> records(kMemPhysics2D);
    records.resize_initialized(kContactProcessingPairs);
    for (Contact2DRecord& record : records)
        FillStayingContactRecord(record);
    dynamic_array<Contact2DRecord> batch(kMemPhysics2D);
    for (auto _ : state)
    {
        size_t count = 0;
        for (Contact2DRecord& record : records)
        {
            if (record.recreating)
            {
                record.recreating = false;
                if (record.touchCount == 0)
                    record.state = kContact2DExit;
            }
            const bool awakeA = record.bodyA != nullptr;
            const bool awakeB = record.bodyB != nullptr;
            if (record.state != kContact2DStay || awakeA || awakeB)
            {
                if (count == batch.size())
                    batch.emplace_back();
                batch[count++] = record;
            }
            if (static_cast<size_t>(record.touchCount) != record.points.size())
                for (size_t i = record.points.size(); i-- > 0;)
                    if (record.points[i].endedUnreported)
                        record.RemovePointSet(i);
            if (record.state == kContact2DEnter)
                record.state = kContact2DStay;
        }
        benchmark::DoNotOptimize(count);
        benchmark::ClobberMemory();
    }
    state.counters["pairs"] = static_cast<double>(records.size());
}

BENCHMARK(BM_Physics2DContactProcessingThroughTheMap)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Physics2DContactProcessingPlainArray)->Unit(benchmark::kMicrosecond);

const bool s_Physics2DContactProcessingRatio = BenchmarkTimesReporter::RegisterRatio(
    "BM_Physics2DContactProcessingThroughTheMap", "BM_Physics2DContactProcessingPlainArray");
} // namespace
