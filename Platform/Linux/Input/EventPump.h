#pragma once
// Once per pass of the main loop PumpPlatformEvents drains the window system's queue and turns
// each event into engine input: key and mouse-button states and typed text of the input manager,
// the mouse position, motion and wheel, events for the input event queue, focus and pause changes,
// window size and monitor changes of the screen manager, game-controller state and the quit
// request. While the player is paused only window events are handled. Main thread only.
#include <cstdint>

#include "Runtime/Memory/Containers/StringFwd.h"

union SDL_Event;

/// Handles every pending event, then hands the accumulated motion, wheel and position to the
/// input manager and applies the shared joystick buttons.
void PumpPlatformEvents();
void HandlePlatformEvent(const SDL_Event& event);
/// Returns after the timeout, or once an event comes, which is handled at once (the ones after it
/// wait for PumpPlatformEvents).
void WaitForPlatformEvent(int32_t timeoutMilliseconds);
/// Zeroes the motion accumulator and resets the input manager's state when it exists.
void ResetAllInputState();
/// Zeroes the mouse position and the motion and wheel accumulators.
void ResetMouseAccumulators();
/// The engine key code of a window-system key symbol; 0 for keys the engine has no code for.
int32_t SDLKeyToKeyCode(int32_t symbol);
/// The character a key symbol types without text input (letters lower-case).
int32_t SDLKeyToCharacter(int32_t symbol);
/// "Left Mouse", "Right Mouse", "Middle Mouse" for 323..325, else the key name.
core::string GetInputNameForKey(int32_t keyCode);
/// The modifier bits of the last key event (1 shift, 2 control, 4 alt, 8 command, 32 caps lock).
uint32_t GetCurrentModifierBits();
