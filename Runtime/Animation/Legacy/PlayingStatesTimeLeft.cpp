/*
 * Finds the longest remaining play time among the enabled states, overall and for one layer, in a
 * single walk.
 */
#include "Runtime/Animation/Legacy/PlayingStatesTimeLeft.h"

#include <limits>

#include "Runtime/Animation/AnimationPlayables/WrapAnimationTime.h"
#include "Runtime/Animation/Components/AnimationState.h"

PlayingStatesTimeLeft GetPlayingStatesTimeLeft(const dynamic_array<AnimationState*>& states, int32_t layer)
{
    PlayingStatesTimeLeft left;
    for (const AnimationState* state : states)
    {
        if (!state->IsEnabled())
            continue;
        const int32_t mode = state->GetWrapMode();
        // A state stopping at 2.0 with its time at 0.5 has 1.5 left; any other wrap mode counts as
        // infinite and so outlasts every finite one.
        const float timeLeft = mode == kWrapDefault || mode == kWrapOnce
            ? state->GetStopTime() - static_cast<float>(state->GetTime())
            : std::numeric_limits<float>::infinity();
        if (timeLeft > left.all)
            left.all = timeLeft;
        if (state->GetLayer() == layer && timeLeft > left.layer)
            left.layer = timeLeft;
    }
    return left;
}
