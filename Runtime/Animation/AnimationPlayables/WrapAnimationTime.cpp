/*
 * Folds a time outside a clip's range back into it with plain arithmetic on its arguments, after
 * an early exit for times that need no change.
 */
#include "Runtime/Animation/AnimationPlayables/WrapAnimationTime.h"

#include <cmath>

float WrapAnimationTime(float start, float stop, int wrapMode, float time)
{
    // Inside the range, and a time that is not a number, stay as they are.
    if ((time >= start && time < stop) || std::isnan(time))
        return time;
    switch (wrapMode)
    {
    case kWrapOnce:
    case kWrapClampForever:
        return time >= stop ? stop : start;
    case kWrapLoop:
    case kWrapPingPong:
    {
        const float length = stop - start;
        if (!(length > 0.0f))
            return start;
        const float d = time - start;
        if (wrapMode == kWrapLoop)
            return d - std::floor(d / length) * length + start;
        const float period = 2.0f * length;
        // Start 1, stop 3, time 4: d is 3, period 4, so 2 - |3 - 2| + 1 gives 2.
        return length - std::fabs(d - period * std::floor(d / period) - length) + start;
    }
    default:
        return time;
    }
}
