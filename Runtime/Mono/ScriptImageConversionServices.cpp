/*
 * Keeps the pointer to the installed image conversion services in one slot, which the setter
 * overwrites and the getter reads back.
 */
#include "Runtime/Mono/ScriptImageConversionServices.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
constinit SeamSlot<const ScriptImageConversionServices*> s_ScriptImageConversionServices;
} // namespace

void SetScriptImageConversionServices(const ScriptImageConversionServices* services)
{
    s_ScriptImageConversionServices.Set(services);
}

const ScriptImageConversionServices* GetScriptImageConversionServices()
{
    return s_ScriptImageConversionServices.Get();
}
