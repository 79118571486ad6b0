#pragma once
// Test support: the controller the blob, form and file tests share.
#include "Runtime/Animation/StateMachine/Tests/ControllerBuilder.h"

// The main fixture: two layers (the second synchronised on the first's state machine), three states,
// a 1D tree on "Speed", an any-state transition, a selector destination, four parameters.
// States: 0 "Idle", 1 "Move" (the tree), 2 "Jump" (its transition goes to selector 1); the
// any-state transition goes to 2; clips 0 to 2.
ControllerBuild MainController();
/// The hash of the main controller's "Jump" trigger.
inline constexpr uint32_t kMainJump = 0x0781A928u;
