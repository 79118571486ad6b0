#pragma once
// The message bindings of GameObject and Component: a method name sent to the scripts of a
// GameObject (and its ancestors or descendants).
#include "Runtime/Mono/ScriptingTypes.h"

class GameObject;

using GameObjectMessageSender = bool (*)(GameObject& gameObject, const char* name, ScriptingObjectPtr value);

/// Converts the method name, sends it with `send` when `target` exists, and releases the name;
/// then a missing target raises NullReferenceException (raising leaves nothing behind).
void SendMessageOrRaise(GameObject* target, ScriptingStringPtr methodName, ScriptingObjectPtr value, GameObjectMessageSender send);
