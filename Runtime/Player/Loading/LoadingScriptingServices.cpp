/*
 * Keeps one process-wide pointer to the installed function table; the table is not copied, so
 * readers use the installer's own struct.
 */
#include "Runtime/Player/Loading/LoadingScriptingServices.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
constinit SeamSlot<const LoadingScriptingServices*> g_LoadingScriptingServices;
}

void SetLoadingScriptingServices(const LoadingScriptingServices* services)
{
    g_LoadingScriptingServices.Set(services);
}

const LoadingScriptingServices* GetLoadingScriptingServices()
{
    return g_LoadingScriptingServices.Get();
}
