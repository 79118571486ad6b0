#pragma once
// What the render-pass key and the framebuffer cache ask of a render surface: the format of the
// image it names, whether it has a resolve target, its layer count, and the views of its
// attachment and resolve images. The Vulkan render surfaces answer them once the device installs
// them (InstallVKRenderSurfaceServices, VKRenderSurface.h); until then a neutral stand-in answers
// (no format, no resolve target, one layer, no views), so a setup of bare surfaces names no usable
// render pass. Installed on the device's thread before it records; read from any thread.
//
//     static const VKRenderSurfaceServices services = {&MyFormat, ...};
//     SetVKRenderSurfaceServices(&services);   // null puts the stand-in back
#include <cstdint>

#include "Runtime/GfxDevice/vulkan/Context/VKFunctions.h"

struct RenderSurface;
class VKCommandBuffer;
class VKImage;

/// The view of one framebuffer attachment: a view handed over as it is, or a sub-range of an
/// image whose view the surfaces make and whose layout they restore when the pass ends.
struct AttachmentView
{
    VkImageView view = VK_NULL_HANDLE;
    /// The sub-range's image, null for a view handed over as it is.
    VKImage* image = nullptr;
    /// The layout and access mask the sub-range was moved to for the pass.
    uint32_t layout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    uint32_t access = 0;
    /// -1 when not given.
    int32_t mip = -1;
    int32_t face = -1;
    int32_t slice = -1;
    /// Copied from the surface: its contents need no memory of their own.
    uint8_t memoryless = 0;

    /// The handle to bind: the stored view, or the sub-range's view.
    VkImageView GetVkImageView() const;
    /// Puts a sub-range back into its image's tracked layout and empties the record.
    void Release(VKCommandBuffer& commandBuffer);
};

struct VKRenderSurfaceServices
{
    /// The format of the image the surface renders into; VK_FORMAT_UNDEFINED when it has none.
    VkFormat (*surfaceFormat)(const RenderSurface& surface);
    /// Whether the surface has an image its samples resolve into (its texture or a swap chain).
    bool (*surfaceHasResolveTarget)(const RenderSurface& surface);
    /// Layers of the surface's image at a level (a volume's depth slices there); 1 when it has none.
    uint32_t (*surfaceLayerCount)(const RenderSurface& surface, int32_t mip);
    /// Fills the view of the surface's attachment image (for the mip, face and slice, or the
    /// swap-chain image of the index), moving the image for attachment use; empty when none.
    void (*attachmentView)(AttachmentView& view, const RenderSurface& surface, VKCommandBuffer& commandBuffer,
        int32_t face, int32_t slice, int32_t imageIndex, int32_t mip);
    /// The same for the image the surface resolves into.
    void (*resolveView)(AttachmentView& view, const RenderSurface& surface, VKCommandBuffer& commandBuffer,
        int32_t face, int32_t slice, int32_t imageIndex, int32_t mip);
    /// The view of a sub-range record (view.image set).
    VkImageView (*subRangeView)(const AttachmentView& view);
    /// Moves a sub-range back to its image's tracked layout.
    void (*restoreSubRange)(const AttachmentView& view, VKCommandBuffer& commandBuffer);
};

/// Installs the services (kept, not copied); null restores the stand-in.
void SetVKRenderSurfaceServices(const VKRenderSurfaceServices* services);
const VKRenderSurfaceServices& GetVKRenderSurfaceServices();

/// Whether a multisampled attachment on the surface is resolved by its render pass: two or more
/// samples, the device resolves in render passes and the surface has a resolve target.
bool RenderSurfaceHasResolve(const RenderSurface& surface);
