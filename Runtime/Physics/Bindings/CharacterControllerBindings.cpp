// The internal calls of CharacterController: its moves and what the last one found, and its
// settings, whose setters report and correct bad values themselves.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Physics/Bindings/CharacterControllerBindings.h"
#include "Runtime/Physics/Character/CharacterController.h"

namespace
{
// Forwards script calls to a CharacterController, one component method per call. Every function
// goes through ControllerOrRaise, which turns the script wrapper into the native controller or
// raises, so the code after it does not test for a missing one. No state is kept here: the moves,
// their results and the settings belong to the component. Vectors travel through pointers, and the
// two switches are set from bytes. The functions have internal linkage, so code that names them,
// like the include at the end, has to sit below them in this translation unit.
CharacterController& ControllerOrRaise(ScriptingObjectPtr self)
{
    return NativeOrRaise<CharacterController>(self);
}

int32_t CharacterController_INTERNAL_CALL_Move(ScriptingObjectPtr self, const Vector3f* motion)
{
    return ControllerOrRaise(self).Move(*motion);
}

bool CharacterController_INTERNAL_CALL_SimpleMove(ScriptingObjectPtr self, const Vector3f* speed)
{
    return ControllerOrRaise(self).SimpleMove(*speed);
}

bool CharacterController_get_isGrounded(ScriptingObjectPtr self)
{
    return ControllerOrRaise(self).IsGrounded();
}

int32_t CharacterController_get_collisionFlags(ScriptingObjectPtr self)
{
    return ControllerOrRaise(self).GetCollisionFlags();
}

// If the controller cannot be resolved, the raise comes before the assignment, so the caller's
// vector is left as it was.
void CharacterController_INTERNAL_get_velocity(ScriptingObjectPtr self, Vector3f* value)
{
    *value = ControllerOrRaise(self).GetVelocity();
}

float CharacterController_get_radius(ScriptingObjectPtr self)
{
    return ControllerOrRaise(self).GetRadius();
}

// The value is handed on exactly as it came, with no test here, so the radius read back after a
// bad value can differ from the one passed.
void CharacterController_set_radius(ScriptingObjectPtr self, float value)
{
    ControllerOrRaise(self).SetRadius(value);
}

float CharacterController_get_height(ScriptingObjectPtr self)
{
    return ControllerOrRaise(self).GetHeight();
}

void CharacterController_set_height(ScriptingObjectPtr self, float value)
{
    ControllerOrRaise(self).SetHeight(value);
}

void CharacterController_INTERNAL_get_center(ScriptingObjectPtr self, Vector3f* value)
{
    *value = ControllerOrRaise(self).GetCenter();
}

// Takes the whole vector at once, so a caller changing one axis has to pass the other two as well.
void CharacterController_INTERNAL_set_center(ScriptingObjectPtr self, const Vector3f* value)
{
    ControllerOrRaise(self).SetCenter(*value);
}

float CharacterController_get_slopeLimit(ScriptingObjectPtr self)
{
    return ControllerOrRaise(self).GetSlopeLimit();
}

void CharacterController_set_slopeLimit(ScriptingObjectPtr self, float value)
{
    ControllerOrRaise(self).SetSlopeLimit(value);
}

float CharacterController_get_stepOffset(ScriptingObjectPtr self)
{
    return ControllerOrRaise(self).GetStepOffset();
}

void CharacterController_set_stepOffset(ScriptingObjectPtr self, float value)
{
    ControllerOrRaise(self).SetStepOffset(value);
}

float CharacterController_get_skinWidth(ScriptingObjectPtr self)
{
    return ControllerOrRaise(self).GetSkinWidth();
}

void CharacterController_set_skinWidth(ScriptingObjectPtr self, float value)
{
    ControllerOrRaise(self).SetSkinWidth(value);
}

float CharacterController_get_minMoveDistance(ScriptingObjectPtr self)
{
    return ControllerOrRaise(self).GetMinMoveDistance();
}

void CharacterController_set_minMoveDistance(ScriptingObjectPtr self, float value)
{
    ControllerOrRaise(self).SetMinMoveDistance(value);
}

bool CharacterController_get_detectCollisions(ScriptingObjectPtr self)
{
    return ControllerOrRaise(self).GetDetectCollisions();
}

// The controller's capsule takes the do-not-collide bit in its filter's third word, beside the
// body's other pairing bits; the fourth word holds the collider's address.
void CharacterController_set_detectCollisions(ScriptingObjectPtr self, uint8_t value)
{
    // The switch arrives as a byte, and the comparison turns every nonzero value into true: 0 is
    // off, while 1 and 2 are both on.
    ControllerOrRaise(self).SetDetectCollisions(value != 0);
}

bool CharacterController_get_enableOverlapRecovery(ScriptingObjectPtr self)
{
    return ControllerOrRaise(self).GetEnableOverlapRecovery();
}

void CharacterController_set_enableOverlapRecovery(ScriptingObjectPtr self, uint8_t value)
{
    // Same byte rule as for detectCollisions, so the component sees a plain bool.
    ControllerOrRaise(self).SetEnableOverlapRecovery(value != 0);
}
} // namespace

#include "CharacterControllerBindings.gen.h"
