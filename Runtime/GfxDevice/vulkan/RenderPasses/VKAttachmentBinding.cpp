/*
 * Turns render surfaces and textures into what Vulkan needs to bind them: image views for
 * framebuffer attachments, and descriptor infos for sampling or storage. An attachment binding
 * either holds a finished view (own image, back buffer) or names an image plus one mip and layer.
 * In the second form a barrier moves just that sub-range into its attachment layout, and the
 * binding keeps the access mask and layout that RestoreAfterPass needs to undo it. The image's own
 * tracked layout serves as the state to return to. Vulkan does not allow these layout changes
 * inside a render pass, so bindings are made before the pass begins and restored after it ends.
 */
#include "Runtime/GfxDevice/vulkan/RenderPasses/VKAttachmentBinding.h"

#include <algorithm>

#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/Images/VKImage.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/VKRenderSurface.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/VKRenderSurfaceServices.h"
#include "Runtime/GfxDevice/vulkan/Images/VKSamplerCache.h"
#include "Runtime/GfxDevice/vulkan/Images/VKTexture.h"

namespace
{
constexpr VkPipelineStageFlags kFragmentTests =
    VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
constexpr VkPipelineStageFlags kWritersBeforeSampling =
    VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT;

// A stencil-only image counts as well.
bool IsDepthImage(const VKImage& image)
{
    return (image.m_AspectMask & (VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT)) != 0;
}

bool IsAttachmentImage(const VKImage& image)
{
    return (image.m_Usage & (VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT)) != 0;
}

// Two levels can be null, the holder and the image it points to; both mean no own image, and the
// attachment path then falls through to the back buffer or texture.
VKImage* OwnImage(const RenderSurfaceVK& surface)
{
    return surface.ownImage != nullptr ? *surface.ownImage : nullptr;
}

// A face or slice from outside that the image does not have would select the whole image, every
// mip of it, which no framebuffer takes: it names the nearest layer instead. -1 (all layers) stays.
int32_t ClampLayer(const VKImage& image, int32_t layer)
{
    if (layer == -1)
        return -1;
    // With 6 layers, 9 becomes 5 and -3 becomes 0. The inner max keeps the upper bound at 0 for a
    // layer count of 0, since std::clamp is undefined when its bounds cross.
    return std::clamp(layer, 0, std::max(image.m_LayerCount - 1, 0));
}

// The depth slices of a 3D level: fewer at each level down, the last at least one.
int32_t ClampDepthSlice(const VKImage& image, int32_t slice, int32_t mip)
{
    if (slice == -1)
        return -1;
    // Where the chosen level is 4 slices deep, slice 9 becomes 3.
    const int32_t slices = int32_t(std::max(image.GetMipExtent(mip).depth, 1u));
    return std::clamp(slice, 0, slices - 1);
}

} // namespace

void ClampAttachmentSelectors(const VKImage& image, int32_t& face, int32_t& slice, int32_t& mip)
{
    // The mip goes first because the 3D branch counts slices at the clamped level. Unlike a face
    // or slice, a mip of -1 has no special meaning here and becomes 0. Only the selector that the
    // image's dimension uses is clamped below; the other passes through unchanged.
    mip = std::clamp(mip, 0, std::max(image.m_MipCount - 1, 0));
    if (image.m_Dimension == kVKImageDimensionCube)
        face = ClampLayer(image, face);
    else if (image.m_Dimension == kVKImageDimension2DArray || image.m_Dimension == kVKImageDimensionCubeArray)
        slice = ClampLayer(image, slice);
    else if (image.m_Dimension == kVKImageDimension3D)
        slice = ClampDepthSlice(image, slice, mip);
}

void MakeAttachmentBinding(AttachmentView& binding, const RenderSurfaceVK& surface, VKCommandBuffer& recorder,
    int32_t face, int32_t slice, int32_t imageIndex, int32_t mip)
{
    binding = AttachmentView();
    if (VKImage* own = OwnImage(surface))
    {
        // Stamps the image with the recorder's fence value, tying its use to this recording.
        SetFenceValue(own, recorder.GetFenceValue());
        if (IsDepthImage(*own))
            own->TransitionTo(recorder, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT,
                kFragmentTests);
        else
            own->TransitionTo(recorder, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT,
                VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);
        // Own images have one mip: a level asked of the texture's chain names their only one.
        int32_t ownMip = 0;
        ClampAttachmentSelectors(*own, face, slice, ownMip);
        // binding.image stays null on this path, so RestoreAfterPass records no barrier and the
        // own image remains in its attachment layout.
        binding.view = own->GetView(kVKImageViewSampleOrAttachment, face, slice, ownMip);
        binding.memoryless = (surface.m_Flags & kVKSurfaceMemoryless) != 0 ? 1 : 0;
        return;
    }
    if (surface.m_BackBuffer && surface.swapChain != nullptr)
    {
        // No barrier or fence stamp is made here for the swap-chain image.
        if (VKImage* image = surface.swapChain->GetBackBufferImage(imageIndex))
            binding.view = image->m_MainView;
        return;
    }
    if (surface.texture != nullptr && surface.texture->PeekImage() != nullptr)
        BindTextureSubRange(binding, *surface.texture->PeekImage(), recorder, face, slice, mip);
}

void MakeResolveBinding(AttachmentView& binding, const RenderSurfaceVK& surface, VKCommandBuffer& recorder,
    int32_t face, int32_t slice, int32_t imageIndex, int32_t mip)
{
    binding = AttachmentView();
    // A single-sampled surface has nothing to resolve. The own image is not consulted in this
    // function: it is the attachment being rendered, while the resolve lands in the back buffer or
    // texture.
    if (surface.m_Samples < 2 || !GetGpuCapabilities().vk.resolvesInRenderPass)
        return;
    if (surface.m_BackBuffer && surface.swapChain != nullptr)
    {
        if (VKImage* image = surface.swapChain->GetBackBufferImage(imageIndex))
            binding.view = image->m_MainView;
        return;
    }
    if (surface.texture != nullptr && surface.texture->PeekImage() != nullptr)
        BindTextureSubRange(binding, *surface.texture->PeekImage(), recorder, face, slice, mip);
}

void BindTextureSubRange(AttachmentView& binding, VKImage& image, VKCommandBuffer& recorder, int32_t face, int32_t slice,
    int32_t mip)
{
    binding = AttachmentView();
    // Clamping precedes the stores so that the barrier, the view and the later restore all name
    // the same sub-range.
    ClampAttachmentSelectors(image, face, slice, mip);
    binding.mip = mip;
    binding.image = &image;
    binding.face = face;
    binding.slice = slice;
    SetFenceValue(&image, recorder.GetFenceValue());
    if ((image.m_Usage & VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT) != 0)
    {
        binding.layout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        // The new access mask is kept in the binding, not in the image, because only this
        // sub-range moves; the image's tracked state goes on describing the rest of it.
        binding.access = VKImage::RecordBarrierRange(recorder, image, image.m_AccessMask, image.m_Layout,
            VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT, kFragmentTests, face,
            slice, binding.mip);
    }
    else if ((image.m_Usage & VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT) != 0)
    {
        binding.layout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        binding.access = VKImage::RecordBarrierRange(recorder, image, image.m_AccessMask, image.m_Layout,
            VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT,
            VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, face, slice, binding.mip);
    }
    else
    {
        // Without attachment usage no barrier is recorded, and RestoreAfterPass skips such an
        // image by the same usage bits.
        binding.layout = image.m_Layout;
        binding.access = image.m_AccessMask;
    }
}

VkImageView BindingView(const AttachmentView& binding)
{
    // A sub-range's view is looked up on demand from its selectors; the other bindings carry
    // theirs ready-made.
    if (binding.image != nullptr)
        return binding.image->GetView(kVKImageViewSampleOrAttachment, binding.face, binding.slice, binding.mip);
    return binding.view;
}

void RestoreAfterPass(AttachmentView& binding, VKCommandBuffer& recorder)
{
    if (binding.image != nullptr && IsAttachmentImage(*binding.image))
    {
        VKImage& image = *binding.image;
        // Depth writes land in the fragment-test stages; the barrier back must wait for them too.
        const VkPipelineStageFlags writers = kWritersBeforeSampling | (IsDepthImage(image) ? kFragmentTests : 0);
        // Runs the earlier barrier in reverse, from the binding's access and layout to the tracked
        // layout. It makes the result visible to the fragment shader only; BindForSampling covers
        // readers in other stages.
        VKImage::RecordBarrierRange(recorder, image, binding.access, VkImageLayout(binding.layout), image.m_Layout, writers,
            VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, binding.face, binding.slice, binding.mip);
    }
    // Emptying the binding makes a second call do nothing, as its image is then null.
    binding = AttachmentView();
}

VkDescriptorImageInfo BindForSampling(TextureVK& texture, VKCommandBuffer& recorder, VkPipelineStageFlags stages,
    VKSampler* sampler)
{
    VkDescriptorImageInfo info = {};
    VKImage* image = texture.GetImage(recorder);
    if (image == nullptr)
        return info;
    // The right layout alone is not enough, since the barrier after a pass waits only on behalf of
    // the fragment shader. Already in the read-only layout, an image sampled by the fragment stage
    // needs nothing more, but vertex or compute stages still get a transition.
    if (IsAttachmentImage(*image) &&
        (image->m_Layout != VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL || (stages & ~VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT) != 0))
        image->TransitionTo(recorder, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
            kWritersBeforeSampling | (IsDepthImage(*image) ? kFragmentTests : 0), stages);
    if (sampler == nullptr)
        sampler = texture.GetSampler();
    SetFenceValue(sampler, recorder.GetFenceValue());
    info.sampler = sampler != nullptr ? sampler->GetHandle() : VK_NULL_HANDLE;
    // A descriptor may expose only one aspect of a depth-stencil image, hence the depth-only view.
    // Face and slice of -1 take all layers.
    info.imageView = image->GetView(kVKImageViewDepthOnly, -1, -1, -1);
    // Read after the transition, so the descriptor states the layout the image has by then; a
    // non-attachment image reports its tracked layout unchanged.
    info.imageLayout = image->m_Layout;
    return info;
}

// Unlike sampling, this requests the transition on each call, whatever the image's usage or
// current layout.
VkDescriptorImageInfo BindForStorage(TextureVK& texture, VKCommandBuffer& recorder, VkPipelineStageFlags stages)
{
    VkDescriptorImageInfo info = {};
    VKImage* image = texture.GetImage(recorder);
    if (image == nullptr)
        return info;
    // The general layout's access mask names every kind of access (attachments and transfers
    // too), which only the all-commands stage admits; the given stages are within it.
    image->TransitionTo(recorder, VK_IMAGE_LAYOUT_GENERAL, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
        VK_PIPELINE_STAGE_ALL_COMMANDS_BIT);
    info.imageView = image->GetView(kVKImageViewStorage, -1, -1, -1);
    info.imageLayout = image->m_Layout;
    return info;
}
