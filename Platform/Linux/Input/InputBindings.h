#pragma once
// The input bindings the screen-selector dialog lists and captures: each key or joystick axis of
// the input manager yields a positive entry and, when it has a negative button, a negative entry
// right after it. A captured binding changes the axis at once and is saved in the player
// preferences under keys made from the axis name ("__Input Key Pos" + name, ...), which
// LoadInputBindings applies again at the next start. Main thread only.
#include <cstdint>

struct InputAxis;

/// An entry: the axis and which direction; a null axis for an index without an entry.
struct InputBindingEntry
{
    InputAxis* axis = nullptr;
    bool negative = false;
};

InputBindingEntry FindInputBindingEntry(int32_t index);
/// Dialog callback: the entry's display name, primary and alternate key texts, each into a
/// caller's 8192-byte buffer (truncated to 8191 bytes); three empty texts without an entry.
void GetInputBinding(int32_t index, char* name, char* primary, char* alternate);
/// Dialog callback: opens a capture window and waits for a key, mouse button or controller
/// input (a joystick axis for joystick axes, where Escape cancels); true when a binding was
/// taken and saved, false when the window was closed or there is no such entry.
bool CaptureInputBinding(int32_t index, bool alternate);
/// Applies the saved bindings to the input manager's axes; unknown names and texts that are no
/// number are skipped.
void LoadInputBindings();
/// True for an optional sign, digits and at most one '.' or ',', with at least one digit.
bool IsStringNumber(const char* text);
