/*
 * Filters an event's type by the enabled flag, the clip state and the hot control, without
 * changing the event itself. With no hot control, every control gets the same answer as the GUI as
 * a whole; otherwise the hot control keeps receiving mouse events outside the clip.
 */
#include "Runtime/IMGUI/State/GUIEventTypes.h"

#include "Runtime/IMGUI/State/GUIState.h"

InputEventType GetGUIEventType(const GUIState& state, const InputEvent& event)
{
    const InputEventType type = event.type;
    if (state.m_Enabled != 0)
    {
        if (!state.GetClipState().GetEnabled())
            switch (type)
            {
                case InputEventType::MouseDown:
                case InputEventType::MouseUp:
                case InputEventType::DragUpdated:
                case InputEventType::DragPerform:
                case InputEventType::MouseEnterWindow:
                    return InputEventType::Ignore;
                default:
                    break;
            }
        return type;
    }
    // These types survive a disabled GUI so that its controls still lay out and draw.
    if (type == InputEventType::Repaint || type == InputEventType::Layout || type == InputEventType::Used)
        return type;
    return InputEventType::Ignore;
}

InputEventType GetGUIEventTypeForControl(const GUIState& state, const InputEvent& event, int32_t controlID)
{
    // The counters have no const accessor; they are only read here.
    GUIState& mutableState = const_cast<GUIState&>(state);
    const int32_t hot = mutableState.GetControlCounters().hotControl;
    if (hot == 0)
        return GetGUIEventType(state, event);
    const int64_t raw = static_cast<int64_t>(event.type);
    if (raw >= 22 || raw < 0)
        return event.type;
    const bool enabled = state.m_Enabled != 0;
    const bool clipEnabled = state.GetClipState().GetEnabled();
    if (event.IsMouseEvent())
    {
        if (!enabled)
            return InputEventType::Ignore;
        // The hot control must still see the release outside the clip, or it would never give up
        // the mouse.
        if (!clipEnabled)
            return controlID == hot ? event.type : InputEventType::Ignore;
        return event.type;
    }
    if (event.type == InputEventType::KeyDown || event.type == InputEventType::KeyUp || event.type == InputEventType::ScrollWheel)
    {
        if (!enabled)
            return InputEventType::Ignore;
        // With hot control 7, keyboard control 9 and the clip off, a KeyDown reaches 7 and 9,
        // while 12 sees Ignore.
        if (!clipEnabled && controlID != hot)
            return controlID == state.m_KeyboardControl ? event.type : InputEventType::Ignore;
        return event.type;
    }
    return event.type;
}
