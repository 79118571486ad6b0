#pragma once
// The shape of a render texture: eleven 32-bit fields in a fixed order. RenderTexture holds one,
// RenderTexture::SetRenderTextureDesc copies it whole, and the temporary pool keys its textures by
// it. Plain value; any thread.
#include <cstdint>

#include "Runtime/Rendering/Textures/TextureFormat.h"

/// Bits of RenderTextureDescriptor::flags.
enum RenderTextureFlags : uint32_t
{
    kRTFlagUseMipMap = 0x1,
    /// The device builds the mips itself; RenderTexture::GenerateMips is refused.
    kRTFlagAutoGenerateMips = 0x2,
    /// sRGB read and write, applied only under the linear colour space.
    kRTFlagSRGB = 0x4,
    kRTFlagEyeTexture = 0x8,
    kRTFlagEnableRandomWrite = 0x10,
    /// A script applied the descriptor: the pool creates surfaces on first use only.
    kRTFlagDescriptorFromScript = 0x20,
    /// Passed to the depth surface as its creation flag 0x20.
    kRTFlagDepthSurfaceOption = 0x40,
    kRTFlagFlipProjectionInTexture = 0x80,
    /// A multisampled texture gets no resolved colour surface.
    kRTFlagWithoutResolveSurface = 0x100,
    kRTFlagSampleMultisampledDepth = 0x200,
};

/// Bits of RenderTextureDescriptor::memorylessMode.
enum RenderTextureMemoryless : uint32_t
{
    kRTMemorylessColor = 0x1,
    kRTMemorylessDepth = 0x2,
    kRTMemorylessMultisample = 0x4,
};

/// Texture dimensions a render texture may have.
enum RenderTextureDimension : int32_t
{
    kRTDimension2D = 2,
    kRTDimension3D = 3,
    kRTDimensionCube = 4,
    kRTDimension2DArray = 5,
    kRTDimensionCubeArray = 6,
};

/// Colour and depth format codes (RenderTextureFormat, DepthBufferFormat) come from TextureFormat.h.
constexpr int32_t kRTDepthFormatCount = 3;

struct RenderTextureDescriptor
{
    int32_t width = 256;
    int32_t height = 256;
    int32_t antiAliasing = 1;
    int32_t volumeDepth = 1;
    int32_t colorFormat = kRTFormatColor8888;
    int32_t depthFormat = kDepthFormat24;
    int32_t dimension = kRTDimension2D;
    int32_t shadowSamplingMode = 2;
    int32_t vrUsage = 0;
    uint32_t flags = kRTFlagAutoGenerateMips | kRTFlagFlipProjectionInTexture;
    uint32_t memorylessMode = 0;
};

inline bool IsValidRenderTextureColorFormat(int32_t format)
{
    return static_cast<uint32_t>(format) < static_cast<uint32_t>(kRTFormatCount);
}
inline bool IsValidRenderTextureDepthFormat(int32_t format)
{
    return static_cast<uint32_t>(format) < static_cast<uint32_t>(kRTDepthFormatCount);
}
inline bool IsValidRenderTextureDimension(int32_t dimension)
{
    return dimension >= kRTDimension2D && dimension <= kRTDimensionCubeArray;
}

/// Bytes per texel of a colour format; 0 for a code outside 0..27.
uint32_t GetRenderTextureFormatPixelSize(int32_t colorFormat);
/// Bytes per texel of a depth format; 0 for a code outside 0..2.
uint32_t GetDepthBufferFormatPixelSize(int32_t depthFormat);
