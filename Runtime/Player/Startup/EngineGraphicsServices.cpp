#include "Runtime/Player/Startup/EngineGraphicsServices.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
// The base class's answers are the neutral ones.
constinit EngineGraphicsServices s_NeutralEngineGraphicsServices;
constinit SeamSlot<EngineGraphicsServices*> s_EngineGraphicsServicesSlot{&s_NeutralEngineGraphicsServices};
} // namespace

void SetEngineGraphicsServices(EngineGraphicsServices* services)
{
    s_EngineGraphicsServicesSlot.Set(services);
}

EngineGraphicsServices& GetEngineGraphicsServices()
{
    return *s_EngineGraphicsServicesSlot.Get();
}
