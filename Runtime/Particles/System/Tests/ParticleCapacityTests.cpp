/*
 * Checks how much particle storage is set aside: the estimate of how many particles can live at
 * once, the reservation made from it, and the room given to newly emitted ones. The fixture sets
 * lifetime, rate and bursts on a modules block and keeps one storage for all cases of a test, so
 * capacity carries over from case to case. New particles follow a fixed order: ReserveNewParticles
 * gives an aligned range, the caller fills it, and CompactNewParticles closes the gap behind the
 * old ones.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleCapacity.h"

namespace
{
// A modules block and a storage under "Particles", both gone by the end of each test.
class ParticleCapacityTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Read before anything is created, so that the comparison in TearDown covers the modules
        // and the storage.
        m_LiveBefore = GetMemoryLabelLiveBytes(kMemParticles);
        m_Modules = std::make_unique<ParticleSystemModules>();
        m_Particles = ParticleSystemParticles::Create(kMemParticles);
    }
    void TearDown() override
    {
        // Freed by hand because the fixture's members outlive TearDown, and the byte count below
        // must no longer include them.
        m_Modules.reset();
        // True means that the last reference went, so no call under test may have kept one.
        EXPECT_TRUE(m_Particles->Release());
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemParticles), m_LiveBefore);
    }
    void SetEmission(float lifetime, float rate, std::initializer_list<std::pair<float, float>> bursts)
    {
        m_Modules->initial.startLifetime.Reset(kMinMaxCurveScalar, lifetime);
        m_Modules->emission.rateOverTime.Reset(kMinMaxCurveScalar, rate);
        // Held at 0 so that the expected numbers rest on the rate over time and the bursts.
        m_Modules->emission.rateOverDistance.Reset(kMinMaxCurveScalar, 0.0f);
        m_Modules->emission.burstCount = 0;
        // All slots are reset, not just the used ones: a later check counts the unused slots at
        // their default.
        for (ParticleBurst& burst : m_Modules->emission.bursts)
            burst.Reset();
        for (const auto& [time, count] : bursts)
        {
            // The index is not checked, so a list must not be longer than the slots.
            ParticleBurst& burst = m_Modules->emission.bursts[m_Modules->emission.burstCount++];
            burst.time = time;
            burst.countCurve.Reset(kMinMaxCurveScalar, count);
        }
    }

    std::unique_ptr<ParticleSystemModules> m_Modules;
    ParticleSystemParticles* m_Particles = nullptr;
    int64_t m_LiveBefore = 0;
};
} // namespace

// The first case is 2.5 × 10.5 = 26.25, raised to 27. For bursts, each one starts a group with the
// later-listed ones inside its lifetime, and the largest group counts: 10 + 20 = 30 beats 20 and
// 25. In list order 5, 0, 1 the earlier times also count as inside, giving 25 + 10 + 20 = 55.
TEST_F(ParticleCapacityTest, TheEstimateAddsTheRateParticlesAndTheLargestBurstGroup)
{
    struct Case
    {
        const char* name;
        float lifetime;
        float rate;
        std::initializer_list<std::pair<float, float>> bursts;
        uint64_t expected;
    };
    const Case cases[] = {
        {"rate only, rounded up", 2.5f, 10.5f, {}, 27},
        {"bursts at 0, 1 and 5 live 2 seconds: the first two together", 2.0f, 0.0f, {{0.0f, 10.0f}, {1.0f, 20.0f}, {5.0f, 25.0f}}, 30},
        {"a later lone burst can be the largest", 2.0f, 0.0f, {{0.0f, 10.0f}, {1.0f, 20.0f}, {5.0f, 40.0f}}, 40},
        {"bursts at one time", 1.0f, 3.0f, {{0.5f, 5.0f}, {0.5f, 5.0f}}, 13},
        {"list order, not time order: a burst counts the later-listed ones within its lifetime", 2.0f, 0.0f, {{5.0f, 25.0f}, {0.0f, 10.0f}, {1.0f, 20.0f}}, 55},
        {"negative rate and counts count nothing", 2.0f, -4.0f, {{0.0f, -10.0f}}, 0},
        {"a rate that is not a number counts nothing", 2.0f, NAN, {}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetEmission(c.lifetime, c.rate, c.bursts);
        EXPECT_EQ(EstimateMaxParticles(*m_Modules), c.expected);
    }
    // Stored burst counts past the eight slots read only the slots: the one set and seven at
    // their default of 30.
    SetEmission(1.0f, 0.0f, {{0.0f, 1.0f}});
    m_Modules->emission.burstCount = 1000;
    EXPECT_EQ(EstimateMaxParticles(*m_Modules), 1u + 7u * 30u);
    // A negative count reads no slot at all, and the rate is 0.
    m_Modules->emission.burstCount = -3;
    EXPECT_EQ(EstimateMaxParticles(*m_Modules), 0u);
}

// With a lifetime of 5, a rate of 10 expects 50, raised to 64. A limit of 20 is applied first and
// then raised to 32. The cap of 50000 is not a multiple of 32, so it becomes 1563 × 32 = 50016. A
// rate of 1e30 expects more than 64 bits can hold and must still end at the cap.
TEST_F(ParticleCapacityTest, TheReservationStaysWithinTheLimitAndFiftyThousandRaisedToThirtyTwos)
{
    struct Case
    {
        float rate;
        int32_t maxNumParticles;
        size_t expected;
    };
    const Case cases[] = {
        {10.0f, 1000, 64},     // 50 expected
        {10.0f, 20, 32},       // the limit wins
        {1e9f, 2000000000, 50016},
        {1e30f, 1000000, 50016},
        {10.0f, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rate << " / " << c.maxNumParticles);
        SetEmission(5.0f, c.rate, {});
        m_Modules->initial.SetMaxNumParticles(c.maxNumParticles);
        EXPECT_EQ(ReserveExpectedParticles(*m_Particles, *m_Modules), c.expected);
        // Not an equality: the storage keeps the capacity of earlier cases, so the case expecting
        // 32 still finds at least 64.
        EXPECT_GE(m_Particles->GetCapacity(), c.expected);
        EXPECT_LE(m_Particles->GetCapacity(), 50016u);
    }
    // A negative stored limit is held at 0 where it is stored and never reserves.
    m_Modules->initial.maxNumParticles = -5;
    m_Modules->initial.CheckConsistency();
    EXPECT_EQ(m_Modules->initial.maxNumParticles, 0);
    m_Modules->initial.SetMaxNumParticles(-1);
    EXPECT_EQ(m_Modules->initial.maxNumParticles, 0);
    // Written straight into the field, past both places that hold it at 0, so the reservation
    // itself has to cope with a negative limit.
    m_Modules->initial.maxNumParticles = -1;
    EXPECT_EQ(ReserveExpectedParticles(*m_Particles, *m_Modules), 0u);
}

// Granted is the limit less the count, held between 0 and the request. The range starts at the
// count raised to a multiple of 4, and the new count is raised likewise: 5 particles with 10
// granted start at 8 and end at 18, raised to 20. The limit goes by real particles, so 5 with a
// limit of 9 get 4 although the count stands at 12 until compaction.
TEST_F(ParticleCapacityTest, RoomForNewParticlesNeverPassesTheLimitAndIsNeverNegative)
{
    struct Case
    {
        const char* name;
        size_t count;
        int64_t limit;
        size_t requested;
        size_t granted;
        size_t first;
        size_t newCount;
    };
    const Case cases[] = {
        {"plenty of room", 5, 100, 10, 10, 8, 20},
        {"room up to the limit", 5, 9, 10, 4, 8, 12},
        {"at the limit", 9, 9, 10, 0, 12, 12},
        {"limit below the count", 40, 10, 10, 0, 40, 40},
        {"negative limit", 6, -7, 10, 0, 8, 8},
        {"empty", 0, 1000, 3, 3, 0, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Particles->Resize(0);
        m_Particles->ReserveForCount(c.count);
        m_Particles->Resize(c.count);
        // A start value no case expects shows that the call writes the output even when it grants
        // nothing.
        size_t granted = 12345;
        const size_t first = ReserveNewParticles(*m_Particles, c.limit, c.requested, granted);
        EXPECT_EQ(granted, c.granted);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(first % 4, 0u);
        EXPECT_EQ(m_Particles->GetParticleCount(), c.newCount);
        EXPECT_EQ(m_Particles->GetCapacity() % 32, 0u);
        EXPECT_LE(m_Particles->GetCapacity(), 64u) << "no reserve past the room asked for";
        // The caller emits into the aligned range and compacts onto the old count.
        for (size_t i = 0; i < granted; ++i)
            m_Particles->position.x[first + i] = 100.0f + i;
        // Needs the count from before the reservation. With 5 old and 10 new, slots 8 to 17 move
        // to 5 to 14; the ranges overlap, and the distinct values show if one was overwritten
        // before it moved. With nothing granted it still takes the count back, from 12 to 9.
        CompactNewParticles(*m_Particles, first, c.count, granted);
        ASSERT_EQ(m_Particles->GetParticleCount(), c.count + c.granted);
        for (size_t i = 0; i < granted; ++i)
            EXPECT_EQ(m_Particles->position.x[c.count + i], 100.0f + i);
    }
}
