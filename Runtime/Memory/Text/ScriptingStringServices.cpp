#include "Runtime/Memory/Text/ScriptingStringServices.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
constinit SeamSlot<const ScriptingStringServices*> g_ScriptingStringServicesSlot;
}

void SetScriptingStringServices(const ScriptingStringServices* services)
{
    g_ScriptingStringServicesSlot.Set(services);
}

const ScriptingStringServices* GetScriptingStringServices()
{
    return g_ScriptingStringServicesSlot.Get();
}
