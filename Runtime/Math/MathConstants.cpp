// What the math library sets up before main. The constants are constant-initialised, so other
// units' static initialisers may read them whatever order the units start in; only the
// registration and the seeding below run as code, in the order written.
#include "Runtime/Math/MathConstants.h"

#include <bit>
#include <cstdint>
#include <ctime>
#include <limits>

#include "Runtime/Math/HalfFloat.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"

namespace
{
constexpr float kMathConstantsInfinity = std::numeric_limits<float>::infinity();

void InitHalfConversionTablesAtStartup(void*)
{
    InitHalfConversionTables();
}

// The float-to-half tables are filled with the other runtime initialisations, before any of them
// (order 0) can convert.
RegisterRuntimeInitializeAndCleanup g_HalfConversionTablesRegistration(&InitHalfConversionTablesAtStartup, nullptr, 0, nullptr);

bool SeedScriptingRandFromCalendarTime()
{
    // Truncated to 32 bits on purpose: the seed only has to differ from run to run.
    GetScriptingRand().InitState(static_cast<uint32_t>(time(nullptr)));
    return true;
}

[[maybe_unused]] const bool g_ScriptingRandSeeded = SeedScriptingRandFromCalendarTime();
} // namespace

constinit const Vector2f Vector2f::zero{0.0f, 0.0f};
constinit const Vector2f Vector2f::one{1.0f, 1.0f};
constinit const Vector2f Vector2f::infinity{kMathConstantsInfinity, kMathConstantsInfinity};
constinit const Vector2f Vector2f::xAxis{1.0f, 0.0f};
constinit const Vector2f Vector2f::yAxis{0.0f, 1.0f};

constinit const Vector4f Vector4f::zero{0.0f, 0.0f, 0.0f, 0.0f};
constinit const Vector4f Vector4f::one{1.0f, 1.0f, 1.0f, 1.0f};
constinit const Vector4f Vector4f::infinity{kMathConstantsInfinity, kMathConstantsInfinity, kMathConstantsInfinity, kMathConstantsInfinity};

// Given as bits, not decimals, so no compiler rounding can move them.
constinit const float kSHIrradianceConstants[9] = {
    std::bit_cast<float>(0x3E906EBAu), // 1 / (2 sqrt(pi))
    std::bit_cast<float>(0xBEA6C6BCu),
    std::bit_cast<float>(0x3EA6C6BCu),
    std::bit_cast<float>(0xBEA6C6BCu),
    std::bit_cast<float>(0x3E8BD8A0u),
    std::bit_cast<float>(0xBE8BD8A0u),
    std::bit_cast<float>(0x3DA17B01u),
    std::bit_cast<float>(0xBE8BD8A0u),
    std::bit_cast<float>(0x3E0BD8A0u),
};

// One shared, constant-initialised table: ready before any other unit's static initialiser reads it.
alignas(16) constinit const float kSignPatternVectors[12][4] = {
    {1.0f, 1.0f, 1.0f, 1.0f},
    {-1.0f, 1.0f, -1.0f, 1.0f},
    {1.0f, 1.0f, 1.0f, 1.0f},
    {1.0f, 1.0f, -1.0f, -1.0f},
    {1.0f, -1.0f, 1.0f, 1.0f},
    {-1.0f, 1.0f, 1.0f, 1.0f},
    {1.0f, 1.0f, 1.0f, 1.0f},
    {-1.0f, 1.0f, 1.0f, -1.0f},
    {1.0f, -1.0f, 1.0f, 1.0f},
    {1.0f, 1.0f, -1.0f, 1.0f},
    {1.0f, -1.0f, 1.0f, 1.0f},
    {1.0f, 1.0f, 1.0f, -1.0f},
};

constinit const Vector3f Vector3f::zero{0.0f, 0.0f, 0.0f};
constinit const Vector3f Vector3f::one{1.0f, 1.0f, 1.0f};
constinit const Vector3f Vector3f::infinity{kMathConstantsInfinity, kMathConstantsInfinity, kMathConstantsInfinity};
constinit const Vector3f Vector3f::xAxis{1.0f, 0.0f, 0.0f};
constinit const Vector3f Vector3f::yAxis{0.0f, 1.0f, 0.0f};
constinit const Vector3f Vector3f::zAxis{0.0f, 0.0f, 1.0f};
