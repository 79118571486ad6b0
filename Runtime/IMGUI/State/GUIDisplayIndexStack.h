#pragma once
// The display whose GUI state the script bindings reach: every hand-over pushes its display index
// and pops it again, and hand-overs may nest up to the stack's 128 entries. Main thread.
#include <cstdint>

class GUIState;

constexpr int32_t kGUIDisplayIndexStackSize = 128;

/// False (with an error) when the stack is full: the caller then skips its hand-over.
bool PushDisplayIndex(int32_t displayIndex);
/// The popped index; 0 on an empty stack.
int32_t PopDisplayIndex();
/// The top of the stack, 0 when empty.
int32_t GetCurrentDisplayIndex();
int32_t GetDisplayIndexStackDepth();
/// The GUI state of the current display.
GUIState* GetCurrentGUIState();
