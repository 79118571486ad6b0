#pragma once
// Test helper: the eight GUI states and display 0 current while it lives, a recording device
// target, and managed calls that count the capture calls; everything is torn down at the end.
#include <vector>

#include "Runtime/IMGUI/Clip/Tests/RecordingGUIDeviceTarget.h"
#include "Runtime/IMGUI/State/GUIDisplayIndexStack.h"
#include "Runtime/IMGUI/State/GUIManagedCalls.h"
#include "Runtime/IMGUI/State/GUIState.h"
#include "Runtime/Player/Input/InputEvent.h"

class GUIStateTestScope
{
public:
    GUIStateTestScope()
    {
        for (int32_t d = 0; d < kGUIDisplayCount; ++d)
            CreateGUIState(d);
        PushDisplayIndex(0);
        GUIManagedCalls calls;
        calls.takeCapture = [] { ++Counts().takeCapture; };
        calls.removeCapture = [] { ++Counts().removeCapture; };
        m_Previous = SetGUIManagedCalls(calls);
        Counts() = CaptureCounts();
    }
    ~GUIStateTestScope()
    {
        SetGUIManagedCalls(m_Previous);
        PopDisplayIndex();
        for (int32_t d = 0; d < kGUIDisplayCount; ++d)
            DestroyGUIState(d);
        DestroyGUIStateGlobals();
    }
    GUIStateTestScope(const GUIStateTestScope&) = delete;
    GUIStateTestScope& operator=(const GUIStateTestScope&) = delete;

    struct CaptureCounts
    {
        int takeCapture = 0;
        int removeCapture = 0;
    };
    static CaptureCounts& Counts()
    {
        static CaptureCounts counts;
        return counts;
    }

    GUIState& State() { return *GetGUIState(0); }
    /// Makes the state's event one of the type at the mouse position and starts a clip scope on it.
    InputEvent& Begin(InputEventType type, Vector2f mouse, ObjectGUIState* controls)
    {
        InputEvent event(0);
        event.type = type;
        event.mousePosition = mouse;
        State().SetEvent(event);
        State().GetClipState().BeginOnGUI(State().GetEvent());
        State().BeginOnGUI(controls);
        return State().GetEvent();
    }
    void End()
    {
        State().EndOnGUI();
        State().GetClipState().EndOnGUI(State().GetEvent());
    }

    RecordingGUIDeviceTarget device;

private:
    GUIManagedCalls m_Previous;
};
