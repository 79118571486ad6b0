#pragma once
// The one conversion of a JSON number to an integer field: C++ leaves a double outside the target's
// range (or NaN) undefined, and JSON text from scripts, files or the network holds any number. NaN
// gives 0; other values are truncated toward zero and clamped to the type's range.
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

template<class Integer>
Integer SaturatingDoubleToInteger(double value)
{
    static_assert(std::is_integral_v<Integer>, "an integer type");
    if (std::isnan(value))
        return 0;
    // The bounds as doubles: the lowest is a power of two (exact), the highest is compared as the
    // next power of two so that a 64-bit type's rounding up of its maximum cannot overflow.
    constexpr double lowest = static_cast<double>(std::numeric_limits<Integer>::lowest());
    constexpr double highPower = static_cast<double>(std::numeric_limits<Integer>::max() / 2 + 1) * 2.0;
    if (value <= lowest)
        return std::numeric_limits<Integer>::lowest();
    if (value >= highPower)
        return std::numeric_limits<Integer>::max();
    return static_cast<Integer>(std::trunc(value));
}
