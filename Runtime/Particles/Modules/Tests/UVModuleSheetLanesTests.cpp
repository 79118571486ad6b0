// The sheet positions of every vector width against the per-particle rules written out one float
// operation at a time: the same bits, over every kind of the two curves and of rows, and over
// inputs that round or overflow (an age of 100 %, negative, huge and NaN ages and settings, draws
// of exactly 1, sums of -0).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Particles/Modules/UVModule.h"
#include "Runtime/Particles/Random/ParticleRandom.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"

namespace uv_sheet_lanes_tests
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// The loops' floor: truncation, one less where that rounded up; 2^23 or more, infinities and NaN
// are kept. Unlike std::floor it gives +0 for -0, so the fraction of a sum of -0 is -0.
float LoopFloor(float x)
{
    if (!(std::fabs(x) < 8388608.0f))
        return x;
    const float truncated = float(int32_t(x));
    return truncated > x ? truncated - 1.0f : truncated;
}

// One particle's position by the rules: start at time 0 and frame at the age, each with its own
// draw, the fraction of start + frame × cycles, then the row.
float ScalarPosition(const UVModule& m, uint32_t seed, float agePercent)
{
    const float start = m.startFrame.Evaluate(0.0f, GetParticleRandomValue(seed, 0x56B3DBB0u));
    const float frame = m.frameOverTime.Evaluate(agePercent * 0.01f, GetParticleRandomValue(seed, 0x13740583u));
    const float x = start + frame * m.cycles;
    float position = x - LoopFloor(x);
    if (m.mode != 1 && m.animationType == 1)
    {
        const float tilesX = float(m.GetSheetTilesX());
        const float tilesY = float(m.GetSheetTilesY());
        const float height = (1.0f / (tilesY * tilesX)) * tilesX;
        float row = float(m.rowIndex);
        if (m.randomRow)
        {
            const float drawn = LoopFloor(GetParticleRandomValue(seed, 0xAF502044u) * tilesY);
            row = drawn < tilesY - 1.0f ? drawn : tilesY - 1.0f;
        }
        const float rowStart = row * height;
        position = rowStart + position * ((rowStart + height) - rowStart);
    }
    return position;
}

// A seed whose draw for `property` is exactly 1.
uint32_t SeedDrawingOne(uint32_t property)
{
    for (uint32_t s = 0;; ++s)
        if (GetParticleRandomValue(s, property) == 1.0f)
            return s;
}

// Particles of every awkward age, on ordinary seeds and on seeds whose draws are exactly 1; 53 of
// them, so that a wide pass has groups of four before and after its aligned groups.
class LaneParticles
{
public:
    LaneParticles()
    {
        // 50 and 75 are ages whose times are exactly the forms' split times (0.5 and 0.75).
        const float ages[] = {0.0f, 50.0f, 100.0f, 100.5f, 99.99f, 75.0f, 50.0000038f, 49.99f, -10.0f, -0.0f, 1e30f, -1e30f,
            kNaN, kInfinity, -kInfinity, 1e-40f, 3e9f};
        const uint32_t ones[] = {SeedDrawingOne(0x56B3DBB0u), SeedDrawingOne(0x13740583u), SeedDrawingOne(0xAF502044u)};
        m_Particles = ParticleSystemParticles::Create(kMemParticles);
        m_Particles->ReserveForCount(kCount);
        m_Particles->Resize(kCount);
        for (size_t i = 0; i < kCount; ++i)
        {
            m_Particles->agePercent[i] = i < std::size(ages) ? ages[i] : float(i * 37 % 101);
            m_Particles->randomSeed[i] = i % 7 == 3 ? ones[i / 7 % 3] : uint32_t(i) * 2654435761u + 0xFFFFFF00u;
        }
    }
    ~LaneParticles() { m_Particles->Release(); }

    const ParticleSystemParticles& Particles() const { return *m_Particles; }

    static constexpr size_t kCount = 53;

private:
    ParticleSystemParticles* m_Particles = nullptr;
};

uint32_t Bits(float v)
{
    return std::bit_cast<uint32_t>(v);
}

// Every width, into a buffer on a 64-byte boundary and one 16 bytes past it, against the rules.
void ExpectLanesMatchTheRules(const UVModule& m, const LaneParticles& particles, const std::string& what)
{
    const ParticleSystemParticles& p = particles.Particles();
    alignas(64) float buffer[LaneParticles::kCount + 3 + 12];
    for (int lanes : {4, 8, 16})
        for (size_t offset : {size_t(0), size_t(4)})
        {
            float* positions = buffer + offset;
            std::fill(std::begin(buffer), std::end(buffer), -7.0f);
            m.EvaluateSheetPositions(p, positions, lanes);
            for (size_t i = 0; i < LaneParticles::kCount; ++i)
            {
                const float want = ScalarPosition(m, p.randomSeed[i], p.agePercent[i]);
                // Any NaN is the consumer's to catch; every other value bit for bit.
                if (std::isnan(want) && std::isnan(positions[i]))
                    continue;
                ASSERT_EQ(Bits(positions[i]), Bits(want)) << what << ", " << lanes << " lanes, offset " << offset << ", particle " << i
                                                          << " (age " << p.agePercent[i] << "): " << positions[i] << " for " << want;
            }
        }
}

enum CurveKind
{
    kConstant,
    kTwoConstants,
    kOneForm,
    kTwoForms,
    kGeneral,
};

const char* const kKindNames[] = {"constant", "two constants", "one form", "two forms", "general curve"};

// The curve in the kind asked for; the forms get three keys, so their two segments differ, split
// at 0.5 (maximum) and 0.75 (minimum).
void SetCurve(MinMaxCurve& curve, CurveKind kind, float scalar, float minScalar)
{
    switch (kind)
    {
    case kConstant: curve.Reset(kMinMaxCurveScalar, scalar); break;
    case kTwoConstants: curve.Reset(kMinMaxCurveTwoScalars, scalar); break;
    case kOneForm:
    case kGeneral: curve.Reset(kMinMaxCurveCurve, scalar); break;
    case kTwoForms: curve.Reset(kMinMaxCurveTwoCurves, scalar); break;
    }
    curve.SetMinScalar(minScalar);
    if (kind == kOneForm || kind == kTwoForms || kind == kGeneral)
    {
        AnimationCurveFloat& high = curve.EditMaxCurve();
        high = AnimationCurveFloat();
        high.AddKeyAt(0.0f, 0.1f);
        high.AddKeyAt(0.5f, 1.0f);
        high.AddKeyAt(1.0f, 0.3f);
        if (kind == kGeneral)
            high.AddKeyAt(0.7f, -0.6f);  // four keys: no closed form
        if (kind == kTwoForms)
        {
            AnimationCurveFloat& low = curve.EditMinCurve();
            low = AnimationCurveFloat();
            low.AddKeyAt(0.0f, -0.2f);
            low.AddKeyAt(0.75f, 0.5f);
            low.AddKeyAt(1.0f, 0.0f);
        }
    }
    curve.RefreshOptimizedFlag();
}

TEST(UVModuleSheetLanes, EveryWidthGivesTheRulesBitsForEveryKindOfCurveAndRow)
{
    const LaneParticles particles;
    struct Rows
    {
        const char* what;
        int32_t mode;
        int32_t animationType;
        bool randomRow;
    };
    const Rows rowCases[] = {
        {"whole sheet", 0, 0, true},
        {"sprites", 1, 1, true},
        {"single fixed row", 0, 1, false},
        {"single random row", 0, 1, true},
    };
    for (int start = kConstant; start <= kGeneral; ++start)
        for (int frame = kConstant; frame <= kGeneral; ++frame)
            for (const Rows& rows : rowCases)
            {
                UVModule m;
                m.SetEnabled(true);
                SetCurve(m.startFrame, CurveKind(start), 0.6f, -0.3f);
                SetCurve(m.frameOverTime, CurveKind(frame), 0.9f, 0.2f);
                ASSERT_EQ(m.frameOverTime.IsOptimized(), frame == kOneForm || frame == kTwoForms);
                m.cycles = 3.0f;
                m.tilesX = 3;
                m.tilesY = 5;
                m.rowIndex = 2;
                m.mode = rows.mode;
                m.animationType = rows.animationType;
                m.randomRow = rows.randomRow;
                ExpectLanesMatchTheRules(m, particles,
                    std::string("start ") + kKindNames[start] + ", frame " + kKindNames[frame] + ", " + rows.what);
            }
}

// Settings that scripts store unclamped: the sums overflow, wrap from below zero, are -0 or no
// number, and the whole sheet or a single row has to give the rules' bits all the same.
TEST(UVModuleSheetLanes, UnclampedSettingsGiveTheRulesBits)
{
    const LaneParticles particles;
    struct Case
    {
        const char* what;
        CurveKind startKind;
        float start;
        float startMin;
        CurveKind frameKind;
        float frame;
        float frameMin;
        float cycles;
    };
    const Case cases[] = {
        {"frame scalar 1.0", kConstant, 0.0f, 0.0f, kTwoConstants, 1.0f, 1.0f, 1.0f},
        {"negative sums wrap", kTwoConstants, -0.25f, -1.75f, kOneForm, 0.5f, 0.5f, 1.0f},
        // -0 + (+0 × -1): the fraction is -0 by the loops' floor, +0 by one that kept the sign.
        {"a sum of -0", kConstant, -0.0f, -0.0f, kTwoConstants, -0.0f, -0.0f, -1.0f},
        {"huge cycles", kConstant, 0.1f, 0.1f, kOneForm, 0.9999f, 0.0f, 3e9f},
        {"huge scalars", kTwoConstants, 1e30f, -1e30f, kTwoForms, 4e7f, 0.0f, 2.0f},
        {"NaN cycles", kConstant, 0.0f, 0.0f, kTwoConstants, 0.5f, 0.1f, kNaN},
        {"NaN start", kTwoConstants, kNaN, 0.0f, kOneForm, 0.9999f, 0.0f, 1.0f},
        {"infinite frame", kTwoConstants, 0.5f, 0.0f, kTwoConstants, kInfinity, 0.0f, 1.0f},
        {"general curve of negative scalar", kConstant, 0.25f, 0.0f, kGeneral, -2.5f, 0.0f, 5.0f},
    };
    for (const Case& c : cases)
        for (int32_t animationType : {0, 1})
        {
            UVModule m;
            m.SetEnabled(true);
            SetCurve(m.startFrame, c.startKind, c.start, c.startMin);
            SetCurve(m.frameOverTime, c.frameKind, c.frame, c.frameMin);
            m.cycles = c.cycles;
            m.tilesX = 4;
            m.tilesY = 25;
            m.animationType = animationType;
            m.randomRow = true;
            ExpectLanesMatchTheRules(m, particles, std::string(c.what) + (animationType == 1 ? ", single random row" : ", whole sheet"));
        }
}

} // namespace uv_sheet_lanes_tests
