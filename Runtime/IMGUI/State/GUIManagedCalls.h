#pragma once
// The managed methods the native GUI calls back (the GUI pass's begin and end, exception recovery,
// mouse capture, window callbacks). The scripting side installs calls into
// "QueltEngine.IMGUIModule.dll"; until then, and in the native tests, a table of plain functions
// stands in (null entries do nothing and answer false). Main thread.
#include <cstdint>

struct MonoObject;

struct GUIManagedCalls
{
    void (*makeMasterEventCurrent)(int32_t displayIndex) = nullptr;
    void (*beginGUI)(int32_t skinMode, int32_t instanceID, int32_t useLayout) = nullptr;
    void (*endGUI)(int32_t layoutType) = nullptr;
    /// Whether the managed side handled the exception of an OnGUI.
    bool (*endGUIFromException)(MonoObject* exception) = nullptr;
    /// Whether the managed side handled the exception of a window callback.
    bool (*endContainerGUIFromException)(MonoObject* exception) = nullptr;
    void (*takeCapture)() = nullptr;
    void (*removeCapture)() = nullptr;
    /// Runs a window callback; a raised exception is stored in `exception`.
    void (*callWindowDelegate)(MonoObject* callback, int32_t id, int32_t instanceID, MonoObject* skin, bool forceRect,
        float width, float height, MonoObject* style, MonoObject** exception) = nullptr;
    /// Tells the script mouse events that the GUI used the mouse.
    void (*setMouseMoved)() = nullptr;
    /// Logs an exception nobody handled, with an object as context (0: none).
    void (*logException)(MonoObject* exception, int32_t instanceID) = nullptr;
};

GUIManagedCalls& GetGUIManagedCalls();
/// Replaces the whole table; returns the previous one.
GUIManagedCalls SetGUIManagedCalls(const GUIManagedCalls& calls);

/// The capture calls a hot-control change makes: TakeCapture for a control, RemoveCapture for 0.
void CallGUICaptureFor(int32_t controlID);
