/*
 * Owns the per-display GUI states and the counters they share, from creation to teardown.
 * CreateGUIState fills a display's slot, BeginOnGUI resets the per-call values and attaches a
 * control-ID list, GetControlID draws from that list, and EndOnGUI detaches it and drops the
 * tooltips and pending name. Keyboard focus, named controls and window state outlive a single
 * OnGUI. Each state keeps the address of the shared counters, so the states must be out of use
 * before DestroyGUIStateGlobals frees them.
 */
#include "Runtime/IMGUI/State/GUIState.h"

#include <algorithm>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/IMGUI/GUIWindows/GUIWindowState.h"
#include "Runtime/IMGUI/State/GUIControlIDList.h"
#include "Runtime/IMGUI/State/GUIManagedCalls.h"
#include "Runtime/IMGUI/State/NamedControls.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Player/Input/InputEvent.h"

namespace
{
GUIState* s_GUIStates[kGUIDisplayCount] = {};
GUIControlCounters* s_GUIControlCounters = nullptr;
bool s_GUISuspendCallbacksRegistered = false;

// Null when the allocation fails. Records made here must go back through DeleteGUIStateRecord,
// which frees with the same memory label.
template <class Type, class... Arguments>
Type* NewGUIStateRecord(Arguments&&... arguments)
{
    void* memory = AllocateMemory(sizeof(Type), 16, kMemEditorGui);
    return memory != nullptr ? new (memory) Type(static_cast<Arguments&&>(arguments)...) : nullptr;
}

template <class Type>
void DeleteGUIStateRecord(Type* record)
{
    if (record == nullptr)
        return;
    record->~Type();
    FreeMemory(record, kMemEditorGui);
}

UTF16String* CopyGUITooltip(const UTF16String& text)
{
    return NewGUIStateRecord<UTF16String>(text, kMemUTF16String);
}
} // namespace

GUIState::GUIState(int32_t displayIndex)
    : m_DisplayIndex(displayIndex)
    , m_ControlCounters(&GetGUIControlCounters())
    , m_Event(NewGUIStateRecord<InputEvent>(displayIndex))
{
}

GUIState::~GUIState()
{
    FreeTooltipsAndName();
    // After SetEventPointer the record belongs to the caller and must not be freed here.
    if (m_OwnsEvent)
        DeleteGUIStateRecord(m_Event);
    DeleteGUIStateRecord(m_NamedControls);
    DeleteGUIStateRecord(m_WindowState);
}

void GUIState::SetEvent(const InputEvent& event)
{
    // The managed call comes first and m_Event is read after it. Once SetEventPointer has been
    // used, the copy writes into the caller's record.
    if (GetGUIManagedCalls().makeMasterEventCurrent != nullptr)
        GetGUIManagedCalls().makeMasterEventCurrent(event.displayIndex);
    *m_Event = event;
}

void GUIState::SetEventPointer(InputEvent* event)
{
    // Passing the current record again must do nothing: otherwise an owned event would be freed
    // and then kept as the current one.
    if (event == nullptr || event == m_Event)
        return;
    if (m_OwnsEvent)
        DeleteGUIStateRecord(m_Event);
    // Ownership ends for good with the first swap, so later swaps free nothing. The caller must
    // keep the record alive while the state uses it.
    m_Event = event;
    m_OwnsEvent = false;
}

void GUIState::BeginOnGUI(ObjectGUIState* objectGUIState)
{
    m_ObjectGUIState = objectGUIState;
    m_Color = m_BackgroundColor = m_ContentColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_Enabled = 1;
    m_Changed = 0;
    m_Depth = 1;
    // Rewinding the list lets controls requested in the same order find their IDs from the
    // previous pass.
    if (objectGUIState != nullptr)
        ResetGUIControlIDs(*objectGUIState);
    m_OnGUIDepth += 1;
}

void GUIState::EndOnGUI()
{
    FreeTooltipsAndName();
    m_ObjectGUIState = nullptr;
    m_OnGUIDepth -= 1;
}

void GUIState::FreeTooltipsAndName()
{
    DeleteGUIStateRecord(m_NextControlName);
    DeleteGUIStateRecord(m_MouseTooltip);
    DeleteGUIStateRecord(m_Tooltip);
    // The pointers are cleared because this runs at the end of every OnGUI and again in the
    // destructor.
    m_NextControlName = nullptr;
    m_MouseTooltip = nullptr;
    m_Tooltip = nullptr;
}

int32_t GUIState::GetControlID(int32_t hint, int32_t focusType)
{
    // Without a list nothing is remembered: two calls with the same hint return, say, 5 and then
    // 6. A pending control name stays pending.
    if (m_ObjectGUIState == nullptr)
        return m_ControlCounters->nextPermanentControlID++;
    const int32_t id = GetNextGUIControlID(*m_ObjectGUIState, *this, hint, focusType);
    // A pending name goes to the first ID requested after SetNextControlName, together with the
    // current window, or -1 when there is no window state.
    if (m_NextControlName != nullptr)
    {
        const int32_t windowID = m_WindowState != nullptr ? m_WindowState->GetCurrentWindowID() : -1;
        if (m_NamedControls == nullptr)
            m_NamedControls = NewGUIStateRecord<NamedControls>();
        if (m_NamedControls != nullptr)
            m_NamedControls->SetName(*m_NextControlName, id, windowID);
        // Dropped even if the name table could not be allocated, so the name cannot slip to a
        // later control.
        DeleteGUIStateRecord(m_NextControlName);
        m_NextControlName = nullptr;
    }
    return id;
}

int32_t GUIState::GetControlID(int32_t hint, int32_t focusType, const Rectf& rect)
{
    if (m_ObjectGUIState == nullptr)
        return m_ControlCounters->nextPermanentControlID++;
    // Differs from the overload above only in handing the rectangle to the list.
    const int32_t id = GetNextGUIControlIDWithRect(*m_ObjectGUIState, *this, hint, focusType, rect);
    if (m_NextControlName != nullptr)
    {
        const int32_t windowID = m_WindowState != nullptr ? m_WindowState->GetCurrentWindowID() : -1;
        if (m_NamedControls == nullptr)
            m_NamedControls = NewGUIStateRecord<NamedControls>();
        if (m_NamedControls != nullptr)
            m_NamedControls->SetName(*m_NextControlName, id, windowID);
        DeleteGUIStateRecord(m_NextControlName);
        m_NextControlName = nullptr;
    }
    return id;
}

void GUIState::SetNextControlName(const core::string& name)
{
    // Two names set before one control: the last one wins.
    DeleteGUIStateRecord(m_NextControlName);
    m_NextControlName = NewGUIStateRecord<core::string>(name);
}

core::string GUIState::GetNameOfFocusedControl() const
{
    return m_NamedControls != nullptr ? m_NamedControls->GetName(m_KeyboardControl) : core::string();
}

void GUIState::FocusNamedControl(const core::string& name)
{
    const NamedControl* control = m_NamedControls != nullptr ? m_NamedControls->Find(name) : nullptr;
    // An unknown name clears the keyboard focus and passes -1 as the window to focus.
    m_KeyboardControl = control != nullptr ? control->controlID : 0;
    if (m_WindowState != nullptr)
        m_WindowState->FocusWindow(control != nullptr ? control->windowID : -1);
}

void GUIState::SetMouseTooltip(const UTF16String& text)
{
    DeleteGUIStateRecord(m_MouseTooltip);
    m_MouseTooltip = CopyGUITooltip(text);
}

void GUIState::SetTooltip(const UTF16String& text)
{
    // The mouse tooltip is replaced too, since GetTooltip prefers it and would otherwise keep
    // returning the older text.
    SetMouseTooltip(text);
    DeleteGUIStateRecord(m_Tooltip);
    m_Tooltip = CopyGUITooltip(text);
}

const UTF16String* GUIState::GetTooltip() const
{
    // The choice goes by pointer, so an empty mouse tooltip still hides the keyboard one.
    return m_MouseTooltip != nullptr ? m_MouseTooltip : m_Tooltip;
}

GUIWindowState& GUIState::GetOrCreateWindowState()
{
    if (m_WindowState == nullptr)
        m_WindowState = NewGUIStateRecord<GUIWindowState>();
    return *m_WindowState;
}

void CreateGUIState(int32_t displayIndex)
{
    // Creating a display twice keeps the existing state.
    if (displayIndex < 0 || displayIndex >= kGUIDisplayCount || s_GUIStates[displayIndex] != nullptr)
        return;
    s_GUIStates[displayIndex] = NewGUIStateRecord<GUIState>(displayIndex);
    // The callbacks act on the shared counters, so one registration serves all displays.
    if (!s_GUISuspendCallbacksRegistered)
    {
        CallbackRegistry& registry = GetCallbackRegistry();
        registry.crashHandling.Register(&SuspendGUI);
        registry.guiEvent.Register(&ResumeGUI);
        s_GUISuspendCallbacksRegistered = true;
    }
}

void DestroyGUIState(int32_t displayIndex)
{
    if (displayIndex < 0 || displayIndex >= kGUIDisplayCount)
        return;
    DeleteGUIStateRecord(s_GUIStates[displayIndex]);
    // Clearing the slot makes GetGUIState return null and lets the display be created again.
    s_GUIStates[displayIndex] = nullptr;
}

void DestroyGUIStateGlobals()
{
    if (s_GUISuspendCallbacksRegistered)
    {
        CallbackRegistry& registry = GetCallbackRegistry();
        registry.crashHandling.Unregister(&SuspendGUI);
        registry.guiEvent.Unregister(&ResumeGUI);
        s_GUISuspendCallbacksRegistered = false;
    }
    DeleteGUIStateRecord(s_GUIControlCounters);
    // The next GetGUIControlCounters call makes a fresh record, whose IDs start again from 1.
    s_GUIControlCounters = nullptr;
}

GUIState* GetGUIState(int32_t displayIndex)
{
    if (displayIndex < 0 || displayIndex >= kGUIDisplayCount)
        return nullptr;
    return s_GUIStates[displayIndex];
}

GUIControlCounters& GetGUIControlCounters()
{
    if (s_GUIControlCounters == nullptr)
        s_GUIControlCounters = NewGUIStateRecord<GUIControlCounters>();
    return *s_GUIControlCounters;
}

void SuspendGUI()
{
    // Sets the flag for all displays at once, making the counters first if there are none yet.
    GetGUIControlCounters().guiSuspended = true;
}

void ResumeGUI()
{
    GetGUIControlCounters().guiSuspended = false;
}

bool IsInteractiveEventType(const InputEvent& event)
{
    // Reads the raw type, so an event already turned into Used answers false; ask before the
    // controls run.
    switch (event.type)
    {
        case InputEventType::MouseDown:
        case InputEventType::MouseDrag:
        case InputEventType::KeyDown:
        case InputEventType::ScrollWheel:
        case InputEventType::ExecuteCommand:
        case InputEventType::ContextClick:
            return true;
        default:
            return false;
    }
}

uint32_t PackGUIColor(const ColorRGBAf& color)
{
    // Written so that NaN packs as 0, never as an out-of-range conversion.
    const auto channel = [](float c) -> uint32_t { return static_cast<uint32_t>((c > 0.0f ? (c < 1.0f ? c : 1.0f) : 0.0f) * 255.0f + 0.5f); };
    // Adding 0.5 before truncation rounds to nearest: 0.5 gives 128 and 1.0 gives 255. The colour
    // (1, 0.5, 0, 1) packs to 0xFF0080FF.
    return channel(color.r) | channel(color.g) << 8 | channel(color.b) << 16 | channel(color.a) << 24;
}
