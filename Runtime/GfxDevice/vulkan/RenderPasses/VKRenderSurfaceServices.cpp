#include "Runtime/GfxDevice/vulkan/RenderPasses/VKRenderSurfaceServices.h"

#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderPasses/RenderSurface.h"

namespace
{
VkFormat StandInSurfaceFormat(const RenderSurface&)
{
    return VK_FORMAT_UNDEFINED;
}

bool StandInSurfaceHasResolveTarget(const RenderSurface&)
{
    return false;
}

uint32_t StandInSurfaceLayerCount(const RenderSurface&, int32_t)
{
    return 1;
}

void StandInSurfaceView(AttachmentView& view, const RenderSurface&, VKCommandBuffer&, int32_t, int32_t, int32_t, int32_t)
{
    view = AttachmentView();
}

VkImageView StandInSubRangeView(const AttachmentView&)
{
    return VK_NULL_HANDLE;
}

void StandInRestoreSubRange(const AttachmentView&, VKCommandBuffer&)
{
}

const VKRenderSurfaceServices kStandInSurfaceServices = {&StandInSurfaceFormat, &StandInSurfaceHasResolveTarget,
    &StandInSurfaceLayerCount, &StandInSurfaceView, &StandInSurfaceView, &StandInSubRangeView, &StandInRestoreSubRange};
constinit SeamSlot<const VKRenderSurfaceServices*> g_SurfaceServices{&kStandInSurfaceServices};
} // namespace

VkImageView AttachmentView::GetVkImageView() const
{
    if (image != nullptr)
        return GetVKRenderSurfaceServices().subRangeView(*this);
    return view;
}

// The emptied record has no image, so a second Release restores nothing.
void AttachmentView::Release(VKCommandBuffer& commandBuffer)
{
    if (image != nullptr)
        GetVKRenderSurfaceServices().restoreSubRange(*this, commandBuffer);
    *this = AttachmentView();
}

void SetVKRenderSurfaceServices(const VKRenderSurfaceServices* services)
{
    g_SurfaceServices.Set(services);
}

const VKRenderSurfaceServices& GetVKRenderSurfaceServices()
{
    return *g_SurfaceServices.Get();
}

// The table is asked last, after the sample count and device capability.
bool RenderSurfaceHasResolve(const RenderSurface& surface)
{
    return surface.m_Samples >= 2 && GetGpuCapabilities().vk.resolvesInRenderPass &&
        GetVKRenderSurfaceServices().surfaceHasResolveTarget(surface);
}
