#pragma once

// The eight neighbour steps of the outline walk, in the order the walk tries them: starting west and
// turning towards -y first. The boundary tracer and the corner detection both index this table, so
// the order is part of their results. Pure values, any thread.
#include <cstdint>

/// Step (dx, dy) of direction code 0 ... 7.
inline constexpr int32_t kOutlineDirections[8][2] = {
    {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1},
};

/// The direction code of a step whose components are signs (-1, 0, +1); -1 for (0, 0).
inline constexpr int32_t OutlineDirectionCode(int32_t sx, int32_t sy)
{
    for (int32_t code = 0; code < 8; ++code)
    {
        if (kOutlineDirections[code][0] == sx && kOutlineDirections[code][1] == sy)
            return code;
    }
    return -1;
}

/// -1, 0 or +1 by strict comparison with 0 (NaN gives 0).
inline constexpr int32_t OutlineSign(float value)
{
    return value > 0.0f ? 1 : (value < 0.0f ? -1 : 0);
}
