#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <limits>

#include "Runtime/Math/HalfFloat.h"
#include "Runtime/Math/MathConstants.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Math/SimdMathAvailable.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

namespace
{
// What the half table held when the runtime initialisations had run and before any test could fill
// it itself: the state the start-up registration alone leaves.
bool g_MathConstantsTestsHalfTableFilledAtStart = false;

class MathConstantsTestsStartState : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // 1.0 has biased exponent 127: half exponent 15, and the one-bit-wider layout doubles it.
        g_MathConstantsTestsHalfTableFilledAtStart = g_HalfConversionTable.base[127] == (15u << 11) && FloatToHalf(1.0f) == 0x3C00u;
    }
};

[[maybe_unused]] ::testing::Environment* const g_MathConstantsTestsStartState =
    ::testing::AddGlobalTestEnvironment(new MathConstantsTestsStartState);
} // namespace

TEST(MathConstants, TheTwelveSignPatternsComeInTheirFixedOrderEachReadyForAnAlignedLoad)
{
    // Four-lane code picks a pattern by its index, so the order is part of the table.
    const float expected[12][4] = {
        {1, 1, 1, 1}, {-1, 1, -1, 1}, {1, 1, 1, 1}, {1, 1, -1, -1}, {1, -1, 1, 1}, {-1, 1, 1, 1},
        {1, 1, 1, 1}, {-1, 1, 1, -1}, {1, -1, 1, 1}, {1, 1, -1, 1}, {1, -1, 1, 1}, {1, 1, 1, -1},
    };
    for (int row = 0; row < 12; ++row)
    {
        SCOPED_TRACE(row);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(kSignPatternVectors[row]) % 16u, 0u);
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_EQ(kSignPatternVectors[row][lane], expected[row][lane]) << "lane " << lane;
    }
}

TEST(MathConstants, InfinityIsGreaterThanEveryFiniteFloat)
{
    const float largest = std::numeric_limits<float>::max();
    for (int axis = 0; axis < 3; ++axis)
    {
        EXPECT_GT(Vector3f::infinity[axis], largest);
        EXPECT_LT(-Vector3f::infinity[axis], -largest);
    }
}

TEST(MathConstants, IrradianceConstantsHaveTheirStoredBitsAndMeaning)
{
    const double pi = 3.14159265358979323846;
    // Basis constant of each function times the convolution factor of its band (1, 2/3, 1/4).
    const double band0 = 1.0 / (2.0 * std::sqrt(pi));
    const double band1 = std::sqrt(3.0 / (4.0 * pi)) * 2.0 / 3.0;
    const double band2 = std::sqrt(15.0 / (4.0 * pi)) / 4.0;
    const double band2Zonal = std::sqrt(5.0 / (16.0 * pi)) / 4.0;
    const double band2Sectoral = std::sqrt(15.0 / (16.0 * pi)) / 4.0;
    struct Row
    {
        uint32_t bits;
        double meaning;
    };
    const Row rows[9] = {
        {0x3E906EBAu, band0},
        {0xBEA6C6BCu, -band1},
        {0x3EA6C6BCu, band1},
        {0xBEA6C6BCu, -band1},
        {0x3E8BD8A0u, band2},
        {0xBE8BD8A0u, -band2},
        {0x3DA17B01u, band2Zonal},
        {0xBE8BD8A0u, -band2},
        {0x3E0BD8A0u, band2Sectoral},
    };
    for (int i = 0; i < 9; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::bit_cast<uint32_t>(kSHIrradianceConstants[i]), rows[i].bits);
        EXPECT_NEAR(kSHIrradianceConstants[i], rows[i].meaning, 1e-6);
    }
}

TEST(MathConstants, ScriptingGeneratorIsSeededFromTheCalendarTimeBeforeMain)
{
    // No test draws from the scripting generator without restoring its state, so it still holds
    // the start-up seeding: x is a recent calendar time and each further word follows from it.
    const RandState state = GetScriptingRand().GetState();
    const uint32_t now = static_cast<uint32_t>(time(nullptr));
    EXPECT_LE(state.x, now);
    EXPECT_GE(state.x, now - 24u * 3600u);
    EXPECT_EQ(state.y, state.x * 1812433253u + 1u);
    EXPECT_EQ(state.z, state.y * 1812433253u + 1u);
    EXPECT_EQ(state.w, state.z * 1812433253u + 1u);
}

TEST(MathConstants, HalfTablesAreFilledByTheRuntimeInitialisations)
{
    EXPECT_TRUE(g_MathConstantsTestsHalfTableFilledAtStart);
}

TEST(SimdMathAvailable, FourLanePathIsAlwaysAvailable)
{
    EXPECT_TRUE(SimdMathAvailable());
    EXPECT_TRUE(SimdMathAvailableForLights());
    // The cached answer stays the same.
    EXPECT_TRUE(SimdMathAvailable());
}
