#include "Runtime/Core/Services/ApplicationLauncher.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
// Constant-initialised, so a registration made by another file's static initialiser is never lost.
constinit SeamSlot<OpenWithDefaultApplicationHook> g_OpenWithDefaultApplicationSlot;
} // namespace

void SetOpenWithDefaultApplicationHook(OpenWithDefaultApplicationHook hook)
{
    g_OpenWithDefaultApplicationSlot.Set(hook);
}

OpenWithDefaultApplicationHook GetOpenWithDefaultApplicationHook()
{
    return g_OpenWithDefaultApplicationSlot.Get();
}

bool OpenWithDefaultApplication(const core::string& path)
{
    const OpenWithDefaultApplicationHook hook = GetOpenWithDefaultApplicationHook();
    return hook != nullptr && hook(path);
}
