#pragma once
// Key codes: one 32-bit code space for keyboard keys, mouse buttons and joystick buttons.
//   0          no key
//   1..322     keyboard keys
//   323..329   mouse buttons 0..6                          ("mouse 0" .. "mouse 6")
//   330..349   button n (0..19) of any joystick            ("joystick button 0" ..)
//   350..669   button n (0..19) of joystick j (1..16):
//              330 + 20 * j + n                           ("joystick 1 button 0" ..)
// Every code has one fixed, lower-case name (the empty name for the codes without one); no two
// codes share a non-empty name. Names are how stored axes and scripts spell keys.
//
// The name table is constant: KeyCodeToString is pure, any thread. The name-to-code map is built
// once when the input manager's class is initialised and freed at its clean-up (main thread);
// KeyCodeFromName may be called from the main thread at any time.
#include <cstdint>

#include "Runtime/Memory/Containers/StringFwd.h"

using KeyCode = int32_t;

constexpr KeyCode kKeyNone = 0;
/// Number of codes: every valid code lies in 0..kKeyCodeCount - 1.
constexpr KeyCode kKeyCodeCount = 670;
/// Mouse button n is kKeyMouse0 + n (n = 0..6).
constexpr KeyCode kKeyMouse0 = 323;
constexpr int32_t kMouseButtonCount = 7;
/// Button n of any joystick is kKeyJoystickButton0 + n; of joystick j, kKeyJoystickButton0 +
/// kJoystickButtonCount * j + n.
constexpr KeyCode kKeyJoystickButton0 = 330;
constexpr int32_t kJoystickButtonCount = 20;
/// Joysticks with their own buttons: 1..kNamedJoystickCount.
constexpr int32_t kNamedJoystickCount = 16;

/// True for 0..kKeyCodeCount - 1.
constexpr bool IsValidKeyCode(KeyCode code)
{
    return code >= 0 && code < kKeyCodeCount;
}

/// The code's name; the empty name for codes without one and for codes outside the table.
/// Pure, any thread.
const char* KeyCodeName(KeyCode code);
/// KeyCodeName as an engine string.
core::string KeyCodeToString(KeyCode code);
/// The code whose name is exactly `name` (bytes compared, case-sensitive: "Space" is no key);
/// kKeyNone for the empty name and for names that are not in the table. Main thread.
KeyCode KeyCodeFromName(const core::string& name);
KeyCode KeyCodeFromName(const char* name);

/// Builds the name-to-code map (memory label "Resource") unless it exists. Main thread, class
/// initialisation of the input manager.
void BuildKeyNameMap();
/// Frees the map. Main thread, class clean-up.
void FreeKeyNameMap();
