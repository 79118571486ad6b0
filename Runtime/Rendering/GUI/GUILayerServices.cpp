/*
 * Keeps the installed services in one slot with a default object behind it, so callers get a
 * reference to use directly.
 */
#include "Runtime/Rendering/GUI/GUILayerServices.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
constinit GUILayerServices s_AbsentGUILayer;
constinit SeamSlot<GUILayerServices*> s_GUILayerSlot{&s_AbsentGUILayer};
} // namespace

void SetGUILayerServices(GUILayerServices* services)
{
    s_GUILayerSlot.Set(services);
}

GUILayerServices& GetGUILayerServices()
{
    return *s_GUILayerSlot.Get();
}
