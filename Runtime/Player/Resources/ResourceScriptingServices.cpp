/*
 * Keeps a pointer to the installed service set, not a copy, so a set has to outlive its
 * installation; the slot starts on a constant set of null members.
 */
#include "Runtime/Player/Resources/ResourceScriptingServices.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
constinit const ResourceScriptingServices s_NoResourceScripting;
constinit SeamSlot<const ResourceScriptingServices*> s_ResourceScriptingServices(&s_NoResourceScripting);
}  // namespace

void SetResourceScriptingServices(const ResourceScriptingServices* services)
{
    s_ResourceScriptingServices.Set(services);
}

const ResourceScriptingServices& GetResourceScriptingServices()
{
    return *s_ResourceScriptingServices.Get();
}
