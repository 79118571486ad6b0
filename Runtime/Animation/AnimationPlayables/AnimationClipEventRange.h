#pragma once
// One clip's range of animation events played since the last frame, as the animation playables
// collect them for the Animator to fire: the clip, the range in clip seconds (to, then from), the
// state playing it, the clip's instance ID, the effective weight, the speed and whether the range
// fires at all.
#include <cstdint>

#include "Runtime/Animation/Components/Animator.h"

class AnimationClip;

struct AnimationClipEventRange
{
    const AnimationClip* clip = nullptr;
    float to = 0.0f;
    float from = 0.0f;
    AnimatorStateInfoRecord stateInfo{};
    int32_t clipInstanceID = 0;
    float weight = 0.0f;
    float speed = 1.0f;
    uint8_t fire = 1;
};
