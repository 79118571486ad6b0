/*
 * Drives the real GUI manager with behaviours that live in the test. A static map leads from each
 * list node back to its test record, and the accessor table uses it to answer the manager's
 * questions and to start the OnGUI pass. The constructor installs that table and the replacement
 * managed calls before it creates the manager; the destructor destroys the manager first and then
 * undoes both. The callbacks capture nothing and reach the scope through one static pointer, so
 * one scope may live at a time.
 */
#include "Runtime/IMGUI/Manager/Tests/GUIDispatchTestScope.h"

#include "Runtime/IMGUI/State/GUIDisplayIndexStack.h"
#include "Runtime/IMGUI/State/GUIState.h"

namespace
{
std::map<BehaviourListNode*, TestGUIBehaviour*>& TestGUIBehaviours()
{
    static std::map<BehaviourListNode*, TestGUIBehaviour*> behaviours;
    return behaviours;
}

GUIDispatchTestScope* s_GUIDispatchScope = nullptr;

// A node that was never registered makes at() throw, where operator[] would add a null entry and
// dereference it.
TestGUIBehaviour& TestBehaviourOf(BehaviourListNode& node)
{
    return *TestGUIBehaviours().at(&node);
}

void InvokeTestOnGUI(void* userData, MonoObject**)
{
    TestGUIBehaviour& behaviour = *static_cast<TestGUIBehaviour*>(userData);
    GUIState& state = *GetCurrentGUIState();
    behaviour.seen.push_back(state.GetEvent().type);
    // Written before onGUI runs, so the body can still set another depth.
    if (behaviour.depth != 0)
        state.m_Depth = behaviour.depth;
    if (behaviour.onGUI)
        behaviour.onGUI(state);
}

const GUIBehaviourAccess kTestGUIBehaviourAccess{
    [](BehaviourListNode& node) { return TestBehaviourOf(node).targetMask; },
    [](BehaviourListNode& node) { return TestBehaviourOf(node).usesLayout; },
    [](BehaviourListNode& node) { return TestBehaviourOf(node).instanceID; },
    [](BehaviourListNode& node, int32_t display, int32_t layout, int32_t skinMode) {
        TestGUIBehaviour& behaviour = TestBehaviourOf(node);
        return RunGUIPassForBehaviour(display, behaviour.controls, layout, skinMode, behaviour.instanceID, &InvokeTestOnGUI, &behaviour);
    },
    [](BehaviourListNode& node) { return &TestBehaviourOf(node).controls; },
};
} // namespace


GUIDispatchTestScope::GUIDispatchTestScope()
{
    s_GUIDispatchScope = this;
    SetGUIBehaviourAccess(&kTestGUIBehaviourAccess);
    GUIManagedCalls calls;
    calls.takeCapture = [] { ++s_GUIDispatchScope->takeCaptures; };
    calls.removeCapture = [] { ++s_GUIDispatchScope->removeCaptures; };
    calls.callWindowDelegate = [](MonoObject*, int32_t id, int32_t, MonoObject*, bool, float, float, MonoObject*, MonoObject**) {
        auto& bodies = WindowBodies();
        const auto it = bodies.find(id);
        // A window ID without a body is skipped, so a test may declare windows it has no interest
        // in.
        if (it != bodies.end())
            it->second(*GetCurrentGUIState(), id);
    };
    m_PreviousCalls = SetGUIManagedCalls(calls);
    CreateGUIManager();
}

GUIDispatchTestScope::~GUIDispatchTestScope()
{
    DestroyGUIManager();
    SetGUIManagedCalls(m_PreviousCalls);
    SetGUIBehaviourAccess(nullptr);
    TestGUIBehaviours().clear();
    WindowBodies().clear();
    s_GUIDispatchScope = nullptr;
}

void GUIDispatchTestScope::Register(TestGUIBehaviour& behaviour)
{
    // Mapped before the manager learns of the node, because the accessors look it up with at().
    TestGUIBehaviours()[&behaviour.node] = &behaviour;
    Manager().RegisterOnGUIBehaviour(behaviour.node);
}

InputEventType GUIDispatchTestScope::Send(InputEventType type, Vector2f mouse, uint16_t character, uint32_t modifiers, int32_t display)
{
    InputEvent event(display);
    event.type = type;
    event.mousePosition = mouse;
    event.character = character;
    event.modifiers = modifiers;
    Manager().DoGUI(event, true);
    // The event is a local that the pass changes in place; Used here tells the test that some
    // behaviour took it.
    return event.type;
}

void GUIDispatchTestScope::Repaint(int32_t display)
{
    Manager().RepaintDisplay(display);
}

std::map<int32_t, std::function<void(GUIState&, int32_t)>>& GUIDispatchTestScope::WindowBodies()
{
    static std::map<int32_t, std::function<void(GUIState&, int32_t)>> bodies;
    return bodies;
}

MonoObject* GUIDispatchTestScope::FakeManagedObject()
{
    // The address of a static gives a non-null pointer that stays the same for the whole run.
    static int marker = 0;
    return reinterpret_cast<MonoObject*>(&marker);
}
