#pragma once
// The control IDs of one behaviour or one window, kept in its ObjectGUIState between passes: per
// request position the hint the caller passed and the ID it got, so a control keeps its ID from the
// layout pass through every event of a frame, and keeps it when earlier controls with other hints
// disappear (the search skips ahead to the next entry with the same hint). The same pass records,
// on a key-down, the keyboard-focusable controls before and after the focused one for tab cycling.
//
// The record lives in the ObjectGUIState's bytes (a header, then the entries) so that the behaviour
// side can free it without knowing its layout. Main thread.
#include <cstdint>

#include "Runtime/Math/Rect.h"

struct ObjectGUIState;
class GUIState;

/// The tab bookkeeping of one pass.
struct GUIControlIDTabInfo
{
    int32_t tabState = 1;
    int32_t firstFocusable = -1;
    int32_t lastFocusable = -1;
    int32_t beforeFocused = -1;
    int32_t afterFocused = -1;
    int32_t focusedFound = 0;
};

/// One ID request position.
struct GUIControlIDEntry
{
    int32_t hint = 0;
    int32_t id = 0;
    int32_t focusable = 0;
    Rectf rect{-1.0f, -1.0f, -1.0f, -1.0f};
};

/// Focus types 1 and above 2 take keyboard focus; 0 and 2 never do.
inline bool IsKeyboardFocusType(int32_t focusType)
{
    return focusType == 1 || focusType > 2;
}

/// Back to the start of a pass: the tab bookkeeping and the request position; entries are kept.
void ResetGUIControlIDs(ObjectGUIState& state);
/// The next control ID of the list, or -1 during a used event.
int32_t GetNextGUIControlID(ObjectGUIState& state, GUIState& guiState, int32_t hint, int32_t focusType);
/// The same, storing the rectangle in the entry unless the event is used or layout or the control
/// is not focusable.
int32_t GetNextGUIControlIDWithRect(ObjectGUIState& state, GUIState& guiState, int32_t hint, int32_t focusType, const Rectf& rect);

GUIControlIDTabInfo GetGUIControlIDTabInfo(const ObjectGUIState& state);
int32_t GetGUIControlIDCount(const ObjectGUIState& state);
GUIControlIDEntry GetGUIControlIDEntry(const ObjectGUIState& state, int32_t index);

/// The next keyboard control over the lists of the last pass (0 when none); see the dispatch.
int32_t FindNextKeyboardControl(const ObjectGUIState* const* lists, int32_t count, bool forward);
