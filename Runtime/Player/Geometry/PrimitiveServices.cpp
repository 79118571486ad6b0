/*
 * Keeps the installed PrimitiveServices pointer in a slot that starts on a neutral object, so
 * GetPrimitiveServices has something to dereference before any subsystem installs its own.
 */
#include "Runtime/Player/Geometry/PrimitiveServices.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
// The base class's answers are the neutral ones.
constinit PrimitiveServices s_NeutralPrimitiveServices;
constinit SeamSlot<PrimitiveServices*> s_PrimitiveServicesSlot{&s_NeutralPrimitiveServices};
} // namespace

void SetPrimitiveServices(PrimitiveServices* services)
{
    s_PrimitiveServicesSlot.Set(services);
}

PrimitiveServices& GetPrimitiveServices()
{
    return *s_PrimitiveServicesSlot.Get();
}
