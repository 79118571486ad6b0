#pragma once
// Turns input events into OnGUI calls. Once per frame (player-loop entry 56) every queued input
// event is handed to the behaviours with an OnGUI (the event pass); once per display and frame the
// render step's GUI hook hands a Repaint to the behaviours of that display (the repaint pass).
// Each hand-over runs a layout pass, then the event, in the order of each behaviour's GUI depth,
// with the windows slotted in between. Main thread; nothing is locked.
#include <cstdint>

#include "Runtime/IMGUI/State/GUIState.h"
#include "Runtime/Objects/Behaviours/BehaviourManager.h"
#include "Runtime/Player/Input/InputEvent.h"

struct MonoObject;
struct ObjectGUIState;

/// How the dispatch reaches a behaviour through its OnGUI list node. The module's table serves
/// MonoBehaviours; the native tests install one over behaviours of their own.
struct GUIBehaviourAccess
{
    /// Bit d set: the behaviour's OnGUI runs for display d.
    int32_t (*getTargetMask)(BehaviourListNode& node) = nullptr;
    bool (*usesGUILayout)(BehaviourListNode& node) = nullptr;
    int32_t (*getInstanceID)(BehaviourListNode& node) = nullptr;
    /// Runs one OnGUI pass; whether the event was used.
    bool (*doGUI)(BehaviourListNode& node, int32_t displayIndex, int32_t layout, int32_t skinMode) = nullptr;
    ObjectGUIState* (*getGUIState)(BehaviourListNode& node) = nullptr;
};

/// Installs a behaviour access table (null: the MonoBehaviour one).
void SetGUIBehaviourAccess(const GUIBehaviourAccess* access);

/// The body of one behaviour's OnGUI, called between the GUI pass's begin and end; it reports a
/// raised exception through `exception`.
using GUIOnGUIInvoker = void (*)(void* userData, MonoObject** exception);

/// One OnGUI pass of a behaviour on a display: the clip and GUI state brackets, the managed
/// BeginGUI and EndGUI, and the exception path. Whether the event is Used afterwards.
bool RunGUIPassForBehaviour(int32_t displayIndex, ObjectGUIState& objectGUIState, int32_t layout, int32_t skinMode,
    int32_t instanceID, GUIOnGUIInvoker invoker, void* userData);

class GUIManager
{
public:
    GUIManager();
    ~GUIManager();
    GUIManager(const GUIManager&) = delete;
    GUIManager& operator=(const GUIManager&) = delete;

    /// Appends a node (unlinked first from any list; the head itself is ignored).
    void RegisterOnGUIBehaviour(BehaviourListNode& node);
    /// The event pass over every queued event of every display.
    void ProcessInputEvents();
    /// The repaint pass of one display.
    void RepaintDisplay(int32_t displayIndex);
    /// One hand-over; the event's type becomes that of the display's event afterwards.
    void DoGUI(InputEvent& event, bool processEvent);

    float GetLastInputEventTime(int32_t displayIndex) const;
    void SetLastInputEventTime(int32_t displayIndex);
    void SetDidWindowsEatLastEvent(bool value);
    bool GetDidWindowsEatLastEvent(int32_t displayIndex) const;
    bool GetMouseUsedLastEvent() const { return m_MouseUsedLastEvent; }
    const InputEvent& GetLastEvent(int32_t displayIndex) const { return m_LastEvent[displayIndex]; }
    int32_t GetKeyboardControl(int32_t displayIndex) const { return m_KeyboardState[displayIndex].keyboardControl; }
    void SetKeyboardControl(int32_t displayIndex, int32_t id) { m_KeyboardState[displayIndex].keyboardControl = id; }
    /// The display's window state between hand-overs (null when none).
    GUIWindowState* GetKeptWindowState(int32_t displayIndex) const { return m_KeyboardState[displayIndex].windowState; }

private:
    /// The pieces of a display's GUI state kept between hand-overs.
    struct KeyboardState
    {
        int32_t keyboardControl = 0;
        int32_t showKeyboardControl = 1;
        GUIWindowState* windowState = nullptr;
        NamedControls* namedControls = nullptr;
    };
    struct CalledBehaviour
    {
        CalledBehaviour* prev;
        CalledBehaviour* next;
        int32_t depth;
        BehaviourListNode* node;
        int32_t instanceID;
    };

    void LoadKeyboardState(int32_t displayIndex, GUIState& state);
    void SaveKeyboardState(int32_t displayIndex, GUIState& state);
    void ClearCalledBehaviours();
    void AppendCalledBehaviour(int32_t depth, BehaviourListNode* node, int32_t instanceID);
    void SortCalledBehaviours();
    bool CallNode(const CalledBehaviour& node, int32_t displayIndex);

    BehaviourListNode m_Behaviours{nullptr};
    bool m_MouseUsedLastEvent = false;
    bool m_DidWindowsEatLastEvent[kGUIDisplayCount] = {};
    CalledBehaviour m_CalledHead;
    float m_LastInputEventTime[kGUIDisplayCount] = {};
    InputEvent m_LastEvent[kGUIDisplayCount];
    KeyboardState m_KeyboardState[kGUIDisplayCount];
};

/// Installs both player-loop functions, makes the manager and the eight GUI states.
void CreateGUIManager();
/// Destroys the states, the kept keyboard states, the called-behaviour list and the manager.
void DestroyGUIManager();
GUIManager* GetGUIManager();
/// Whether the instance ID is 0 or still has a registered object.
bool IsGUIBehaviourAlive(int32_t instanceID);
