#include "Runtime/Core/Application/ScriptingDelegateServices.h"

namespace
{
ScriptingDelegateServices g_ScriptingDelegateServices;
bool g_ScriptingDelegateServicesComplete = false;
} // namespace

void SetScriptingDelegateServices(const ScriptingDelegateServices* services)
{
    g_ScriptingDelegateServices = services != nullptr ? *services : ScriptingDelegateServices();
    const ScriptingDelegateServices& s = g_ScriptingDelegateServices;
    // A partial set could take a handle it can never release, so it counts as none.
    g_ScriptingDelegateServicesComplete = s.m_AcquireStrongHandle != nullptr && s.m_ResolveHandle != nullptr &&
        s.m_ReleaseHandle != nullptr && s.m_InvokeTextFlagText != nullptr && s.m_LogException != nullptr;
}

const ScriptingDelegateServices* GetScriptingDelegateServices()
{
    return g_ScriptingDelegateServicesComplete ? &g_ScriptingDelegateServices : nullptr;
}
