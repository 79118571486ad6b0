#pragma once
// The Vulkan device's render surfaces: the colour and depth buffers of render textures and of the
// back buffer. A surface renders into an image of its own (multisampled or memoryless surfaces,
// the back buffer's depth and multisampled colour), straight into its texture's image, or into the
// swap chain's current image; the queries below hide which, for render passes and framebuffers.
// InstallVKRenderSurfaceServices answers the render-pass key's and the framebuffer cache's
// questions (VKRenderSurfaceServices.h) from these records.
//
//     RenderSurfaceVK* surface = ...;            // the device's record, after the base fields are set
//     CreateColorSurface(*surface, recorder, imageManager, renderTextureFormat);
//     VKImage* image = SurfaceImage(*surface, recorder, backBufferIndex);
//     DestroySurface(*surface);
//
// Recording thread of the device; the texture-id table locks itself.
#include <cstdint>

#include "Runtime/GfxDevice/RenderPasses/RenderSurface.h"
#include "Runtime/GfxDevice/vulkan/Context/VKFunctions.h"

class TextureVK;
class VKCommandBuffer;
class VKImage;
class VKImageManager;

/// Surface flag bits the Vulkan surfaces read.
constexpr uint32_t kVKSurfaceMipmapped = 0x02;
constexpr uint32_t kVKSurfaceSRGB = 0x04;
constexpr uint32_t kVKSurfaceShadowMap = 0x08;
constexpr uint32_t kVKSurfaceRandomWrite = 0x10;
constexpr uint32_t kVKSurfaceNoStorage = 0x40;
constexpr uint32_t kVKSurfaceAutoMips = 0x80;
constexpr uint32_t kVKSurfaceEyeTexture = 0x400;
constexpr uint32_t kVKSurfaceMemoryless = kRenderSurfaceMemoryless;

/// What a back-buffer surface needs of the swap chain; the swap chain implements it.
class VKBackBufferImages
{
public:
    /// The image drawn into for a swap-chain image index: the intermediate image when the chain
    /// draws through them, else the swap-chain image; null for an index out of range.
    virtual VKImage* GetBackBufferImage(int32_t index) const = 0;
    virtual VkFormat GetBackBufferFormat() const = 0;
    virtual VkExtent2D GetBackBufferExtent() const = 0;

protected:
    ~VKBackBufferImages() = default;
};

struct RenderSurfaceVK : RenderSurface
{
    /// Base fields zero, one sample, dimension 2D.
    RenderSurfaceVK();

    /// The record of the surface's texture id while the surface renders into it.
    TextureVK* texture = nullptr;
    /// A cell (label "GfxDevice") holding the surface's own image; null when it has none.
    VKImage** ownImage = nullptr;
    /// The swap chain of a back-buffer surface.
    VKBackBufferImages* swapChain = nullptr;
};

/// Layers and image depth of an extent of `depth` in a texture dimension: 3D keeps the depth,
/// cube 6 layers, 2D array `depth` layers, cube array 6 x `depth` layers, others one.
void SurfaceLayersAndDepth(int32_t dimension, int32_t depth, int32_t& layers, int32_t& imageDepth);

/// Nothing for the depth render formats 1 and 3 or a surface without storage; else the texture's
/// image and/or an own image as the sample count and the memoryless flag ask, cleared to zero.
/// False when an image that was to be made could not be.
bool CreateColorSurface(RenderSurfaceVK& surface, VKCommandBuffer& recorder, VKImageManager& images,
    int32_t renderTextureFormat);
/// The texture's depth image (sampled as a shadow map with flag 0x08) or an own depth image,
/// cleared to depth 0 and stencil 0.
bool CreateDepthSurface(RenderSurfaceVK& surface, VKCommandBuffer& recorder, VKImageManager& images, int32_t depthFormat);
/// Destroys, takes the size and samples, and makes the depth surface again unless the format is 0.
bool RecreateDepthSurface(RenderSurfaceVK& surface, VKCommandBuffer& recorder, VKImageManager& images, int32_t width,
    int32_t height, int32_t depthFormat, int32_t samples);
/// A back-buffer colour surface's sample count: with more than one sample an own image like the
/// image of the index with that count; the back-buffer image is moved to COLOR_ATTACHMENT_OPTIMAL.
void SetBackBufferSamples(RenderSurfaceVK& surface, VKCommandBuffer& recorder, VKImageManager& images, int32_t imageIndex,
    int32_t samples);
void MakeBackBufferColor(RenderSurfaceVK& surface, VKBackBufferImages* swapChain);
void MakeBackBufferDepth(RenderSurfaceVK& surface);
/// Releases the texture's image and record, the texture id and the own image (all deferred).
void DestroySurface(RenderSurfaceVK& surface);

/// The image the surface's attachment draws into (stamped); null when it has none.
VKImage* SurfaceImage(const RenderSurfaceVK& surface, VKCommandBuffer& recorder, int32_t imageIndex);
/// The image a multisampled surface resolves into; null with one sample.
VKImage* SurfaceResolveImage(const RenderSurfaceVK& surface, VKCommandBuffer& recorder, int32_t imageIndex);
bool SurfaceNeedsResolve(const RenderSurfaceVK& surface);
VkFormat SurfaceFormat(const RenderSurfaceVK& surface);
/// Layers of the surface's image at a level: a volume's depth slices there, 1 without an image.
uint32_t SurfaceLayerCount(const RenderSurfaceVK& surface, int32_t mip = 0);
uint32_t SurfaceMipCount(const RenderSurfaceVK& surface);
VkExtent3D SurfaceExtent(const RenderSurfaceVK& surface);
inline void SetDebugName(RenderSurfaceVK&, const char*) {}

/// Puts the services over RenderSurfaceVK records in place (every surface the device hands to a
/// render pass must be one); SetVKRenderSurfaceServices(nullptr) takes them away.
void InstallVKRenderSurfaceServices();
