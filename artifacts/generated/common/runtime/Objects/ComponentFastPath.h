#pragma once
// The component fast paths of GameObject and Component: the first component of a GameObject that
// matches a managed type, written into the caller's result slot.
#include "Runtime/Mono/ScriptingTypes.h"

class GameObject;

/// `oneFurtherThanResultValue` points one past the caller's 8-byte result slot. Writes the match's
/// wrapper (or null) there; a missing GameObject leaves null in the slot and then raises
/// NullReferenceException.
void WriteFirstComponentOrRaise(GameObject* gameObject, ScriptingObjectPtr type, void* oneFurtherThanResultValue);
