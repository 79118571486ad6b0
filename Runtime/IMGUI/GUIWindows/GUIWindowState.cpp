/*
 * Keeps window records between GUI passes and decides which window callbacks run, and when.
 * BeginWindows runs first and gives an input event to at most one window, then GUI code calls
 * DoWindow to refresh the records, and EndWindows lays out or paints the windows. A modal window
 * sits in its own slot outside the list, is skipped by the repaint in EndWindows and is painted by
 * RepaintModalWindow. Callbacks all run through CallWindow, which changes shared GUI state, so its
 * callers save and restore the matrix, colours and enabled flag around it.
 */
#include "Runtime/IMGUI/GUIWindows/GUIWindowState.h"

#include <algorithm>
#include <cfloat>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/IMGUI/Clip/GUIClipState.h"
#include "Runtime/IMGUI/State/GUIControlIDList.h"
#include "Runtime/IMGUI/State/GUIEventTypes.h"
#include "Runtime/IMGUI/State/GUIManagedCalls.h"
#include "Runtime/IMGUI/State/GUIState.h"
#include "Runtime/IMGUI/Styles/GUIStyle.h"
#include "Runtime/Player/Input/InputEvent.h"

namespace
{
const char* const kGUIWindowsSource = "Runtime/IMGUI/GUIWindows";

void ReportGUIWindowError(const char* message)
{
    ReportLogEntry(message, 0, kGUIWindowsSource, 0, kLogModeError);
}

// GUI.matrix, the three colours and GUI.enabled, saved around window work.
struct SavedGUIWindowContext
{
    explicit SavedGUIWindowContext(GUIState& guiState)
        : state(guiState)
        , matrix(guiState.GetClipState().GetMatrix())
        , color(guiState.m_Color)
        , backgroundColor(guiState.m_BackgroundColor)
        , contentColor(guiState.m_ContentColor)
        , enabled(guiState.m_Enabled)
    {
    }
    // Needs the state passed to the constructor to be alive still. The matrix goes back through
    // SetMatrix with the current event, not by plain assignment as the other values do.
    void Restore()
    {
        state.GetClipState().SetMatrix(state.GetEvent(), matrix);
        state.m_Color = color;
        state.m_BackgroundColor = backgroundColor;
        state.m_ContentColor = contentColor;
        state.m_Enabled = enabled;
    }

    GUIState& state;
    Matrix4x4f matrix;
    ColorRGBAf color;
    ColorRGBAf backgroundColor;
    ColorRGBAf contentColor;
    int32_t enabled;
};

// The drag state is process-wide: one window is dragged at a time.
struct GUIWindowDragState
{
    // Distance from the window's corner to the mouse at the press, in absolute coordinates, so the
    // grabbed point stays under the mouse.
    Vector2f offset;
    Vector2f size;
};
GUIWindowDragState s_GUIWindowDrag;

// Shifts later entries down by one instead of swapping in the last, because list order is stacking
// order. The index must be below the size: nothing checks it, and a larger one would drop the last
// window.
void RemoveGUIWindowAt(dynamic_array<GUIWindow*>& windows, size_t index)
{
    for (size_t i = index + 1; i < windows.size(); ++i)
        windows[i - 1] = windows[i];
    windows.pop_back();
}

bool IsGUIWindowMouseEvent(InputEventType type)
{
    return type == InputEventType::MouseUp || type == InputEventType::MouseMove || type == InputEventType::MouseDrag;
}
} // namespace

// Clears only the managed objects and the native style; the rectangle, title, depth and control
// state stay. A window with a null func is passed over by the callers of CallWindow until DoWindow
// sets it again.
void GUIWindow::ReleaseReferences()
{
    func = nullptr;
    skin = nullptr;
    style = nullptr;
    nativeStyle = nullptr;
}

GUIWindowState::GUIWindowState()
    : m_Windows(kMemEditorGui)
{
}

GUIWindowState::~GUIWindowState()
{
    // The list and the modal slot own their windows. A window is in one or the other, never both,
    // so each is deleted once.
    for (GUIWindow* window : m_Windows)
        DestroyWindow(window);
    m_Windows.clear();
    DestroyWindow(m_ModalWindow);
    m_ModalWindow = nullptr;
}

void GUIWindowState::DestroyWindow(GUIWindow* window)
{
    if (window == nullptr)
        return;
    window->ReleaseReferences();
    delete window;
}

GUIWindow* GUIWindowState::FindWindow(int32_t id) const
{
    for (GUIWindow* window : m_Windows)
        if (window->id == id)
            return window;
    if (m_ModalWindow != nullptr && m_ModalWindow->id == id)
        return m_ModalWindow;
    return nullptr;
}

void GUIWindowState::SortIfNeeded()
{
    // Code that changes a depth or the list must set m_OrderChanged, or the new order is not
    // applied here.
    if (!m_OrderChanged)
        return;
    // The sort has to be stable: windows created in the same pass all have depth -1 and must keep
    // their declaration order. Depths 0, 1, -1 put the third window first and are then renumbered
    // 0, 1, 2.
    std::stable_sort(m_Windows.begin(), m_Windows.end(), [](const GUIWindow* a, const GUIWindow* b) { return a->depth < b->depth; });
    for (size_t i = 0; i < m_Windows.size(); ++i)
        m_Windows[i]->depth = static_cast<int32_t>(i);
    m_OrderChanged = false;
}

// The modal window is tried first, then the list from index 0, the front, so the first hit is the
// topmost window. The list should be sorted before the call.
GUIWindow* GUIWindowState::FindWindowUnderMouse(GUIState& state) const
{
    const GUIClipState& clip = state.GetClipState();
    const Vector2f mouse = state.GetEvent().mousePosition;
    if (m_ModalWindow != nullptr && m_ModalWindow->rect.Contains(mouse))
        return m_ModalWindow;
    const Vector2f absolute = clip.GetAbsoluteMousePosition();
    for (GUIWindow* window : m_Windows)
    {
        // Each window may have been declared under its own GUI matrix, so the absolute mouse
        // position is taken back into that window's space before the test. A matrix with no
        // inverse, such as one with zero scale, makes the window impossible to hit.
        Matrix4x4f inverse;
        if (!window->matrix.Invert(inverse))
            continue;
        if (window->rect.Contains(TransformGUIPoint(inverse, absolute)))
            return window;
    }
    return nullptr;
}

Rectf GUIWindowState::DoWindow(GUIState& state, const GUIWindowDeclaration& declaration)
{
    GUIWindowState& windows = state.GetOrCreateWindowState();
    // m_CurrentWindow is set only while CallWindow runs a callback, so a value here means a nested
    // declaration. It returns before any record is made or changed.
    if (windows.m_CurrentWindow != nullptr)
    {
        ReportGUIWindowError("GUI Error: You called GUI.Window inside a another window's function. Ensure to call it in a OnGUI code path.");
        return Rectf();
    }
    GUIWindow* window = nullptr;
    for (GUIWindow* candidate : windows.m_Windows)
        if (candidate->id == declaration.id)
            window = candidate;
    // The modal window is not in the list, so it needs its own lookup; without it, the modal
    // window would be taken for a new one on every pass.
    if (window == nullptr && windows.m_ModalWindow != nullptr && windows.m_ModalWindow->id == declaration.id)
        window = windows.m_ModalWindow;

    if (window == nullptr)
    {
        // A second new modal window gets no record at all. The caller gets its own rectangle back,
        // so a script that stores the result keeps its value.
        if (declaration.isModal && windows.m_ModalWindow != nullptr)
        {
            ReportGUIWindowError("You cannot show two modal windows at once");
            return declaration.rect;
        }
        window = new GUIWindow;
        window->id = declaration.id;
        // Sorted windows are numbered from 0, so -1 places a new window in front of those already
        // there.
        window->depth = -1;
        window->rect = declaration.rect;
        if (declaration.isModal)
            windows.m_ModalWindow = window;
        else
        {
            windows.m_Windows.push_back(window);
            windows.m_OrderChanged = true;
        }
    }
    else if (declaration.isModal && window != windows.m_ModalWindow)
    {
        // An existing ordinary window that asks to be modal while the slot is taken stays in the
        // list and is still refreshed below.
        if (windows.m_ModalWindow != nullptr)
            ReportGUIWindowError("Attempting to show modal windows at once; the newer windows will not be modal");
        else
        {
            windows.m_ModalWindow = window;
            // The window moves from the list to the modal slot. It was found in the list, so
            // std::find cannot return the end and the index is valid.
            RemoveGUIWindowAt(windows.m_Windows, static_cast<size_t>(std::find(windows.m_Windows.begin(), windows.m_Windows.end(), window) - windows.m_Windows.begin()));
            windows.m_OrderChanged = true;
        }
    }

    // A drag or MoveWindow overrides the declared rectangle for one declaration only. The moved
    // rectangle is returned, and the script has to pass it back next time; otherwise its old
    // rectangle takes over again.
    if (window->moved)
        window->moved = false;
    else
        window->rect = declaration.rect;
    window->instanceID = declaration.instanceID;
    if (declaration.title != nullptr)
        window->title.CopyFrom(*declaration.title);
    else
        window->title.Clear();
    window->ReleaseReferences();
    window->func = declaration.func;
    window->skin = declaration.skin;
    window->style = declaration.style;
    window->nativeStyle = declaration.nativeStyle;
    // Marks the window as still declared; EndWindows deletes those left unmarked at the end of a
    // layout pass.
    window->used = true;
    // The callback runs later, when the GUI state may hold other values, so the enabled flag,
    // colours and matrix in force at the declaration are stored for CallWindow to put back.
    window->enabled = state.m_Enabled != 0;
    window->color = state.m_Color;
    window->backgroundColor = state.m_BackgroundColor;
    window->contentColor = state.m_ContentColor;
    window->matrix = state.GetClipState().GetMatrix();
    window->forceRect = declaration.isModal ? true : declaration.forceRect;
    return window->rect;
}

// Runs one window's callback under the state stored at its declaration. Colours, matrix and
// enabled flag are left changed on return, so the caller must hold a SavedGUIWindowContext; the
// clip stack, control state, keyboard flag and current window are put back here.
void GUIWindowState::CallWindow(GUIState& state, GUIWindow& window)
{
    InputEvent& event = state.GetEvent();
    GUIClipState& clip = state.GetClipState();
    state.m_Color = window.color;
    state.m_BackgroundColor = window.backgroundColor;
    state.m_ContentColor = window.contentColor;
    state.m_Enabled = window.enabled ? 1 : 0;
    clip.SetMatrix(event, window.matrix);
    // Lets DoWindow refuse nested windows and lets DragWindow find the window it is to move.
    m_CurrentWindow = &window;
    const bool isRepaint = event.type == InputEventType::Repaint;
    if (isRepaint && window.rect.Contains(event.mousePosition))
        state.m_MouseUsed = 1;
    const bool focused = m_FocusedWindow == window.id;
    const int32_t savedFocusFlag = state.m_ShowKeyboardControl;
    // Keyboard focus shows only in the focused window, and only if it was showing already.
    state.m_ShowKeyboardControl = focused && savedFocusFlag != 0 ? 1 : 0;
    if (isRepaint && window.nativeStyle != nullptr)
        window.nativeStyle->Draw(window.rect, window.title, window.rect.Contains(event.mousePosition), false, focused, false);

    Vector2f scroll(0.0f, 0.0f);
    const int32_t clipsBefore = clip.GetCount();
    // Inside the callback, coordinates are relative to the window: for a window at (10, 10), a
    // mouse at (20, 15) is seen at (10, 5).
    clip.Push(event, window.rect, scroll, Vector2f(0.0f, 0.0f), false);
    ObjectGUIState* savedControls = state.m_ObjectGUIState;
    // Each window has its own control state, so the number of controls in one window does not
    // shift the IDs in another or in the GUI around them. The reset starts the numbering afresh
    // for this call.
    state.m_ObjectGUIState = &window.controlState;
    ResetGUIControlIDs(window.controlState);

    const GUIManagedCalls& calls = GetGUIManagedCalls();
    if (calls.callWindowDelegate != nullptr)
    {
        MonoObject* exception = nullptr;
        calls.callWindowDelegate(window.func, window.id, window.instanceID, window.skin, window.forceRect, window.rect.width,
            window.rect.height, window.style, &exception);
        // The exception comes back as a value instead of unwinding this function, so the cleanup
        // below still runs. It is logged only when endContainerGUIFromException is unset or does
        // not handle it.
        if (exception != nullptr)
        {
            const bool handled = calls.endContainerGUIFromException != nullptr && calls.endContainerGUIFromException(exception);
            if (!handled && calls.logException != nullptr)
                calls.logException(exception, 0);
        }
    }

    state.m_ShowKeyboardControl = focused ? 1 : 0;
    state.m_ObjectGUIState = savedControls;
    // A callback that raised or left groups open may have left clips behind: unwind to where the
    // window started.
    while (clip.GetCount() > clipsBefore && clip.GetCount() > 1)
        clip.Pop(event);
    m_CurrentWindow = nullptr;
    state.m_ShowKeyboardControl = savedFocusFlag;
}

void GUIWindowState::BeginWindows(GUIState& state, bool setUpClip, bool ignoreModal)
{
    GUIWindowState* windows = state.GetWindowState();
    if (windows == nullptr)
        return;
    // Taken before BeginOnGUI and any callback, and restored before EndOnGUI, so the windows'
    // colours and matrices do not leak into the GUI code that follows.
    SavedGUIWindowContext saved(state);
    InputEvent& event = state.GetEvent();
    if (setUpClip)
        state.GetClipState().BeginOnGUI(event);
    // Hit testing below takes the first match, so the order must be current before any window is
    // looked up.
    windows->SortIfNeeded();

    GUIWindow* modal = ignoreModal ? nullptr : windows->m_ModalWindow;
    GUIWindow* target = nullptr;
    // Read before any callback runs, since a callback may take or release the hot control.
    const int32_t hot = state.GetControlCounters().hotControl;
    switch (event.type)
    {
        case InputEventType::MouseDown:
            // Focus is cleared first, so a press that hits no window leaves none focused.
            windows->m_FocusedWindow = -1;
            target = modal != nullptr ? modal : windows->FindWindowUnderMouse(state);
            if (target != nullptr)
            {
                // Depths were just renumbered from 0, so -1 beats them all. Sorting and focusing
                // come before the callback, so the window already sees itself in front and focused
                // during this same press.
                target->depth = -1;
                windows->m_OrderChanged = true;
                windows->SortIfNeeded();
                windows->m_FocusedWindow = target->id;
            }
            break;
        case InputEventType::MouseUp:
        case InputEventType::MouseMove:
        case InputEventType::MouseDrag:
            if (modal != nullptr)
                target = modal;
            else if (hot != 0)
                target = windows->GetFocusedWindow();
            else
                target = windows->FindWindowUnderMouse(state);
            break;
        case InputEventType::ScrollWheel:
        case InputEventType::DragUpdated:
        case InputEventType::DragPerform:
        case InputEventType::ContextClick:
            target = modal != nullptr ? modal : windows->FindWindowUnderMouse(state);
            break;
        case InputEventType::Repaint:
            // Nothing is painted here. This only decides whether the GUI running between
            // BeginWindows and EndWindows may show hover: not when the mouse is over a window or a
            // modal window is up, unless modal windows are ignored.
            state.GetControlCounters().hoverAllowed =
                (ignoreModal || windows->m_ModalWindow == nullptr) && windows->FindWindowUnderMouse(state) == nullptr;
            break;
        case InputEventType::Layout:
            // First half of a mark and sweep: flags are cleared here, DoWindow sets them, and
            // EndWindows deletes windows whose flag is still false.
            for (GUIWindow* window : windows->m_Windows)
                window->used = false;
            if (!ignoreModal && windows->m_ModalWindow != nullptr)
                windows->m_ModalWindow->used = false;
            break;
        default:
            // Other event types go to the modal window or else the focused one, wherever the mouse
            // is.
            target = modal != nullptr ? modal : windows->GetFocusedWindow();
            break;
    }
    // func is null when the references were released and the window has not been declared since.
    if (target != nullptr && target->func != nullptr)
        windows->CallWindow(state, *target);
    // Runs after the modal window had its chance. An event it consumed is already Used and is left
    // alone; one it left becomes Ignore, so the GUI beneath does not react. Mouse moves, drags and
    // releases still pass while a control is hot, which lets that control finish.
    if (windows->m_ModalWindow != nullptr && !ignoreModal)
    {
        const bool blocksMouse = event.type == InputEventType::MouseDown || event.type == InputEventType::ScrollWheel ||
            (IsGUIWindowMouseEvent(event.type) && state.GetControlCounters().hotControl == 0);
        if (blocksMouse)
            event.type = InputEventType::Ignore;
    }
    saved.Restore();
    if (setUpClip)
        state.GetClipState().EndOnGUI(event);
}

void GUIWindowState::EndWindows(GUIState& state, bool ignoreModal)
{
    GUIWindowState* windows = state.GetWindowState();
    if (windows == nullptr)
        return;
    SavedGUIWindowContext saved(state);
    InputEvent& event = state.GetEvent();
    GUIControlCounters& counters = state.GetControlCounters();
    if (event.type == InputEventType::Repaint)
    {
        GUIWindow* under = windows->m_ModalWindow != nullptr ? windows->m_ModalWindow : windows->FindWindowUnderMouse(state);
        // Index 0 is the front, so painting runs from the last index down and nearer windows cover
        // farther ones. The test comes before the decrement, so an empty list or index 0 ends the
        // loop without wrapping.
        for (size_t i = windows->m_Windows.size(); i-- > 0;)
        {
            GUIWindow* window = windows->m_Windows[i];
            // Only the topmost window under the mouse may show hover, so overlapped windows do not
            // light up as well.
            counters.hoverAllowed = window == under && windows->m_ModalWindow == nullptr;
            if (window->func != nullptr)
                windows->CallWindow(state, *window);
        }
        counters.hoverAllowed = ignoreModal || windows->m_ModalWindow == nullptr;
    }
    else if (event.type == InputEventType::Layout)
    {
        bool focusKept = false;
        // Walking backwards makes removal at i harmless to the loop: only entries already visited
        // shift down.
        for (size_t i = windows->m_Windows.size(); i-- > 0;)
        {
            GUIWindow* window = windows->m_Windows[i];
            if (window->used)
            {
                if (window->id == windows->m_FocusedWindow)
                    focusKept = true;
                continue;
            }
            windows->DestroyWindow(window);
            RemoveGUIWindowAt(windows->m_Windows, i);
            windows->m_OrderChanged = true;
        }
        // With ignoreModal the flag was not cleared in BeginWindows, so the modal window is not
        // swept here either.
        if (!ignoreModal && windows->m_ModalWindow != nullptr && !windows->m_ModalWindow->used)
        {
            windows->DestroyWindow(windows->m_ModalWindow);
            windows->m_ModalWindow = nullptr;
        }
        if (!focusKept)
            windows->m_FocusedWindow = -1;
        // Sweeping comes before sorting and layout, so no callback runs for a deleted window and
        // depths have no gaps.
        windows->SortIfNeeded();
        if (!ignoreModal && windows->m_ModalWindow != nullptr && windows->m_ModalWindow->func != nullptr)
            windows->CallWindow(state, *windows->m_ModalWindow);
        for (size_t i = 0; i < windows->m_Windows.size(); ++i)
            if (windows->m_Windows[i]->func != nullptr)
                windows->CallWindow(state, *windows->m_Windows[i]);
    }
    saved.Restore();
    // After layout the references are kept, because BeginWindows of the next event may call func
    // before the windows are declared again. With a modal window up they are also kept, since
    // RepaintModalWindow still needs them and releases them itself.
    if (event.type != InputEventType::Layout && (ignoreModal || windows->m_ModalWindow == nullptr))
        windows->ReleaseManagedReferences();
}

// Belongs after EndWindows, so that the modal window covers everything else. It also finishes the
// release that EndWindows put off, and does so for events other than Repaint too.
void GUIWindowState::RepaintModalWindow(GUIState& state)
{
    GUIWindowState* windows = state.GetWindowState();
    if (windows == nullptr)
        return;
    InputEvent& event = state.GetEvent();
    if (event.type == InputEventType::Repaint && windows->m_ModalWindow != nullptr)
    {
        state.GetControlCounters().hoverAllowed = true;
        if (windows->m_ModalWindow->func != nullptr)
        {
            SavedGUIWindowContext saved(state);
            windows->CallWindow(state, *windows->m_ModalWindow);
            saved.Restore();
        }
    }
    if (event.type != InputEventType::Layout)
        windows->ReleaseManagedReferences();
}

// Called from inside a window callback; dragRect is in the window's own coordinates. One control
// ID carries the drag from press to release.
void GUIWindowState::DragWindow(GUIState& state, const Rectf& dragRect)
{
    GUIWindowState* windows = state.GetWindowState();
    if (windows == nullptr || windows->m_CurrentWindow == nullptr)
    {
        ReportGUIWindowError("Dragwindow can only be called within a window callback");
        return;
    }
    GUIWindow& window = *windows->m_CurrentWindow;
    // Taken on each call, whatever the event, so the numbering of later controls in the window
    // does not depend on the event type.
    const int32_t id = state.GetControlID(0, 2);
    InputEvent& event = state.GetEvent();
    GUIControlCounters& counters = state.GetControlCounters();
    const Vector2f absolute = state.GetClipState().GetAbsoluteMousePosition();
    switch (GetGUIEventTypeForControl(state, event, id))
    {
        case InputEventType::MouseDown:
            if (dragRect.Contains(event.mousePosition))
            {
                CallGUICaptureFor(id);
                counters.hotControl = id;
                event.type = InputEventType::Used;
                // The corner is moved into absolute space to match the mouse. With an identity
                // matrix, a window at (10, 10) pressed at (20, 15) gives the offset (10, 5).
                const Vector2f corner = TransformGUIPoint(window.matrix, window.rect.GetPosition());
                s_GUIWindowDrag.size = window.rect.GetSize();
                s_GUIWindowDrag.offset = Vector2f(absolute.x - corner.x, absolute.y - corner.y);
            }
            break;
        case InputEventType::MouseUp:
            // A hot control of 0 means none is held, so an ID of 0 must not count as a match.
            if (counters.hotControl == id && id != 0)
            {
                CallGUICaptureFor(0);
                counters.hotControl = 0;
                event.type = InputEventType::Used;
            }
            break;
        case InputEventType::MouseDrag:
            if (counters.hotControl == id && id != 0)
            {
                Matrix4x4f inverse;
                if (!window.matrix.Invert(inverse))
                    inverse.SetIdentity();
                // The inverse of the press step: mouse minus offset is the new corner in absolute
                // space, taken back to the window's space. With offset (10, 5), a mouse at (50,
                // 35) puts the corner at (40, 30).
                const Vector2f corner = TransformGUIPoint(inverse, Vector2f(absolute.x - s_GUIWindowDrag.offset.x, absolute.y - s_GUIWindowDrag.offset.y));
                window.rect = Rectf(corner.x, corner.y, s_GUIWindowDrag.size.x, s_GUIWindowDrag.size.y);
                // Without this flag the next DoWindow would overwrite the dragged rectangle with
                // the script's.
                window.moved = true;
                event.type = InputEventType::Used;
            }
            break;
        default:
            break;
    }
}

void GUIWindowState::FocusWindow(int32_t id)
{
    // While a modal window is up, requests for other IDs are silently dropped. The ID is not
    // checked against existing windows; GetFocusedWindow returns null for an unknown one.
    if (m_ModalWindow == nullptr || m_ModalWindow->id == id)
        m_FocusedWindow = id;
}

void GUIWindowState::BringWindowToFront(int32_t id)
{
    if (m_ModalWindow != nullptr && m_ModalWindow->id == id)
        return;
    GUIWindow* target = nullptr;
    // Starting from 0 makes the result at most -1, in front of sorted windows. The list itself is
    // reordered only at the next SortIfNeeded.
    int32_t smallest = 0;
    for (GUIWindow* window : m_Windows)
    {
        smallest = std::min(smallest, window->depth);
        if (window->id == id)
            target = window;
    }
    if (target == nullptr)
        return;
    target->depth = smallest - 1;
    m_OrderChanged = true;
}

void GUIWindowState::BringWindowToBack(int32_t id)
{
    if (m_ModalWindow != nullptr && m_ModalWindow->id == id)
        return;
    GUIWindow* target = nullptr;
    int32_t largest = 0;
    for (GUIWindow* window : m_Windows)
    {
        largest = std::max(largest, window->depth);
        if (window->id == id)
            target = window;
    }
    if (target == nullptr)
        return;
    // With depths 0, 1 and 2 the window gets 3, which the next sort renumbers to 2.
    target->depth = largest + 1;
    m_OrderChanged = true;
}

void GUIWindowState::MoveWindow(int32_t id, const Rectf& rect)
{
    GUIWindow* window = FindWindow(id);
    // An unchanged rectangle does not set moved, so the next declaration still decides the
    // position.
    if (window == nullptr || window->rect == rect)
        return;
    window->rect = rect;
    window->moved = true;
}

Rectf GUIWindowState::GetWindowRect(int32_t id) const
{
    const GUIWindow* window = FindWindow(id);
    return window != nullptr ? window->rect : Rectf();
}

Rectf GUIWindowState::GetWindowsBounds() const
{
    // Right and bottom start at 0, so windows left of or above the origin still reach it.
    float minX = FLT_MAX, minY = FLT_MAX, maxX = 0.0f, maxY = 0.0f;
    bool any = false;
    const auto include = [&](const GUIWindow& window) {
        any = true;
        minX = std::min(minX, window.rect.x);
        minY = std::min(minY, window.rect.y);
        maxX = std::max(maxX, window.rect.GetXMax());
        maxY = std::max(maxY, window.rect.GetYMax());
    };
    for (const GUIWindow* window : m_Windows)
        include(*window);
    if (m_ModalWindow != nullptr)
        include(*m_ModalWindow);
    // With no windows the result has its position at FLT_MAX and a negative size, which tells it
    // apart from real bounds.
    if (!any)
        return Rectf(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
    return Rectf(minX, minY, maxX - minX, maxY - minY);
}

void GUIWindowState::ReleaseManagedReferences()
{
    for (GUIWindow* window : m_Windows)
        window->ReleaseReferences();
    if (m_ModalWindow != nullptr)
        m_ModalWindow->ReleaseReferences();
}

GUIWindow* FindFocusedWindow(GUIState& state)
{
    // Uses GetWindowState, not GetOrCreateWindowState, so a query does not create window state.
    GUIWindowState* windows = state.GetWindowState();
    return windows != nullptr ? windows->GetFocusedWindow() : nullptr;
}
