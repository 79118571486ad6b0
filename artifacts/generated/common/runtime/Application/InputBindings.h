#pragma once
// What the input bindings hand scripts, in native form. Main thread.
#include "Runtime/Memory/Containers/StringFwd.h"

template<typename T>
class dynamic_array;

/// Replaces names with the joystick names scripts read: the platform's joysticks in slot order, then the input
/// manager's list (an empty name for an entry whose device is not connected).
void GetScriptJoystickNames(dynamic_array<core::string>& names);
