#include "Runtime/Player/Loop/FrameScreenServices.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
// The base class's answers are the neutral ones.
constinit FrameScreenServices s_NeutralScreenServices;
constinit SeamSlot<FrameScreenServices*> s_ScreenServicesSlot{&s_NeutralScreenServices};
} // namespace

void SetFrameScreenServices(FrameScreenServices* services)
{
    s_ScreenServicesSlot.Set(services);
}

FrameScreenServices& GetFrameScreenServices()
{
    return *s_ScreenServicesSlot.Get();
}
