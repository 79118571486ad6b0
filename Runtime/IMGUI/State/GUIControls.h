#pragma once
// The native logic of the controls whose behaviour lives on this side: the button, the label and
// the toggle. Each reads the event as seen by its control, so a disabled GUI or a mouse outside the
// clip needs no checks here. Main thread, inside an OnGUI of the state's display.
#include <cstdint>

#include "Runtime/Math/Rect.h"

struct GUIContent;
class GUIState;
class GUIStyle;

/// The control-ID hint of buttons.
constexpr int32_t kGUIButtonHint = 2001146706;

/// True on a release inside after a press inside, or on space while it holds keyboard focus.
bool DoGUIButton(GUIState& state, const Rectf& rect, const GUIContent& content, const GUIStyle& style);
/// Draws on Repaint; sets the mouse tooltip while the mouse is inside the rect and the visible clip.
void DoGUILabel(GUIState& state, const Rectf& rect, const GUIContent& content, const GUIStyle& style);
/// The toggled value on a release inside or on space with keyboard focus; otherwise `value`.
bool DoGUIToggle(GUIState& state, const Rectf& rect, int32_t controlID, bool value, const GUIContent& content, const GUIStyle& style);
