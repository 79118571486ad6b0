#pragma once
// The exchange of clip events between the clip's native list and the managed AnimationEvent
// (whose fields the engine reads and writes directly, found by name once per loaded class).
// Main thread, from the bindings.
#include "Runtime/Animation/Clips/AnimationEvent.h"
#include "Runtime/Mono/ScriptingTypes.h"

/// Writes the event's eleven managed fields: the texts as new strings, the object parameter as
/// its wrapper (loaded when needed, null for none), the source (1 fired by a legacy state, 2 by an
/// Animator clip, else 0), the firing state's wrapper and the Animator's two records when present
/// (absent, the managed record's values stay). False when the managed class lacks one of the fields
/// (nothing written then).
bool AnimationEventToManaged(const AnimationEvent& event, ScriptingObjectPtr managed);
/// Reads time, function name, text, object parameter (the instance ID of its live native object,
/// 0 for null or destroyed), float, int and message options; the event's firing fields are not
/// touched.
bool AnimationEventFromManaged(ScriptingObjectPtr managed, AnimationEvent& event);
