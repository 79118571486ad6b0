#pragma once
// The argument of "OnAnimatorMoveBuiltin" (the message carries its address): the animator's root
// motion of one update for the components that move a character's body, which set `handled`
// once they applied it.
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

struct RootMotionData
{
    /// The root's move since the last update, in world space.
    Vector3f deltaPosition;
    /// The root's new world rotation.
    Quaternionf targetRotation = Quaternionf::kIdentity;
    /// How much gravity rather than the animation moves the root vertically, 0 to 1.
    float gravityWeight = 0.0f;
    bool handled = false;
};
