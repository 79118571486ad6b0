/*
 * Defines message descriptors as globals whose constructors add them to the message list during
 * static initialisation. Each states a name, its options and the record of its parameter type,
 * which Finalize compares by address with any other declaration of that name. Their indices are
 * set only when the list is finalised at start-up.
 */
#include "Runtime/Objects/Messages/ModuleMessages.h"

#include "Runtime/Objects/Messages/MessageParameterTypes.h"

// Declared in this order, which is the order in which they join the message list (it decides
// nothing but which of two conflicting declarations is reported as the later one).
MessageDescriptor g_OnTriggerEnterMessage(
    "OnTriggerEnter", kMessageForScripts, MessageParameterClass(kColliderClassID));
MessageDescriptor g_OnTriggerExitMessage("OnTriggerExit", kMessageForScripts, MessageParameterClass(kColliderClassID));
// Interest-tracked messages sort ahead of the others when the list is numbered, so this option
// also decides the range of the index.
MessageDescriptor g_OnTriggerStayMessage(
    "OnTriggerStay", kMessageForScripts | kMessageInterestTracked, MessageParameterClass(kColliderClassID));
MessageDescriptor g_OnCollisionEnterMessage(
    "OnCollisionEnter", kMessageForScripts | kMessageInterestTracked, MessageParameterType(kCollisionParameterID));
MessageDescriptor g_OnCollisionExitMessage(
    "OnCollisionExit", kMessageForScripts | kMessageInterestTracked, MessageParameterType(kCollisionParameterID));
MessageDescriptor g_OnCollisionStayMessage(
    "OnCollisionStay", kMessageForScripts | kMessageInterestTracked, MessageParameterType(kCollisionParameterID));
MessageDescriptor g_OnJointBreakMessage("OnJointBreak", kMessageForScripts, MessageParameterType(kFloatParameterID));
MessageDescriptor g_OnDidVelocityChangeMessage(
    "OnDidVelocityChange", kMessageForEnabledScriptsOnly | kMessageInterestTracked, MessageParameterType(kVector3fParameterID));
MessageDescriptor g_OnParticleCollisionMessage(
    "OnParticleCollision", kMessageForScripts, MessageParameterClass(kGameObjectClassID));
// Null means no parameter: Build leaves out a handler that expects a type here.
MessageDescriptor g_OnParticleTriggerMessage("OnParticleTrigger", kMessageForScripts, nullptr);
MessageDescriptor g_OnAnimatorMoveMessage(
    "OnAnimatorMove", kMessageForScripts | kMessageForEnabledScriptsOnly | kMessageInterestTracked, nullptr);
// Without a script option the generic script handler does not take this message; a class needs a
// native handler, its own or inherited.
MessageDescriptor g_OnAnimatorMoveBuiltinMessage(
    "OnAnimatorMoveBuiltin", kMessageNoOptions, MessageParameterType(kRootMotionDataParameterID));
MessageDescriptor g_OnAnimatorIKMessage(
    "OnAnimatorIK", kMessageForScripts | kMessageForEnabledScriptsOnly | kMessageInterestTracked, MessageParameterType(kIntParameterID));
