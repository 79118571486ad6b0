#pragma once
// The character controller family ("QueltEngine.CharacterController::...", 23 names): the physics
// module's fourth registrar. Main thread, when the managed runtime starts.

void RegisterCharacterControllerBindings();
