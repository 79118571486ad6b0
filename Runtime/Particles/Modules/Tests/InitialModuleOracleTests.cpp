/*
 * Checks the initial module's random start values bit for bit against a separate scalar generator,
 * for main emission, script emission and emission with overrides. Module and oracle start from the
 * same seed, and the oracle then repeats the draws in the order expected of the module, one draw
 * per block of four particles for each value. A draw too many, too few or out of order shifts the
 * values after it, so the comparisons pin the order as well as the formulas. That order differs
 * between the three paths. The comparisons are exact, so the order of float operations in the
 * oracle matters as well.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/Particles/Modules/InitialModule.h"
#include "Runtime/Particles/Storage/ParticleEmitParameters.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"

namespace
{
// The test's own generator and formulas, with no particle code: four xorshift lanes seeded
// s + 367 i, each float (w & 0x7FFFFF) times the float of bits 0x34000001.
struct OracleLanes
{
    // Index i is one lane, a generator of its own with four words of state; lane i serves particle
    // i of a block.
    uint32_t x[4], y[4], z[4], w[4];
    // The last draw's raw bits, used for particle seeds, and the same bits as a float for the
    // ranges.
    uint32_t word[4];
    float value[4];

    explicit OracleLanes(uint32_t seed)
    {
        for (int i = 0; i < 4; ++i)
        {
            x[i] = seed + 367u * uint32_t(i);
            // The multiplications wrap modulo 2^32, which is well defined for unsigned values and
            // part of the seeding.
            y[i] = x[i] * 1812433253u + 1u;
            z[i] = y[i] * 1812433253u + 1u;
            w[i] = z[i] * 1812433253u + 1u;
        }
    }
    void Draw()
    {
        // These bits are the float just above 2^-23. For the largest 23-bit value the product
        // rounds to exactly 1, so the range is 0 to 1 with both ends included.
        uint32_t bits = 0x34000001u;
        float factor;
        std::memcpy(&factor, &bits, sizeof(factor));
        for (int i = 0; i < 4; ++i)
        {
            // Takes the oldest word before the shift below overwrites it; the new word then
            // depends on the oldest and the newest one.
            const uint32_t t = x[i] ^ (x[i] << 11);
            x[i] = y[i];
            y[i] = z[i];
            z[i] = w[i];
            w[i] = w[i] ^ (w[i] >> 19) ^ t ^ (t >> 8);
            word[i] = w[i];
            value[i] = float(w[i] & 0x7FFFFFu) * factor;
        }
    }
};

float Between(float lo, float hi, float r)
{
    // Kept in this form on purpose: lo x (1 - r) + hi x r is equal on paper but can round
    // differently, and the tests compare exactly.
    return lo + (hi - lo) * r;
}

uint8_t Byte(float c)
{
    const float v = c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c);
    // Rounds to the nearest byte: 0.6 gives 153, and 0.5 gives 127.5 + 0.5 = 128.
    return uint8_t(v * 255.0f + 0.5f);
}

uint8_t LerpByte(uint8_t lo, uint8_t hi, float r)
{
    // The weight is cut to 0 to 255 while the shift divides by 256, so the upper colour is not
    // quite reached: from 0 to 153 with r = 1 gives (153 x 255 + 128) >> 8 = 152.
    const int k = int(r * 255.0f);
    return uint8_t((int(lo) + (((int(hi) - int(lo)) * k + 128) >> 8)) & 0xFF);
}

float RotationSignValue(uint32_t seed)
{
    // The single per-particle value of the seed plus 4281053604: the first output of a generator seeded there.
    OracleLanes lanes(0);
    // The sum wraps modulo 2^32. Only lane 0 is set and read, so the seed of 0 given to the
    // constructor has no effect.
    const uint32_t s = seed + 4281053604u;
    lanes.x[0] = s;
    lanes.y[0] = s * 1812433253u + 1u;
    lanes.z[0] = lanes.y[0] * 1812433253u + 1u;
    lanes.w[0] = lanes.z[0] * 1812433253u + 1u;
    lanes.Draw();
    return lanes.value[0];
}

struct Ranges
{
    // The axes have different ranges, so swapped axes would show up. sizeZ goes below zero to
    // exercise the clamp to 0.
    float lifetime[2] = {1.0f, 4.0f};
    float size[2] = {0.5f, 2.0f};
    float sizeY[2] = {3.0f, 5.0f};
    float sizeZ[2] = {-1.0f, 1.0f};
    float rotation[2] = {-2.0f, 2.0f};
    float rotationX[2] = {0.25f, 0.75f};
    float rotationY[2] = {-0.5f, 0.0f};
    ColorRGBAf lo{1.0f, 0.0f, 0.2f, 1.0f};
    ColorRGBAf hi{0.0f, 0.6f, 1.0f, 0.5f};
};

void SetBetween(MinMaxCurve& curve, const float range[2])
{
    // Reset chooses the two-scalar mode and takes the upper bound, so the lower one is set after
    // it.
    curve.Reset(kMinMaxCurveTwoScalars, range[1]);
    curve.SetMinScalar(range[0]);
}

void Configure(InitialModule& module, const Ranges& ranges, uint32_t seed)
{
    SetBetween(module.startLifetime, ranges.lifetime);
    SetBetween(module.startSize, ranges.size);
    SetBetween(module.startSizeY, ranges.sizeY);
    SetBetween(module.startSizeZ, ranges.sizeZ);
    SetBetween(module.startRotation, ranges.rotation);
    SetBetween(module.startRotationX, ranges.rotationX);
    SetBetween(module.startRotationY, ranges.rotationY);
    module.startColor.Reset(kMinMaxGradientTwoColors);
    module.startColor.SetMinColor(ranges.lo);
    module.startColor.SetMaxColor(ranges.hi);
    // A particle's rotation is negated unless its sign value is above this, so about half of them
    // turn the other way.
    module.randomizeRotationDirection = 0.5f;
    // Must be the seed the oracle is built with, and nothing may draw from the module before the
    // call under test.
    SeedRandom4(module.random, seed);
}

ColorRGBA32 OracleColor(const Ranges& ranges, float r)
{
    // One random value drives all four channels. The ends become bytes before the blend, which
    // rounds differently from blending floats.
    return ColorRGBA32(LerpByte(Byte(ranges.lo.r), Byte(ranges.hi.r), r), LerpByte(Byte(ranges.lo.g), Byte(ranges.hi.g), r),
        LerpByte(Byte(ranges.lo.b), Byte(ranges.hi.b), r), LerpByte(Byte(ranges.lo.a), Byte(ranges.hi.a), r));
}
} // namespace

TEST(InitialModuleOracle, MainEmissionMatchesTheScalarOracleInEveryDrawOnOneAndThreeAxes)
{
    constexpr int kCount = 1000;
    constexpr uint32_t kSeed = 0xC0FFEEu;
    const Ranges ranges;
    // A batch 6 s late whose particle k was born 0.01 k s after the first: with lifetimes of 1-4 s
    // the first blocks are dead, then dead and live blocks mix, so the live ones are packed
    // together and a dead one draws only its lifetime.
    struct Case
    {
        bool threeAxes;
        float elapsed;
        float spacing;
    };
    // With 6 s elapsed, particle k has lifetime - 6 + 0.01 k seconds left. Even a lifetime of 4 is
    // over for k up to 200, and even one of 1 survives from just past k = 500.
    for (const Case& c : {Case{false, 0.0f, 0.0f}, Case{true, 0.0f, 0.0f}, Case{false, 6.0f, -0.01f}, Case{true, 6.0f, -0.01f}})
    {
        const bool threeAxes = c.threeAxes;
        SCOPED_TRACE(testing::Message() << (threeAxes ? "3D" : "1D") << " elapsed " << c.elapsed);
        InitialModule module;
        Configure(module, ranges, kSeed);
        module.size3D = threeAxes;
        module.rotation3D = threeAxes;
        ParticleSystemParticles* p = ParticleSystemParticles::Create(kMemParticles);
        // The extra axes of the storage are switched on before it is sized, and they match the
        // module's switches here.
        if (threeAxes)
        {
            p->EnableSize3D();
            p->EnableRotation3D();
        }
        p->ReserveForCount(kCount);
        p->Resize(kCount);
        ParticleSystemReadOnlyState settings;
        ParticleEmissionBatch batch;
        batch.particleCount = kCount;
        batch.elapsed = c.elapsed;
        batch.spacing = c.spacing;
        batch.spacedCount = c.spacing != 0.0f ? uint64_t(kCount) : 0u;
        // In: the index of the first particle to write. Out: one past the last one written,
        // checked at the end.
        size_t next = 0;
        module.InitializeEmittedParticles(settings, *p, Matrix4x4f().SetIdentity(), Vector3f(), batch, next);

        OracleLanes oracle(kSeed);
        size_t written = 0;
        size_t deadBlocks = 0;
        for (int first = 0; first < kCount; first += 4)
        {
            // The lifetime comes first, because it alone decides whether the rest of the block is
            // drawn.
            oracle.Draw();
            float lifetime[4];
            float remaining[4];
            bool alive = false;
            for (int i = 0; i < 4; ++i)
            {
                lifetime[i] = std::fmax(Between(ranges.lifetime[0], ranges.lifetime[1], oracle.value[i]), 0.000001f);
                // The spacing is negative, so subtracting this spread gives later particles more
                // time left.
                const float spread = c.spacing != 0.0f ? float(first + i) * c.spacing : 0.0f;
                remaining[i] = lifetime[i] - c.elapsed - spread;
                alive = alive || remaining[i] > 0.0f;
            }
            // A block is dropped only if all four are dead. One live particle keeps its dead
            // neighbours, which are then stored with an age of 100 percent or more.
            if (!alive)
            {
                ++deadBlocks;
                continue;
            }
            // Kept blocks are written next to each other, so the storage index falls behind the
            // emission index after the first dropped block.
            const size_t at = written;
            written += 4;
            oracle.Draw();
            uint32_t seeds[4];
            float sign[4];
            // The seeds use the raw words, not the floats. They come before the rotations because
            // each sign is derived from its particle's seed and costs no draw of its own.
            std::memcpy(seeds, oracle.word, sizeof(seeds));
            for (int i = 0; i < 4; ++i)
                sign[i] = module.randomizeRotationDirection < RotationSignValue(seeds[i]) ? 1.0f : -1.0f;
            float sx[4], sy[4], sz[4];
            oracle.Draw();
            for (int i = 0; i < 4; ++i)
                sx[i] = sy[i] = sz[i] = std::fmax(Between(ranges.size[0], ranges.size[1], oracle.value[i]), 0.0f);
            if (threeAxes)
            {
                oracle.Draw();
                for (int i = 0; i < 4; ++i)
                    sy[i] = std::fmax(Between(ranges.sizeY[0], ranges.sizeY[1], oracle.value[i]), 0.0f);
                oracle.Draw();
                for (int i = 0; i < 4; ++i)
                    sz[i] = std::fmax(Between(ranges.sizeZ[0], ranges.sizeZ[1], oracle.value[i]), 0.0f);
            }
            float rz[4], rx[4] = {0, 0, 0, 0}, ry[4] = {0, 0, 0, 0};
            // Rotation z is drawn before x and y, with or without three axes.
            oracle.Draw();
            for (int i = 0; i < 4; ++i)
                rz[i] = sign[i] * Between(ranges.rotation[0], ranges.rotation[1], oracle.value[i]);
            if (threeAxes)
            {
                oracle.Draw();
                for (int i = 0; i < 4; ++i)
                    rx[i] = sign[i] * Between(ranges.rotationX[0], ranges.rotationX[1], oracle.value[i]);
                oracle.Draw();
                for (int i = 0; i < 4; ++i)
                    ry[i] = sign[i] * Between(ranges.rotationY[0], ranges.rotationY[1], oracle.value[i]);
            }
            // This last draw of the block is the colour's.
            oracle.Draw();
            for (int lane = 0; lane < 4; ++lane)
            {
                const size_t i = at + size_t(lane);
                SCOPED_TRACE(i);
                ASSERT_EQ(p->inverseStartLifetime[i], 1.0f / lifetime[lane]);
                // Multiplies by the reciprocal rather than dividing, to get the same rounding.
                // With a lifetime of 2 and 0.5 left the age is (1 - 0.25) x 100 = 75.
                ASSERT_EQ(p->agePercent[i], (1.0f - remaining[lane] * (1.0f / lifetime[lane])) * 100.0f);
                ASSERT_EQ(p->randomSeed[i], seeds[lane]);
                ASSERT_EQ(p->size.x[i], sx[lane]);
                ASSERT_EQ(p->rotation.z[i], rz[lane]);
                if (threeAxes)
                {
                    ASSERT_EQ(p->size.y[i], sy[lane]);
                    ASSERT_EQ(p->size.z[i], sz[lane]);
                    ASSERT_EQ(p->rotation.x[i], rx[lane]);
                    ASSERT_EQ(p->rotation.y[i], ry[lane]);
                }
                ASSERT_EQ(p->color[i], OracleColor(ranges, oracle.value[lane]));
            }
        }
        EXPECT_EQ(next, written);
        // By the figures above, at least the first 50 blocks are dropped and roughly the last 500
        // particles are kept, so both bounds hold with room to spare.
        if (c.elapsed > 0.0f)
        {
            // The case is meant to drop blocks in several runs and keep some past them.
            EXPECT_GT(deadBlocks, 40u);
            EXPECT_GT(written, 200u);
        }
        p->Release();
    }
}

TEST(InitialModuleOracle, ScriptEmissionDrawsOnlyWhatTheScriptLeftInItsOwnOrderAtTimeZero)
{
    constexpr int kCount = 1000;
    constexpr uint32_t kSeed = 1234u;
    const Ranges ranges;
    struct Case
    {
        const char* name;
        bool threeAxes;
        bool sizeGiven;
        bool colorGiven;
    };
    const Case cases[] = {
        {"1D, nothing given", false, false, false},
        {"3D, nothing given", true, false, false},
        {"3D, size and colour given", true, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        InitialModule module;
        Configure(module, ranges, kSeed);
        // The storage's axes decide, not the module's switches; no rotation is negated.
        module.size3D = !c.threeAxes;
        module.rotation3D = !c.threeAxes;
        // At 1 the main path would negate the rotations, since a sign value of at most 1 is never
        // above it. The oracle below applies no sign.
        module.randomizeRotationDirection = 1.0f;
        // The store is never sized: it only tells StartFromScript which axes exist, and the
        // results go into the records.
        ParticleSystemParticles* p = ParticleSystemParticles::Create(kMemParticles);
        if (c.threeAxes)
        {
            p->EnableSize3D();
            p->EnableRotation3D();
        }
        ParticleEmitParameters given;
        // The two flags mark values the script supplied; such a value is kept and takes no draw,
        // which moves the later draws forward.
        given.startSizeSet = c.sizeGiven;
        given.startColorSet = c.colorGiven;
        given.particle.size[0] = given.particle.size[1] = given.particle.size[2] = 9.0f;
        given.particle.color = 0x01020304u;
        // Exactly the count: nothing is written past it.
        std::vector<ParticleRecord> records(kCount + 1, given.particle);
        // A marker in the extra record; it must survive the call.
        records[kCount].randomSeed = 0xDEADBEEFu;
        Matrix4x4f emitter;
        // The scale of 2 makes the emitter's axis two units long, which the velocity check at the
        // end relies on.
        emitter.SetScale(Vector3f(2.0f, 2.0f, 2.0f));
        module.StartFromScript(given, *p, emitter, records.data(), kCount);
        EXPECT_EQ(records[kCount].randomSeed, 0xDEADBEEFu);

        // Step by step over all records, one draw per block of four for each drawn value.
        const int blocks = (kCount + 3) / 4;
        // rx and ry start at 0, which is what the records must hold when the storage has no
        // separate rotation axes.
        std::vector<float> rx(kCount, 0.0f), ry(kCount, 0.0f), rz(kCount), sx(kCount), sy(kCount), sz(kCount);
        std::vector<ColorRGBA32> color(kCount);
        std::vector<uint32_t> seed(kCount);
        std::vector<float> life(kCount);
        OracleLanes oracle(kSeed);
        for (int b = 0; b < blocks; ++b)
        {
            oracle.Draw();
            for (int l = 0; l < 4 && b * 4 + l < kCount; ++l)
                rz[b * 4 + l] = Between(ranges.rotation[0], ranges.rotation[1], oracle.value[l]);
            // The extra axes follow z in the order y, then x, the reverse of main emission.
            if (c.threeAxes)
            {
                oracle.Draw();
                for (int l = 0; l < 4 && b * 4 + l < kCount; ++l)
                    ry[b * 4 + l] = Between(ranges.rotationY[0], ranges.rotationY[1], oracle.value[l]);
                oracle.Draw();
                for (int l = 0; l < 4 && b * 4 + l < kCount; ++l)
                    rx[b * 4 + l] = Between(ranges.rotationX[0], ranges.rotationX[1], oracle.value[l]);
            }
        }
        // Sizes run from z to y to x, so x comes last here but first in main emission. A size
        // given by the script skips the whole step.
        for (int b = 0; b < blocks && !c.sizeGiven; ++b)
        {
            if (c.threeAxes)
            {
                oracle.Draw();
                for (int l = 0; l < 4 && b * 4 + l < kCount; ++l)
                    sz[b * 4 + l] = std::fmax(Between(ranges.sizeZ[0], ranges.sizeZ[1], oracle.value[l]), 0.0f);
                oracle.Draw();
                for (int l = 0; l < 4 && b * 4 + l < kCount; ++l)
                    sy[b * 4 + l] = std::fmax(Between(ranges.sizeY[0], ranges.sizeY[1], oracle.value[l]), 0.0f);
            }
            oracle.Draw();
            for (int l = 0; l < 4 && b * 4 + l < kCount; ++l)
            {
                const int i = b * 4 + l;
                sx[i] = std::fmax(Between(ranges.size[0], ranges.size[1], oracle.value[l]), 0.0f);
                if (!c.threeAxes)
                    sy[i] = sz[i] = sx[i];
            }
        }
        // With a given colour the seeds take these draws instead.
        for (int b = 0; b < blocks && !c.colorGiven; ++b)
        {
            oracle.Draw();
            for (int l = 0; l < 4 && b * 4 + l < kCount; ++l)
                color[b * 4 + l] = OracleColor(ranges, oracle.value[l]);
        }
        for (int b = 0; b < blocks; ++b)
        {
            oracle.Draw();
            for (int l = 0; l < 4 && b * 4 + l < kCount; ++l)
                seed[b * 4 + l] = oracle.word[l];
        }
        for (int b = 0; b < blocks; ++b)
        {
            oracle.Draw();
            // The floor is 0.00001 here and 0.000001 in main emission; lifetimes between 1 and 4
            // do not reach either one.
            for (int l = 0; l < 4 && b * 4 + l < kCount; ++l)
                life[b * 4 + l] = std::fmax(Between(ranges.lifetime[0], ranges.lifetime[1], oracle.value[l]), 0.00001f);
        }

        for (int i = 0; i < kCount; ++i)
        {
            SCOPED_TRACE(i);
            const ParticleRecord& r = records[size_t(i)];
            ASSERT_EQ(r.rotation[0], rx[i]);
            ASSERT_EQ(r.rotation[1], ry[i]);
            ASSERT_EQ(r.rotation[2], rz[i]);
            if (c.sizeGiven)
            {
                // Given values must come through untouched.
                ASSERT_EQ(r.size[0], 9.0f);
            }
            else
            {
                ASSERT_EQ(r.size[0], sx[i]);
                ASSERT_EQ(r.size[1], sy[i]);
                ASSERT_EQ(r.size[2], sz[i]);
            }
            ASSERT_EQ(r.color, c.colorGiven ? 0x01020304u : color[i].ToPacked());
            ASSERT_EQ(r.randomSeed, seed[i]);
            ASSERT_EQ(r.startLifetime, life[i]);
            // A script particle starts with its whole life ahead of it; no time has passed since
            // its birth.
            ASSERT_EQ(r.remainingLifetime, life[i]);
            // The emitter's +Z, not normalised.
            ASSERT_EQ(r.velocity[2], 2.0f);
        }
        p->Release();
    }
}

TEST(InitialModuleOracle, EmissionWithOverridesScalesTheDrawsByTheOverrideBlock)
{
    constexpr int kCount = 1000;
    constexpr uint32_t kSeed = 77u;
    const Ranges ranges;
    const ColorRGBA32 colorScale(200, 100, 50, 255);
    const Vector3f sizeScale(2.0f, 3.0f, 0.5f);
    const Vector3f offset(0.1f, 0.2f, 0.3f);
    for (bool threeAxes : {false, true})
    {
        SCOPED_TRACE(threeAxes ? "3D" : "1D");
        InitialModule module;
        Configure(module, ranges, kSeed);
        module.size3D = threeAxes;
        module.rotation3D = threeAxes;
        // Arguments in the order used below: colour scale, size scale, rotation offset, rotation
        // axis and a lifetime factor of 0.5.
        module.SetEmitOverrides(colorScale, sizeScale, offset, Vector3f(0.0f, 1.0f, 0.0f), 0.5f);
        ParticleSystemParticles* p = ParticleSystemParticles::Create(kMemParticles);
        // Without this the storage has no rotation axis for the override to be written to and
        // checked.
        p->EnableRotationAxis();
        if (threeAxes)
        {
            p->EnableSize3D();
            p->EnableRotation3D();
        }
        p->ReserveForCount(kCount);
        p->Resize(kCount);
        const float t[4] = {0.25f, 0.25f, 0.25f, 0.25f};
        module.InitializeParticlesWithOverrides(*p, Matrix4x4f().SetIdentity(), 0, t);

        OracleLanes oracle(kSeed);
        // Multiplies two bytes and divides by 255 with rounding, in integers only. For 255 and
        // 200, v is 51128, adding 199 gives 51327, and the shift leaves 200; a scale of 255
        // changes nothing.
        const auto scale = [](uint8_t c, uint8_t s) {
            const uint32_t v = uint32_t(c) * uint32_t(s) + 128u;
            return uint8_t((v + (v >> 8)) >> 8);
        };
        for (int first = 0; first < kCount; first += 4)
        {
            // In this path the seeds come first and the lifetime second, the other way round from
            // main emission.
            oracle.Draw();
            uint32_t seeds[4];
            float sign[4];
            std::memcpy(seeds, oracle.word, sizeof(seeds));
            for (int i = 0; i < 4; ++i)
                sign[i] = module.randomizeRotationDirection < RotationSignValue(seeds[i]) ? 1.0f : -1.0f;
            oracle.Draw();
            float inverseLife[4];
            for (int i = 0; i < 4; ++i)
                inverseLife[i] = 1.0f / std::fmax(0.00001f, 0.5f * Between(ranges.lifetime[0], ranges.lifetime[1], oracle.value[i]));
            float sx[4], sy[4], sz[4];
            oracle.Draw();
            for (int i = 0; i < 4; ++i)
                sx[i] = sy[i] = sz[i] = std::fmax(Between(ranges.size[0], ranges.size[1], oracle.value[i]), 0.0f);
            if (threeAxes)
            {
                oracle.Draw();
                for (int i = 0; i < 4; ++i)
                    sy[i] = std::fmax(Between(ranges.sizeY[0], ranges.sizeY[1], oracle.value[i]), 0.0f);
                oracle.Draw();
                for (int i = 0; i < 4; ++i)
                    sz[i] = std::fmax(Between(ranges.sizeZ[0], ranges.sizeZ[1], oracle.value[i]), 0.0f);
            }
            float rz[4], rx[4] = {0, 0, 0, 0}, ry[4] = {0, 0, 0, 0};
            oracle.Draw();
            for (int i = 0; i < 4; ++i)
                rz[i] = (offset.z + Between(ranges.rotation[0], ranges.rotation[1], oracle.value[i])) * sign[i];
            if (threeAxes)
            {
                oracle.Draw();
                for (int i = 0; i < 4; ++i)
                    rx[i] = (offset.x + Between(ranges.rotationX[0], ranges.rotationX[1], oracle.value[i])) * sign[i];
                oracle.Draw();
                for (int i = 0; i < 4; ++i)
                    ry[i] = (offset.y + Between(ranges.rotationY[0], ranges.rotationY[1], oracle.value[i])) * sign[i];
            }
            oracle.Draw();
            for (int lane = 0; lane < 4; ++lane)
            {
                const size_t i = size_t(first + lane);
                SCOPED_TRACE(i);
                ASSERT_EQ(p->randomSeed[i], seeds[lane]);
                ASSERT_EQ(p->agePercent[i], 0.0f);
                ASSERT_EQ(p->inverseStartLifetime[i], inverseLife[lane]);
                // The size scale is applied after the clamp to 0, and per axis: 2 on x, 3 on y and
                // 0.5 on z.
                ASSERT_EQ(p->size.x[i], sx[lane] * sizeScale.x);
                ASSERT_EQ(p->rotation.z[i], rz[lane]);
                if (threeAxes)
                {
                    ASSERT_EQ(p->size.y[i], sy[lane] * sizeScale.y);
                    ASSERT_EQ(p->size.z[i], sz[lane] * sizeScale.z);
                    ASSERT_EQ(p->rotation.x[i], rx[lane]);
                    ASSERT_EQ(p->rotation.y[i], ry[lane]);
                }
                // The colour is drawn and blended as in the other paths, and only then scaled
                // channel by channel.
                const ColorRGBA32 c = OracleColor(ranges, oracle.value[lane]);
                ASSERT_EQ(p->color[i], ColorRGBA32(scale(c.r, colorScale.r), scale(c.g, colorScale.g), scale(c.b, colorScale.b),
                                           scale(c.a, colorScale.a)));
                ASSERT_EQ(p->rotationAxis.y[i], 1.0f);
            }
        }
        p->Release();
    }

    // A first index off the blocks near a full last block writes only up to the count; a short
    // override axis falls back to +Z.
    InitialModule module;
    module.SetEmitOverrides(ColorRGBA32(255, 255, 255, 255), Vector3f(1, 1, 1), Vector3f(), Vector3f(0.0f, 0.001f, 0.0f), 1.0f);
    ParticleSystemParticles* p = ParticleSystemParticles::Create(kMemParticles);
    p->EnableRotationAxis();
    p->ReserveForCount(8);
    p->Resize(8);
    // Marks the particle just before the first index; it shares a block of four with particle 7
    // and must not be touched.
    p->randomSeed[6] = 0x66u;
    const float t[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Starts at 7 of 8 particles, so a full block of four from there would run past the count;
    // only particle 7 may be written.
    module.InitializeParticlesWithOverrides(*p, Matrix4x4f().SetIdentity(), 7, t);
    EXPECT_EQ(p->randomSeed[6], 0x66u);
    EXPECT_EQ(p->rotationAxis.z[7], 1.0f);
    EXPECT_EQ(p->GetParticleCount(), 8u);
    p->Release();
}
