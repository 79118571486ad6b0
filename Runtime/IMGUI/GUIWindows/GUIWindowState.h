#pragma once
// Movable panels that OnGUI code declares every frame with GUI.Window. One record per window ID
// lives across frames, so a window keeps its dragged position, stacking order and focus, and is
// dropped by the first layout event in which its code no longer declares it. Windows are not drawn
// where they are declared: each input event goes to the one window that should see it before the
// rest of the GUI runs (BeginWindows), and all windows paint back to front after it (EndWindows).
// A modal window takes every event and blocks the mouse for everything under it. Main thread.
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Mono/ObjectGUIState.h"
#include "Runtime/IMGUI/State/GUIContent.h"

struct MonoObject;
class GUIState;
class GUIStyle;

struct GUIWindow
{
    int32_t id = 0;
    /// The behaviour that declared it, handed back to the callback.
    int32_t instanceID = 0;
    ObjectGUIState controlState;
    Rectf rect;
    /// Smaller is nearer the front; renumbered 0..n-1 after each sort.
    int32_t depth = -1;
    GUIContent title;
    bool used = false;
    /// Dragged or moved since the last declaration: the stored rectangle wins over the script's.
    bool moved = false;
    bool forceRect = false;
    MonoObject* func = nullptr;
    MonoObject* skin = nullptr;
    MonoObject* style = nullptr;
    /// The native style the frame draws with (from the managed style), when known.
    const GUIStyle* nativeStyle = nullptr;
    ColorRGBAf color{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBAf backgroundColor{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBAf contentColor{1.0f, 1.0f, 1.0f, 1.0f};
    Matrix4x4f matrix;
    bool enabled = true;

    void ReleaseReferences();
};

/// What a script passes to GUI.Window.
struct GUIWindowDeclaration
{
    int32_t id = 0;
    int32_t instanceID = 0;
    Rectf rect;
    MonoObject* func = nullptr;
    const GUIContent* title = nullptr;
    MonoObject* style = nullptr;
    const GUIStyle* nativeStyle = nullptr;
    MonoObject* skin = nullptr;
    bool forceRect = false;
    bool isModal = false;
};

class GUIWindowState
{
public:
    GUIWindowState();
    ~GUIWindowState();
    GUIWindowState(const GUIWindowState&) = delete;
    GUIWindowState& operator=(const GUIWindowState&) = delete;

    /// Declares a window for this frame; returns its rectangle (zero inside another window).
    static Rectf DoWindow(GUIState& state, const GUIWindowDeclaration& declaration);
    static void BeginWindows(GUIState& state, bool setUpClip, bool ignoreModal);
    static void EndWindows(GUIState& state, bool ignoreModal);
    static void RepaintModalWindow(GUIState& state);
    static void DragWindow(GUIState& state, const Rectf& dragRect);

    void FocusWindow(int32_t id);
    void BringWindowToFront(int32_t id);
    void BringWindowToBack(int32_t id);
    void MoveWindow(int32_t id, const Rectf& rect);
    /// Zero when no window has the ID.
    Rectf GetWindowRect(int32_t id) const;
    Rectf GetWindowsBounds() const;
    /// Releases the managed references every window holds.
    void ReleaseManagedReferences();

    bool HasModalWindow() const { return m_ModalWindow != nullptr; }
    int32_t GetFocusedWindowID() const { return m_FocusedWindow; }
    /// The ID of the window whose callback runs; -1 outside windows.
    int32_t GetCurrentWindowID() const { return m_CurrentWindow != nullptr ? m_CurrentWindow->id : -1; }
    GUIWindow* FindWindow(int32_t id) const;
    GUIWindow* GetFocusedWindow() const { return FindWindow(m_FocusedWindow); }
    GUIWindow* GetModalWindow() const { return m_ModalWindow; }
    int32_t GetWindowCount() const { return static_cast<int32_t>(m_Windows.size()); }
    GUIWindow* GetWindowAt(int32_t index) const { return m_Windows[static_cast<size_t>(index)]; }
    /// Sorts by depth when the order changed and renumbers the depths.
    void SortIfNeeded();

private:
    GUIWindow* FindWindowUnderMouse(GUIState& state) const;
    void CallWindow(GUIState& state, GUIWindow& window);
    void DestroyWindow(GUIWindow* window);

    dynamic_array<GUIWindow*> m_Windows;
    int32_t m_FocusedWindow = -1;
    bool m_OrderChanged = false;
    GUIWindow* m_CurrentWindow = nullptr;
    GUIWindow* m_ModalWindow = nullptr;
};

/// The window whose ID the state's window state has focused; null when none.
GUIWindow* FindFocusedWindow(GUIState& state);
