#include "Runtime/Player/Startup/PlayerLifecycleServices.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
// The base class's answers are the neutral ones.
constinit PlayerLifecycleServices s_NeutralLifecycleServices;
constinit SeamSlot<PlayerLifecycleServices*> s_LifecycleServicesSlot{&s_NeutralLifecycleServices};
} // namespace

void SetPlayerLifecycleServices(PlayerLifecycleServices* services)
{
    s_LifecycleServicesSlot.Set(services);
}

PlayerLifecycleServices& GetPlayerLifecycleServices()
{
    return *s_LifecycleServicesSlot.Get();
}
