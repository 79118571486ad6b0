#pragma once
// The check the texture fuzz targets share: a 2D texture's (or cubemap's) pixel storage has
// exactly the recomputed size.
#include <cstdint>

#include "Fuzz/FuzzCheck.h"
#include "Runtime/GfxDevice/Formats/ImageView.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

/// No pixel data, or storage of image count x the image size of its width, height, format and
/// mip count (plus the slack texel of an uncompressed format).
inline void CheckTexture2DPixelStorage(const Texture2D& texture)
{
    const SharedPixelData* data = texture.GetPixelData();
    if (data == nullptr)
        return;
    const int32_t format = data->m_Format;
    QUELT_FUZZ_CHECK(IsValidTextureFormat(format), "pixel storage of an invalid format");
    uint64_t imageSize = data->m_ImageSize;
    if (!IsCrunchedTextureFormat(format))
    {
        imageSize = data->m_MipCount > 1 ? ComputeMipLevelOffset(data->m_Width, data->m_Height, format, data->m_MipCount)
                                         : ComputeImageByteSize(data->m_Width, data->m_Height, format);
        QUELT_FUZZ_CHECK(imageSize == data->m_ImageSize, "pixel storage of another image size");
    }
    const uint64_t slack = IsCompressedTextureFormat(format) ? 0 : uint64_t(BytesPerPixelOfFormat(format));
    QUELT_FUZZ_CHECK(data->GetByteSize() == imageSize * uint64_t(data->m_ImageCount) + slack,
        "pixel storage of another size than recomputed");
}
