/*
 * Holds the one shared pointer to the render services; the record itself stays the installer's and
 * must outlive its use.
 */
#include "Runtime/Mono/ScriptRenderServices.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
constinit SeamSlot<const ScriptRenderServices*> s_ScriptRenderServices;
} // namespace

void SetScriptRenderServices(const ScriptRenderServices* services)
{
    s_ScriptRenderServices.Set(services);
}

const ScriptRenderServices* GetScriptRenderServices()
{
    return s_ScriptRenderServices.Get();
}
