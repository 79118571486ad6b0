#include "Runtime/Core/Application/ScriptingDelegateServices.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
constinit SeamSlot<const ScriptingDelegateServices*> g_ScriptingDelegateServicesSlot;

bool IsCompleteScriptingDelegateServices(const ScriptingDelegateServices& s)
{
    return s.m_AcquireStrongHandle != nullptr && s.m_ResolveHandle != nullptr && s.m_ReleaseHandle != nullptr &&
        s.m_InvokeTextFlagText != nullptr && s.m_LogException != nullptr;
}
} // namespace

void SetScriptingDelegateServices(const ScriptingDelegateServices* services)
{
    // A partial set could take a handle it can never release, so it counts as none.
    const bool complete = services != nullptr && IsCompleteScriptingDelegateServices(*services);
    g_ScriptingDelegateServicesSlot.Set(complete ? services : nullptr);
}

const ScriptingDelegateServices* GetScriptingDelegateServices()
{
    return g_ScriptingDelegateServicesSlot.Get();
}
