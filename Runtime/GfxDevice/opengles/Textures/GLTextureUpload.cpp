// Texture uploads with format fallback: a texture whose format the device cannot sample gets the
// first format of the format's fallback chain that it can, and its texels are converted level by
// level through one buffer of the size of one image's level 0.
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormatSizes.h"
#include "Runtime/GfxDevice/Formats/ImageFormatConversion.h"
#include "Runtime/GfxDevice/opengles/Textures/GLFormatTable.h"
#include "Runtime/GfxDevice/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Textures/TextureGLES.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Text/FormatString.h"

namespace
{
// The format the texels go to GL in; kFormatNone (reported) when the requested one is outside
// the table, nothing of its fallback chain can be sampled here, or GL would read more bytes a
// texel than the format's texels have (the data is sized by the format, so GL would read past it).
GraphicsFormat ChooseUploadFormat(const GLFormatTable& table, GraphicsFormat format, const char* operation)
{
    if (!IsValidGraphicsFormat(format) || format == kFormatNone)
    {
        const core::string message = FormatString("%s: graphics format %d is not a texture format; nothing is uploaded", operation, int32_t(format));
        ReportLogEntry(message.c_str(), 0, __FILE__, __LINE__, kLogModeError);
        return kFormatNone;
    }
    const GraphicsFormat upload = FindSupportedTextureFormat(format);
    if (upload == kFormatNone)
    {
        const core::string message = FormatString("%s: neither graphics format %d nor a format it falls back to can be sampled on this device; nothing is uploaded",
            operation, int32_t(format));
        ReportLogEntry(message.c_str(), 0, __FILE__, __LINE__, kLogModeError);
        return kFormatNone;
    }
    const GLFormatDesc& desc = table.GetFormat(upload);
    const size_t texelBytes = GetGLTexelByteSize(desc.format, desc.type);
    if (!IsCompressedGraphicsFormat(upload) && texelBytes > GetGraphicsFormatDesc(upload).blockSize)
    {
        const core::string message = FormatString("%s: GL reads %zu bytes a texel of graphics format %d, which has %d; nothing is uploaded",
            operation, texelBytes, int32_t(upload), int32_t(GetGraphicsFormatDesc(upload).blockSize));
        ReportLogEntry(message.c_str(), 0, __FILE__, __LINE__, kLogModeError);
        return kFormatNone;
    }
    return upload;
}
// Immutable storage cannot take another format, size or level count: a texture uploaded again in
// another shape (an asset reloaded, a texture resized) gets a new GL texture, made like a first
// upload's. The old one's views go with it.
void ReplaceStorageOfAnotherShape(GLApiWrapper& gl, TextureGLES& texture, GraphicsFormat format, int32_t width, int32_t height,
    int32_t depth, int32_t mipCount)
{
    if (!GetGpuCapabilities().gles.hasTextureStorage)
        return;
    if (texture.format == format && texture.width == uint32_t(width) && texture.height == uint32_t(height) &&
        texture.depth == uint32_t(depth) && texture.mipCount == uint32_t(GetGLStorageLevelCount(format, mipCount)))
        return;
    GLint immutable = 0;
    gl.glGetTexParameteriv(texture.target, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
    if (immutable != 1)
        return;
    // A plug-in's texture stays its owner's: the id goes on with a texture of the device's own.
    if (texture.nativeTexture)
    {
        texture.glName = 0;
        texture.nativeTexture = false;
    }
    ReleaseTextureObjectsGLES(gl, GetDeviceStateGLES(gl), texture);
    texture.glName = gl.GenTexture();
    BindTextureOnUnitZeroGLES(gl, texture.glName, texture.target);
}
} // namespace

size_t GLApiWrapper::UploadTexture(TextureGLES& texture, GraphicsFormat format, const uint8_t* data, size_t imageStride,
    int32_t width, int32_t height, int32_t depth, int32_t mipCount)
{
    const int32_t dimension = m_FormatTable->GetTextureDimension(texture.target);
    BindTextureOnUnitZeroGLES(*this, texture.glName, texture.target);
    const GraphicsFormat uploadFormat = ChooseUploadFormat(*m_FormatTable, format, "UploadTexture");
    if (uploadFormat == kFormatNone)
        return 0;
    const bool allocates = (m_FormatTable->GetFormat(uploadFormat).flags & kGLFormatImmutableStorage) != 0 || dimension == 5 || dimension == 6;
    if (allocates)
        ReplaceStorageOfAnotherShape(*this, texture, uploadFormat, width, height, dimension == 4 ? 6 : depth, mipCount);
    if (GetGpuCapabilities().gles.hasTextureSwizzle && uploadFormat == format)
    {
        const int32_t* components = GetGraphicsFormatDesc(format).components;
        SetTextureSwizzle(texture.target, components[0], components[1], components[2], components[3]);
    }
    texture.format = uploadFormat;
    texture.width = uint32_t(width);
    texture.height = uint32_t(height);
    texture.depth = uint32_t(depth);
    texture.glInternalFormat = m_FormatTable->GetFormat(uploadFormat).internalFormat;
    if (IsCompressedGraphicsFormat(format) && format != uploadFormat)
        ReportFormatDecompression(format);
    if (allocates)
        mipCount = TextureStorage(texture.glName, texture.target, uploadFormat, mipCount, 1, width, height, depth);
    texture.mipCount = uint32_t(mipCount);

    int32_t imageCount = 1;
    int32_t imageDepth = depth;
    if (dimension == 4)
    {
        imageCount = 6;
        imageDepth = 1;
        texture.depth = 6;
    }
    else if (dimension == 5 || dimension == 6)
    {
        imageCount = depth;
        imageDepth = 1;
    }

    if (uploadFormat == format)
        return UploadTextureImages(texture.glName, texture.target, imageCount, format, data, imageStride, uploadFormat, width,
            height, imageDepth, mipCount, nullptr);
    const size_t bufferSize = ComputeImageSize(width, height, imageDepth, uploadFormat);
    uint8_t* buffer = static_cast<uint8_t*>(AllocateMemory(bufferSize, 1, kMemTempAlloc));
    const size_t uploaded = UploadTextureImages(texture.glName, texture.target, imageCount, format, data, imageStride,
        uploadFormat, width, height, imageDepth, mipCount, buffer);
    FreeMemory(buffer, kMemTempAlloc);
    return uploaded;
}

size_t GLApiWrapper::UploadTextureImages(uint32_t texture, uint32_t target, int32_t imageCount, GraphicsFormat sourceFormat,
    const uint8_t* data, size_t imageStride, GraphicsFormat uploadFormat, int32_t width, int32_t height, int32_t depth,
    int32_t mipCount, uint8_t* conversionBuffer)
{
    size_t uploaded = 0;
    // A pair the converters cannot handle fails alike for every level and face: it is reported
    // for the first, and the rest get the zeros a failed conversion leaves.
    bool convertible = true;
    for (int32_t image = 0; image < imageCount; ++image)
    {
        const uint8_t* source = data + size_t(image) * imageStride;
        for (int32_t level = 0; level < mipCount; ++level)
        {
            const int32_t w = std::max(1, width >> level);
            const int32_t h = std::max(1, height >> level);
            const int32_t d = std::max(1, depth >> level);
            const size_t sourceSize = ComputeImageSize(w, h, d, sourceFormat);
            if (conversionBuffer == nullptr)
            {
                UploadTextureLevel(texture, target, image, sourceFormat, level, w, h, d, sourceSize, source);
                uploaded += sourceSize;
            }
            else
            {
                const size_t convertedSize = ComputeImageSize(w, h, d, uploadFormat);
                if (convertible)
                    convertible = ConvertImageFormat(sourceFormat, source, uploadFormat, conversionBuffer, w, h, d);
                else
                    std::memset(conversionBuffer, 0, convertedSize);
                UploadTextureLevel(texture, target, image, uploadFormat, level, w, h, d, convertedSize, conversionBuffer);
                uploaded += convertedSize;
            }
            source += sourceSize;
        }
    }
    return uploaded;
}

void GLApiWrapper::UploadTextureRegion2D(uint32_t texture, GraphicsFormat format, const uint8_t* data, int32_t level,
    int32_t x, int32_t y, int32_t width, int32_t height)
{
    BindTextureOnUnitZeroGLES(*this, texture, GL_TEXTURE_2D);
    const GraphicsFormat uploadFormat = ChooseUploadFormat(*m_FormatTable, format, "UploadTextureRegion2D");
    if (uploadFormat == kFormatNone)
        return;
    if (uploadFormat == format)
    {
        UpdateTextureRegion(texture, GL_TEXTURE_2D, format, level, x, y, 0, width, height, 1,
            ComputeLevelSize(width, height, format), data);
        return;
    }
    const size_t size = ComputeLevelSize(width, height, uploadFormat);
    uint8_t* buffer = static_cast<uint8_t*>(AllocateMemory(size, 1, kMemTempAlloc));
    ConvertImageFormat(format, data, uploadFormat, buffer, width, height, 1);
    UpdateTextureRegion(texture, GL_TEXTURE_2D, uploadFormat, level, x, y, 0, width, height, 1, size, buffer);
    FreeMemory(buffer, kMemTempAlloc);
}
