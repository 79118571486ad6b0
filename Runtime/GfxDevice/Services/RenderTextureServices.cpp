/*
 * Forwards the three render-texture requests to whichever table is in the slot, through one helper
 * that drops the call when there is no table or no function.
 */
#include "Runtime/GfxDevice/Services/RenderTextureServices.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
constinit SeamSlot<const RenderTextureServices*> s_RenderTextureServicesSlot {nullptr};

// Takes a pointer to one of the table's function fields, so the two null checks are written once
// for the three callers.
void CallRenderTextureService(void (*RenderTextureServices::*member)())
{
    const RenderTextureServices* services = s_RenderTextureServicesSlot.Get();
    if (services != nullptr && services->*member != nullptr)
        (services->*member)();
}
} // namespace

void SetRenderTextureServices(const RenderTextureServices* services)
{
    s_RenderTextureServicesSlot.Set(services);
}

void CreateRenderTextureLookupTable()
{
    CallRenderTextureService(&RenderTextureServices::createLookupTable);
}

void DestroyRenderTextureLookupTable()
{
    CallRenderTextureService(&RenderTextureServices::destroyLookupTable);
}

void SetBackBufferRenderTargetActive()
{
    CallRenderTextureService(&RenderTextureServices::setBackBufferActive);
}
