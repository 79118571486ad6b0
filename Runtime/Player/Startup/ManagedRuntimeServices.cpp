#include "Runtime/Player/Startup/ManagedRuntimeServices.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
// The base class's answers are the null backend's.
constinit ManagedRuntimeServices s_NullManagedRuntime;
constinit SeamSlot<ManagedRuntimeServices*> s_ManagedRuntimeSlot{&s_NullManagedRuntime};
} // namespace

void SetManagedRuntimeServices(ManagedRuntimeServices* services)
{
    s_ManagedRuntimeSlot.Set(services);
}

ManagedRuntimeServices& GetManagedRuntimeServices()
{
    return *s_ManagedRuntimeSlot.Get();
}
