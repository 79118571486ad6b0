/*
 * Checks the particle storage from one thread: how its arrays grow together, what switched-on
 * groups start with, and how particles travel to and from records, custom data vectors and other
 * slots. Most tests share a fixture that creates the storage, fills it through Emit and Write with
 * values computed from the particle index, and releases it at the end. Because the values follow
 * from the index, a test can tell which particle and which attribute a number came from. The last
 * test exercises the bit set on its own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Particles/Storage/ParticleRecord.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"

namespace
{
// A storage under "Particles" that the test drops at its end; the label must then be back where it was.
class ParticleStorageTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Measured before Create, so that the storage object itself counts as a leak if it
        // outlives the test.
        m_LiveBefore = GetMemoryLabelLiveBytes(kMemParticles);
        m_Particles = ParticleSystemParticles::Create(kMemParticles);
    }
    void TearDown() override
    {
        // The fixture must be the only holder here. A test that takes a reference and keeps it
        // makes this Release return false and leaves the bytes charged.
        EXPECT_TRUE(m_Particles->Release());
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemParticles), m_LiveBefore);
    }

    // Grows to `count` particles the way the owner does, particle i with attributes derived from i.
    void Emit(size_t count)
    {
        ParticleSystemParticles& p = *m_Particles;
        const size_t first = p.GetParticleCount();
        // Reserving comes first because Resize alone does not promise the three spare slots that
        // four-wide passes and FillTail touch. For 10 particles the need is 13, which gives a
        // capacity of 32.
        p.ReserveForCount(count);
        p.Resize(count);
        // Only indexes from the old count on are written, so earlier particles keep what a test
        // stored in them. With a count below the old one the loop does not run and the call just
        // shrinks the storage.
        for (size_t i = first; i < count; ++i)
            Write(i, static_cast<float>(i));
    }
    // Gives nearly every attribute its own offset or factor of v, so that a value landing in the
    // wrong array shows up. Optional groups are written only while their flag is set, since their
    // arrays may be unallocated or shorter than the count. The noise groups, trail rings and
    // trigger bits are not written here.
    void Write(size_t i, float v)
    {
        ParticleSystemParticles& p = *m_Particles;
        p.position.x[i] = v;
        p.position.y[i] = v + 0.25f;
        p.position.z[i] = v + 0.5f;
        p.velocity.x[i] = -v;
        p.velocity.y[i] = -v - 1.0f;
        p.velocity.z[i] = -v - 2.0f;
        p.moduleVelocity.x[i] = 2.0f * v;
        p.moduleVelocity.y[i] = 3.0f * v;
        p.moduleVelocity.z[i] = 4.0f * v;
        p.rotation.z[i] = v * 0.1f;
        p.size.x[i] = 1.0f + v;
        // The index is added to the lowest byte of the packed colour, so indexes up to 255 do not
        // carry into the next byte.
        p.color[i] = ColorRGBA32::FromPacked(0x01020300u + static_cast<uint32_t>(v));
        p.randomSeed[i] = 1000u + static_cast<uint32_t>(v);
        p.agePercent[i] = v;
        // The start lifetime is v + 1 rather than v, which keeps particle 0 from dividing by zero.
        p.inverseStartLifetime[i] = 1.0f / (v + 1.0f);
        if (p.UsesRotation3D())
        {
            p.rotation.x[i] = v + 0.1f;
            p.rotation.y[i] = v + 0.2f;
        }
        if (p.UsesAngularVelocity())
            p.angularVelocity.z[i] = v + 0.3f;
        if (p.UsesInheritedVelocity())
            p.inheritedVelocity.y[i] = v + 0.4f;
        if (p.UsesRotationAxis())
            p.rotationAxis.x[i] = v + 0.5f;
        if (p.UsesSize3D())
        {
            p.size.y[i] = v + 0.6f;
            p.size.z[i] = v + 0.7f;
        }
        if (p.UsesCurrentSize())
            p.currentSize.x[i] = v + 0.8f;
        for (int32_t a = 0; a < p.GetEmissionAccumulatorCount(); ++a)
            p.emissionAccumulator[a][i] = v + 0.9f + static_cast<float>(a);
        // Sets the bits of particles 1, 4, 7 and so on, a pattern that differs between neighbours.
        if (p.UsesLightFlags())
            p.lightFlags.Assign(i, (i % 3) == 1);
        for (int32_t s = 0; s < 2; ++s)
        {
            if (p.UsesCustomData(s))
                p.customData[s].w[i] = v + 10.0f * static_cast<float>(s + 1);
        }
    }
    // Every array in use has the count as its size and the storage's capacity.
    void ExpectInStep() const
    {
        const ParticleSystemParticles& p = *m_Particles;
        const size_t count = p.GetParticleCount();
        auto check = [&](const auto& array, const char* name) {
            // The size must match exactly, while the capacity may be larger than that of
            // position.x, which GetCapacity reports.
            EXPECT_EQ(array.size(), count) << name;
            EXPECT_GE(array.capacity(), p.GetCapacity()) << name;
        };
        check(p.velocity.z, "velocity");
        check(p.moduleVelocity.x, "moduleVelocity");
        check(p.rotation.z, "rotation z");
        check(p.size.x, "size x");
        check(p.color, "color");
        check(p.randomSeed, "randomSeed");
        check(p.agePercent, "agePercent");
        check(p.inverseStartLifetime, "inverseStartLifetime");
        if (p.UsesRotation3D())
            check(p.rotation.y, "rotation y");
        if (p.UsesAngularVelocity())
            check(p.angularVelocity.z, "angularVelocity z");
        // The x and y arrays of the angular velocity are in use only when both groups are on; with
        // angular velocity alone just z is kept.
        if (p.UsesAngularVelocity() && p.UsesRotation3D())
            check(p.angularVelocity.x, "angularVelocity x");
        if (p.UsesSize3D())
            check(p.size.z, "size z");
        if (p.UsesCurrentSize())
            check(p.currentSize.x, "currentSize x");
        if (p.UsesInheritedVelocity())
            check(p.inheritedVelocity.z, "inheritedVelocity");
        if (p.UsesRotationAxis())
            check(p.rotationAxis.y, "rotationAxis");
        if (p.UsesNoiseSum())
            check(p.noiseSum.x, "noiseSum");
        if (p.UsesNoiseValue())
            check(p.noiseValue.z, "noiseValue");
        for (int32_t a = 0; a < p.GetEmissionAccumulatorCount(); ++a)
            check(p.emissionAccumulator[a], "emissionAccumulator");
        for (int32_t s = 0; s < 2; ++s)
        {
            if (p.UsesCustomData(s))
                check(p.customData[s].w, "customData");
        }
        if (p.UsesLightFlags())
        {
            // Light flags and trail rings are sized by the capacity and not by the count, so they
            // get a lower bound here instead of the size check above.
            EXPECT_GE(p.lightFlags.GetBitCount(), p.GetCapacity());
        }
        if (p.UsesTrailRings())
        {
            EXPECT_GE(p.trailPositions.GetRingCapacity(), p.GetCapacity());
        }
    }
    // The slots from the count to the next multiple of four hold copies of the last particle.
    void ExpectTailOfCopies() const
    {
        const ParticleSystemParticles& p = *m_Particles;
        const size_t count = p.GetParticleCount();
        // Needs at least one particle, because a count of 0 would wrap around to the largest
        // size_t.
        const size_t last = count - 1;
        // Five particles give slots 5, 6 and 7; four give none, since (4 + 3) rounded down to a
        // multiple of 4 is 4 again.
        for (size_t slot = count; slot < ((count + 3) & ~size_t(3)); ++slot)
        {
            SCOPED_TRACE(slot);
            // The slot lies past the array's size but inside its capacity, so it is read through
            // data() and not by indexing the array.
            EXPECT_EQ(p.position.x.data()[slot], p.position.x[last]);
            EXPECT_EQ(p.velocity.y.data()[slot], p.velocity.y[last]);
            EXPECT_EQ(p.size.x.data()[slot], p.size.x[last]);
            EXPECT_EQ(p.randomSeed.data()[slot], p.randomSeed[last]);
            EXPECT_EQ(p.agePercent.data()[slot], p.agePercent[last]);
            if (p.UsesCustomData(1))
            {
                EXPECT_EQ(p.customData[1].w.data()[slot], p.customData[1].w[last]);
            }
        }
    }

    ParticleSystemParticles* m_Particles = nullptr;
    int64_t m_LiveBefore = 0;
};
} // namespace

TEST_F(ParticleStorageTest, ANewStorageIsEmptyWithEveryGroupOffAndOneReference)
{
    const ParticleSystemParticles& p = *m_Particles;
    EXPECT_EQ(p.GetParticleCount(), 0u);
    EXPECT_EQ(p.GetCapacity(), 0u);
    EXPECT_EQ(p.GetReferenceCount(), 1);
    EXPECT_FALSE(p.UsesRotationAxis() || p.UsesAngularVelocity() || p.UsesCurrentSize() || p.UsesRotation3D()
        || p.UsesSize3D() || p.UsesInheritedVelocity() || p.UsesNoiseSum() || p.UsesNoiseValue() || p.UsesLightFlags()
        || p.UsesTrailRings() || p.UsesCustomData(0) || p.UsesCustomData(1) || p.RecordsCollisionEvents()
        || p.KeepsTriggerState());
    EXPECT_EQ(p.GetEmissionAccumulatorCount(), 0);
    // The length stays 0 until the rings are laid out for the first time, which raises it to 4.
    EXPECT_EQ(p.trailPositions.GetRingLength(), 0u);
}

TEST_F(ParticleStorageTest, ResizeToTheCountAndReserveAtOrBelowTheCapacityChangeNothing)
{
    Emit(10);
    ParticleSystemParticles& p = *m_Particles;
    const size_t capacity = p.GetCapacity();
    // Keeping the address lets the test notice a reallocation that would leave both count and
    // capacity looking the same.
    const float* positions = p.position.x.data();
    p.Resize(10);
    p.Reserve(capacity);
    p.Reserve(1);
    EXPECT_EQ(p.GetParticleCount(), 10u);
    EXPECT_EQ(p.GetCapacity(), capacity);
    EXPECT_EQ(p.position.x.data(), positions);
    EXPECT_EQ(p.position.x[9], 9.0f);
}

TEST_F(ParticleStorageTest, EveryGroupStaysInStepWithACapacityOfThirtyTwosAndATailOfCopies)
{
    ParticleSystemParticles& p = *m_Particles;
    p.EnableRotationAxis();
    p.EnableAngularVelocity();
    p.EnableCurrentSize();
    p.EnableRotation3D();
    p.EnableSize3D();
    p.EnableInheritedVelocity();
    p.EnableNoiseSum();
    p.EnableNoiseValue();
    p.EnableLightFlags();
    p.EnableTrailRings();
    p.EnableCustomData(0);
    p.EnableCustomData(1);
    p.SetEmissionAccumulatorCount(2);
    p.SetTriggerStateEnabled(true);

    // Growth and shrinking in the owner's steps, across multiples of 4 and of 32.
    const size_t counts[] = {1, 4, 5, 29, 30, 32, 33, 3, 64, 97, 98, 2, 200};
    // The counts sit around the points where the capacity has to grow. 29 needs 32 slots and still
    // fits in 32, 30 needs 33 and moves to 64, 64 needs 67 and moves to 96, 97 needs 100 and moves
    // to 128, and 200 needs 203 and ends at 224. The drops to 3 and 2 must leave the capacity
    // alone.
    for (size_t count : counts)
    {
        SCOPED_TRACE(count);
        Emit(count);
        if (p.GetParticleCount() > count)
            p.Resize(count);
        ASSERT_EQ(p.GetParticleCount(), count);
        EXPECT_EQ(p.GetCapacity() % 32, 0u);
        EXPECT_GE(p.GetCapacity(), count + 3);
        ExpectInStep();
        // The trigger bits follow the particle count and not the capacity, hence the weaker bound
        // than for the light flags.
        EXPECT_GE(p.triggerInsideFlags.GetBitCount(), count);
        p.FillTail();
        ExpectTailOfCopies();
        // Particle i still holds i after any mix of steps: shrinking keeps the lower indexes, and
        // growth rewrites everything from the old count on, including the copies FillTail left
        // there.
        EXPECT_EQ(p.position.x[count - 1], static_cast<float>(count - 1));
    }
}

TEST_F(ParticleStorageTest, NewParticlesOfAResizeGetClearBitsEmptyRingsAndZeroCustomData)
{
    ParticleSystemParticles& p = *m_Particles;
    p.EnableTrailRings();
    p.EnableCustomData(1);
    p.SetTriggerStateEnabled(true);
    Emit(6);
    for (size_t i = 0; i < 6; ++i)
    {
        p.customData[1].x[i] = 7.0f;
        p.triggerInsideFlags.Assign(i, true);
        // Two points at positions 0 and 1, with the head on the newer one.
        p.trailPositions.SetRing(i, 1, 0, 2);
    }
    // The capacity does not change between these two calls, so the old values of particles 2 to 5
    // are still in memory. Resize itself has to reset them when the count rises again; fresh
    // memory cannot do it.
    p.Resize(2);
    p.Resize(6);
    for (size_t i = 2; i < 6; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(p.customData[1].x[i], 0.0f);
        EXPECT_EQ(p.trailPositions.GetHead(i), p.trailPositions.GetRingLength() - 1);
        EXPECT_EQ(p.trailPositions.GetCount(i), 0u);
    }
    EXPECT_EQ(p.customData[1].x[1], 7.0f);
    EXPECT_EQ(p.trailPositions.GetCount(1), 2u);
    // Growing past the bits made clear bits; the kept ones stay.
    p.Reserve(p.GetCapacity() + 32);
    p.Resize(p.GetCapacity());
    // Particle 5 went away with the shrink to 2 and came back, and its bit is still expected to be
    // set. The clear bit is expected at index 63, which the set had not covered before.
    EXPECT_TRUE(p.triggerInsideFlags.Test(5));
    EXPECT_FALSE(p.triggerInsideFlags.Test(p.GetParticleCount() - 1));
}

TEST_F(ParticleStorageTest, SwitchingOnThreeDimensionalRotationRestartsAllAngularVelocitiesAtZero)
{
    ParticleSystemParticles& p = *m_Particles;
    p.EnableAngularVelocity();
    Emit(7);
    // A nonzero z makes the reset visible: switching on 3D rotation adds x and y to the angular
    // velocity and also sets the existing z back to zero.
    for (size_t i = 0; i < 7; ++i)
        p.angularVelocity.z[i] = 3.0f;
    p.EnableRotation3D();
    ExpectInStep();
    for (size_t i = 0; i < 7; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(p.angularVelocity.x[i], 0.0f);
        EXPECT_EQ(p.angularVelocity.y[i], 0.0f);
        EXPECT_EQ(p.angularVelocity.z[i], 0.0f);
        EXPECT_EQ(p.rotation.x[i], 0.0f);
        EXPECT_EQ(p.rotation.y[i], 0.0f);
        // The rotation itself keeps its z; only the added x and y axes start at zero.
        EXPECT_EQ(p.rotation.z[i], static_cast<float>(i) * 0.1f);
    }
}

TEST_F(ParticleStorageTest, SwitchingOnGroupsFillsTheirDefaults)
{
    ParticleSystemParticles& p = *m_Particles;
    Emit(9);
    // Switched on before the 3D size, so that the later switch also has to fill y and z of the
    // current size. The values 2i differ from size.x, which is 1 + i, for every particle except 1,
    // so a copy from the wrong array would be noticed.
    p.EnableCurrentSize();
    for (size_t i = 0; i < 9; ++i)
        p.currentSize.x[i] = 2.0f * static_cast<float>(i);
    p.EnableSize3D();
    p.EnableRotationAxis();
    p.EnableInheritedVelocity();
    p.EnableNoiseSum();
    p.EnableCustomData(0);
    ExpectInStep();
    for (size_t i = 0; i < 9; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(p.size.y[i], p.size.x[i]);
        EXPECT_EQ(p.size.z[i], p.size.x[i]);
        EXPECT_EQ(p.currentSize.y[i], 2.0f * static_cast<float>(i));
        EXPECT_EQ(p.currentSize.z[i], 2.0f * static_cast<float>(i));
        EXPECT_EQ(p.rotationAxis.x[i], 0.0f);
        // The default axis is the unit vector along y, not zero like the other groups.
        EXPECT_EQ(p.rotationAxis.y[i], 1.0f);
        EXPECT_EQ(p.rotationAxis.z[i], 0.0f);
        EXPECT_EQ(p.inheritedVelocity.x[i], 0.0f);
        EXPECT_EQ(p.noiseSum.z[i], 0.0f);
        EXPECT_EQ(p.customData[0].w[i], 0.0f);
    }
    // A cleared 3D size is neither resized nor copied; switching it on again refills it from x.
    p.DisableSize3D();
    Emit(12);
    // While the flag is clear, y keeps its 9 elements although x has grown to 12. Code that reads
    // size.y must therefore ask UsesSize3D first.
    EXPECT_EQ(p.size.y.size(), 9u);
    p.EnableSize3D();
    // Particle 11 did not exist when y was last in use, so its value can only come from the
    // refill.
    EXPECT_EQ(p.size.y[11], p.size.x[11]);
}

TEST_F(ParticleStorageTest, RecordsFromAStorageWithoutGroupsCarryTheDefaults)
{
    Emit(3);
    ParticleRecord records[3];
    // A known byte pattern in every field separates those CopyToRecords writes from those it
    // leaves alone.
    memset(records, 0x7F, sizeof(records));
    m_Particles->CopyToRecords(records, 3, 0);
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        const ParticleRecord& r = records[i];
        const float v = static_cast<float>(i);
        EXPECT_EQ(r.position[1], v + 0.25f);
        EXPECT_EQ(r.velocity[2], -v - 2.0f);
        EXPECT_EQ(r.moduleVelocity[0], 2.0f * v);
        EXPECT_EQ(r.inheritedVelocity[0], 0.0f);
        EXPECT_EQ(r.inheritedVelocity[1], 0.0f);
        EXPECT_EQ(r.inheritedVelocity[2], 0.0f);
        EXPECT_EQ(r.rotationAxis[0], 0.0f);
        EXPECT_EQ(r.rotationAxis[1], 1.0f);
        EXPECT_EQ(r.rotationAxis[2], 0.0f);
        EXPECT_EQ(r.rotation[0], 0.0f);
        EXPECT_EQ(r.rotation[1], 0.0f);
        EXPECT_EQ(r.rotation[2], v * 0.1f);
        EXPECT_EQ(r.size[0], 1.0f + v);
        // Without 3D size a record still carries three sizes, and y and z repeat x.
        EXPECT_EQ(r.size[1], 1.0f + v);
        EXPECT_EQ(r.size[2], 1.0f + v);
        EXPECT_EQ(r.color, 0x01020300u + static_cast<uint32_t>(i));
        EXPECT_EQ(r.randomSeed, 1000u + static_cast<uint32_t>(i));
        EXPECT_FLOAT_EQ(r.startLifetime, v + 1.0f);
        // The remaining lifetime is the unused share of the start lifetime. Particle 2 has age 2
        // percent and start lifetime 3, which gives 0.98 × 3 = 2.94. The comparison allows for
        // rounding, because the start lifetime is recovered from its stored inverse.
        EXPECT_FLOAT_EQ(r.remainingLifetime, (1.0f - v * 0.01f) * (v + 1.0f));
        EXPECT_EQ(r.emissionAccumulator[0], 0.0f);
        EXPECT_EQ(r.emissionAccumulator[1], 0.0f);
        // Without the angular-velocity group the caller's bytes stay.
        uint32_t untouched;
        // The bytes are copied into an integer so that the check compares the exact pattern and
        // not a float value.
        memcpy(&untouched, &r.angularVelocity[2], sizeof(untouched));
        EXPECT_EQ(untouched, 0x7F7F7F7Fu);
    }
}

TEST_F(ParticleStorageTest, RecordsRoundTripThroughEveryGroupAndAbsentGroupsTakeNothing)
{
    ParticleSystemParticles& p = *m_Particles;
    Emit(4);
    ParticleRecord record{};
    for (int c = 0; c < 3; ++c)
    {
        record.position[c] = 1.0f + c;
        record.velocity[c] = 2.0f + c;
        record.moduleVelocity[c] = 3.0f + c;
        record.inheritedVelocity[c] = 4.0f + c;
        record.rotationAxis[c] = 5.0f + c;
        record.rotation[c] = 6.0f + c;
        record.angularVelocity[c] = 7.0f + c;
        record.size[c] = 8.0f + c;
    }
    record.color = 0xAABBCCDDu;
    record.randomSeed = 77u;
    record.startLifetime = 4.0f;
    record.remainingLifetime = 3.0f;
    record.emissionAccumulator[0] = 0.5f;
    record.emissionAccumulator[1] = 0.75f;

    // Without groups: only the always-present attributes and rotation z are taken.
    p.CopyFromRecords(&record, 1, 2);
    EXPECT_EQ(p.rotation.z[2], 8.0f);
    EXPECT_EQ(p.size.x[2], 8.0f);
    // With 3 of 4 seconds remaining, a quarter of the life is over, so the age is 25 percent and
    // the inverse is 0.25.
    EXPECT_FLOAT_EQ(p.agePercent[2], 25.0f);
    EXPECT_FLOAT_EQ(p.inverseStartLifetime[2], 0.25f);
    ParticleRecord back{};
    p.CopyToRecords(&back, 1, 2);
    // The record offered 6 for this axis, but without the 3D group nothing was stored and the
    // default comes back. In the same way size[2] returns the x value 8 and not the 10 it was
    // given.
    EXPECT_EQ(back.rotation[0], 0.0f);
    EXPECT_EQ(back.size[2], 8.0f);
    EXPECT_EQ(back.rotationAxis[1], 1.0f);

    // All groups have to be on before the copy, both because absent ones ignore the record and
    // because switching on 3D rotation zeroes the angular velocities.
    p.EnableRotationAxis();
    p.EnableInheritedVelocity();
    p.EnableAngularVelocity();
    p.EnableRotation3D();
    p.EnableSize3D();
    p.SetEmissionAccumulatorCount(2);
    p.CopyFromRecords(&record, 1, 1);
    p.CopyToRecords(&back, 1, 1);
    // Compares raw bytes, as many as lie before color in the record, so these values must come
    // back bit for bit. The lifetimes are checked separately with a tolerance, since they pass
    // through a percentage and an inverse.
    EXPECT_EQ(memcmp(back.position, record.position, offsetof(ParticleRecord, color)), 0);
    EXPECT_EQ(back.color, record.color);
    EXPECT_EQ(back.randomSeed, record.randomSeed);
    EXPECT_FLOAT_EQ(back.startLifetime, 4.0f);
    EXPECT_FLOAT_EQ(back.remainingLifetime, 3.0f);
    EXPECT_EQ(back.emissionAccumulator[0], 0.5f);
    EXPECT_EQ(back.emissionAccumulator[1], 0.75f);

    // A count of 0 or less copies nothing.
    ParticleRecord other = record;
    other.position[0] = -100.0f;
    p.CopyFromRecords(&other, 0, 0);
    // The count is signed, and a negative one must not turn into a huge unsigned loop bound.
    // Particle 0 would show -100 if either call had copied the record.
    p.CopyFromRecords(&other, -3, 0);
    EXPECT_EQ(p.position.x[0], 0.0f);
}

TEST_F(ParticleStorageTest, ARecordWithoutLifetimeGivesAgeZeroAndAnInfiniteInverse)
{
    ParticleSystemParticles& p = *m_Particles;
    Emit(1);
    struct Case
    {
        float startLifetime;
        float remainingLifetime;
        float agePercent;
        float inverse;
        float startBack;
    };
    const float infinity = std::numeric_limits<float>::infinity();
    // The plain formula (1 - remaining / start) × 100 fails at both extremes: a start of 0 gives
    // minus infinity and an infinite start gives 100, while both must yield age 0. The inverse
    // follows ordinary float division, so 0 and infinity swap and swap back on the way out. The
    // last row is the normal case: 0.5 of 2 remaining is an age of 75 percent.
    const Case cases[] = {
        {0.0f, 5.0f, 0.0f, infinity, 0.0f},
        {infinity, 5.0f, 0.0f, 0.0f, infinity},
        {2.0f, 0.5f, 75.0f, 0.5f, 2.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.startLifetime);
        ParticleRecord record{};
        record.startLifetime = c.startLifetime;
        record.remainingLifetime = c.remainingLifetime;
        p.CopyFromRecords(&record, 1, 0);
        EXPECT_EQ(p.agePercent[0], c.agePercent);
        EXPECT_EQ(p.inverseStartLifetime[0], c.inverse);
        ParticleRecord back{};
        p.CopyToRecords(&back, 1, 0);
        EXPECT_EQ(back.startLifetime, c.startBack);
    }
}

TEST_F(ParticleStorageTest, CustomDataCopiesOnlyAsManyValuesAsBothSidesHold)
{
    ParticleSystemParticles& p = *m_Particles;
    Emit(3);
    p.EnableCustomData(1);
    Vector4f many[5];
    for (int i = 0; i < 5; ++i)
        many[i] = Vector4f(1.0f + i, 2.0f + i, 3.0f + i, 4.0f + i);
    p.SetCustomData(1, many, 5);
    EXPECT_EQ(p.customData[1].w.size(), 3u);
    // Particle 2 takes the third vector, whose y is 2 + 2 = 4. The fourth and fifth vectors have
    // no particle and are dropped without growing the arrays.
    EXPECT_EQ(p.customData[1].y[2], 4.0f);
    EXPECT_EQ(p.customData[0].x.size(), 0u);

    Vector4f few[2] = {Vector4f(-1, -1, -1, -1), Vector4f(-1, -1, -1, -1)};
    p.GetCustomData(1, few, 2);
    EXPECT_EQ(few[1].z, 4.0f);
    Vector4f wide[5];
    for (Vector4f& v : wide)
        v = Vector4f(-9, -9, -9, -9);
    p.GetCustomData(1, wide, 5);
    EXPECT_EQ(wide[2].w, 6.0f);
    // Only three particles exist, so entries 3 and 4 of the caller's array keep what they held.
    EXPECT_EQ(wide[3].x, -9.0f);
}

TEST_F(ParticleStorageTest, TrailRingsStartEmptyAndReserveRebasesThemInOrder)
{
    ParticleSystemParticles& p = *m_Particles;
    // Reserved ahead of Emit, because 10 particles alone would get a capacity of 32. The rings are
    // laid out for all 64 slots and not just for the 10 live ones.
    p.Reserve(64);
    Emit(10);
    ASSERT_EQ(p.GetCapacity(), 64u);
    p.EnableTrailRings();
    ParticleTrailRings& rings = p.trailPositions;
    ASSERT_EQ(rings.GetRingCapacity(), 64u);
    ASSERT_EQ(rings.GetRingLength(), 4u);
    for (size_t slot = 0; slot < 64; ++slot)
    {
        // An empty ring's head sits on its last position, so that advancing it by one puts the
        // first point at position 0.
        ASSERT_EQ(rings.GetHead(slot), 3u) << slot;
        ASSERT_EQ(rings.GetStart(slot), 0u) << slot;
        ASSERT_EQ(rings.GetCount(slot), 0u) << slot;
    }
    // Slot i holds min(i, 4) entries whose ring starts at i mod 4: time stamps k for the k-th oldest.
    for (size_t slot = 0; slot < 10; ++slot)
    {
        const uint64_t count = slot < 4 ? slot : 4;
        const uint64_t start = slot % 4;
        // The head is start + count - 1 around the ring; adding 3 instead of subtracting 1 keeps
        // the unsigned sum from wrapping when both are 0. Slot 6 has start 2 and count 4, so its
        // head is 9 mod 4 = 1 and its entries run through positions 2, 3, 0, 1.
        rings.SetRing(slot, (start + count + 3) % 4, start, count);
        for (uint64_t k = 0; k < count; ++k)
            rings.GetEntry(slot, (start + k) % 4) = ParticleTrailPosition{float(slot), 0.0f, 0.0f, float(k)};
    }
    // Growing the capacity rebuilds the ring block, and every ring is unrolled to begin at
    // position 0. In slot 6 the entry with time stamp 2 moves from position 0 to position 2.
    p.Reserve(96);
    EXPECT_EQ(rings.GetRingCapacity(), 96u);
    for (size_t slot = 0; slot < 96; ++slot)
    {
        SCOPED_TRACE(slot);
        const uint64_t count = slot < 10 ? (slot < 4 ? slot : 4) : 0;
        ASSERT_EQ(rings.GetCount(slot), count);
        EXPECT_EQ(rings.GetStart(slot), 0u);
        EXPECT_EQ(rings.GetHead(slot), (count + 3) % 4);
        for (uint64_t k = 0; k < count; ++k)
        {
            EXPECT_EQ(rings.GetEntry(slot, k).x, float(slot));
            EXPECT_EQ(rings.GetEntry(slot, k).time, float(k));
        }
    }
}

TEST_F(ParticleStorageTest, CopyingAParticleCopiesEveryGroupAndItsRingAtTheSamePositions)
{
    ParticleSystemParticles& p = *m_Particles;
    p.Reserve(32);
    p.EnableTrailRings();
    p.EnableLightFlags();
    p.EnableRotation3D();
    p.EnableAngularVelocity();
    p.EnableCustomData(0);
    p.SetEmissionAccumulatorCount(1);
    p.SetTriggerStateEnabled(true);
    // Emitted after the switches, so that Write fills the optional groups as well; particles
    // emitted earlier would carry only the groups' defaults.
    Emit(8);
    ParticleTrailRings& rings = p.trailPositions;
    rings.SetRing(5, 0, 2, 3); // entries at ring positions 2, 3, 0
    for (uint64_t position : {2u, 3u, 0u})
        rings.GetEntry(5, position) = ParticleTrailPosition{5.0f, float(position), 1.0f, float(position) * 0.5f};
    rings.SetRing(2, 3, 0, 0);
    p.lightFlags.Assign(5, false);
    // Emit leaves the light bits of both 2 and 5 clear. Setting the target's bit makes sure the
    // copy can clear a bit and not only set one.
    p.lightFlags.Assign(2, true);
    p.triggerInsideFlags.Assign(5, true);

    p.CopyParticle(2, 5);
    EXPECT_EQ(p.position.x[2], 5.0f);
    EXPECT_EQ(p.rotation.y[2], 5.2f);
    EXPECT_EQ(p.angularVelocity.z[2], 5.3f);
    EXPECT_EQ(p.customData[0].w[2], 15.0f);
    EXPECT_EQ(p.emissionAccumulator[0][2], 5.9f);
    EXPECT_FALSE(p.lightFlags.Test(2));
    EXPECT_FALSE(p.triggerInsideFlags.Test(2)) << "the trigger-inside bit is not copied";
    // Unlike a rebuild, a copy does not unroll the ring: start stays 2 and the entries keep
    // positions 2, 3 and 0.
    EXPECT_EQ(rings.GetHead(2), 0u);
    EXPECT_EQ(rings.GetStart(2), 2u);
    EXPECT_EQ(rings.GetCount(2), 3u);
    for (uint64_t position : {2u, 3u, 0u})
    {
        EXPECT_EQ(rings.GetEntry(2, position).y, float(position));
        EXPECT_EQ(rings.GetEntry(2, position).time, float(position) * 0.5f);
    }
}

TEST_F(ParticleStorageTest, SwitchesOfTheListsAccumulatorsAndBitSetsFollowTheirRules)
{
    ParticleSystemParticles& p = *m_Particles;
    Emit(5);
    p.SetCollisionEventsEnabled(true);
    p.collisionEvents.push_back(ParticleCollisionEventRecord{});
    p.SetCollisionEventsEnabled(true);
    EXPECT_EQ(p.collisionEvents.size(), 1u) << "an unchanged value changes nothing";
    p.SetCollisionEventsEnabled(false);
    EXPECT_EQ(p.collisionEvents.size(), 0u);
    EXPECT_GE(p.collisionEvents.capacity(), 1u);

    p.SetTriggerStateEnabled(true);
    // Exactly one bit per particle, although the capacity is already 32.
    EXPECT_EQ(p.triggerInsideFlags.GetBitCount(), 5u);
    p.SetTriggerStateEnabled(false);
    EXPECT_EQ(p.triggerInsideFlags.GetBitCount(), 0u);
    EXPECT_EQ(p.triggerInsideFlags.GetWords(), nullptr);

    p.SetEmissionAccumulatorCount(2);
    // A marker that must not survive: lowering the count keeps the second array with its old
    // contents, and raising it again has to overwrite them with zeros.
    p.emissionAccumulator[1][4] = 3.0f;
    p.SetEmissionAccumulatorCount(1);
    EXPECT_EQ(p.GetEmissionAccumulatorCount(), 1);
    Emit(7);
    EXPECT_EQ(p.emissionAccumulator[1].size(), 5u) << "arrays past the count are left alone";
    p.SetEmissionAccumulatorCount(2);
    EXPECT_EQ(p.emissionAccumulator[1].size(), 7u);
    EXPECT_EQ(p.emissionAccumulator[1][4], 0.0f) << "raising the count refills with zeros";
    // Counts outside 0 to 2 are clamped, so 5 becomes 2 and -1 becomes 0.
    p.SetEmissionAccumulatorCount(5);
    EXPECT_EQ(p.GetEmissionAccumulatorCount(), 2);
    p.SetEmissionAccumulatorCount(-1);
    EXPECT_EQ(p.GetEmissionAccumulatorCount(), 0);
}

TEST(ParticleBitSet, ResizingKeepsBitsClearsAddedOnesAndTheLastWordsHighBits)
{
    ParticleBitSet bits(kMemDefault);
    bits.Resize(40);
    EXPECT_EQ(bits.GetWordCount(), 2u);
    for (size_t i = 0; i < 40; ++i)
        bits.Assign(i, true);
    bits.Resize(35);
    // Of the second word only bits 32 to 34 remain, which is binary 111.
    EXPECT_EQ(bits.GetWords()[1], 0x7u) << "bits at and above 35 are cleared";
    bits.Resize(70);
    EXPECT_EQ(bits.GetWordCount(), 3u);
    EXPECT_TRUE(bits.Test(34));
    // Bits 35 to 39 were set before the shrink. Had they been left in the last word, they would
    // reappear here as set bits.
    for (size_t i = 35; i < 70; ++i)
        ASSERT_FALSE(bits.Test(i)) << i;
    bits.Resize(10);
    EXPECT_EQ(bits.GetWords()[0], 0x3FFu);
    bits.Resize(0);
    EXPECT_EQ(bits.GetWords(), nullptr);
    EXPECT_EQ(bits.GetWordCount(), 0u);
}
