#pragma once
// The Animator's parameters as scripts receive them: one AnimatorControllerParameter object per
// parameter, its five fields written in place. The class is looked up among the engine's
// assemblies; a runtime that lacks it gets no array, and one log line per process says so.
// Main thread.
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Mono/ScriptingTypes.h"

/// The managed parameter class, null (and reported once) when the assemblies lack it.
ScriptingClassPtr FindAnimatorParameterClass();
/// A new array of `klass` holding the parameters, or null for a null class.
ScriptingArrayPtr NewAnimatorParameterArray(ScriptingClassPtr klass, const dynamic_array<AnimatorControllerParameter>& parameters);
