#include "Runtime/Memory/Text/ScriptingStringServices.h"

namespace
{
ScriptingStringServices g_ScriptingStringServices;
bool g_ScriptingStringServicesSet = false;
}

void SetScriptingStringServices(const ScriptingStringServices* services)
{
    g_ScriptingStringServicesSet = services != nullptr;
    g_ScriptingStringServices = services != nullptr ? *services : ScriptingStringServices();
}

const ScriptingStringServices* GetScriptingStringServices()
{
    return g_ScriptingStringServicesSet ? &g_ScriptingStringServices : nullptr;
}
