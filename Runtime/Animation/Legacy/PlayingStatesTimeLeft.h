#pragma once
// How long the playing states of a legacy Animation still need: the longest time left of the
// enabled states, over all of them and over one layer. A state that wraps never runs out.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

class AnimationState;

struct PlayingStatesTimeLeft
{
    float all = 0.0f;
    float layer = 0.0f;
};

/// Both start at 0, so a state past its stop time (negative time left) never raises them.
PlayingStatesTimeLeft GetPlayingStatesTimeLeft(const dynamic_array<AnimationState*>& states, int32_t layer);
