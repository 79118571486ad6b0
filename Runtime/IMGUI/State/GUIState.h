#pragma once
// Everything an OnGUI call and the script bindings of one display read and change: the current
// event, the GUI colours, enabled, changed and depth, the keyboard control, control names,
// tooltips and the clip stack. One GUIControlCounters record is shared by every display and holds
// the control-ID counter and the hot control, so IDs are unique across displays. The dispatch
// creates the eight states at start-up and brackets every OnGUI with BeginOnGUI and EndOnGUI.
// Main thread.
#include <cstdint>

#include "Runtime/IMGUI/Clip/GUIClipState.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/UTF16String.h"

struct InputEvent;
struct ObjectGUIState;
class GUIWindowState;
class NamedControls;

/// The number of displays the GUI keeps state for.
constexpr int32_t kGUIDisplayCount = 8;

struct GUIControlCounters
{
    /// Every control ID of every display comes from here; 0 means no control.
    int32_t nextPermanentControlID = 1;
    int32_t hotControl = 0;
    /// Cleared by the window code while windows not under the mouse paint, so only one shows hover.
    bool hoverAllowed = true;
    /// While set, no OnGUI runs.
    bool guiSuspended = false;
};

class GUIState
{
public:
    explicit GUIState(int32_t displayIndex);
    ~GUIState();
    GUIState(const GUIState&) = delete;
    GUIState& operator=(const GUIState&) = delete;

    /// Makes the event the managed master event of the display and copies it into the current event.
    void SetEvent(const InputEvent& event);
    /// Uses the given record directly as the current event (not owned).
    void SetEventPointer(InputEvent* event);
    InputEvent& GetEvent() { return *m_Event; }
    const InputEvent& GetEvent() const { return *m_Event; }

    /// Starts one OnGUI over a control-ID list: colours white, enabled, unchanged, depth 1.
    void BeginOnGUI(ObjectGUIState* objectGUIState);
    /// Drops the tooltips and a pending control name.
    void EndOnGUI();

    /// A control ID from the running list, or straight from the counter outside OnGUI.
    int32_t GetControlID(int32_t hint, int32_t focusType);
    int32_t GetControlID(int32_t hint, int32_t focusType, const Rectf& rect);

    void SetNextControlName(const core::string& name);
    core::string GetNameOfFocusedControl() const;
    void FocusNamedControl(const core::string& name);

    void SetMouseTooltip(const UTF16String& text);
    /// GUI.tooltip = text: both tooltips.
    void SetTooltip(const UTF16String& text);
    /// GUI.tooltip: the mouse tooltip, else the keyboard tooltip, else null.
    const UTF16String* GetTooltip() const;
    const UTF16String* GetMouseTooltip() const { return m_MouseTooltip; }
    const core::string* GetNextControlName() const { return m_NextControlName; }

    GUIControlCounters& GetControlCounters() { return *m_ControlCounters; }
    GUIClipState& GetClipState() { return m_ClipState; }
    const GUIClipState& GetClipState() const { return m_ClipState; }
    GUIWindowState* GetWindowState() { return m_WindowState; }
    /// The window state, made on first need.
    GUIWindowState& GetOrCreateWindowState();
    NamedControls* GetNamedControls() { return m_NamedControls; }

    int32_t m_KeyboardControl = 0;
    NamedControls* m_NamedControls = nullptr;
    GUIWindowState* m_WindowState = nullptr;
    ColorRGBAf m_Color{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBAf m_BackgroundColor{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBAf m_ContentColor{1.0f, 1.0f, 1.0f, 1.0f};
    int32_t m_Enabled = 1;
    int32_t m_Changed = 0;
    int32_t m_Depth = 0;
    /// The keyboard-focused control draws as focused only while set.
    int32_t m_ShowKeyboardControl = 1;
    ObjectGUIState* m_ObjectGUIState = nullptr;
    int32_t m_MouseUsed = 0;
    int32_t m_OnGUIDepth = 0;
    float m_PixelsPerPoint = 1.0f;
    int32_t m_DisplayIndex;

private:
    void FreeTooltipsAndName();

    core::string* m_NextControlName = nullptr;
    UTF16String* m_MouseTooltip = nullptr;
    UTF16String* m_Tooltip = nullptr;
    GUIClipState m_ClipState;
    GUIControlCounters* m_ControlCounters;
    InputEvent* m_Event;
    bool m_OwnsEvent = true;
};

/// Creates the display's state (the first also makes the shared counters and registers the
/// suspend and resume callbacks). Displays outside 0..7 are refused.
void CreateGUIState(int32_t displayIndex);
void DestroyGUIState(int32_t displayIndex);
/// Frees the shared counters and unregisters the suspend and resume callbacks.
void DestroyGUIStateGlobals();
/// The display's state; null outside 0..7 or before creation.
GUIState* GetGUIState(int32_t displayIndex);
/// The shared counters, made on demand.
GUIControlCounters& GetGUIControlCounters();
void SuspendGUI();
void ResumeGUI();

/// True for MouseDown, MouseDrag, KeyDown, ScrollWheel, ExecuteCommand and ContextClick.
bool IsInteractiveEventType(const InputEvent& event);
/// r | g << 8 | b << 16 | a << 24, each channel trunc(clamp(c, 0, 1) * 255 + 0.5).
uint32_t PackGUIColor(const ColorRGBAf& color);
