#pragma once
// Test helper: the GUI manager with behaviours of the test's own (an OnGUI is a C++ function),
// a recording device target, and managed calls that run window callbacks as C++ functions.
#include <functional>
#include <map>
#include <vector>

#include "Runtime/IMGUI/Clip/Tests/RecordingGUIDeviceTarget.h"
#include "Runtime/IMGUI/Manager/GUIManager.h"
#include "Runtime/IMGUI/State/GUIManagedCalls.h"
#include "Runtime/Mono/ObjectGUIState.h"

struct TestGUIBehaviour
{
    TestGUIBehaviour() : node(nullptr) {}
    BehaviourListNode node;
    int32_t targetMask = 1;
    bool usesLayout = true;
    int32_t instanceID = 0;
    /// GUI.depth the OnGUI sets (left alone when 0: the default 1 of every OnGUI).
    int32_t depth = 0;
    ObjectGUIState controls;
    std::function<void(GUIState&)> onGUI;
    /// The event type at each OnGUI call.
    std::vector<InputEventType> seen;
};

class GUIDispatchTestScope
{
public:
    GUIDispatchTestScope();
    ~GUIDispatchTestScope();
    GUIDispatchTestScope(const GUIDispatchTestScope&) = delete;
    GUIDispatchTestScope& operator=(const GUIDispatchTestScope&) = delete;

    void Register(TestGUIBehaviour& behaviour);
    /// One hand-over of an input event of display 0; returns the event's type afterwards.
    InputEventType Send(InputEventType type, Vector2f mouse, uint16_t character = 0, uint32_t modifiers = 0, int32_t display = 0);
    void Repaint(int32_t display = 0);
    GUIManager& Manager() { return *GetGUIManager(); }
    GUIState& State(int32_t display = 0) { return *GetGUIState(display); }

    /// The C++ body of each window ID's callback.
    static std::map<int32_t, std::function<void(GUIState&, int32_t)>>& WindowBodies();
    /// A stand-in for a managed delegate: never dereferenced by native code.
    static MonoObject* FakeManagedObject();

    RecordingGUIDeviceTarget device;
    int takeCaptures = 0;
    int removeCaptures = 0;

private:
    GUIManagedCalls m_PreviousCalls;
};
