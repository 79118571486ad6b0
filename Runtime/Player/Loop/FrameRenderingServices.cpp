#include "Runtime/Player/Loop/FrameRenderingServices.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
// The base class's answers are the neutral ones.
constinit FrameRenderingServices s_NeutralRenderingServices;
constinit SeamSlot<FrameRenderingServices*> s_RenderingServicesSlot{&s_NeutralRenderingServices};
} // namespace

void SetFrameRenderingServices(FrameRenderingServices* services)
{
    s_RenderingServicesSlot.Set(services);
}

FrameRenderingServices& GetFrameRenderingServices()
{
    return *s_RenderingServicesSlot.Get();
}
