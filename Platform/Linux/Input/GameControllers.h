#pragma once
// Game controllers as the engine's joysticks. Only devices with a controller mapping count. A
// controller's joystick number is its joystick instance number + 1; instance numbers are never
// reused, so after a removal the open controllers need not be numbered 0 .. count - 1. Buttons are
// the keys "joystick %d button %d" and, shared by all controllers, "joystick button %d"; within one
// pump a press on any controller wins over releases of that shared key. Main thread only.
#include <cstdint>

#include "Runtime/Memory/Containers/StringFwd.h"

union SDL_Event;
template<typename T>
class dynamic_array;

void HandleControllerAdded(const SDL_Event& event);
void HandleControllerRemoved(const SDL_Event& event);
void HandleControllerAxis(const SDL_Event& event);
void HandleControllerButton(const SDL_Event& event, bool pressed);
/// Records the pump's shared "joystick button %d" states in name order, then forgets them.
void ApplyAnyJoystickButtons();
/// The names of the controllers under instance numbers 0 .. count - 1 (empty where none is).
void GetJoystickNames(dynamic_array<core::string>& names);
bool IsJoystickPreconfigured(const core::string& name);
/// "joystick %d axis %d".
core::string FormatJoystickAxisName(int32_t joystick, int32_t axis);
/// Controller button 0..10 to the engine's joystick button; 0 for any other.
int32_t ControllerButtonToJoystickButton(int32_t button);
/// Controller axis 0..5 (and the d-pad buttons 11..14) to the engine's axis column; 0 otherwise.
int32_t ControllerAxisToJoystickAxis(int32_t axis);
/// Buttons 11 to 14.
bool IsDPadButton(int32_t button);
/// The number of open controllers.
int32_t GetOpenControllerCount();
/// Closes every open controller.
void CloseAllControllers();
