#pragma once
// What one framebuffer attachment binds (an AttachmentView, VKRenderSurfaceServices.h) and how a
// texture is bound for sampling or storage. A surface with an own image binds that image's view;
// a back buffer the swap-chain image's main view; a surface that renders into its texture binds
// one mip and layer of the texture's image, moved into the attachment layout for the pass and put
// back into the image's tracked layout when the framebuffer binding is released.
//
//     AttachmentView view;
//     MakeAttachmentBinding(view, surface, recorder, face, slice, imageIndex, mip);
//     ... the pass ...
//     RestoreAfterPass(view, recorder);
//
// Recording thread of the device.
#include <cstdint>

#include "Runtime/GfxDevice/vulkan/Context/VKFunctions.h"

struct AttachmentView;
struct RenderSurfaceVK;
class TextureVK;
class VKCommandBuffer;
class VKImage;
class VKSampler;

void MakeAttachmentBinding(AttachmentView& binding, const RenderSurfaceVK& surface, VKCommandBuffer& recorder,
    int32_t face, int32_t slice, int32_t imageIndex, int32_t mip);
/// Empty unless the surface is multisampled and render passes resolve: then the back buffer's
/// image or the texture's sub-range.
void MakeResolveBinding(AttachmentView& binding, const RenderSurfaceVK& surface, VKCommandBuffer& recorder,
    int32_t face, int32_t slice, int32_t imageIndex, int32_t mip);
/// The mip, face and slice a binding of the image selects: the mip clamped into the image, a face
/// or slice past the image naming its nearest layer (a 3D image's slice counted in that level's
/// depth slices); a face or slice of -1 (all layers) stays.
void ClampAttachmentSelectors(const VKImage& image, int32_t& face, int32_t& slice, int32_t& mip);
/// One mip (clamped into the image) and layer (a face or slice past the image names its nearest
/// layer; -1 all layers) of an image; an attachment image is moved into its attachment layout for
/// the pass.
void BindTextureSubRange(AttachmentView& binding, VKImage& image, VKCommandBuffer& recorder, int32_t face, int32_t slice,
    int32_t mip);
VkImageView BindingView(const AttachmentView& binding);
/// Puts a sub-range back into its image's tracked layout and empties the binding.
void RestoreAfterPass(AttachmentView& binding, VKCommandBuffer& recorder);

/// The sampler (the texture's when null), the sampling view and the layout; an attachment image
/// not yet readable by `stages` is moved to SHADER_READ_ONLY_OPTIMAL first. All zero without an image.
VkDescriptorImageInfo BindForSampling(TextureVK& texture, VKCommandBuffer& recorder, VkPipelineStageFlags stages,
    VKSampler* sampler);
/// The storage view in GENERAL layout, no sampler; all zero without an image.
VkDescriptorImageInfo BindForStorage(TextureVK& texture, VKCommandBuffer& recorder, VkPipelineStageFlags stages);
