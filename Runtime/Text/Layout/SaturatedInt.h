#pragma once
// A float as a whole number for the text classes' sizes, line heights and metrics: truncated, a
// value past the int range (a stored metric, a script's scale) held at the range's end and NaN as
// 0, so that no conversion is undefined.
#include <climits>
#include <cstdint>

inline int32_t SaturatedInt(float value)
{
    if (!(value == value))
        return 0;
    if (value >= 2147483520.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}
