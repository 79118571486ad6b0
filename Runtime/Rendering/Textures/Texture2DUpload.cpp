// Texture2D's way to the device: from its CPU pixels (UploadAllMips, with the scaled and padded
// device-sized copies where the device cannot take the texture's own size) and from its streamed
// data (the request its AfterRead queued, which the upload manager carries out; the frame that
// needs the texture waits for it).
#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormatSizes.h"
#include "Runtime/GfxDevice/Formats/ImageView.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Rendering/Textures/Compression/Texture2DUploadRequest.h"
#include "Runtime/Rendering/Textures/Image.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
// Zero would pass the bit test alone, so the sign test excludes it.
bool UploadSideIsPowerOfTwo(int32_t value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

// Renderers whose mip count follows the device rule without immutable storage.
bool RendererCountsMipsItself(int32_t renderer)
{
    return renderer == 8 || renderer == 11 || renderer == 17;
}
} // namespace

// Makes a record with the size the device would use, or returns null when that is too large. The
// caller owns the reference and must release it. With mips the record has the full chain of the
// device size, so its level count can differ from that of the source.
SharedPixelData* Texture2D::CreateDeviceSizedPixelData(int32_t format) const
{
    const bool mips = HasMipMap();
    const int32_t width = ComputeDeviceTextureSize(GetWidth(), mips, format);
    const int32_t height = ComputeDeviceTextureSize(GetHeight(), mips, format);
    const uint64_t imageSize = mips ? ComputeMipChainSize(width, height, format) : ComputeImageByteSize(width, height, format);
    const int32_t mipCount = mips ? CountMipLevels(width, height, 1) : 1;
    const int32_t imageCount = m_PixelData != nullptr ? m_PixelData->m_ImageCount : 0;
    // A copy is storage like any other: at most 2 GB. A texture whose device size would pass that
    // (a block format far off a power of two on a device without non-power-of-two sizes) is not
    // copied.
    if (imageSize * uint64_t(std::max(imageCount, 0)) + 16 > uint64_t(INT32_MAX))
        return nullptr;
    return SharedPixelData::Create(kMemTexture, width, height, format, imageSize, imageCount, mipCount, true, true);
}

// Hands back two records, each carrying one reference that the caller must give up: primary is
// meant for the main texture ID, secondary for the second texture. Both null means there is
// nothing to upload. If the device takes the size as it is, both are the texture's own record;
// otherwise they are a scaled and a padded copy.
void Texture2D::PrepareUploadData(SharedPixelData*& primary, SharedPixelData*& secondary)
{
    if (m_TextureDimension == kTexDimAny)
        m_TextureDimension = kTexDim2D;
    const int32_t format = GetEffectiveFormat();
    // The lower bound of 1 keeps the remainders below from dividing by zero.
    const int32_t block = std::max(1, FormatBlockDimension(format));
    // Both sides must be whole blocks, whatever else the device can take. With blocks of 4, a
    // width of 128 passes, while 130 leaves a remainder of 2 and goes through the copies.
    if (GetWidth() % block == 0 && GetHeight() % block == 0 && (m_IsPowerOfTwo || CanUseNonPowerOfTwoSize()))
    {
        // Two references are taken because UploadAllMips gives up primary and secondary
        // separately, even when they are the same record.
        m_PixelData->Retain();
        m_PixelData->Retain();
        primary = secondary = m_PixelData;
        SetTexelSize(1.0f / float(GetWidth()), 1.0f / float(GetHeight()));
        return;
    }
    const bool usage6 = m_LightmapFormat == 6;
    // Crunched blocks cannot be copied block by block: the copies are made from the plain DXT
    // blocks they decrunch to, and the padded copy holds those.
    SharedPixelData* source = m_PixelData;
    // This reference lets the releases further down treat the texture's own record and a
    // decrunched temporary alike.
    source->Retain();
    if (IsCrunchedTextureFormat(format))
    {
        SharedPixelData* plain = SharedPixelData::CreateEmpty(kMemTempAlloc);
        // The texture still holds its own reference, so m_PixelData stays valid for the
        // decrunching that follows.
        source->Release();
        if (plain == nullptr || !plain->DecrunchFrom(*m_PixelData))
        {
            if (plain != nullptr)
                plain->Release();
            primary = secondary = nullptr;
            return;
        }
        source = plain;
    }
    // For crunched textures this is the format of the decrunched blocks, not the format of the
    // texture.
    const int32_t copyFormat = source->m_Format;
    primary = nullptr;
    // The scaled copy of a compressed source is made in format 4, while the padded copy keeps the
    // source format. With usage 6 there is no scaled copy.
    if (!usage6)
        primary = CreateDeviceSizedPixelData(IsCompressedTextureFormat(copyFormat) ? 4 : copyFormat);
    secondary = CreateDeviceSizedPixelData(copyFormat);
    // One missing copy is enough to give up. Whatever was created is released, so the caller gets
    // two nulls and owns nothing.
    if ((!usage6 && primary == nullptr) || secondary == nullptr)
    {
        ReportFixedPlace(FormatString("Texture '%s' is too large for the device-sized copy of its pixels; it is not uploaded",
                             NamedObject::GetName())
                             .c_str(),
            kLogModeError, "", 0, GetInstanceID());
        if (primary != nullptr)
            primary->Release();
        if (secondary != nullptr)
            secondary->Release();
        source->Release();
        primary = secondary = nullptr;
        return;
    }
    for (int32_t image = 0; image < source->m_ImageCount; ++image)
    {
        // The loop follows the texture's own levels, and each copy takes only those it has room
        // for, as the chain lengths may differ.
        for (int32_t level = 0; level < GetMipmapCount(); ++level)
        {
            if (primary != nullptr && level < primary->m_MipCount)
                source->CopyMipTo(*primary, image, level, false, true);
            if (secondary != nullptr && level < secondary->m_MipCount)
                source->CopyMipTo(*secondary, image, level, true, false);
        }
    }
    source->Release();
    // With usage 6 the padded copy becomes the main upload. The texture's own record fills the
    // second place with a fresh reference, which UploadAllMips releases without uploading it.
    if (usage6)
    {
        primary = secondary;
        m_PixelData->Retain();
        secondary = m_PixelData;
    }
}

// Sends one record to the given texture ID, then registers the ID and applies the sampler
// settings. It does not release the record; that is left to the caller.
void Texture2D::UploadPixelData(SharedPixelData& data, TextureID id, uint32_t flags, int32_t mipCount)
{
    Texture2DUploadRequest request;
    request.textureID = id;
    request.data = data.GetBytes();
    // The bytes of the images, never the slack or more than the record holds.
    request.dataSize = std::min<uint64_t>(data.m_ImageSize, data.GetByteSize());
    request.width = data.m_Width;
    request.height = data.m_Height;
    // Never more levels than the data holds, whatever the device's rule asks for.
    request.mipCount = std::max(1, std::min(mipCount, std::max(data.m_MipCount, 1)));
    request.format = data.m_Format;
    request.uploadFlags = flags;
    request.usageMode = m_LightmapFormat;
    request.colorSpace = GetActiveSamplingColorSpace();
    request.mipSkip = GetMasterTextureLimit();
    request.device = GetGfxDeviceOrMainDevice();
    request.Upload();
    RegisterTextureID(id, this);
    // Whether mips and non-power-of-two handling apply is judged from the uploaded record, since a
    // device-sized copy can differ from the texture in both.
    m_TextureSettings.Apply(id, GetDimension(), data.m_MipCount > 1, GetActiveSamplingColorSpace(),
        GetShadowSamplingMode(), !UploadSideIsPowerOfTwo(data.m_Width) || !UploadSideIsPowerOfTwo(data.m_Height));
}

void Texture2D::UploadAllMips()
{
    if (m_PixelData == nullptr)
    {
        ReportFixedPlace("No texture data available to upload", kLogModeError, "", 0, GetInstanceID());
        return;
    }
    // A texture without area leaves quietly here, before PrepareUploadData can divide by its
    // sides.
    if (m_PixelData->m_Width == 0 || m_PixelData->m_Height == 0)
        return;
    SharedPixelData* primary = nullptr;
    SharedPixelData* secondary = nullptr;
    PrepareUploadData(primary, secondary);
    if (primary == nullptr && secondary == nullptr)
        return;
    int32_t mipCount = GetMipmapCount();
    const int32_t usage = m_LightmapFormat;
    // The main upload is the padded copy in this case, so the device size and the texel size must
    // follow it.
    if (usage == 6 && primary != nullptr)
    {
        m_DeviceWidth = primary->m_Width;
        m_DeviceHeight = primary->m_Height;
        SetTexelSize(1.0f / float(m_DeviceWidth), 1.0f / float(m_DeviceHeight));
    }
    GfxDevice* device = GetGfxDevice();
    // The count is taken afresh from the device size for these renderers when texture storage is
    // missing. UploadPixelData still cuts it to the levels the record has.
    if (device != nullptr && RendererCountsMipsItself(device->GetRenderer()) && !GetGpuCapabilities().gles.hasTextureStorage)
        mipCount = HasMipMap() ? CountMipLevels(m_DeviceWidth, m_DeviceHeight, 1) : 1;
    if (primary != nullptr)
    {
        UploadPixelData(*primary, m_TextureID, m_IsReadable ? 3u : 1u, mipCount);
        m_Uploaded = true;
        // The reference is given up on either path, so primary must not be used after this.
        if (device != nullptr)
            device->ReleaseSharedTextureData(primary);
        else
            primary->Release();
    }
    if (secondary != nullptr)
    {
        // When the texture already has the device size, the main upload covers it and the padded
        // copy is dropped. A 100 x 100 texture with a device size of 128 x 128 would get a second
        // texture.
        const bool sameSize = m_PixelData->m_Width == m_DeviceWidth && m_PixelData->m_Height == m_DeviceHeight;
        if (sameSize || usage == 6)
            secondary->Release();
        else
        {
            m_HasSecondTexture = true;
            UploadPixelData(*secondary, GetTextureID(), 1u, secondary->m_MipCount);
            if (device != nullptr)
                device->ReleaseSharedTextureData(secondary);
            else
                secondary->Release();
        }
    }
    if (device != nullptr)
        device->SetTextureName(m_TextureID, NamedObject::GetName());
    // Textures that scripts may not read lose their CPU pixels after the upload. Calling this
    // method again without new pixels then ends in the error at its top.
    if (!m_IsReadable && m_PixelData != nullptr)
    {
        m_PixelData->Release();
        m_PixelData = nullptr;
    }
}

// Describes the streamed upload in the request and also updates the texture: the second texture
// flag, the texel size, with usage 6 the device size, and the uploaded mark. Width, height, file
// offset and level count are kept in step, so that the request starts at the first level that is
// not skipped.
void Texture2D::FillAsyncUploadRequest(AsyncUploadRequest& request, int32_t mipSkip)
{
    int32_t mipCount = GetMipmapCount();
    uint64_t offset = GetStreamData().offset;
    int32_t w = m_Width;
    int32_t h = m_Height;
    const int32_t format = m_TextureFormat;
    if (mipSkip != 0 && GetDimension() != kTexDimCube)
    {
        // Within the chain before any shift: the limit is a script's value, and a shift by 32 or
        // more is undefined (on this machine it wraps, and the whole chain was skipped).
        int32_t skip = std::min(mipSkip, mipCount - 1);
        // Skipping backs off until both sides of the first level kept are at least 8. For 64 x 64
        // and a skip of 4, 64 >> 4 is 4, so the skip falls to 3 and the upload starts at 8 x 8.
        while (skip > 0 && ((w >> skip) <= 7 || (h >> skip) <= 7))
            --skip;
        // The level's size has to be added before the sides are halved. At one byte per pixel,
        // 1024 x 512 moves the offset by 524288 and leaves 512 x 256.
        auto dropLevel = [&] {
            offset += ComputeImageByteSize(w, h, format);
            w = std::max(1, w / 2);
            h = std::max(1, h / 2);
        };
        for (int32_t level = 0; level < skip; ++level)
            dropLevel();
        const int32_t maxSize = GetGpuCapabilities().maxTextureSize;
        // Levels too large for the device are dropped as well, but the last level always stays.
        // With a limit of 4096, an 8192 x 8192 texture with mips loses its top level.
        while (skip < mipCount - 1 && (w > maxSize || h > maxSize))
        {
            dropLevel();
            ++skip;
        }
        mipCount -= std::max(skip, 0);
    }
    request.format = format;
    request.paddedImage.format = format;
    request.filePath = GetNativeStreamPath();
    request.width = w;
    request.height = h;
    request.fileOffset = offset;
    request.mipSkip = mipSkip;
    const bool mips = HasMipMap();
    // Crunched data is requested with its whole stored size, since its length cannot be computed
    // from the sides.
    if (IsCrunchedTextureFormat(format))
        request.byteSize = GetStreamData().size;
    else
        // The levels stored, which may stop short of the full chain.
        request.byteSize = mips ? ComputeMipLevelOffset(w, h, format, std::max(mipCount, 1)) : ComputeImageByteSize(w, h, format);
    request.imageCount = m_ImageCount;
    request.uploadWidth = w;
    request.uploadHeight = h;
    request.hasMips = mips ? 1 : 0;
    const int32_t block = std::max(1, FormatBlockDimension(format));
    // The same test as in PrepareUploadData, but on the sides left after skipping. A side that was
    // whole blocks at full size may no longer be: with blocks of 4, 20 halves to 10.
    const bool scaled = w % block != 0 || h % block != 0 || (!m_IsPowerOfTwo && !CanUseNonPowerOfTwoSize());
    request.needsScaledCopy = scaled ? 1 : 0;
    if (scaled)
    {
        const int32_t scaledFormat = IsCompressedTextureFormat(format) ? 4 : format;
        AsyncUploadImage& image = request.scaledImage;
        image.format = scaledFormat;
        image.width = ComputeDeviceTextureSize(w, mips, scaledFormat);
        image.height = ComputeDeviceTextureSize(h, mips, scaledFormat);
        // Both copies are sized for the full chain of their device size, whereas byteSize above
        // covers only the levels read from the stream.
        image.byteSize = mips ? ComputeMipChainSize(image.width, image.height, scaledFormat)
                              : ComputeImageByteSize(image.width, image.height, scaledFormat);
        AsyncUploadImage& padded = request.paddedImage;
        padded.width = ComputeDeviceTextureSize(w, mips, format);
        padded.height = ComputeDeviceTextureSize(h, mips, format);
        padded.byteSize = mips ? ComputeMipChainSize(padded.width, padded.height, format)
                               : ComputeImageByteSize(padded.width, padded.height, format);
        if (m_LightmapFormat == 6)
        {
            m_DeviceWidth = image.width;
            m_DeviceHeight = image.height;
        }
        image.imageCount = padded.imageCount = request.imageCount;
    }
    else
        SetTexelSize(1.0f / float(GetWidth()), 1.0f / float(GetHeight()));
    request.mipCount = uint32_t(std::max(mipCount, 0)) & 0xFF;
    request.scaledImage.mipCount = request.paddedImage.mipCount = mipCount;
    // A second texture is needed only when the remaining size differs from its device size. Usage
    // 6 does without one, as in UploadAllMips.
    const bool second = (ComputeDeviceTextureSize(w, mips, format) != w || ComputeDeviceTextureSize(h, mips, format) != h) &&
        m_LightmapFormat != 6;
    if (second)
    {
        m_HasSecondTexture = true;
        request.hasSecondTexture = 1;
        request.secondTextureID = GetTextureID();
    }
    // This comes last because the scaled branch may just have changed the device size, and it
    // replaces a texel size set from the texture's own sides.
    if (m_LightmapFormat == 6)
        SetTexelSize(1.0f / float(m_DeviceWidth), 1.0f / float(m_DeviceHeight));
    // The mark is set when the request is filled in, not when the pixels have arrived on the
    // device.
    m_Uploaded = true;
}

// Returns false at once when the texture has no stream path, leaving its pixels untouched.
// Otherwise the base class does the upload, and the CPU pixels are released afterwards whatever it
// returned.
bool Texture2D::UploadFromStreamedData()
{
    if (GetStreamData().path.empty())
        return false;
    if (m_PixelData != nullptr && (m_PixelData->m_Width != m_DeviceWidth || m_PixelData->m_Height != m_DeviceHeight) &&
        m_LightmapFormat != 6)
        RegisterTextureID(m_TextureID, this);
    const bool handled = Texture::UploadFromStreamedData();
    if (m_PixelData != nullptr)
        m_PixelData->Release();
    m_PixelData = nullptr;
    return handled;
}
