/*
 * Runs the particle modules for force, velocity limit, inherited velocity and velocity over
 * lifetime on seeded particles and compares the outcome with scalar oracles written here. A test
 * sets a module's curves and flags, builds particles through the fixture, keeps copies of the
 * starting arrays, calls Update over a range or IntegrateOverAge, and works out the expected
 * result particle by particle. The oracles share one random generator, so the order in which
 * numbers are drawn is part of what is checked. Some tests compare hashes of the raw bits instead,
 * and others hold a closed form against many small steps.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/ParticleSystemState.h"

namespace
{
// Results that go through a different (but equally exact) order of float operations may differ in
// the last bits; everything else is compared bit for bit. The one tolerance of these tests.
constexpr int kUlps = 2;

// Two floats of one sign are as many representable values apart as their bit patterns differ as
// integers, so the check needs no scale: 1.0f is 0x3F800000 and the next float 0x3F800001, a
// distance of 1. In absolute terms this is strict near zero and looser for large values.
bool WithinUlps(float a, float b)
{
    // Equality comes first because +0 and -0 are equal although their patterns differ in sign,
    // which the sign test below would reject. Two NaNs count as equal whatever their payload.
    if (a == b || (std::isnan(a) && std::isnan(b)))
        return true;
    int32_t ia;
    int32_t ib;
    std::memcpy(&ia, &a, 4);
    std::memcpy(&ib, &b, 4);
    // The distance between patterns of opposite sign says nothing about the values, so a tiny
    // positive number against a tiny negative one is a mismatch.
    if ((ia < 0) != (ib < 0))
        return false;
    return std::abs(int64_t(ia) - int64_t(ib)) <= kUlps;
}

// The test's own xorshift128: x = seed, each further word the previous times 1812433253 plus 1;
// a float is the low 23 bits times the float of bits 0x34000001.
struct OracleRand
{
    // Members are initialised in the order of this declaration, and y, z and w are each computed
    // from the one before, so the order of the names must stay x, y, z, w.
    uint32_t x, y, z, w;
    explicit OracleRand(uint32_t seed) : x(seed), y(x * 1812433253u + 1u), z(y * 1812433253u + 1u), w(z * 1812433253u + 1u) {}
    uint32_t Next()
    {
        // The old x goes into t before the words shift down. A new word enters as w and moves to
        // z, y and x on the following steps, so after three calls x holds what was w at the start.
        // The test of a single block reads the module's generator by this rule.
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }
    static float ToFloat(uint32_t word)
    {
        // These bits are one step above 2^-23. Scaled by 2^-23 alone the largest input, 0x7FFFFF,
        // would give 1 - 2^-23; with the extra bit the product rounds to 1.0f. Both 0 and 1 can
        // therefore be drawn, and a pick of 1 takes the upper value of a pair.
        const uint32_t bits = 0x34000001u;
        float factor;
        std::memcpy(&factor, &bits, 4);
        return float(word & 0x7FFFFFu) * factor;
    }
    float NextFloat() { return ToFloat(Next()); }
};

// The flat-at-each-end ramp 1 → 3 over three keys (it has a two-segment closed form), and a
// five-key wave (only the general form takes it).
void SetShortCurve(MinMaxCurve& curve, int16_t mode, float scalar, float bias)
{
    curve.Reset(mode, scalar);
    // The second entry is null outside the two-curve mode, so the lower curve is neither asked for
    // nor edited there.
    for (AnimationCurveFloat* keys : {&curve.EditMaxCurve(), mode == kMinMaxCurveTwoCurves ? &curve.EditMinCurve() : nullptr})
    {
        if (keys == nullptr)
            continue;
        *keys = AnimationCurveFloat();
        // The bias changes sign for the second curve: with 0.2 the upper keys are 1.2, 1.8, 3.2
        // and the lower ones 0.8, 2.2, 2.8. The curves cross, so the "min" curve is not the
        // smaller one at 0.4, and a blend must go from the lower curve to the upper one without
        // sorting them.
        keys->AddKeyAt(0.0f, 1.0f + bias);
        keys->AddKeyAt(0.4f, 2.0f - bias);
        keys->AddKeyAt(1.0f, 3.0f + bias);
        bias = -bias;
    }
    // This has to follow the last key edit, since the tests use IsOptimized to choose which form
    // of the curve the oracle evaluates.
    curve.RefreshOptimizedFlag();
}

void SetLongCurve(MinMaxCurve& curve, int16_t mode, float scalar, float bias)
{
    curve.Reset(mode, scalar);
    for (AnimationCurveFloat* keys : {&curve.EditMaxCurve(), mode == kMinMaxCurveTwoCurves ? &curve.EditMinCurve() : nullptr})
    {
        if (keys == nullptr)
            continue;
        *keys = AnimationCurveFloat();
        // The keys sit at 0, 0.25, 0.5, 0.75 and 1. The lower curve's bias is one greater, so its
        // key k has the value of the upper curve's key k + 1: with bias 0 the upper curve begins
        // 0, 0.84, 0.91 and the lower one 0.84, 0.91, 0.14.
        for (int k = 0; k < 5; ++k)
            keys->AddKeyAt(0.25f * float(k), std::sin(float(k) + bias));
        bias += 1.0f;
    }
    curve.RefreshOptimizedFlag();
}

// Owns what a test creates until TearDown. Both vectors hold pointers, so the references returned
// by Make and Modules stay valid while later calls grow the vectors, and a test can call them once
// per table row or keep two stores side by side to compare them.
class VelocityModulesTest : public testing::Test
{
protected:
    void SetUp() override { m_ParticleBytes = GetMemoryLabelLiveBytes(kMemParticles); }
    void TearDown() override
    {
        // Both containers are emptied before the byte count is read again, so memory that a store
        // keeps behind shows as a difference from the count taken in SetUp. The stores are raw
        // pointers and end with Release; the vector is cleared afterwards so that it holds no
        // dangling pointers.
        m_Modules.clear();
        for (ParticleSystemParticles* p : m_Storage)
            p->Release();
        m_Storage.clear();
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemParticles), m_ParticleBytes);
    }

    // `count` seeded particles (seeds, ages, velocities, module velocities, sizes), the padding
    // filled from the last one as the update leaves it.
    ParticleSystemParticles& Make(size_t count, uint32_t seed = 7u)
    {
        ParticleSystemParticles* p = ParticleSystemParticles::Create(kMemParticles);
        m_Storage.push_back(p);
        p->ReserveForCount(count);
        p->Resize(count);
        // One generator feeds the whole store with 13 draws per particle: seed, age, lifetime,
        // nine vector components and size. The same seed therefore gives the same particles on a
        // second call, which the tests use to compare two runs. Adding, removing or reordering a
        // draw changes the input behind the stored hashes.
        OracleRand random(seed);
        for (size_t i = 0; i < count; ++i)
        {
            p->randomSeed[i] = random.Next();
            // Ages run from 0 to 100 percent, lifetimes from 0.5 to 3.5 s, stored as reciprocals;
            // the 0.5 keeps the division away from zero. Draws of 0.5 for both give an age of 50
            // percent and a life of 2 s, so 1 s has passed.
            p->agePercent[i] = random.NextFloat() * 100.0f;
            p->inverseStartLifetime[i] = 1.0f / (0.5f + 3.0f * random.NextFloat());
            for (ParticleFloat3Arrays* v : {&p->velocity, &p->moduleVelocity, &p->position})
            {
                v->x[i] = (random.NextFloat() - 0.5f) * 30.0f;
                v->y[i] = (random.NextFloat() - 0.5f) * 30.0f;
                v->z[i] = (random.NextFloat() - 0.5f) * 30.0f;
            }
            p->size.x[i] = 0.2f + random.NextFloat();
            p->color[i] = ColorRGBA32(uint8_t(i), uint8_t(i * 7), uint8_t(i * 13), uint8_t(255 - i));
        }
        // The padding repeats the last particle, so this must come after the loop. Tests that
        // later overwrite fields of a count that is not a multiple of 4 either call it again or
        // write the padding lane themselves.
        p->FillTail();
        return *p;
    }

    static std::vector<float> Copy(const dynamic_array<float>& a, size_t count) { return std::vector<float>(a.begin(), a.begin() + count); }

    ParticleSystemModules& Modules()
    {
        m_Modules.push_back(std::make_unique<ParticleSystemModules>());
        return *m_Modules.back();
    }

    // A rotated, scaled emitter: the spaces differ in every column.
    static void RotatedEmitter(ParticleSystemState& state)
    {
        // The matrix has scale 2, 1, 0.5 while emitterScale is 1.5, 0.5, 2, so taking one for the
        // other changes the result on each axis. worldToLocal is computed from the finished
        // localToWorld, hence the order of the two calls.
        Quaternionf q = AxisAngleToQuaternion(Normalize(Vector3f(1.0f, 2.0f, 0.5f)), 0.7f);
        state.localToWorld.SetTRS(Vector3f(3.0f, -1.0f, 2.0f), q, Vector3f(2.0f, 1.0f, 0.5f));
        state.localToWorld.InvertAffine(state.worldToLocal);
        state.emitterScale = Vector3f(1.5f, 0.5f, 2.0f);
    }

    std::vector<ParticleSystemParticles*> m_Storage;
    std::vector<std::unique_ptr<ParticleSystemModules>> m_Modules;
    int64_t m_ParticleBytes = 0;
};

// The force oracle: the matrix of the spaces, x's mode for the constants, each component's own
// curve in the curve modes; the particle's stream (x third, y second, z first) or the per-frame
// generator (three steps per block: x, y, z).
struct ForceOracle
{
    float m[3][3];  // columns

    ForceOracle(bool worldSimulation, bool moduleWorld, const ParticleSystemState& state)
    {
        const float s[3] = {state.emitterScale.x, state.emitterScale.y, state.emitterScale.z};
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r)
            {
                // Both local is the identity, and both world is the emitter scale on the diagonal:
                // (2, 3, 4) with scale (1.5, 0.5, 2) becomes (3, 1.5, 8). A local module in a
                // world simulation takes localToWorld without the emitter scale. A world module in
                // a local simulation scales the columns of worldToLocal, which means the vector is
                // scaled first and turned afterwards.
                if (worldSimulation == moduleWorld)
                    m[c][r] = r == c ? (worldSimulation ? s[c] : 1.0f) : 0.0f;
                else if (worldSimulation)
                    m[c][r] = state.localToWorld.Get(r, c);
                else
                    m[c][r] = state.worldToLocal.Get(r, c) * s[c];
            }
    }
    // Translation takes no part, because forces and velocities are directions. The columns are
    // combined in float, so a module that adds the products in another order may differ in the
    // last bits, which is what the tolerance is for.
    void Apply(const float f[3], float out[3]) const
    {
        for (int r = 0; r < 3; ++r)
            out[r] = m[0][r] * f[0] + m[1][r] * f[1] + m[2][r] * f[2];
    }
};

// allOptimized speaks for the axes together: one axis with a general curve sends the others to the
// general form as well. The optimized record is used as it stands, while the keyed curve is
// multiplied by the scalar here. r blends from the lower curve at 0 to the upper one at 1.
float OracleCurve(const MinMaxCurve& c, bool allOptimized, float t, float r)
{
    const MinMaxCurveObject* hi = c.GetMaxCurve();
    const MinMaxCurveObject* lo = c.GetMode() == kMinMaxCurveTwoCurves ? c.GetMinCurve() : nullptr;
    // An axis without a record falls back on its own mode: two scalars 1 and 4 with r = 0.5 give
    // 2.5. OracleVelocity handles such axes before it calls this function, because that module
    // reads the plain scalar instead.
    if (hi == nullptr)
    {
        if (c.GetMode() == kMinMaxCurveTwoScalars)
            return c.GetMinScalar() + (c.GetScalar() - c.GetMinScalar()) * r;
        return c.GetScalar();
    }
    const float h = allOptimized ? hi->optimized.Evaluate(t) : hi->curve.EvaluateWithoutCache(t) * c.GetScalar();
    if (lo == nullptr)
        return h;
    const float l = allOptimized ? lo->optimized.Evaluate(t) : lo->curve.EvaluateWithoutCache(t) * c.GetScalar();
    return l + (h - l) * r;
}

namespace
{
// The curves a table row gives a module's three axes: every axis in one mode (each with its own
// scalar and bias), or one of the mixes whose axes differ.
enum AxisRowShape
{
    kAxisConstant,
    kAxisTwoConstants,
    kAxisShort,
    kAxisShortTwo,
    kAxisLong,
    kAxisLongTwo,
    kAxisXConstantOthersCurves,
    kAxisXCurveOthersWithoutRecords,
    kAxisXCurveYConstantWithoutRecordZTwoConstants,
};

// The loop sets the shapes whose axes share a mode; the three mixed shapes reach its default
// branch and are set after it. Scalars are 2, 3 and 4 along the axes, so a pass that exchanges two
// of them gives a wrong result.
void SetAxisShape(MinMaxCurve& x, MinMaxCurve& y, MinMaxCurve& z, AxisRowShape shape)
{
    MinMaxCurve* axes[3] = {&x, &y, &z};
    for (int a = 0; a < 3; ++a)
    {
        const float scalar = 2.0f + float(a);
        switch (shape)
        {
        case kAxisConstant:
            axes[a]->Reset(kMinMaxCurveScalar, scalar);
            break;
        case kAxisTwoConstants:
            axes[a]->Reset(kMinMaxCurveTwoScalars, scalar);
            axes[a]->SetMinScalar(-scalar);
            break;
        case kAxisShort:
            SetShortCurve(*axes[a], kMinMaxCurveCurve, scalar, 0.1f * float(a));
            break;
        case kAxisShortTwo:
            SetShortCurve(*axes[a], kMinMaxCurveTwoCurves, scalar, 0.2f * float(a + 1));
            break;
        case kAxisLong:
            SetLongCurve(*axes[a], kMinMaxCurveCurve, scalar, float(a));
            break;
        case kAxisLongTwo:
            SetLongCurve(*axes[a], kMinMaxCurveTwoCurves, scalar, float(a));
            break;
        default:
            break;
        }
    }
    // The passes choose their path by x's mode. With x constant, the curves of y and z are not
    // evaluated in a step, and the velocity pass takes their scalars 2 and 3.
    if (shape == kAxisXConstantOthersCurves)
    {
        x.Reset(kMinMaxCurveScalar, -1.5f);
        SetShortCurve(y, kMinMaxCurveCurve, 2.0f, 0.2f);
        SetLongCurve(z, kMinMaxCurveTwoCurves, 3.0f, 0.5f);
    }
    // The reverse mix: x has records and the others have none. In the velocity pass y then gives
    // its scalar 4, not a value between -4 and 4, and z gives -0.5.
    if (shape == kAxisXCurveOthersWithoutRecords)
    {
        SetShortCurve(x, kMinMaxCurveTwoCurves, 2.0f, 0.3f);
        y.Reset(kMinMaxCurveTwoScalars, 4.0f);
        y.SetMinScalar(-4.0f);
        z.Reset(kMinMaxCurveScalar, -0.5f);
    }
    // Here z shows the rule of the force pass: although x is a curve, z must give a pick between 1
    // and 4 by its own mode, while y gives -3.
    if (shape == kAxisXCurveYConstantWithoutRecordZTwoConstants)
    {
        SetShortCurve(x, kMinMaxCurveCurve, 2.0f, 0.0f);
        y.Reset(kMinMaxCurveScalar, -3.0f);
        z.Reset(kMinMaxCurveTwoScalars, 4.0f);
        z.SetMinScalar(1.0f);
    }
}
} // namespace

TEST_F(VelocityModulesTest, ForcePassEqualsTheOracleInEveryModeAndSpace)
{
    const size_t count = 10001;  // not a multiple of 4: the padding lanes run
    const struct
    {
        const char* name;
        AxisRowShape shape;
        bool perFrame;
        bool worldSimulation;
        bool worldModule;
    } rows[] = {
        {"constant", kAxisConstant, false, false, false},
        {"constant, per-frame generator still stepping", kAxisConstant, true, true, true},
        {"two constants from the particle stream", kAxisTwoConstants, false, true, false},
        {"two constants per frame", kAxisTwoConstants, true, false, true},
        {"optimized curve", kAxisShort, false, true, true},
        {"optimized two curves", kAxisShortTwo, false, false, true},
        {"optimized two curves per frame", kAxisShortTwo, true, true, false},
        {"general curve", kAxisLong, false, false, false},
        {"general two curves per frame", kAxisLongTwo, true, true, false},
        {"x a curve, y constant without a record, z two constants", kAxisXCurveYConstantWithoutRecordZTwoConstants, false, true, true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        ParticleSystemModules& modules = Modules();
        ForceModule& force = modules.force;
        SetAxisShape(force.x, force.y, force.z, row.shape);
        const MinMaxCurve* axes[3] = {&force.x, &force.y, &force.z};
        if (row.shape == kAxisXCurveYConstantWithoutRecordZTwoConstants)
        {
            ASSERT_EQ(force.y.GetMaxCurve(), nullptr);
        }
        force.randomizePerFrame = row.perFrame;
        force.inWorldSpace = row.worldModule;
        // OnPlay seeds the per-frame generator, so it comes before the passes, and its argument
        // must match the seed from which the oracle's lanes are built below.
        force.OnPlay(1234u);
        ParticleSystemReadOnlyState settings;
        settings.moveWithTransform = row.worldSimulation ? kParticleSimulationWorld : kParticleSimulationLocal;
        ParticleSystemState state;
        RotatedEmitter(state);

        ParticleSystemParticles& p = Make(count);
        std::vector<float> vx = Copy(p.velocity.x, count), vy = Copy(p.velocity.y, count), vz = Copy(p.velocity.z, count);
        // Particle i takes the step dts[i % 4]. The steps differ so that a pass which gives one
        // lane the step of another fails, and the 0 in lane 1 must leave those velocities as they
        // were.
        const float dts[4] = {1.0f / 60.0f, 0.0f, 0.01f, 1.0f / 30.0f};
        // Two passes: the per-frame generator continues where the first left it.
        force.Update(settings, state, p, 0, count, dts);
        force.Update(settings, state, p, 0, count, dts);

        const ForceOracle oracle(row.worldSimulation, row.worldModule, state);
        // Each lane is a generator of its own, with seeds 367 apart starting from the one given to
        // OnPlay.
        OracleRand lanes[4] = {OracleRand(1234u), OracleRand(1234u + 367u), OracleRand(1234u + 734u), OracleRand(1234u + 1101u)};
        const int16_t mode = force.x.GetMode();
        const bool allOptimized = force.x.IsOptimized() && force.y.IsOptimized() && force.z.IsOptimized();
        std::vector<float> frame[3];
        for (auto& f : frame)
            f.resize(2 * ((count + 3) / 4 * 4));
        // The draw order is pass, block, axis, lane: a block takes one number per lane for x, then
        // for y, then for z. 10001 particles make 2501 blocks, and the last one is drawn in full
        // although it holds a single particle. The second pass therefore begins after 7503 draws
        // in each lane.
        for (size_t pass = 0; pass < 2; ++pass)
            for (size_t block = 0; block < (count + 3) / 4; ++block)
                for (int c = 0; c < 3; ++c)
                    for (int lane = 0; lane < 4; ++lane)
                        frame[c][pass * ((count + 3) / 4 * 4) + block * 4 + lane] = lanes[lane].NextFloat();
        bool ok = true;
        for (size_t i = 0; i < count && ok; ++i)
        {
            OracleRand stream(p.randomSeed[i] + 306581307u);
            const float own[3] = {0, 0, 0};
            float streamValues[3];
            // The particle's stream starts anew from its seed, so both passes see the same three
            // picks, unlike the per-frame numbers, which go on. The offset added to the seed has
            // to be the module's own, or the picks have nothing in common.
            streamValues[2] = stream.NextFloat();
            streamValues[1] = stream.NextFloat();
            streamValues[0] = stream.NextFloat();
            (void)own;
            float v[3] = {vx[i], vy[i], vz[i]};
            for (size_t pass = 0; pass < 2; ++pass)
            {
                float r[3];
                for (int c = 0; c < 3; ++c)
                    r[c] = row.perFrame ? frame[c][pass * ((count + 3) / 4 * 4) + i] : streamValues[c];
                const float t = p.agePercent[i] * 0.01f;
                float f[3];
                for (int c = 0; c < 3; ++c)
                {
                    // x's mode decides for the three axes; only in the curve modes does
                    // OracleCurve look at the records of each. Two constants -2 and 2 with r =
                    // 0.75 give 1.
                    if (mode == kMinMaxCurveScalar)
                        f[c] = axes[c]->GetScalar();
                    else if (mode == kMinMaxCurveTwoScalars)
                        f[c] = axes[c]->GetMinScalar() + (axes[c]->GetScalar() - axes[c]->GetMinScalar()) * r[c];
                    else
                        f[c] = OracleCurve(*axes[c], allOptimized, t, r[c]);
                }
                float w[3];
                oracle.Apply(f, w);
                for (int c = 0; c < 3; ++c)
                    v[c] += w[c] * dts[i % 4];
            }
            // The comparison comes after both passes, so the tolerance has to cover their combined
            // rounding. The loop ends at the first mismatch, which keeps a failure from flooding
            // the log with thousands of particles.
            ok = WithinUlps(p.velocity.x[i], v[0]) && WithinUlps(p.velocity.y[i], v[1]) && WithinUlps(p.velocity.z[i], v[2]);
            EXPECT_TRUE(ok) << "particle " << i << " from " << vx[i] << " " << vy[i] << " " << vz[i] << ": " << ": " << p.velocity.x[i] << " " << p.velocity.y[i] << " " << p.velocity.z[i]
                            << " against " << v[0] << " " << v[1] << " " << v[2];
        }
    }
}

namespace
{
// Works on the bytes as they lie in memory, so +0 and -0 give different hashes although they
// compare equal, and a NaN takes part like any other value. The multiplication wraps modulo 2^64.
// The hash so far is passed in, which chains several arrays into one number in which their order
// counts.
uint64_t HashFloats(uint64_t hash, const float* values, size_t count)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(values);
    for (size_t i = 0; i < count * sizeof(float); ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}
} // namespace

// The oracle above allows its stated ulps; these rows hold the force pass to its exact bits, so
// that a change of its order of operations shows (the hashes were taken from the pass as it was
// written with a call per axis and block).
TEST_F(VelocityModulesTest, ForcePassKeepsItsExactBitsInEveryModeAndSpace)
{
    // 250 full blocks and one of three particles, so the short last block is part of the hash.
    const size_t count = 1003;
    const struct
    {
        const char* name;
        AxisRowShape shape;
        bool perFrame;
        bool worldSimulation;
        bool worldModule;
        uint64_t expected;
    } rows[] = {
        {"constant", kAxisConstant, false, false, false, 1724774433459077401ull},
        {"two constants from the particle stream", kAxisTwoConstants, false, true, false, 3559834442703059794ull},
        {"two constants per frame", kAxisTwoConstants, true, false, true, 1549901791608250983ull},
        {"optimized curve, identity space", kAxisShort, false, false, false, 14351906793621241321ull},
        {"optimized curve, world module in a local system", kAxisShort, false, false, true, 11578493889888393801ull},
        {"optimized two curves", kAxisShortTwo, false, true, false, 5668428722899029877ull},
        {"optimized two curves per frame", kAxisShortTwo, true, true, false, 5686777948846031008ull},
        {"general curve", kAxisLong, false, false, false, 2792149385594796737ull},
        {"general two curves", kAxisLongTwo, false, true, false, 13326299923471011217ull},
        {"x a constant, y and z curves", kAxisXConstantOthersCurves, false, false, true, 5845602840644822295ull},
        {"x two curves, y and z without records", kAxisXCurveOthersWithoutRecords, false, true, true, 15854335929534120231ull},
        {"x a curve, y constant without a record, z two constants", kAxisXCurveYConstantWithoutRecordZTwoConstants, true, true, true, 7742597546821185814ull},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        ParticleSystemModules& modules = Modules();
        ForceModule& force = modules.force;
        SetAxisShape(force.x, force.y, force.z, row.shape);
        force.randomizePerFrame = row.perFrame;
        force.inWorldSpace = row.worldModule;
        force.OnPlay(99u);
        ParticleSystemReadOnlyState settings;
        settings.moveWithTransform = row.worldSimulation ? kParticleSimulationWorld : kParticleSimulationLocal;
        ParticleSystemState state;
        RotatedEmitter(state);
        ParticleSystemParticles& p = Make(count, 31u);
        const float dts[4] = {1.0f / 60.0f, 0.0f, 0.01f, 1.0f / 30.0f};
        // Two passes: the per-frame generator continues where the first left it.
        force.Update(settings, state, p, 0, count, dts);
        force.Update(settings, state, p, 0, count, dts);
        uint64_t hash = 14695981039346656037ull;
        for (const dynamic_array<float>* v : {&p.velocity.x, &p.velocity.y, &p.velocity.z})
            hash = HashFloats(hash, v->data(), count);
        // On a mismatch the actual hash is printed as a literal in the form used by the table. A
        // new number belongs there only when the change of bits is intended, since the row no
        // longer holds the old behaviour afterwards.
        EXPECT_EQ(hash, row.expected) << hash << "ull";

        // A range of one block takes the four-lane pass that runs where the processor has no
        // wider lanes; it must give the same bits as the whole range.
        ParticleSystemParticles& q = Make(count, 31u);
        // Reseeding puts the per-frame generator back to where the first run began. The loop over
        // the passes must stay outermost: the generator hands its numbers out in the order of the
        // calls, so updating one block twice in a row would give it the numbers that the
        // whole-range run gave to the next block.
        force.OnPlay(99u);
        for (int pass = 0; pass < 2; ++pass)
            for (size_t first = 0; first < count; first += 4)
                force.Update(settings, state, q, first, std::min(first + 4, count), dts);
        // memcmp instead of == separates +0 from -0 and lets identical NaNs match. The sum counts
        // particles, not components.
        size_t differing = 0;
        for (size_t i = 0; i < count; ++i)
            differing += std::memcmp(&p.velocity.x[i], &q.velocity.x[i], 4) != 0 || std::memcmp(&p.velocity.y[i], &q.velocity.y[i], 4) != 0 ||
                std::memcmp(&p.velocity.z[i], &q.velocity.z[i], 4) != 0;
        EXPECT_EQ(differing, 0u);
    }
}

TEST_F(VelocityModulesTest, PerFrameGeneratorLeavesOldWAndItsThreeDrawsAfterOneBlock)
{
    ParticleSystemModules& modules = Modules();
    ForceModule& force = modules.force;
    force.randomizePerFrame = true;
    force.OnPlay(99u);
    // A copy, because the update advances the generator in place and the old w is needed
    // afterwards.
    const Rand4 before = force.random;
    ParticleSystemParticles& p = Make(4);
    ParticleSystemReadOnlyState settings;
    ParticleSystemState state;
    const float dts[4] = {0.1f, 0.1f, 0.1f, 0.1f};
    force.Update(settings, state, p, 0, 4, dts);
    for (int lane = 0; lane < 4; ++lane)
    {
        // The lane seeds are 99, 466, 833 and 1200. Checking w first proves that the oracle and
        // the module start from the same state, so a later difference comes from the steps
        // themselves. More or fewer than three steps per block would move r1, r2 and r3 to other
        // words.
        OracleRand oracle(99u + 367u * uint32_t(lane));
        ASSERT_EQ(before.w[lane], oracle.w);
        const uint32_t r1 = oracle.Next();
        const uint32_t r2 = oracle.Next();
        const uint32_t r3 = oracle.Next();
        EXPECT_EQ(force.random.x[lane], before.w[lane]) << lane;
        EXPECT_EQ(force.random.y[lane], r1) << lane;
        EXPECT_EQ(force.random.z[lane], r2) << lane;
        EXPECT_EQ(force.random.w[lane], r3) << lane;
    }
}

TEST_F(VelocityModulesTest, ForceBoundsAndClosedFormOfAConstantForce)
{
    ParticleSystemModules& modules = Modules();
    ForceModule& force = modules.force;
    force.y.Reset(kMinMaxCurveScalar, -4.0f);
    Matrix4x4f identity;
    identity.SetIdentity();
    const MinMaxAABB box = force.GetExtent(identity, 2.0f);
    // The displacement under a constant force is c·L²/2, here -4·2²/2 = -8. The other end of the
    // box is 0 because the particle starts there. The curves of x and z were not set and must add
    // nothing.
    EXPECT_EQ(box.m_Min.y, -8.0f);
    EXPECT_EQ(box.m_Max.y, 0.0f);
    EXPECT_EQ(box.m_Min.x, 0.0f);
    EXPECT_EQ(box.m_Max.x, 0.0f);

    // At the end of a life of 2 s: c·L of velocity and c·L²/2 of displacement; at age 0 nothing.
    ParticleSystemParticles& p = Make(6);
    for (size_t i = 0; i < 6; ++i)
    {
        // An inverse lifetime of 0.5 is a life of 2 s, so the velocity is -4·2 = -8 and the
        // displacement -4·4/2 = -8; the two agree because L equals L²/2 at 2 s. Particle 0, at age
        // 0, must not move at all. Six particles leave two padding lanes, hence the FillTail after
        // these edits.
        p.agePercent[i] = i == 0 ? 0.0f : 100.0f;
        p.inverseStartLifetime[i] = 0.5f;
        p.velocity.y[i] = p.position.y[i] = 0.0f;
    }
    p.FillTail();
    ParticleSystemReadOnlyState settings;
    ParticleSystemState state;
    force.IntegrateOverAge(settings, state, p);
    EXPECT_EQ(p.velocity.y[0], 0.0f);
    EXPECT_EQ(p.position.y[0], 0.0f);
    for (size_t i = 1; i < 6; ++i)
    {
        EXPECT_FLOAT_EQ(p.velocity.y[i], -8.0f) << i;
        EXPECT_FLOAT_EQ(p.position.y[i], -8.0f) << i;
    }
}

TEST_F(VelocityModulesTest, StepwiseForceConvergesOnTheClosedFormAsTheStepShrinks)
{
    const struct
    {
        const char* name;
        bool curve;
    } rows[] = {{"constant", false}, {"optimized curve", true}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        ParticleSystemModules& modules = Modules();
        ForceModule& force = modules.force;
        if (row.curve)
            SetShortCurve(force.x, kMinMaxCurveCurve, 2.0f, 0.0f);
        else
            force.x.Reset(kMinMaxCurveScalar, 3.0f);
        // y and z follow x into the same kind of mode. In the curve row the flag is refreshed on
        // each of them, because the optimized path is taken only when the three axes have it.
        force.y.Reset(row.curve ? kMinMaxCurveCurve : kMinMaxCurveScalar, -1.0f);
        if (row.curve)
            force.y.RefreshOptimizedFlag();
        force.z.Reset(row.curve ? kMinMaxCurveCurve : kMinMaxCurveScalar, 0.5f);
        if (row.curve)
            force.z.RefreshOptimizedFlag();
        ParticleSystemReadOnlyState settings;
        ParticleSystemState state;
        const float lifetime = 1.5f;
        const float age = 0.8f;  // of the lifetime

        ParticleSystemParticles& closed = Make(4);
        for (size_t i = 0; i < 4; ++i)
        {
            // The reference is a particle at 80 percent of 1.5 s, that is 1.2 s after birth,
            // starting from rest at the origin, so the integrated values can be compared directly
            // with the stepped ones.
            closed.agePercent[i] = age * 100.0f;
            closed.inverseStartLifetime[i] = 1.0f / lifetime;
            closed.velocity.x[i] = closed.velocity.y[i] = closed.velocity.z[i] = 0.0f;
            closed.position.x[i] = closed.position.y[i] = closed.position.z[i] = 0.0f;
        }
        force.IntegrateOverAge(settings, state, closed);

        double previous = 1e30;
        // The steps move the velocity first and the position with the new velocity, so a constant
        // force overshoots by f·T·dt/2. On x, with f = 3 and T = 1.2 s, the closed form gives
        // 2.16, and 40, 160 and 640 steps are off by about 0.054, 0.0135 and 0.0034.
        for (int steps : {40, 160, 640})
        {
            ParticleSystemParticles& p = Make(4);
            const float dt = age * lifetime / float(steps);
            const float dts[4] = {dt, dt, dt, dt};
            for (size_t i = 0; i < 4; ++i)
            {
                p.agePercent[i] = 0.0f;
                p.velocity.x[i] = p.velocity.y[i] = p.velocity.z[i] = 0.0f;
                p.position.x[i] = p.position.y[i] = p.position.z[i] = 0.0f;
            }
            for (int s = 0; s < steps; ++s)
            {
                // The force pass works on the velocity; position and age are advanced by the test.
                // The age moves last, so a step reads the curve at its beginning, which is one
                // more error that shrinks with dt.
                force.Update(settings, state, p, 0, 4, dts);
                for (size_t i = 0; i < 4; ++i)
                {
                    p.position.x[i] += p.velocity.x[i] * dt;
                    p.position.y[i] += p.velocity.y[i] * dt;
                    p.position.z[i] += p.velocity.z[i] * dt;
                    p.agePercent[i] += 100.0f * dt / lifetime;
                }
            }
            double error = 0.0;
            error += std::fabs(double(p.velocity.x[0]) - closed.velocity.x[0]) + std::fabs(double(p.position.x[0]) - closed.position.x[0]);
            error += std::fabs(double(p.velocity.y[0]) - closed.velocity.y[0]) + std::fabs(double(p.position.y[0]) - closed.position.y[0]);
            error += std::fabs(double(p.velocity.z[0]) - closed.velocity.z[0]) + std::fabs(double(p.position.z[0]) - closed.position.z[0]);
            // The start value 1e30 lets the first error through; after that each must be smaller
            // than the one before. The fixed bound after the loop catches a sequence that shrinks
            // towards a wrong value.
            EXPECT_LT(error, previous) << steps << " steps";
            previous = error;
        }
        EXPECT_LT(previous, 0.02);
    }
}

TEST_F(VelocityModulesTest, FlatCurveClosedFormEqualsTheConstantAndMixedModesDoNotFault)
{
    ParticleSystemReadOnlyState settings;
    ParticleSystemState state;
    // Both stores come from the same seed, so their particles are identical and a difference at
    // the end comes from the modules.
    ParticleSystemParticles& a = Make(9);
    ParticleSystemParticles& b = Make(9);
    ParticleSystemModules& constant = Modules();
    constant.force.x.Reset(kMinMaxCurveScalar, 3.0f);
    constant.force.IntegrateOverAge(settings, state, a);
    ParticleSystemModules& flat = Modules();
    for (MinMaxCurve* curve : {&flat.force.x, &flat.force.y, &flat.force.z})
    {
        // A flat curve of value 1, scaled by 3 on x and 0 elsewhere.
        curve->Reset(kMinMaxCurveCurve, curve == &flat.force.x ? 3.0f : 0.0f);
        AnimationCurveFloat& keys = curve->EditMaxCurve();
        keys = AnimationCurveFloat();
        keys.AddKeyAt(0.0f, 1.0f);
        keys.AddKeyAt(1.0f, 1.0f);
        curve->RefreshOptimizedFlag();
        // Without the flag the general form would run, and the comparison would no longer cover
        // the optimized closed form.
        ASSERT_TRUE(curve->IsOptimized());
    }
    flat.force.IntegrateOverAge(settings, state, b);
    for (size_t i = 0; i < 9; ++i)
    {
        EXPECT_NEAR(a.velocity.x[i], b.velocity.x[i], 1e-4f) << i;
        EXPECT_NEAR(a.position.x[i], b.position.x[i], 1e-4f) << i;
    }

    // x in a curve mode, y and z constants without records: each by its own mode.
    ParticleSystemModules& mixed = Modules();
    SetShortCurve(mixed.force.x, kMinMaxCurveTwoCurves, 1.0f, 0.3f);
    mixed.force.y.Reset(kMinMaxCurveScalar, -2.0f);
    mixed.force.z.Reset(kMinMaxCurveTwoScalars, 1.0f);
    ParticleSystemParticles& c = Make(9);
    const std::vector<float> vy = Copy(c.velocity.y, 9);
    const std::vector<float> py = Copy(c.position.y, 9);
    mixed.force.IntegrateOverAge(settings, state, c);
    for (size_t i = 0; i < 9; ++i)
    {
        // The integration adds the force's share alone: the particle's starting velocity does not
        // move the position here, so no vy·t term appears. At half of a life of 2 s, t·l is 1 s;
        // the velocity falls by 2 and the position by 2·1²/2 = 1.
        const float t = c.agePercent[i] * 0.01f;
        const float l = 1.0f / c.inverseStartLifetime[i];
        EXPECT_NEAR(c.velocity.y[i], vy[i] - 2.0f * t * l, 1e-3f) << i;
        EXPECT_NEAR(c.position.y[i], py[i] - 2.0f * t * t * 0.5f * l * l, 1e-3f) << i;
    }
}

// The velocity limit's oracle: dampen per lane, the magnitude by its exact length (the module's
// refined estimate is within 2 ulp of it... compared with the tolerance), per-axis limits in the
// limits' space, then drag by the exact length.
TEST_F(VelocityModulesTest, VelocityLimitTakesTwelveToElevenAndKeepsTheModuleVelocity)
{
    ParticleSystemModules& modules = Modules();
    ClampVelocityModule& clamp = modules.clampVelocity;
    clamp.magnitude.Reset(kMinMaxCurveScalar, 10.0f);
    clamp.dampen = 0.5f;
    ParticleSystemParticles& p = Make(4);
    for (size_t i = 0; i < 4; ++i)
    {
        // Own velocity 9 and module velocity 3 total 12, which is 2 above the limit. The share of
        // the excess removed is 1 - (1 - dampen)^(30·dt), 0.5 for a step of 1/30 s, so the total
        // becomes 11. The loss comes out of the own velocity, which goes from 9 to 8.
        p.velocity.x[i] = 9.0f;
        p.velocity.y[i] = 0.0f;
        p.velocity.z[i] = 0.0f;
        p.moduleVelocity.x[i] = 3.0f;
        p.moduleVelocity.y[i] = p.moduleVelocity.z[i] = 0.0f;
    }
    ParticleSystemReadOnlyState settings;
    ParticleSystemState state;
    const float dts[4] = {1.0f / 30.0f, 1.0f / 30.0f, 0.0f, 1.0f / 30.0f};
    clamp.Update(settings, state, p, 0, 4, dts);
    EXPECT_NEAR(p.velocity.x[0] + p.moduleVelocity.x[0], 11.0f, 1e-5f);
    EXPECT_EQ(p.moduleVelocity.x[0], 3.0f);
    EXPECT_NEAR(p.velocity.x[0], 8.0f, 1e-5f);
    EXPECT_NEAR(p.velocity.x[2], 9.0f, 1e-5f) << "a lane without time keeps its speed";

    // Dampen 1 sets the limit exactly in one step; drag past the speed stops without reversing.
    clamp.dampen = 1.0f;
    clamp.Update(settings, state, p, 0, 4, dts);
    EXPECT_NEAR(p.velocity.x[0] + p.moduleVelocity.x[0], 10.0f, 1e-5f);
    clamp.dampen = 0.0f;
    // Dampen 0 turns the limit off, so drag acts alone. 1000 over 1/30 s is a loss of about 33
    // against a speed of 10, and the total is held at 0. For that the own velocity has to become
    // -3, cancelling the 3 of the module velocity.
    clamp.drag.Reset(kMinMaxCurveScalar, 1000.0f);
    clamp.Update(settings, state, p, 0, 4, dts);
    EXPECT_EQ(p.velocity.x[0] + p.moduleVelocity.x[0], 0.0f);
    EXPECT_EQ(p.velocity.x[0], -3.0f);
    // Drag between two constants whose scalar is 0 does not run.
    clamp.drag.Reset(kMinMaxCurveTwoScalars, 0.0f);
    clamp.drag.SetMinScalar(2.0f);
    // Lane 1 has a step of 1/30 s and dampen is still 0, so a drag that ran would show here. The
    // scalar decides whether it runs, although the lower constant is 2.
    p.velocity.x[1] = 5.0f;
    clamp.Update(settings, state, p, 0, 4, dts);
    EXPECT_EQ(p.velocity.x[1], 5.0f);
}

TEST_F(VelocityModulesTest, VelocityLimitPassEqualsTheOracle)
{
    const size_t count = 10001;
    const struct
    {
        const char* name;
        bool separate;
        bool worldSimulation;
        bool worldLimits;
        bool bySize;
        bool bySpeed;
        bool curves;
    } rows[] = {
        {"magnitude, drag by size and speed", false, false, false, true, true, false},
        {"magnitude from curves, plain drag", false, true, false, false, false, true},
        {"per axis in world limits, local simulation", true, false, true, true, false, false},
        {"per axis in local limits, world simulation, curves", true, true, false, false, true, true},
        {"per axis, same spaces", true, true, true, true, true, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        ParticleSystemModules& modules = Modules();
        ClampVelocityModule& clamp = modules.clampVelocity;
        // The magnitude comes last in the list. The scalars grow by one from entry to entry, and
        // the curves differ in bias too, so a pass that reads the wrong limit is caught.
        MinMaxCurve* limits[4] = {&clamp.x, &clamp.y, &clamp.z, &clamp.magnitude};
        for (int a = 0; a < 4; ++a)
        {
            if (row.curves)
                SetLongCurve(*limits[a], kMinMaxCurveTwoCurves, 6.0f + float(a), float(a));
            else
            {
                limits[a]->Reset(kMinMaxCurveTwoScalars, 8.0f + float(a));
                limits[a]->SetMinScalar(-1.0f);  // a negative pick turns the velocity round
            }
        }
        if (row.curves)
            SetShortCurve(clamp.drag, kMinMaxCurveTwoCurves, 0.05f, 0.5f);
        else
        {
            clamp.drag.Reset(kMinMaxCurveTwoScalars, 0.02f);
            clamp.drag.SetMinScalar(0.001f);
        }
        clamp.dampen = 0.35f;
        clamp.separateAxis = row.separate;
        clamp.inWorldSpace = row.worldLimits;
        clamp.multiplyDragByParticleSize = row.bySize;
        clamp.multiplyDragByParticleVelocity = row.bySpeed;
        ParticleSystemReadOnlyState settings;
        settings.moveWithTransform = row.worldSimulation ? kParticleSimulationWorld : kParticleSimulationLocal;
        ParticleSystemState state;
        RotatedEmitter(state);
        ParticleSystemParticles& p = Make(count, 31u);
        const std::vector<float> v0[3] = {Copy(p.velocity.x, count), Copy(p.velocity.y, count), Copy(p.velocity.z, count)};
        const float dts[4] = {1.0f / 60.0f, 1.0f / 30.0f, 0.0f, 0.05f};
        clamp.Update(settings, state, p, 0, count, dts);

        // The space of the limits matters for separate axes alone, because a magnitude needs no
        // axes. The velocity is turned into the limits' space, limited there and turned back with
        // the opposite matrix. The emitter scale plays no part, unlike in ForceOracle.
        const bool convert = row.separate && row.worldSimulation != row.worldLimits;
        const Matrix4x4f& into = row.worldSimulation ? state.worldToLocal : state.localToWorld;
        const Matrix4x4f& back = row.worldSimulation ? state.localToWorld : state.worldToLocal;
        const auto turn = [](const Matrix4x4f& m, const float in[3], float out[3]) {
            for (int r = 0; r < 3; ++r)
                out[r] = m.Get(r, 0) * in[0] + m.Get(r, 1) * in[1] + m.Get(r, 2) * in[2];
        };
        int bad = 0;
        for (size_t i = 0; i < count && bad < 5; ++i)
        {
            const float dt = dts[i % 4];
            // The share removed follows the length of the step so that the effect per second does
            // not depend on it: dampen 0.35 removes 0.35 at 1/30 s, about 0.19 at 1/60 s, about
            // 0.48 at 0.05 s and nothing at 0.
            const float d = 1.0f - std::pow(1.0f - 0.35f, 30.0f * dt);
            const float t = p.agePercent[i] * 0.01f;
            OracleRand stream(p.randomSeed[i] + 322376503u);
            // The magnitude takes the first draw of this stream. With separate axes z takes the
            // first, y the second and x the third, as the array r below sets out.
            const float r1 = stream.NextFloat();
            const float r2 = stream.NextFloat();
            const float r3 = stream.NextFloat();
            const float am[3] = {p.moduleVelocity.x[i], p.moduleVelocity.y[i], p.moduleVelocity.z[i]};
            double v[3] = {double(v0[0][i]) + am[0], double(v0[1][i]) + am[1], double(v0[2][i]) + am[2]};
            const auto limitOf = [&](const MinMaxCurve& c, float r) { return double(c.Evaluate(t, r)); };
            if (!row.separate)
            {
                const double s = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
                const double l = limitOf(clamp.magnitude, r1);
                // A limit at or above the speed changes nothing. A negative limit can carry the
                // new speed below zero: s = 0.5, l = -1 and d = 0.476 give about -0.21, and
                // scaling the direction c / s by it reverses the velocity. A total at rest has no
                // direction and stays zero instead of dividing by zero.
                const double s2 = l < s ? s + (l - s) * d : s;
                for (double& c : v)
                    c = s * s <= 1e-30 ? 0.0 : c / s * s2;
            }
            else
            {
                float w[3] = {float(v[0]), float(v[1]), float(v[2])};
                float turned[3];
                if (convert)
                {
                    turn(into, w, turned);
                    std::memcpy(w, turned, sizeof(w));
                }
                const float r[3] = {r3, r2, r1};
                const MinMaxCurve* axes[3] = {&clamp.x, &clamp.y, &clamp.z};
                for (int a = 0; a < 3; ++a)
                {
                    // Each axis is limited by its size and gets its sign back afterwards. A
                    // component of exactly zero has sign 0 and stays zero even when the limit is
                    // negative.
                    const double m = std::fabs(double(w[a]));
                    const double l = limitOf(*axes[a], r[a]);
                    const double m2 = l < m ? m + (l - m) * d : m;
                    w[a] = float(m2 * (w[a] > 0 ? 1.0 : (w[a] < 0 ? -1.0 : 0.0)));
                }
                if (convert)
                {
                    turn(back, w, turned);
                    std::memcpy(w, turned, sizeof(w));
                }
                for (int a = 0; a < 3; ++a)
                    v[a] = w[a];
            }
            // Drag.
            const double s = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            // Drag picks from a stream of its own with one draw. By size the factor is the area of
            // a disc of that diameter, about 0.785 for size 1; by speed it is the square of the
            // speed. The loss for the step is then taken off the speed and cut at zero, so drag
            // can stop a particle but not reverse it.
            double k = clamp.drag.Evaluate(t, OracleRand::ToFloat(OracleRand(p.randomSeed[i] + 2792948374u).Next()));
            if (row.bySize)
                k *= 3.14159265358979 * (p.size.x[i] * 0.5) * (p.size.x[i] * 0.5);
            if (row.bySpeed)
                k *= s * s;
            k *= dt;
            const double s2 = std::fmax(0.0, s - k);
            for (double& c : v)
                c = s <= 1e-15 ? 0.0 : c / s * s2;
            // The module velocity is added back because the oracle works on totals. It was read
            // after the update, so this comparison rests on the pass leaving it unchanged.
            const float got[3] = {p.velocity.x[i] + am[0], p.velocity.y[i] + am[1], p.velocity.z[i] + am[2]};
            for (int a = 0; a < 3; ++a)
            {
                // The module works in float with an estimated reciprocal length: relative 1e-5 of the speed.
                if (std::fabs(got[a] - v[a]) > 1e-5 * (1.0 + s))
                {
                    ++bad;
                    ADD_FAILURE() << "particle " << i << " axis " << a << ": " << got[a] << " against " << v[a];
                }
            }
        }
        EXPECT_EQ(bad, 0);
    }
}

TEST_F(VelocityModulesTest, InheritVelocityPassEqualsTheOracleInEveryMode)
{
    const size_t count = 10001;
    const struct
    {
        const char* name;
        int32_t mode;
        int16_t curveMode;
    } rows[] = {
        {"current, constant", 1, kMinMaxCurveScalar},
        {"current, two constants", 1, kMinMaxCurveTwoScalars},
        {"current, optimized curve", 1, kMinMaxCurveCurve},
        {"current, two general curves", 1, kMinMaxCurveTwoCurves},
        {"initial, optimized two curves", InheritVelocityModule::kModeInitial, kMinMaxCurveTwoCurves},
        {"initial, general curve", InheritVelocityModule::kModeInitial, kMinMaxCurveCurve},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        ParticleSystemModules& modules = Modules();
        InheritVelocityModule& inherit = modules.inheritVelocity;
        inherit.mode = row.mode;
        // The shape of the curve is chosen by a word in the row's name, so renaming a row can
        // change what it tests: a name with "general" gives the five-key curve, another name the
        // three-key one.
        const bool general = std::string(row.name).find("general") != std::string::npos;
        if (row.curveMode == kMinMaxCurveScalar || row.curveMode == kMinMaxCurveTwoScalars)
        {
            inherit.curve.Reset(row.curveMode, 0.75f);
            inherit.curve.SetMinScalar(-0.25f);
        }
        else if (general)
            SetLongCurve(inherit.curve, row.curveMode, 0.75f, 0.5f);
        else
            SetShortCurve(inherit.curve, row.curveMode, 0.75f, 0.2f);
        ParticleSystemReadOnlyState settings;
        // World simulation is needed here, because in a local system the module adds nothing and
        // the expected sums would not be reached.
        settings.moveWithTransform = kParticleSimulationWorld;
        ParticleSystemState state;
        state.emitterVelocity = Vector3f(4.0f, -1.5f, 0.25f);
        ParticleSystemParticles& p = Make(count, 53u);
        // The arrays are enabled before they are written. Their values differ from particle to
        // particle and from the emitter's velocity, so reading the wrong source in either mode
        // shows. The FillTail after the loop carries them into the padding lanes.
        p.EnableInheritedVelocity();
        for (size_t i = 0; i < count; ++i)
        {
            p.inheritedVelocity.x[i] = p.velocity.x[i];
            p.inheritedVelocity.y[i] = -p.velocity.z[i];
            p.inheritedVelocity.z[i] = 2.0f;
        }
        p.FillTail();
        const std::vector<float> before[3] = {Copy(p.moduleVelocity.x, count), Copy(p.moduleVelocity.y, count), Copy(p.moduleVelocity.z, count)};
        inherit.Update(settings, state, p, 0, count);
        const bool allOptimized = inherit.curve.IsOptimized();
        int bad = 0;
        for (size_t i = 0; i < count && bad < 5; ++i)
        {
            const float t = p.agePercent[i] * 0.01f;
            // The curve needs a single pick, the first draw of this module's stream, which does
            // not depend on the axis.
            const float r = OracleRand::ToFloat(OracleRand(p.randomSeed[i] + 3401255u).Next());
            float k;
            if (row.curveMode == kMinMaxCurveScalar)
                k = inherit.curve.GetScalar();
            else if (row.curveMode == kMinMaxCurveTwoScalars)
                k = inherit.curve.GetMinScalar() + (inherit.curve.GetScalar() - inherit.curve.GetMinScalar()) * r;
            else
                k = OracleCurve(inherit.curve, allOptimized, t, r);
            // Mode 1 takes the emitter's present velocity, the initial mode the one stored with
            // the particle. No time step enters: with constants -0.25 and 0.75 and a pick of 0.5
            // the multiplier is 0.25, so an emitter speed of 4 on x adds 1.
            const float e[3] = {row.mode == 1 ? 4.0f : p.inheritedVelocity.x[i], row.mode == 1 ? -1.5f : p.inheritedVelocity.y[i],
                row.mode == 1 ? 0.25f : p.inheritedVelocity.z[i]};
            const float got[3] = {p.moduleVelocity.x[i], p.moduleVelocity.y[i], p.moduleVelocity.z[i]};
            for (int a = 0; a < 3; ++a)
            {
                if (!WithinUlps(got[a], before[a][i] + e[a] * k))
                {
                    ++bad;
                    ADD_FAILURE() << "particle " << i << " axis " << a << ": " << got[a] << " against " << before[a][i] + e[a] * k;
                }
            }
        }
        EXPECT_EQ(bad, 0);
    }
}

TEST_F(VelocityModulesTest, InheritVelocityAddsTheEmitterVelocityInWorldSimulationOnly)
{
    ParticleSystemModules& modules = Modules();
    InheritVelocityModule& inherit = modules.inheritVelocity;
    ParticleSystemReadOnlyState settings;
    ParticleSystemState state;
    state.emitterVelocity = Vector3f(10.0f, 0.0f, -2.0f);
    ParticleSystemParticles& p = Make(7);
    const std::vector<float> before = Copy(p.moduleVelocity.x, 7);

    // Current, random between 0 and 1: each particle its own multiplier, the same every pass.
    inherit.mode = 1;
    inherit.curve.Reset(kMinMaxCurveTwoScalars, 1.0f);
    inherit.curve.SetMinScalar(0.0f);
    settings.moveWithTransform = kParticleSimulationLocal;
    inherit.Update(settings, state, p, 0, 7);
    EXPECT_EQ(Copy(p.moduleVelocity.x, 7), before) << "a local system inherits nothing";
    settings.moveWithTransform = kParticleSimulationWorld;
    // The module adds to what is there and does not clear it, so two passes add the same amount
    // twice. The constants are 0 and 1, so the multiplier is the pick itself: 0.25 adds 2.5 each
    // time.
    inherit.Update(settings, state, p, 0, 7);
    inherit.Update(settings, state, p, 0, 7);
    for (size_t i = 0; i < 7; ++i)
    {
        const float k = OracleRand::ToFloat(OracleRand(p.randomSeed[i] + 3401255u).Next());
        EXPECT_FLOAT_EQ(p.moduleVelocity.x[i], before[i] + 10.0f * k + 10.0f * k) << i;
    }

    // Initial over a curve from 1 down to 0: half of the birth velocity at half the life.
    inherit.mode = InheritVelocityModule::kModeInitial;
    inherit.curve.Reset(kMinMaxCurveCurve, 1.0f);
    AnimationCurveFloat& keys = inherit.curve.EditMaxCurve();
    keys = AnimationCurveFloat();
    keys.AddKeyAt(0.0f, 1.0f);
    keys.AddKeyAt(1.0f, 0.0f);
    inherit.curve.RefreshOptimizedFlag();
    p.EnableInheritedVelocity();
    // Eight lanes for seven particles: the eighth is the padding, written by hand in place of
    // FillTail. The curve is 0.5 at half the life, so 4·0.5 = 2 is expected.
    for (size_t i = 0; i < 8; ++i)
    {
        p.inheritedVelocity.x[i] = 4.0f;
        p.inheritedVelocity.y[i] = p.inheritedVelocity.z[i] = 0.0f;
        p.agePercent[i] = 50.0f;
        p.moduleVelocity.x[i] = 0.0f;
    }
    inherit.Update(settings, state, p, 0, 7);
    for (size_t i = 0; i < 7; ++i)
        EXPECT_NEAR(p.moduleVelocity.x[i], 2.0f, 1e-5f) << i;
    // A birth-only constant was applied at the emission: the passes add nothing.
    inherit.curve.Reset(kMinMaxCurveScalar, 0.5f);
    // The module velocity still holds the 2 from the pass before, so an unchanged 2 proves that
    // nothing was added; with the constant applied here it would be 4.
    inherit.Update(settings, state, p, 0, 7);
    EXPECT_NEAR(p.moduleVelocity.x[0], 2.0f, 1e-5f);
}
} // namespace

namespace
{
// The velocity's oracle, the step's path: x's mode picks the constants, the two constants or the
// curves; in the curve modes an axis without records reads its `scalar`.
void OracleVelocity(const VelocityModule& m, float t, const float r[3], float v[3])
{
    const MinMaxCurve* axes[3] = {&m.x, &m.y, &m.z};
    const int16_t mode = m.x.GetMode();
    const bool allOptimized = m.x.IsOptimized() && m.y.IsOptimized() && m.z.IsOptimized();
    for (int c = 0; c < 3; ++c)
    {
        // In the curve modes an axis without records gives its scalar even when it holds two
        // constants: -4 and 4 beside an x curve give 4 whatever the pick. In this the rule differs
        // from that of the force, where OracleCurve would blend the two. The null check therefore
        // has to come before the call.
        const MinMaxCurve& axis = *axes[c];
        if (mode == kMinMaxCurveScalar)
            v[c] = axis.GetScalar();
        else if (mode == kMinMaxCurveTwoScalars)
            v[c] = axis.GetMinScalar() + (axis.GetScalar() - axis.GetMinScalar()) * r[c];
        else if (axis.GetMaxCurve() == nullptr)
            v[c] = axis.GetScalar();
        else
            v[c] = OracleCurve(axis, allOptimized, t, r[c]);
    }
}

// The particle's own three picks from the module's stream: z first, then y, then x.
void OracleVelocityPicks(uint32_t seed, float r[3])
{
    // The addition wraps modulo 2^32 for large seeds. Three separate statements fix the order of
    // the draws, which would be unspecified if they were arguments of one call.
    OracleRand stream(seed + 0xE0FBD834u);
    r[2] = stream.NextFloat();
    r[1] = stream.NextFloat();
    r[0] = stream.NextFloat();
}
} // namespace

TEST_F(VelocityModulesTest, VelocityOverLifetimePassEqualsTheOracleInEveryModeAndSpace)
{
    const size_t count = 10001;  // not a multiple of 4: the padding lanes run
    const struct
    {
        const char* name;
        AxisRowShape shape;
        bool worldSimulation;
        bool worldModule;
    } rows[] = {
        {"constant, both local: as it is", kAxisConstant, false, false},
        {"constant, both world: times the emitter scale", kAxisConstant, true, true},
        {"two constants, local module in a world simulation", kAxisTwoConstants, true, false},
        {"two constants, world module in a local simulation", kAxisTwoConstants, false, true},
        {"optimized curve", kAxisShort, true, true},
        {"optimized two curves", kAxisShortTwo, false, true},
        {"general curve", kAxisLong, false, false},
        {"general two curves", kAxisLongTwo, true, false},
        {"x constant: y and z give their scalars", kAxisXConstantOthersCurves, false, false},
        {"x two curves: axes without records give their scalars", kAxisXCurveOthersWithoutRecords, true, true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        ParticleSystemModules& modules = Modules();
        VelocityModule& velocity = modules.velocity;
        SetAxisShape(velocity.x, velocity.y, velocity.z, row.shape);
        velocity.inWorldSpace = row.worldModule;
        ParticleSystemReadOnlyState settings;
        settings.moveWithTransform = row.worldSimulation ? kParticleSimulationWorld : kParticleSimulationLocal;
        ParticleSystemState state;
        RotatedEmitter(state);

        ParticleSystemParticles& p = Make(count);
        const std::vector<float> before[3] = {Copy(p.moduleVelocity.x, count), Copy(p.moduleVelocity.y, count), Copy(p.moduleVelocity.z, count)};
        // Only x is kept of the own velocity; it serves the check that this module writes to the
        // module velocity and nowhere else.
        const std::vector<float> velocities = Copy(p.velocity.x, count);
        velocity.Update(settings, state, p, 0, count);

        // The matrix written for the force serves here too, since velocities change space by the
        // same four cases. Update has no time step: it adds the velocity itself, so the expected
        // value is the copied module velocity plus the turned one.
        const ForceOracle space(row.worldSimulation, row.worldModule, state);
        size_t wrong = 0;
        for (size_t i = 0; i < count && wrong < 5; ++i)
        {
            float r[3];
            OracleVelocityPicks(p.randomSeed[i], r);
            float v[3];
            OracleVelocity(velocity, p.agePercent[i] * 0.01f, r, v);
            float w[3];
            space.Apply(v, w);
            const float got[3] = {p.moduleVelocity.x[i], p.moduleVelocity.y[i], p.moduleVelocity.z[i]};
            bool ok = true;
            for (int c = 0; c < 3; ++c)
                ok = ok && WithinUlps(got[c], before[c][i] + w[c]);
            if (!ok)
            {
                ++wrong;
                ADD_FAILURE() << "particle " << i << ": " << got[0] << " " << got[1] << " " << got[2] << " against "
                              << before[0][i] + w[0] << " " << before[1][i] + w[1] << " " << before[2][i] + w[2];
            }
            EXPECT_EQ(p.velocity.x[i], velocities[i]) << "the particle's own velocity is left alone";
        }
    }
}

TEST_F(VelocityModulesTest, VelocityOverLifetimeClosedFormIsTheLimitOfItsStepsAndStartsAtZero)
{
    const struct
    {
        const char* name;
        AxisRowShape shape;
        bool worldSimulation;
        bool worldModule;
    } rows[] = {
        {"constant", kAxisConstant, false, false},
        {"two constants", kAxisTwoConstants, true, true},
        {"optimized curve", kAxisShort, true, false},
        {"optimized two curves", kAxisShortTwo, false, true},
        {"general curve", kAxisLong, false, false},
        {"general two curves", kAxisLongTwo, true, false},
        {"x constant, the others in curve modes", kAxisXConstantOthersCurves, false, false},
        {"x two curves, the others without records", kAxisXCurveOthersWithoutRecords, true, true},
    };
    const size_t count = 9;
    const int steps = 4000;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        ParticleSystemModules& modules = Modules();
        VelocityModule& velocity = modules.velocity;
        SetAxisShape(velocity.x, velocity.y, velocity.z, row.shape);
        velocity.inWorldSpace = row.worldModule;
        ParticleSystemReadOnlyState settings;
        settings.moveWithTransform = row.worldSimulation ? kParticleSimulationWorld : kParticleSimulationLocal;
        ParticleSystemState state;
        RotatedEmitter(state);

        ParticleSystemParticles& closed = Make(count, 21u);
        // Two ages are fixed at the ends of the life, the others stay as seeded. Position and
        // module velocity start at zero, so what the integration adds can be read from them
        // directly.
        closed.agePercent[0] = 0.0f;
        closed.agePercent[1] = 100.0f;
        for (ParticleFloat3Arrays* v : {&closed.position, &closed.moduleVelocity})
            for (size_t i = 0; i < count; ++i)
                v->x[i] = v->y[i] = v->z[i] = 0.0f;
        closed.FillTail();
        velocity.IntegrateOverAge(settings, state, closed);

        // The same particles stepped from birth at the midpoints of `steps` equal steps.
        ParticleSystemParticles& stepped = Make(count, 21u);
        std::vector<double> sums[3];
        for (auto& sum : sums)
            sum.assign(count, 0.0);
        const std::vector<float> targets = {0.0f, 100.0f};
        for (int s = 0; s < steps; ++s)
        {
            for (size_t i = 0; i < count; ++i)
            {
                const float target = i < 2 ? targets[i] : closed.agePercent[i];
                // Step s reads the curve at the middle of its interval: for a target of 100
                // percent the first of 4000 ages is 0.0125 percent. The module velocity is cleared
                // on each step because Update adds to it, and a leftover would be counted again.
                stepped.agePercent[i] = target * (float(s) + 0.5f) / float(steps);
                stepped.moduleVelocity.x[i] = stepped.moduleVelocity.y[i] = stepped.moduleVelocity.z[i] = 0.0f;
            }
            stepped.FillTail();
            velocity.Update(settings, state, stepped, 0, count);
            for (size_t i = 0; i < count; ++i)
            {
                const float target = i < 2 ? targets[i] : closed.agePercent[i];
                // The length of a step in seconds is the target age as a fraction, times the
                // lifetime, over the number of steps: 50 percent of 2 s gives 0.00025 s. The sums
                // are kept in double so that 4000 small additions add no rounding of their own
                // that matters against the bound.
                const double dt = double(target) * 0.01 / double(stepped.inverseStartLifetime[i]) / double(steps);
                sums[0][i] += double(stepped.moduleVelocity.x[i]) * dt;
                sums[1][i] += double(stepped.moduleVelocity.y[i]) * dt;
                sums[2][i] += double(stepped.moduleVelocity.z[i]) * dt;
            }
        }
        EXPECT_EQ(closed.position.x[0], 0.0f) << "no displacement at age 0";
        EXPECT_EQ(closed.position.y[0], 0.0f);
        EXPECT_EQ(closed.position.z[0], 0.0f);
        for (size_t i = 0; i < count; ++i)
        {
            SCOPED_TRACE(i);
            // The general form's cubic fit of the keyed curve is what the step reads too: only the
            // midpoint sum's own error is left.
            EXPECT_NEAR(closed.position.x[i], sums[0][i], 2e-3);
            EXPECT_NEAR(closed.position.y[i], sums[1][i], 2e-3);
            EXPECT_NEAR(closed.position.z[i], sums[2][i], 2e-3);
        }

        // The module velocity at the age follows each axis's own mode.
        const MinMaxCurve* axes[3] = {&velocity.x, &velocity.y, &velocity.z};
        const ForceOracle space(row.worldSimulation, row.worldModule, state);
        for (size_t i = 0; i < count; ++i)
        {
            float r[3];
            OracleVelocityPicks(closed.randomSeed[i], r);
            float v[3];
            for (int c = 0; c < 3; ++c)
                v[c] = axes[c]->Evaluate(closed.agePercent[i] * 0.01f, r[c]);
            float w[3];
            space.Apply(v, w);
            EXPECT_TRUE(WithinUlps(closed.moduleVelocity.x[i], w[0]) && WithinUlps(closed.moduleVelocity.y[i], w[1]) &&
                WithinUlps(closed.moduleVelocity.z[i], w[2]))
                << i << ": " << closed.moduleVelocity.x[i] << " " << closed.moduleVelocity.y[i] << " " << closed.moduleVelocity.z[i]
                << " against " << w[0] << " " << w[1] << " " << w[2];
        }
    }
}

TEST_F(VelocityModulesTest, VelocityOverLifetimeBoundsHoldTheZeroDisplacementInEveryMode)
{
    Matrix4x4f identity;
    identity.SetIdentity();
    for (AxisRowShape shape : {kAxisConstant, kAxisTwoConstants, kAxisShort, kAxisShortTwo, kAxisLong,
             kAxisLongTwo, kAxisXConstantOthersCurves, kAxisXCurveOthersWithoutRecords})
    {
        SCOPED_TRACE(int(shape));
        ParticleSystemModules& modules = Modules();
        SetAxisShape(modules.velocity.x, modules.velocity.y, modules.velocity.z, shape);
        const MinMaxAABB box = modules.velocity.GetExtent(identity, 2.0f);
        for (int c = 0; c < 3; ++c)
        {
            // A particle starts with no displacement, so the box must reach 0 on each axis even
            // where the velocity keeps one sign for the whole life.
            EXPECT_LE(box.m_Min[c], 0.0f) << c;
            EXPECT_GE(box.m_Max[c], 0.0f) << c;
        }
    }
    // A constant 3 along x over a life of 2 s reaches 6; -2 along y reaches -4.
    ParticleSystemModules& modules = Modules();
    modules.velocity.x.Reset(kMinMaxCurveScalar, 3.0f);
    modules.velocity.y.Reset(kMinMaxCurveScalar, -2.0f);
    const MinMaxAABB box = modules.velocity.GetExtent(identity, 2.0f);
    EXPECT_EQ(box.m_Max.x, 6.0f);
    EXPECT_EQ(box.m_Min.y, -4.0f);
    EXPECT_EQ(box.m_Max.y, 0.0f);
}

// The limit's oracle allows its stated ulps; these rows hold the pass to its exact bits (the hashes
// were taken from the four-lane pass that walked the velocities once for the limit and once for
// the drag). Some totals are at rest, where the direction counts as zero.
TEST_F(VelocityModulesTest, VelocityLimitPassKeepsItsExactBitsInEveryMode)
{
    enum LimitShape { kLimitsConstant, kLimitsTwoConstants, kLimitsCurves };
    // kNoDrag sets a scalar of 0, which must leave the speed to the limit alone. kDragNaN holds
    // the pass to one fixed outcome for a drag that fails every comparison, where a reordered min
    // or max would give other bits.
    enum DragShape { kNoDrag, kDragConstant, kDragTwoConstants, kDragCurves, kDragNaN };
    const size_t count = 1003;
    const struct
    {
        const char* name;
        float dampen;
        LimitShape limits;
        DragShape drag;
        bool separate;
        bool worldSimulation;
        bool worldLimits;
        bool bySize;
        bool bySpeed;
        uint64_t expected;
    } rows[] = {
        {"constant magnitude, constant drag by size and speed", 0.3f, kLimitsConstant, kDragConstant, false, false, false, true, true, 15583140108472635129ull},
        {"constant magnitude, no drag", 0.5f, kLimitsConstant, kNoDrag, false, false, false, true, true, 13702664665824247656ull},
        {"drag alone, by speed", 0.0f, kLimitsConstant, kDragConstant, false, false, false, false, true, 7220357488256948329ull},
        {"drag alone, by size", 0.0f, kLimitsConstant, kDragConstant, false, true, false, true, false, 8981854389023153252ull},
        {"a NaN drag", 0.2f, kLimitsConstant, kDragNaN, false, false, false, true, true, 8447787533304754184ull},
        {"full dampen, two constants, drag from two constants", 1.0f, kLimitsTwoConstants, kDragTwoConstants, false, true, false, true, true, 15290643467198358056ull},
        {"magnitude and drag from curves", 0.35f, kLimitsCurves, kDragCurves, false, false, false, false, false, 2850928562788706217ull},
        {"per axis, constant, world limits in a local system", 0.35f, kLimitsConstant, kDragConstant, true, false, true, true, true, 5241514427329779786ull},
        {"per axis, curves, same spaces", 0.35f, kLimitsCurves, kDragTwoConstants, true, true, true, false, true, 11437363022952613385ull},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        ParticleSystemModules& modules = Modules();
        ClampVelocityModule& clamp = modules.clampVelocity;
        MinMaxCurve* limits[4] = {&clamp.x, &clamp.y, &clamp.z, &clamp.magnitude};
        for (int a = 0; a < 4; ++a)
        {
            // Constant limits are 7, 8, 9 and 10, the last for the magnitude. Many seeded totals
            // are faster than that, since both velocities have components up to 15, so both sides
            // of the comparison with the limit are taken.
            if (row.limits == kLimitsCurves)
                SetLongCurve(*limits[a], kMinMaxCurveTwoCurves, 6.0f + float(a), float(a));
            else if (row.limits == kLimitsTwoConstants)
            {
                limits[a]->Reset(kMinMaxCurveTwoScalars, 8.0f + float(a));
                limits[a]->SetMinScalar(-1.0f);
            }
            else
                limits[a]->Reset(kMinMaxCurveScalar, 7.0f + float(a));
        }
        if (row.drag == kDragCurves)
            SetShortCurve(clamp.drag, kMinMaxCurveTwoCurves, 0.05f, 0.5f);
        else if (row.drag == kDragTwoConstants)
        {
            clamp.drag.Reset(kMinMaxCurveTwoScalars, 0.02f);
            clamp.drag.SetMinScalar(0.001f);
        }
        else if (row.drag == kDragNaN)
            clamp.drag.Reset(kMinMaxCurveScalar, std::numeric_limits<float>::quiet_NaN());
        else
            clamp.drag.Reset(kMinMaxCurveScalar, row.drag == kDragConstant ? 0.1f : 0.0f);
        clamp.dampen = row.dampen;
        clamp.separateAxis = row.separate;
        clamp.inWorldSpace = row.worldLimits;
        clamp.multiplyDragByParticleSize = row.bySize;
        clamp.multiplyDragByParticleVelocity = row.bySpeed;
        ParticleSystemReadOnlyState settings;
        settings.moveWithTransform = row.worldSimulation ? kParticleSimulationWorld : kParticleSimulationLocal;
        ParticleSystemState state;
        RotatedEmitter(state);
        ParticleSystemParticles& p = Make(count, 31u);
        // Eleven particles, from 0 to 970, get a total of zero. 97 is one more than a multiple of
        // 4, so they fall into lanes 0, 1, 2, 3 in turn and each lane meets a length of zero
        // beside moving particles.
        for (size_t i = 0; i < count; i += 97)
            for (ParticleFloat3Arrays* v : {&p.velocity, &p.moduleVelocity})
                v->x[i] = v->y[i] = v->z[i] = 0.0f;
        p.FillTail();
        const float dts[4] = {1.0f / 60.0f, 1.0f / 30.0f, 0.0f, 0.05f};
        clamp.Update(settings, state, p, 0, count, dts);
        clamp.Update(settings, state, p, 0, count, dts);
        uint64_t hash = 14695981039346656037ull;
        // The x array of the module velocity is hashed as well, so a pass that wrote to it would
        // change the number.
        for (const dynamic_array<float>* v : {&p.velocity.x, &p.velocity.y, &p.velocity.z, &p.moduleVelocity.x})
            hash = HashFloats(hash, v->data(), count);
        EXPECT_EQ(hash, row.expected) << hash << "ull";

        // A range of one block takes the four-lane pass that runs where the processor has no
        // wider lanes; it must give the same bits as the whole range.
        ParticleSystemParticles& q = Make(count, 31u);
        // The same particles must be put to rest as in p, or the two inputs differ. Nothing is
        // reseeded here, unlike in the force test, because this module's picks come from the
        // particles' own seeds and do not depend on the order of the calls.
        for (size_t i = 0; i < count; i += 97)
            for (ParticleFloat3Arrays* v : {&q.velocity, &q.moduleVelocity})
                v->x[i] = v->y[i] = v->z[i] = 0.0f;
        q.FillTail();
        for (int pass = 0; pass < 2; ++pass)
            for (size_t first = 0; first < count; first += 4)
                clamp.Update(settings, state, q, first, std::min(first + 4, count), dts);
        size_t differing = 0;
        for (size_t i = 0; i < count; ++i)
            differing += std::memcmp(&p.velocity.x[i], &q.velocity.x[i], 4) != 0 || std::memcmp(&p.velocity.y[i], &q.velocity.y[i], 4) != 0 ||
                std::memcmp(&p.velocity.z[i], &q.velocity.z[i], 4) != 0;
        EXPECT_EQ(differing, 0u);
    }
}
