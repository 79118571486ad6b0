/*
 * Keeps the installed style functions behind one shared slot that starts at a set of null members,
 * so callers test the members.
 */
#include "Runtime/Json/ScriptFields/JsonGUIStyleServices.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
constinit const JsonGUIStyleServices g_NoStyles{};
constinit SeamSlot<const JsonGUIStyleServices*> g_StyleServices(&g_NoStyles);
}

void SetJsonGUIStyleServices(const JsonGUIStyleServices* services)
{
    g_StyleServices.Set(services);
}

const JsonGUIStyleServices& GetJsonGUIStyleServices()
{
    return *g_StyleServices.Get();
}
