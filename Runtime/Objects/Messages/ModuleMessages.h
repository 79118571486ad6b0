#pragma once
// The script messages of the optional modules (3D physics, particles, animator). They are declared
// here, below every module, so that they exist whether or not the module is in the build; the
// modules send them and script components answer them.
#include "Runtime/Objects/Messages/MessageDescriptor.h"

/// "OnTriggerEnter"
extern MessageDescriptor g_OnTriggerEnterMessage;
/// "OnTriggerExit"
extern MessageDescriptor g_OnTriggerExitMessage;
/// "OnTriggerStay"
extern MessageDescriptor g_OnTriggerStayMessage;
/// "OnCollisionEnter"
extern MessageDescriptor g_OnCollisionEnterMessage;
/// "OnCollisionExit"
extern MessageDescriptor g_OnCollisionExitMessage;
/// "OnCollisionStay"
extern MessageDescriptor g_OnCollisionStayMessage;
/// "OnJointBreak"
extern MessageDescriptor g_OnJointBreakMessage;
/// "OnDidVelocityChange"
extern MessageDescriptor g_OnDidVelocityChangeMessage;
/// "OnParticleCollision"
extern MessageDescriptor g_OnParticleCollisionMessage;
/// "OnParticleTrigger"
extern MessageDescriptor g_OnParticleTriggerMessage;
/// "OnAnimatorMove"
extern MessageDescriptor g_OnAnimatorMoveMessage;
/// "OnAnimatorMoveBuiltin"
extern MessageDescriptor g_OnAnimatorMoveBuiltinMessage;
/// "OnAnimatorIK"
extern MessageDescriptor g_OnAnimatorIKMessage;
