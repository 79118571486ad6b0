/*
 * Adds up the straight pieces from an agent through its corners to tell how much of its path is
 * left.
 */
#include "Runtime/Navigation/Crowd/CrowdAgent.h"

#include <limits>

#include "Runtime/Navigation/Query/NavQuery.h"

float CrowdCornerDistance(const Vector3f& position, const Vector3f& corridorTarget, const Vector3f* corners,
    const uint8_t* cornerFlags, int cornerCount)
{
    if (cornerCount <= 0)
        return Magnitude(corridorTarget - position);
    if ((cornerFlags[cornerCount - 1] & kNavCornerEnd) == 0)
        return std::numeric_limits<float>::infinity();
    // From x 1, corners at x 3 and 7 give 2 + 4 = 6.
    float distance = Magnitude(corners[0] - position);
    for (int i = 1; i < cornerCount; ++i)
        distance += Magnitude(corners[i] - corners[i - 1]);
    return distance;
}
