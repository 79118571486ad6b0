/*
 * Turns the current event into button, label and toggle behaviour. Button and toggle get the type
 * as their control sees it, run it through a shared press and release step, then try the space
 * key, and draw on Repaint. A press stores the control's ID in the shared hotControl, which routes
 * the later drag and release back to that control. Handled events become Used, so controls later
 * in the pass do not act on them again.
 */
#include "Runtime/IMGUI/State/GUIControls.h"

#include "Runtime/IMGUI/State/GUIContent.h"
#include "Runtime/IMGUI/State/GUIEventTypes.h"
#include "Runtime/IMGUI/State/GUIManagedCalls.h"
#include "Runtime/IMGUI/State/GUIState.h"
#include "Runtime/IMGUI/Styles/GUIStyle.h"
#include "Runtime/Player/Input/InputEvent.h"

namespace
{
void SetGUIControlHot(GUIState& state, int32_t controlID)
{
    // While the capture call runs, hotControl still holds its previous value.
    CallGUICaptureFor(controlID);
    state.GetControlCounters().hotControl = controlID;
}

// Press, release and drag of a control that captures the mouse; true when released inside.
bool HandleGUIPressRelease(GUIState& state, InputEventType type, const Rectf& rect, int32_t controlID, bool& released)
{
    // The return value means the event was consumed; only `released` tells that the mouse came up
    // inside, so callers must look at both.
    InputEvent& event = state.GetEvent();
    GUIControlCounters& counters = state.GetControlCounters();
    released = false;
    switch (type)
    {
        case InputEventType::MouseDown:
            if (!rect.Contains(event.mousePosition))
                return false;
            SetGUIControlHot(state, controlID);
            event.type = InputEventType::Used;
            return true;
        case InputEventType::MouseUp:
            // Only the control that took the press may finish it: after a press on ID 7 and a
            // release elsewhere, hotControl returns to 0 and the event is used, but `released` is
            // false.
            if (counters.hotControl != controlID)
                return false;
            SetGUIControlHot(state, 0);
            event.type = InputEventType::Used;
            released = rect.Contains(event.mousePosition);
            return true;
        case InputEventType::MouseDrag:
            if (counters.hotControl != controlID)
                return false;
            event.type = InputEventType::Used;
            return true;
        default:
            return false;
    }
}
} // namespace

bool DoGUIButton(GUIState& state, const Rectf& rect, const GUIContent& content, const GUIStyle& style)
{
    // The ID is requested on every event, before any early return, so the button takes the same
    // list position in each pass.
    const int32_t id = state.GetControlID(kGUIButtonHint, 0, rect);
    InputEvent& event = state.GetEvent();
    const InputEventType type = GetGUIEventTypeForControl(state, event, id);
    bool released = false;
    if (HandleGUIPressRelease(state, type, rect, id, released))
    {
        if (released)
            state.m_Changed = 1;
        return released;
    }
    if (type == InputEventType::KeyDown && event.character == 32 && state.m_KeyboardControl == id)
    {
        event.type = InputEventType::Used;
        state.m_Changed = 1;
        return true;
    }
    if (type == InputEventType::Repaint)
        style.DrawForControl(rect, content, id, false);
    return false;
}

void DoGUILabel(GUIState& state, const Rectf& rect, const GUIContent& content, const GUIStyle& style)
{
    // No ID is requested, so a label takes up no position in the control-ID list. The raw type is
    // enough because Repaint passes a disabled GUI unchanged.
    const InputEvent& event = state.GetEvent();
    if (event.type != InputEventType::Repaint)
        return;
    style.Draw(rect, content, false, false, false, false);
    if (content.tooltip.GetLength() > 0 && rect.Contains(event.mousePosition) &&
        state.GetClipState().GetVisibleRect().Contains(event.mousePosition))
        state.SetMouseTooltip(content.tooltip);
}

bool DoGUIToggle(GUIState& state, const Rectf& rect, int32_t controlID, bool value, const GUIContent& content, const GUIStyle& style)
{
    InputEvent& event = state.GetEvent();
    const InputEventType type = GetGUIEventTypeForControl(state, event, controlID);
    bool released = false;
    if (HandleGUIPressRelease(state, type, rect, controlID, released))
    {
        // A press, a drag or a release outside is consumed here without changing the value.
        if (!released)
            return value;
        state.m_Changed = 1;
        return !value;
    }
    if (type == InputEventType::KeyDown && event.character == 32 && state.m_KeyboardControl == controlID)
    {
        event.type = InputEventType::Used;
        state.m_Changed = 1;
        return !value;
    }
    if (type == InputEventType::Repaint)
        style.DrawForControl(rect, content, controlID, value);
    return value;
}
