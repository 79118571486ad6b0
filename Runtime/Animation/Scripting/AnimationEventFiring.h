#pragma once
// Firing one clip event into the scripts of the GameObject that plays the clip: every script
// behaviour (enabled or not) whose class has a method of the event's function name gets it called
// with at most one argument built from the event's parameters. Handlers run synchronously, with
// immediate destruction refused for their duration. Main thread, during the playing component's
// update.
#include "Runtime/Mono/ScriptingTypes.h"

struct AnimationEvent;
class AnimationState;
class Component;
class MonoBehaviour;

/// Fires `event` on the component's GameObject. `state` is the legacy state that passed the event,
/// `stateInfo` and `clipInfo` the Animator's records (each may be null). False, and nothing
/// called, when the GameObject is not active in the hierarchy.
bool FireAnimationEvent(const AnimationEvent& event, Component& component, AnimationState* state, const void* stateInfo,
    const void* clipInfo);

/// Calls `method` of the behaviour's script for `event`. False when the behaviour has no managed
/// instance or no method is given; true otherwise, also when no argument fits the method (the
/// argument error is logged and the method is not called).
bool InvokeAnimationEventOnBehaviour(MonoBehaviour& behaviour, const AnimationEvent& event, AnimationState* state,
    const void* stateInfo, const void* clipInfo, ScriptingMethodPtr method);

/// Whether `klass` keeps the fields the engine writes into an AnimationEvent argument at their
/// fixed offsets; a class that does not gets null arguments, reported once per process.
bool AnimationEventClassHasExpectedLayout(ScriptingClassPtr klass);
