/*
 * Turns a target set into a render pass with a single sub-pass, and keeps a stencil clear value
 * inside an attachment's float clear colour. The conversion lists colours first and depth last, so
 * the sub-pass's colour indices equal the target slots. Surfaces are referenced by pointer, not
 * copied, so they must outlive the pass description.
 */
#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"

#include <cstring>

#include "Runtime/GfxDevice/RenderPasses/RenderSurface.h"

uint32_t RenderPassAttachment::GetClearStencil() const
{
    uint32_t stencil = 0;
    // Moves the bits without numeric conversion: stencil 255 is held as the pattern 0x000000FF,
    // not as 255.0f. Reading element 1 as a number would give a wrong stencil.
    std::memcpy(&stencil, &clearColor[1], sizeof(stencil));
    return stencil;
}

void RenderPassAttachment::SetClearStencil(uint32_t stencil)
{
    std::memcpy(&clearColor[1], &stencil, sizeof(stencil));
}

namespace
{
// A surface whose platform creation failed has no memory to render into.
bool HasSurfaceMemory(const RenderSurface* surface)
{
    return (surface->m_Flags & kRenderSurfaceCreationFailed) == 0;
}

// With 4 samples, both store and store-and-resolve become resolve; with 1 sample the action is
// kept. A null surface is accepted.
RenderPassAttachment MakeTargetAttachment(RenderSurface* surface, int32_t loadAction, int32_t storeAction, uint32_t target)
{
    RenderPassAttachment attachment;
    attachment.surface = surface;
    attachment.loadAction = loadAction;
    // A multisampled surface must be resolved to be read, unless its contents are not wanted.
    attachment.storeAction = surface != nullptr && surface->m_Samples > 1 && storeAction != kRenderStoreActionDontCare
        ? kRenderStoreActionResolve
        : storeAction;
    attachment.target = target;
    return attachment;
}
} // namespace

void RenderPassSetupFromRenderTargets(RenderPassSetup& pass, const RenderTargetSetup& setup)
{
    // A pass filled again keeps its first sub-pass, so its index arrays keep their memory.
    pass.attachments.clear();
    pass.subPasses.resize_initialized(1);
    RenderSubPass& subPass = pass.subPasses[0];
    subPass.inputAttachments.clear();
    subPass.colorAttachments.clear();
    subPass.readOnlyDepth = 0;

    // Clamped to the array size: -1 becomes 0 and 12 becomes 8.
    int32_t colorCount = setup.colorCount < 0 ? 0 : setup.colorCount;
    if (colorCount > kMaxColorRenderTargets)
        colorCount = kMaxColorRenderTargets;
    // Only a lone colour is dropped; among several, a failed one keeps its place so that later
    // indices do not shift.
    if (colorCount == 1 && setup.color[0] != nullptr && !HasSurfaceMemory(setup.color[0]))
        colorCount = 0;

    const uint32_t target = PackAttachmentTarget(setup.mipLevel, setup.cubeFace, setup.depthSlice);
    for (int32_t i = 0; i < colorCount; ++i)
    {
        subPass.colorAttachments.push_back(i);
        pass.attachments.push_back(MakeTargetAttachment(setup.color[i], setup.colorLoadAction[i], setup.colorStoreAction[i], target));
    }

    pass.depthAttachment = -1;
    if (setup.depth != nullptr && HasSurfaceMemory(setup.depth))
    {
        // Colours took indices 0 to colorCount - 1, so depth lands at colorCount: 2 after two
        // colours, 0 after none.
        pass.depthAttachment = colorCount;
        subPass.readOnlyDepth = (setup.flags & kRenderTargetReadOnlyDepth) != 0 ? 1 : 0;
        pass.attachments.push_back(MakeTargetAttachment(setup.depth, setup.depthLoadAction, setup.depthStoreAction, target));
    }
}
