#pragma once
// What "OnAnimatorMoveBuiltin" carries (the message's value is its address): the move that an
// animation asks of its GameObject for this step, and whether a receiver took it.
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

struct RootMotionData
{
    /// The world-space move of this step.
    Vector3f deltaPosition;
    /// The world rotation to turn to.
    Quaternionf targetRotation;
    /// 1 keeps the body's own fall, 0 follows the animation vertically too.
    float gravityWeight = 1.0f;
    /// Set by the first receiver that applies the move.
    bool didApply = false;
};
