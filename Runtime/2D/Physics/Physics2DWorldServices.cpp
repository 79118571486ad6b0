#include "Runtime/2D/Physics/Physics2DWorldServices.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
constinit SeamSlot<const Physics2DWorldServices*> gPhysics2DWorldServices;
}

void SetPhysics2DWorldServices(const Physics2DWorldServices* services)
{
    gPhysics2DWorldServices.Set(services);
}

solver2d::b2PhysicsWorld* GetPhysics2DWorld()
{
    const Physics2DWorldServices* services = gPhysics2DWorldServices.Get();
    return services != nullptr && services->getWorld != nullptr ? services->getWorld() : nullptr;
}

void ClearContactsWhileStopped()
{
    const Physics2DWorldServices* services = gPhysics2DWorldServices.Get();
    if (services != nullptr && services->clearContactsWhileStopped != nullptr)
        services->clearContactsWhileStopped();
}
