/*
 * Turns the frame's intermediate renderers into render nodes for one camera: each is tested for
 * camera, layer and bounds, and those that pass are added to the queue and given their material
 * data.
 */
#include "Runtime/Rendering/Core/FrameIntermediateRenderNodes.h"

#include "Runtime/GfxDevice/RenderNodes/DeviceIntermediateRenderer.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/Math/Geometry/Intersection.h"
#include "Runtime/Rendering/Core/RendererInterface.h"
#include "Runtime/Rendering/Culling/CullingParameters.h"

namespace
{
constexpr int32_t kLayerCount = 32;

bool IsSeenBy(const DeviceIntermediateRenderer& renderer, const CullingParametersBase& parameters, int32_t cameraInstanceID)
{
    // An id of 0 means the draw is for every camera.
    const int32_t camera = renderer.GetCameraInstanceID();
    if (camera != 0 && camera != cameraInstanceID)
        return false;
    // A layer outside the 32 draws on layer 0, as the other intermediate renderers do.
    const int32_t layer = renderer.GetLayer() >= 0 && renderer.GetLayer() < kLayerCount ? renderer.GetLayer() : 0;
    // The layer is 0 to 31 by now, which keeps the shift defined; layer 5 tests the value 32.
    if ((parameters.m_CullingMask & (1u << layer)) == 0)
        return false;
    return IntersectAABBPlanes(renderer.GetWorldBounds(), parameters.m_CullingPlanes, GetClampedCullingPlaneCount(parameters));
}
} // namespace

void AddFrameIntermediateRenderNodes(RenderNodeQueue& queue, const CullingParametersBase& parameters, int32_t cameraInstanceID)
{
    for (DeviceIntermediateRenderer* renderer : GetFrameIntermediateRenderers())
    {
        if (!IsSeenBy(*renderer, parameters, cameraInstanceID))
            continue;
        const int32_t index = renderer->AddAsRenderNode(queue);
        // A negative index means no node was added, so there is none to give a material to.
        if (index < 0)
            continue;
        FlattenMaterialShared(renderer->GetMaterialInstanceID(), queue.GetPageCursor(0), queue.GetNode(uint32_t(index)));
    }
}
