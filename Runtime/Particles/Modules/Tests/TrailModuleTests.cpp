#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <iterator>
#include <vector>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/Tests/RecordingAllocator.h"
#include "Runtime/Particles/Modules/TrailModule.h"
#include "Runtime/Particles/Random/ParticleRandom.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/ParticleSystemState.h"

namespace
{
// A storage of `count` particles at the origin, each with a lifetime of 10 s and age 0, trails on;
// the module enabled with its defaults. "Particles" is back where it was when the case ends.
class TrailModuleTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Bytes = GetMemoryManager().GetLiveBytes(kMemParticles);
        m_Module.SetEnabled(true);
        m_Module.worldSpaceChanged = false;
    }
    void TearDown() override
    {
        if (m_Particles != nullptr)
            m_Particles->Release();
        EXPECT_EQ(GetMemoryManager().GetLiveBytes(kMemParticles), m_Bytes);
    }

    ParticleSystemParticles& Make(size_t count)
    {
        m_Particles = ParticleSystemParticles::Create(kMemParticles);
        ParticleSystemParticles& p = *m_Particles;
        Emit(p, count);
        p.EnableTrailRings();
        return p;
    }
    // Grows the storage to `count` the way the owner does, the new particles at the origin.
    static void Emit(ParticleSystemParticles& p, size_t count)
    {
        const size_t first = p.GetParticleCount();
        p.ReserveForCount(count);
        p.Resize(count);
        for (size_t i = first; i < count; ++i)
        {
            p.position.x[i] = p.position.y[i] = p.position.z[i] = 0.0f;
            p.size.x[i] = 1.0f;
            p.randomSeed[i] = uint32_t(1000 + 77 * i);
            p.agePercent[i] = 0.0f;
            p.inverseStartLifetime[i] = 0.1f;
        }
    }

    // One step: every particle moved by `move` along x first, then the module's recording.
    void Step(float step, float move = 0.0f)
    {
        ParticleSystemParticles& p = *m_Particles;
        for (size_t i = 0; i < p.GetParticleCount(); ++i)
            p.position.x[i] += move;
        m_Module.Update(m_Settings, m_State, p, 0, step);
    }

    // The live points of particle i, oldest first.
    std::vector<ParticleTrailPosition> Points(size_t i) const
    {
        const ParticleTrailRings& rings = m_Particles->trailPositions;
        std::vector<ParticleTrailPosition> points;
        for (uint64_t k = 0; k < rings.GetCount(i); ++k)
            points.push_back(rings.GetEntry(i, size_t((rings.GetStart(i) + k) % rings.GetRingLength())));
        return points;
    }

    TrailModule m_Module;
    ParticleSystemReadOnlyState m_Settings;
    ParticleSystemState m_State;
    ParticleSystemParticles* m_Particles = nullptr;
    int64_t m_Bytes = 0;
};

// The one-particle-at-a-time model of a point record with the tests' minimum distance 0.25: a point
// is kept only past that distance from the newest, and a full ring doubles.
void RecordInModel(std::deque<ParticleTrailPosition>& points, const ParticleTrailPosition& at, uint64_t& ringLength)
{
    if (!points.empty())
    {
        const float dx = at.x - points.back().x;
        const float dy = at.y - points.back().y;
        const float dz = at.z - points.back().z;
        if (!(dx * dx + dy * dy + dz * dz > 0.25f * 0.25f))
            return;
    }
    if (points.size() == ringLength)
        ringLength *= 2;
    points.push_back(at);
}
} // namespace

TEST_F(TrailModuleTest, PointsAreRecordedPastTheMinimumDistanceAndExpireStrictlyAfterTheirLifetime)
{
    ParticleSystemParticles& p = Make(1);
    // The trail lives 0.1 of the particle's 10 s: 1 s. Steps of 0.25 s are exact in binary.
    m_Module.lifetime.Reset(kMinMaxCurveScalar, 0.1f);
    Step(0.25f);
    ASSERT_EQ(Points(0).size(), 1u) << "the first point needs no distance";
    EXPECT_EQ(Points(0)[0].time, 0.25f);
    Step(0.25f);
    EXPECT_EQ(Points(0).size(), 1u) << "a particle that does not move records nothing";
    Step(0.25f, 0.2f);
    EXPECT_EQ(Points(0).size(), 1u) << "exactly the minimum distance is not farther than it";
    Step(0.25f, 0.01f);
    ASSERT_EQ(Points(0).size(), 2u);
    EXPECT_FLOAT_EQ(Points(0)[1].x, 0.21f);
    // The clock is 1.0 now; at 1.25 the first point is exactly 1 s old and stays, past it it goes.
    Step(0.25f);
    EXPECT_EQ(Points(0).size(), 2u);
    Step(0.25f);
    ASSERT_EQ(Points(0).size(), 1u);
    EXPECT_EQ(Points(0)[0].time, 1.0f);

    // With no minimum distance any movement records a point.
    m_Module.minVertexDistance = 0.0f;
    Step(0.25f, 1e-6f);
    EXPECT_EQ(Points(0).size(), 2u);
    // A dead particle, or one at the end of its life, records nothing but still expires.
    p.agePercent[0] = 100.0f;
    Step(0.25f, 1.0f);
    EXPECT_EQ(Points(0).size(), 2u);
    EXPECT_EQ(p.trailPositions.GetVertexCount(1), 2u * (2u + 2u));
}

TEST_F(TrailModuleTest, TheRatioSelectsParticlesByTheirOwnDrawEveryStep)
{
    ParticleSystemParticles& p = Make(64);
    m_Module.minVertexDistance = 0.0f;
    const auto trailed = [&] {
        size_t n = 0;
        for (size_t i = 0; i < p.GetParticleCount(); ++i)
            n += p.trailPositions.GetCount(i) != 0 ? 1 : 0;
        return n;
    };
    m_Module.ratio = 0.0f;
    Step(0.1f, 1.0f);
    EXPECT_EQ(trailed(), 0u);
    m_Module.ratio = 0.5f;
    Step(0.1f, 1.0f);
    size_t expected = 0;
    for (size_t i = 0; i < p.GetParticleCount(); ++i)
    {
        const bool selected = GetParticleRandomValue(p.randomSeed[i], 0u - TrailModule::kRandomSelection) <= 0.5f;
        expected += selected ? 1 : 0;
        EXPECT_EQ(p.trailPositions.GetCount(i), selected ? 1u : 0u) << i;
    }
    EXPECT_GT(expected, 10u);
    EXPECT_LT(expected, 54u);
    m_Module.ratio = 1.0f;
    Step(0.1f, 1.0f);
    EXPECT_EQ(trailed(), 64u);
    // NaN selects nothing: the comparison fails.
    ParticleSystemParticles& q = p;
    m_Module.ratio = std::nanf("");
    const uint64_t before = q.trailPositions.GetCount(0);
    Step(0.1f, 1.0f);
    EXPECT_EQ(q.trailPositions.GetCount(0), before);
}

// The module works on blocks of particles; every particle must still get what a plain pass of
// one particle at a time gives: here 147 of them (blocks past the first and a short last one),
// partly trailed, some dead, some standing still, each ring growing in the middle of a block.
TEST_F(TrailModuleTest, ManyParticlesRecordWhatOneParticleAtATimeWould)
{
    constexpr size_t kCount = 147;
    ParticleSystemParticles& p = Make(kCount);
    p.EnableSize3D();
    m_Module.ratio = 0.8f;
    m_Module.minVertexDistance = 0.25f;
    m_Module.lifetime.Reset(kMinMaxCurveTwoScalars, 0.9f);
    m_Module.lifetime.SetMinScalar(0.2f);
    m_Module.sizeAffectsLifetime = true;
    m_Module.SetWorldSpace(true);
    m_State.localToWorld.SetTRS(Vector3f(1.0f, -2.0f, 0.5f), Quaternionf(0.0f, 0.6f, 0.0f, 0.8f), Vector3f(2.0f, 1.0f, 1.0f));
    for (size_t i = 0; i < kCount; ++i)
    {
        p.position.y[i] = 0.1f * float(i);
        p.inverseStartLifetime[i] = 1.0f / (1.5f + float(i % 4));
        p.agePercent[i] = i % 11 == 0 ? 100.0f : 3.0f * float(i % 9);
        // An age that is no number is not "100 or more": such a particle records.
        if (i == 7 || i == 144)
            p.agePercent[i] = std::nanf("");
        p.size.x[i] = 0.5f + 0.25f * float(i % 3);
        p.size.y[i] = 0.25f * float(i % 5);
        p.size.z[i] = 1.5f - 0.125f * float(i % 7);
    }

    std::vector<std::deque<ParticleTrailPosition>> expected(kCount);
    uint64_t ringLength = p.trailPositions.GetRingLength();
    float clock = 0.0f;
    for (int step = 0; step < 40; ++step)
    {
        for (size_t i = 0; i < kCount; ++i)
            p.position.x[i] += i % 5 == 0 ? 0.0f : 0.3f + 0.1f * float(i % 7);
        m_Module.Update(m_Settings, m_State, p, 0, 0.1f);

        clock += 0.1f;
        for (size_t i = 0; i < kCount; ++i)
        {
            const float r = GetParticleRandomValue(p.randomSeed[i], TrailModule::kRandomLifetime);
            float life = 0.2f + r * (0.9f - 0.2f);
            life *= std::max(p.size.x[i], std::max(p.size.y[i], p.size.z[i]));
            life /= p.inverseStartLifetime[i];
            std::deque<ParticleTrailPosition>& points = expected[i];
            while (!points.empty() && clock > points.front().time + life)
                points.pop_front();
            if (!(GetParticleRandomValue(p.randomSeed[i], 0u - TrailModule::kRandomSelection) <= 0.8f) || p.agePercent[i] >= 100.0f)
                continue;
            const Vector3f at = m_State.localToWorld.MultiplyPoint3(Vector3f(p.position.x[i], p.position.y[i], p.position.z[i]));
            RecordInModel(points, ParticleTrailPosition{at.x, at.y, at.z, clock}, ringLength);
        }

        ASSERT_EQ(p.trailPositions.GetRingLength(), ringLength) << "step " << step;
        for (size_t i = 0; i < kCount; ++i)
        {
            const std::vector<ParticleTrailPosition> points = Points(i);
            ASSERT_EQ(points.size(), expected[i].size()) << "step " << step << ", particle " << i;
            for (size_t k = 0; k < points.size(); ++k)
            {
                ASSERT_EQ(points[k].x, expected[i][k].x) << "step " << step << ", particle " << i << ", point " << k;
                ASSERT_EQ(points[k].y, expected[i][k].y) << "step " << step << ", particle " << i << ", point " << k;
                ASSERT_EQ(points[k].z, expected[i][k].z) << "step " << step << ", particle " << i << ", point " << k;
                ASSERT_EQ(points[k].time, expected[i][k].time) << "step " << step << ", particle " << i << ", point " << k;
            }
        }
    }
    EXPECT_GE(ringLength, 16u) << "the rings grew more than once";
}

// The common case takes its own road: points in the system's space read four particles at a time,
// blocks where every particle may record, and at most the oldest point dropped per step. Here 70
// particles (a full block, then six: four and two left over), one of the second block dead, a
// few standing still, and uneven steps: a long one drops several points of a ring at once.
TEST_F(TrailModuleTest, LocalPointsOfWholeBlocksRecordWhatOneParticleAtATimeWould)
{
    constexpr size_t kCount = 70;
    ParticleSystemParticles& p = Make(kCount);
    m_Module.minVertexDistance = 0.25f;
    m_Module.lifetime.Reset(kMinMaxCurveScalar, 0.05f);
    for (size_t i = 0; i < kCount; ++i)
    {
        p.position.y[i] = 0.5f * float(i);
        p.position.z[i] = -0.25f * float(i % 3);
        p.inverseStartLifetime[i] = 1.0f / (8.0f + float(i % 5));
    }
    p.agePercent[66] = 100.0f;
    const float steps[] = {0.125f, 0.125f, 0.25f, 0.125f, 0.125f, 0.125f, 0.125f, 0.125f, 1.5f, 0.125f, 0.25f, 0.125f};

    std::vector<std::deque<ParticleTrailPosition>> expected(kCount);
    uint64_t ringLength = p.trailPositions.GetRingLength();
    float clock = 0.0f;
    for (int round = 0; round < 3; ++round)
    {
        for (size_t s = 0; s < std::size(steps); ++s)
        {
            for (size_t i = 0; i < kCount; ++i)
                p.position.x[i] += i % 9 == 4 ? 0.0f : 0.375f + 0.125f * float(i % 4);
            m_Module.Update(m_Settings, m_State, p, 0, steps[s]);

            clock += steps[s];
            for (size_t i = 0; i < kCount; ++i)
            {
                const float life = 0.05f / p.inverseStartLifetime[i];
                std::deque<ParticleTrailPosition>& points = expected[i];
                while (!points.empty() && clock > points.front().time + life)
                    points.pop_front();
                if (p.agePercent[i] >= 100.0f)
                    continue;
                RecordInModel(points, ParticleTrailPosition{p.position.x[i], p.position.y[i], p.position.z[i], clock}, ringLength);
            }

            ASSERT_EQ(p.trailPositions.GetRingLength(), ringLength) << "round " << round << ", step " << s;
            for (size_t i = 0; i < kCount; ++i)
            {
                const std::vector<ParticleTrailPosition> points = Points(i);
                ASSERT_EQ(points.size(), expected[i].size()) << "round " << round << ", step " << s << ", particle " << i;
                for (size_t k = 0; k < points.size(); ++k)
                {
                    const ParticleTrailPosition& want = expected[i][k];
                    ASSERT_TRUE(points[k].x == want.x && points[k].y == want.y && points[k].z == want.z && points[k].time == want.time)
                        << "round " << round << ", step " << s << ", particle " << i << ", point " << k << ": (" << points[k].x
                        << ", " << points[k].y << ", " << points[k].z << ", " << points[k].time << ") instead of (" << want.x
                        << ", " << want.y << ", " << want.z << ", " << want.time << ")";
                }
            }
        }
    }
    EXPECT_GE(ringLength, 8u) << "the rings grew";
    EXPECT_EQ(expected[66].size(), 0u);
}

TEST_F(TrailModuleTest, TheFifthPointDoublesEveryRingKeepingEachTrailOldestFirst)
{
    ParticleSystemParticles& p = Make(3);
    m_Module.minVertexDistance = 0.0f;
    m_Module.lifetime.Reset(kMinMaxCurveScalar, 1.0f);
    ASSERT_EQ(p.trailPositions.GetRingLength(), 4u);
    // Particle 2 records nothing: its ring stays empty through the growth.
    p.agePercent[2] = 100.0f;
    // Particle 1 wraps its ring: it has recorded 6 and kept the last 3 before particle 0 fills up.
    for (int k = 0; k < 4; ++k)
    {
        p.position.x[0] += 1.0f;
        if (k < 3)
            p.position.x[1] += 1.0f;
        m_Module.Update(m_Settings, m_State, p, 0, 0.5f);
    }
    ParticleTrailRings& rings = p.trailPositions;
    // Three steps of particle 1, then rewritten by hand as the ring of a trail that wrapped.
    rings.SetRing(1, 0, 2, 3);
    rings.GetEntry(1, 2) = ParticleTrailPosition{10.0f, 0.0f, 0.0f, 0.5f};
    rings.GetEntry(1, 3) = ParticleTrailPosition{11.0f, 0.0f, 0.0f, 1.0f};
    rings.GetEntry(1, 0) = ParticleTrailPosition{12.0f, 0.0f, 0.0f, 1.5f};
    EXPECT_EQ(rings.GetCount(0), 4u);
    p.agePercent[1] = 100.0f;
    p.position.x[0] += 1.0f;
    m_Module.Update(m_Settings, m_State, p, 0, 0.5f);
    EXPECT_EQ(rings.GetRingLength(), 8u);
    ASSERT_EQ(Points(0).size(), 5u);
    for (size_t k = 0; k < 5; ++k)
    {
        EXPECT_EQ(rings.GetEntry(0, k).x, float(k + 1)) << k;
        EXPECT_EQ(rings.GetEntry(0, k).time, 0.5f * float(k + 1)) << k;
    }
    EXPECT_EQ(rings.GetStart(0), 0u);
    EXPECT_EQ(rings.GetHead(0), 4u);
    // The other particle's wrapped ring lands oldest first from slot 0.
    EXPECT_EQ(rings.GetStart(1), 0u);
    EXPECT_EQ(rings.GetHead(1), 2u);
    EXPECT_EQ(rings.GetEntry(1, 0).x, 10.0f);
    EXPECT_EQ(rings.GetEntry(1, 2).x, 12.0f);
    // An empty ring's head lies at the end of the new ring, so that its first point lands at 0.
    EXPECT_EQ(rings.GetCount(2), 0u);
    EXPECT_EQ(rings.GetHead(2), 7u);
}

TEST_F(TrailModuleTest, RingsStopGrowingAtTheLongestLengthAndDropTheOldestPoint)
{
    ParticleSystemParticles& p = Make(1);
    m_Module.minVertexDistance = 0.0f;
    const size_t longest = ParticleTrailRings::kMaximumRingLength;
    for (size_t k = 0; k < longest + 10; ++k)
        Step(0.0001f, 1.0f);
    const ParticleTrailRings& rings = p.trailPositions;
    EXPECT_EQ(rings.GetRingLength(), longest);
    const std::vector<ParticleTrailPosition> points = Points(0);
    ASSERT_EQ(points.size(), longest);
    EXPECT_EQ(points.front().x, 11.0f) << "the ten oldest made room";
    EXPECT_EQ(points.back().x, float(longest + 10));
    EXPECT_EQ(rings.GetEntry(0, size_t(rings.GetHead(0))).x, float(longest + 10));
}

// A slot count from damaged data or a runaway emitter: the block's size is refused before anything
// is allocated or moved, whether the entry count or only its bytes overflow.
TEST_F(TrailModuleTest, AGrowthWhoseBlockSizeOverflowsIsRefusedAndKeepsEveryTrail)
{
    ParticleSystemParticles& p = Make(2);
    m_Module.minVertexDistance = 0.0f;
    for (int k = 0; k < 3; ++k)
        Step(0.5f, 1.0f);
    ParticleTrailRings& rings = p.trailPositions;
    const size_t capacity = rings.GetRingCapacity();
    const size_t length = rings.GetRingLength();
    const std::vector<ParticleTrailPosition> before = Points(0);
    ASSERT_EQ(before.size(), 3u);
    const int64_t bytes = GetMemoryManager().GetLiveBytes(kMemParticles);
    const size_t doubled = length * 2;
    struct Case
    {
        const char* what;
        size_t capacity;
    };
    for (const Case& c : {Case{"slots times ring length", SIZE_MAX / doubled + 1},
             Case{"the entries' bytes only", SIZE_MAX / doubled}})
    {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(rings.Grow(c.capacity));
        EXPECT_EQ(rings.GetRingCapacity(), capacity);
        EXPECT_EQ(rings.GetRingLength(), length);
        EXPECT_EQ(GetMemoryManager().GetLiveBytes(kMemParticles), bytes) << "nothing allocated";
        const std::vector<ParticleTrailPosition> after = Points(0);
        ASSERT_EQ(after.size(), before.size());
        for (size_t k = 0; k < after.size(); ++k)
        {
            EXPECT_EQ(after[k].x, before[k].x) << k;
            EXPECT_EQ(after[k].time, before[k].time) << k;
        }
    }
    // The rings still grow when the size fits.
    EXPECT_TRUE(rings.Grow(capacity));
    EXPECT_EQ(rings.GetRingLength(), doubled);
    EXPECT_EQ(Points(0).size(), before.size());
}

// The rings' block under an allocator that refuses while the particles grow past the rings: the
// storage keeps every particle, nothing is written past the rings it has, the trails recorded so
// far stay, and the growth happens on a later step once memory can be had.
TEST_F(TrailModuleTest, ARefusedRingGrowthKeepsTheParticlesAndTheirTrailsAndIsTriedAgain)
{
    RecordingAllocator allocator;
    const MemLabelIdentifier label = GetMemoryManager().AddCustomAllocator(&allocator);
    ASSERT_GE(static_cast<int32_t>(label), static_cast<int32_t>(kMemLabelCount));
    {
        m_Particles = ParticleSystemParticles::Create(kMemParticles);
        ParticleSystemParticles& p = *m_Particles;
        p.trailPositions.SetLabel(label);
        Emit(p, 2);
        p.EnableTrailRings();
        m_Module.minVertexDistance = 0.0f;
        for (int k = 0; k < 4; ++k)
            Step(0.5f, 1.0f);
        ParticleTrailRings& rings = p.trailPositions;
        const size_t covered = rings.GetRingCapacity();
        ASSERT_EQ(rings.GetRingLength(), 4u);
        ASSERT_EQ(Points(0).size(), 4u) << "particle 0's ring is full";

        allocator.m_FailRequests = true;
        const size_t grown = covered + 9;
        Emit(p, grown);
        EXPECT_EQ(p.GetParticleCount(), grown) << "the particles stay when their rings cannot grow";
        EXPECT_EQ(rings.GetRingCapacity(), covered);
        p.FillTail();
        // A slot with a ring copied from one without becomes empty rather than read past the rings.
        p.CopyParticle(1, grown - 1);
        EXPECT_EQ(rings.GetCount(1), 0u);
        Step(0.5f, 1.0f);
        EXPECT_EQ(rings.GetRingCapacity(), covered);
        EXPECT_EQ(rings.GetRingLength(), 4u) << "a full ring whose doubling is refused drops its oldest point";
        std::vector<ParticleTrailPosition> points = Points(0);
        ASSERT_EQ(points.size(), 4u);
        EXPECT_EQ(points.front().x, 2.0f);
        EXPECT_EQ(points.back().x, 5.0f);
        // Particle 0's full ring, then one point in each other slot the rings cover, none past them.
        EXPECT_EQ(rings.GetVertexCount(grown), uint64_t(2 * (4 + 2) + (covered - 1) * 2 * (1 + 2)));

        allocator.m_FailRequests = false;
        Step(0.5f, 1.0f);
        ASSERT_GE(rings.GetRingCapacity(), grown);
        EXPECT_EQ(rings.GetRingLength(), 8u);
        points = Points(0);
        ASSERT_EQ(points.size(), 5u);
        EXPECT_EQ(points.front().x, 2.0f);
        EXPECT_EQ(points.back().x, 6.0f);
        ASSERT_EQ(Points(grown - 1).size(), 1u) << "a particle past the old rings records once they cover it";
        EXPECT_EQ(Points(grown - 1)[0].x, 2.0f) << "born at the origin, it moved twice";
        m_Particles->Release();
        m_Particles = nullptr;
    }
    EXPECT_EQ(allocator.LiveBlocks(), 0);
    EXPECT_EQ(allocator.m_ForeignFrees, 0);
    GetMemoryManager().RemoveCustomAllocator(label);
}

TEST_F(TrailModuleTest, AChangeOfSpaceEmptiesEveryTrailAndTheSameValueKeepsThem)
{
    ParticleSystemParticles& p = Make(2);
    Step(0.1f, 1.0f);
    ASSERT_EQ(p.trailPositions.GetCount(1), 1u);
    m_Module.SetWorldSpace(false);
    Step(0.1f);
    EXPECT_EQ(p.trailPositions.GetCount(1), 1u);
    m_Module.SetWorldSpace(true);
    EXPECT_TRUE(m_Module.worldSpaceChanged);
    // The system simulates in local space here: the points go to the world through its transform.
    m_State.localToWorld.SetTranslate(Vector3f(0.0f, 5.0f, 0.0f));
    Step(0.1f);
    EXPECT_FALSE(m_Module.worldSpaceChanged);
    ASSERT_EQ(Points(1).size(), 1u) << "emptied, then the first point of the new space";
    EXPECT_EQ(Points(1)[0].y, 5.0f);
    EXPECT_EQ(Points(1)[0].x, 1.0f);
    // A world-space system's points need no transform.
    m_Settings.moveWithTransform = kParticleSimulationWorld;
    Step(0.1f, 1.0f);
    EXPECT_EQ(Points(1).back().y, 0.0f);
}

TEST_F(TrailModuleTest, TheTrailLifetimeFollowsTheDrawTheCurrentAgeAndTheLargestAxisOfASize)
{
    ParticleSystemParticles& p = Make(1);
    m_Module.minVertexDistance = 0.0f;
    // Between two constants: each particle's own draw, the same in every step.
    m_Module.lifetime.Reset(kMinMaxCurveTwoScalars, 0.3f);
    m_Module.lifetime.SetMinScalar(0.1f);
    const float r = GetParticleRandomValue(p.randomSeed[0], TrailModule::kRandomLifetime);
    const double life = (0.1f + r * (0.3f - 0.1f)) / 0.1f;
    Step(0.125f, 1.0f);
    // Steps until the first point is older than its life: it goes in the first step past it (and
    // the empty trail records the particle's place again at once).
    int steps = 0;
    while (Points(0).front().time == 0.125f && steps < 100)
    {
        Step(0.125f);
        ++steps;
    }
    EXPECT_EQ(steps, int(std::floor(life / 0.125)) + 1) << life;
    EXPECT_GT(life, 1.0);

    // The size scales the life; a 3D size by its largest axis.
    ParticleSystemParticles& q = p;
    q.trailPositions.ClearSlots(0, 1);
    m_Module.lifetime.Reset(kMinMaxCurveScalar, 0.1f);
    m_Module.sizeAffectsLifetime = true;
    q.EnableSize3D();
    q.size.x[0] = 0.5f;
    q.size.y[0] = 3.0f;
    q.size.z[0] = 2.0f;
    Step(0.5f, 1.0f);
    const float stamped = Points(0).front().time;
    for (int k = 0; k < 6; ++k)
        Step(0.5f);
    EXPECT_EQ(Points(0).front().time, stamped) << "3 s of life: six half-second steps later it stays";
    Step(0.5f);
    ASSERT_EQ(Points(0).size(), 1u);
    EXPECT_NE(Points(0).front().time, stamped);
}

TEST_F(TrailModuleTest, TheClockStepsBackWithItsPointsLongBeforeAFloatSumWouldStall)
{
    ParticleSystemParticles& p = Make(1);
    m_Module.minVertexDistance = 0.0f;
    m_Module.lifetime.Reset(kMinMaxCurveScalar, 0.1f);
    // Just short of the rebase; a float sum of sixtieths would stop advancing near 2^19 s.
    m_Module.trailClock = TrailModule::kClockRebase - 0.5f;
    Step(0.25f, 1.0f);
    Step(0.25f, 1.0f);
    ASSERT_LT(m_Module.trailClock, 1.0f);
    const std::vector<ParticleTrailPosition> points = Points(0);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].time, -0.25f);
    EXPECT_EQ(points[1].time, 0.0f);
    // The first point still lives exactly one second, to 0.75 on the new clock.
    for (int k = 0; k < 3; ++k)
        Step(0.25f);
    EXPECT_EQ(Points(0).front().time, -0.25f);
    Step(0.25f);
    EXPECT_EQ(Points(0).front().time, 0.0f);
    EXPECT_EQ(p.trailPositions.GetCount(0), 1u);
}

TEST_F(TrailModuleTest, ResetAndStoredValuesRestartTheTrails)
{
    Make(1);
    Step(0.25f, 1.0f);
    m_Module.Reset();
    EXPECT_EQ(m_Module.trailClock, 0.0f);
    EXPECT_FALSE(m_Module.GetEnabled());
    EXPECT_EQ(m_Module.ratio, 1.0f);
    EXPECT_EQ(m_Module.minVertexDistance, 0.2f);
    EXPECT_TRUE(m_Module.dieWithParticles);
    EXPECT_TRUE(m_Module.worldSpaceChanged) << "points of the old clock would outlive their trail";
    m_Module.SetEnabled(true);
    Step(0.25f, 1.0f);
    ASSERT_EQ(Points(0).size(), 1u);
    EXPECT_EQ(Points(0)[0].time, 0.25f);
}
