// The internal calls of Motion: each finds the motion behind the wrapper (or raises) and asks it.
// Whether a motion can be retargeted, or is an Animator's, is answered false without a look.
#include "Runtime/Animation/Scripting/MotionBindings.h"

#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Runtime/Animation/Clips/Motion.h"
#include "Runtime/Math/Vector3.h"

namespace
{
Motion& MotionOrRaise(ScriptingObjectPtr self)
{
    return NativeOrRaise<Motion>(self);
}

float Motion_get_averageDuration(ScriptingObjectPtr self)
{
    return MotionOrRaise(self).GetAverageDuration();
}

float Motion_get_averageAngularSpeed(ScriptingObjectPtr self)
{
    return MotionOrRaise(self).GetAverageAngularSpeed();
}

float Motion_get_apparentSpeed(ScriptingObjectPtr self)
{
    return MotionOrRaise(self).GetApparentSpeed();
}

void Motion_INTERNAL_get_averageSpeed(ScriptingObjectPtr self, Vector3f* value)
{
    *value = MotionOrRaise(self).GetAverageSpeed();
}

bool Motion_get_isLooping(ScriptingObjectPtr self)
{
    return MotionOrRaise(self).IsLooping();
}

bool Motion_get_legacy(ScriptingObjectPtr self)
{
    return MotionOrRaise(self).IsLegacy();
}

bool Motion_get_isHumanMotion(ScriptingObjectPtr self)
{
    return MotionOrRaise(self).IsHumanMotion();
}

bool Motion_ValidateIfRetargetable(ScriptingObjectPtr, uint8_t)
{
    return false;
}

bool Motion_get_isAnimatorMotion(ScriptingObjectPtr)
{
    return false;
}
} // namespace

#include "MotionBindings.gen.h"
