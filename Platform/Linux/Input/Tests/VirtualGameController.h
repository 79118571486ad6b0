#pragma once
// A virtual game controller for the input tests: SDL's virtual joystick with the standard buttons
// and axes, which SDL maps as it maps a real pad.
//
//     const int deviceIndex = AttachVirtualGameController("Quelt Virtual Pad");
//     ASSERT_GE(deviceIndex, 0) << SDL_GetError();
//     ...
//     SDL_JoystickDetachVirtual(deviceIndex);
//
// Main thread, with SDL's joystick subsystem started.

/// The new device's index, or -1 when SDL refuses it (SDL_GetError says why).
int AttachVirtualGameController(const char* name);
