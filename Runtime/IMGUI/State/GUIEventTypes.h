#pragma once
// How the GUI sees an event's type: as the GUI as a whole (Event.type) and as one control
// (Event.GetTypeForControl). A disabled GUI or a mouse outside the clip area turns events into
// Ignore, so controls need no checks of their own. Main thread.
#include <cstdint>

#include "Runtime/Player/Input/InputEvent.h"

class GUIState;

InputEventType GetGUIEventType(const GUIState& state, const InputEvent& event);
InputEventType GetGUIEventTypeForControl(const GUIState& state, const InputEvent& event, int32_t controlID);
