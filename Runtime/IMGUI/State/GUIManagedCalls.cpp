/*
 * Holds the one table of managed callbacks that native GUI code calls through, with a null check
 * before each capture call.
 */
#include "Runtime/IMGUI/State/GUIManagedCalls.h"

namespace
{
GUIManagedCalls s_GUIManagedCalls;
} // namespace

GUIManagedCalls& GetGUIManagedCalls()
{
    return s_GUIManagedCalls;
}

GUIManagedCalls SetGUIManagedCalls(const GUIManagedCalls& calls)
{
    // Copied before the overwrite, so a caller can put the old table back later.
    const GUIManagedCalls previous = s_GUIManagedCalls;
    s_GUIManagedCalls = calls;
    return previous;
}

void CallGUICaptureFor(int32_t controlID)
{
    if (controlID != 0)
    {
        if (s_GUIManagedCalls.takeCapture != nullptr)
            s_GUIManagedCalls.takeCapture();
    }
    else if (s_GUIManagedCalls.removeCapture != nullptr)
        s_GUIManagedCalls.removeCapture();
}
