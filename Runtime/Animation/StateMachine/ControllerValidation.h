#pragma once
// The check a controller constant passes after it is read or built, before anything evaluates it:
// every index the evaluation follows without checking (layers to state machines, states and
// destinations, blend-tree children and clips, 2D array counts, parameter defaults) must lie in
// range, and blend-tree children must come after their parents (evaluation walks forward; a
// cycle would recurse forever in the tree's analyses). A constant that fails is treated as empty.
#include <cstdint>

#include "Runtime/Memory/Containers/String.h"

struct ControllerConstant;

/// The first fault found, empty when there is none. `clipCount` is the size of the clip table the
/// leaves index.
core::string FindControllerConstantFault(const ControllerConstant& constant, uint32_t clipCount);
/// Reports "Animator controller 'NAME' is invalid: REASON" and answers false on a fault.
bool ValidateControllerConstant(const ControllerConstant& constant, uint32_t clipCount, const char* name);
