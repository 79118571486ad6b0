/*
 * Keeps one pointer to the scripting layer's function table and hands it out only when all three
 * functions are set, so a caller tests the result once and may then call each of them.
 */
#include "Runtime/Player/Settings/RuntimeInitializeScripting.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
constinit SeamSlot<const RuntimeInitializeScriptingServices*> s_RuntimeInitializeScriptingServices;
}

void SetRuntimeInitializeScriptingServices(const RuntimeInitializeScriptingServices* services)
{
    s_RuntimeInitializeScriptingServices.Set(services);
}

const RuntimeInitializeScriptingServices* GetRuntimeInitializeScriptingServices()
{
    const RuntimeInitializeScriptingServices* services = s_RuntimeInitializeScriptingServices.Get();
    if (services == nullptr || services->findClass == nullptr || services->findMethod == nullptr
        || services->invokeStatic == nullptr)
        return nullptr;
    return services;
}
