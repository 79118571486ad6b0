/*
 * Looks up bytes per texel in two tables indexed by format code; the range check runs before the
 * index, so a bad code gives 0 instead of a read past the table's end.
 */
#include "Runtime/Rendering/Textures/RenderTextures/RenderTextureDescriptor.h"

namespace
{
constexpr uint32_t kRenderTextureFormatPixelSizes[kRTFormatCount] = {
    4, 4, 8, 4, 2, 2, 2, 4, 4, 8, 8, 16, 8, 4, 4, 2, 1, 16, 8, 4, 4, 4, 4, 4, 8, 2, 8, 4};
constexpr uint32_t kDepthBufferFormatPixelSizes[kRTDepthFormatCount] = {0, 2, 4};
} // namespace

uint32_t GetRenderTextureFormatPixelSize(int32_t colorFormat)
{
    return IsValidRenderTextureColorFormat(colorFormat) ? kRenderTextureFormatPixelSizes[colorFormat] : 0;
}

uint32_t GetDepthBufferFormatPixelSize(int32_t depthFormat)
{
    return IsValidRenderTextureDepthFormat(depthFormat) ? kDepthBufferFormatPixelSizes[depthFormat] : 0;
}
