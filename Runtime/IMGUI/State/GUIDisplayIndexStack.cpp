/*
 * Keeps the nested display indices in a fixed array and resolves the top one to its GUIState. An
 * empty stack reads as display 0, so lookups outside a hand-over reach the first display's state.
 */
#include "Runtime/IMGUI/State/GUIDisplayIndexStack.h"

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/IMGUI/State/GUIState.h"

namespace
{
int32_t s_GUIDisplayIndexStack[kGUIDisplayIndexStackSize] = {};
int32_t s_GUIDisplayIndexTop = -1;
} // namespace

bool PushDisplayIndex(int32_t displayIndex)
{
    // The top is the last used slot, so at 127 the next push is refused. A refused push must not
    // be popped, or the enclosing hand-over loses its entry.
    if (s_GUIDisplayIndexTop + 1 >= kGUIDisplayIndexStackSize)
    {
        ReportLogEntry("PushDisplayIndex: the GUI display stack is full (128 nested hand-overs); the hand-over is skipped.", 0,
            "Runtime/IMGUI/State/GUIDisplayIndexStack.cpp", 0, kLogModeError);
        return false;
    }
    s_GUIDisplayIndexStack[++s_GUIDisplayIndexTop] = displayIndex;
    return true;
}

int32_t PopDisplayIndex()
{
    if (s_GUIDisplayIndexTop < 0)
        return 0;
    return s_GUIDisplayIndexStack[s_GUIDisplayIndexTop--];
}

int32_t GetCurrentDisplayIndex()
{
    return s_GUIDisplayIndexTop >= 0 ? s_GUIDisplayIndexStack[s_GUIDisplayIndexTop] : 0;
}

int32_t GetDisplayIndexStackDepth()
{
    return s_GUIDisplayIndexTop + 1;
}

GUIState* GetCurrentGUIState()
{
    return GetGUIState(GetCurrentDisplayIndex());
}
