#include "Runtime/Math/SimdMathAvailable.h"

// Four levels, each caching its own flag and its answer once (function-local statics are
// initialised once, thread-safely), so every later call at any level is a load and a test.

namespace
{
bool SimdFloatLanesAvailable()
{
    // SSE is part of the x86-64 base instruction set.
    static const bool s_Available = true;
    return s_Available;
}

bool SimdIntegerLanesAvailable()
{
    // So is SSE2.
    static const bool s_Available = true;
    return s_Available;
}

bool SimdInstructionsAvailable()
{
    static const bool s_Own = true;
    static const bool s_Answer = s_Own ? (SimdFloatLanesAvailable() && SimdIntegerLanesAvailable()) : false;
    return s_Answer;
}

bool SimdVectorTypesAvailable()
{
    static const bool s_Own = true;
    static const bool s_Answer = s_Own ? SimdInstructionsAvailable() : false;
    return s_Answer;
}
} // namespace

bool SimdMathAvailableForLights()
{
    static const bool s_Own = true;
    static const bool s_Answer = s_Own ? SimdVectorTypesAvailable() : false;
    return s_Answer;
}

bool SimdMathAvailable()
{
    static const bool s_Own = true;
    static const bool s_Answer = s_Own ? SimdMathAvailableForLights() : false;
    return s_Answer;
}
