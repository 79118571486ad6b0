/*
 * Keeps a volume of texels with its mip chain in one block, and creates, reads, writes and uploads
 * it. Creation runs its checks first, then allocates, and only then replaces the storage and the
 * sizes. Level positions are not stored: ComputeVolumeChainSize gives the size of a whole chain
 * and, asked for fewer levels, the offset at which a level starts. GetLevel turns that into a
 * bounded pointer, and FindLevel adds the error messages for the pixel calls. The upload sends the
 * full chain, or no data when the block does not hold it.
 */
#include "Runtime/Rendering/Textures/Kinds/Texture3D.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormatSizes.h"
#include "Runtime/GfxDevice/Formats/ImageView.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Rendering/Textures/AsyncUploadRequest.h"
#include "Runtime/Rendering/Textures/Image.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(Texture3D, 117)

namespace
{
void ReportTexture3DError(const core::string& message, int32_t instanceID)
{
    ReportFixedPlace(message.c_str(), kLogModeError, "", 0, instanceID);
}

// Clearing the lowest set bit leaves 0 for a power of two: 8 & 7 is 0, while 6 & 5 is 4. Zero
// passes too, so an empty side does not count as an odd size.
bool IsPowerOfTwoOrZero(int32_t x)
{
    return (x & (x - 1)) == 0;
}

// The texels of a level the block holds: at most the block's bytes, so within 32 bits.
int32_t LevelTexelCount(const ArrayTextureLevel& level)
{
    return int32_t(std::min<int64_t>(int64_t(level.width) * level.height, std::numeric_limits<int32_t>::max()));
}

// Each side halves per level but stops at 1, so 8 x 4 x 2 goes to 4 x 2 x 1 and then 2 x 1 x 1.
// The factors are widened before multiplying, because a large volume does not fit 32 bits.
uint64_t VolumeLevelBytes(int32_t width, int32_t height, int32_t depth, int32_t bytesPerPixel, int32_t mip)
{
    return uint64_t(bytesPerPixel) * uint64_t(std::max(1, width >> mip)) * uint64_t(std::max(1, height >> mip)) *
        uint64_t(std::max(1, depth >> mip));
}
} // namespace

// With 4 bytes per pixel, a 4 x 4 x 4 volume has levels of 256, 32 and 4 bytes, 292 in all. Asked
// for one level it returns 256, which is also where level 1 starts; GetLevel relies on this.
uint64_t ComputeVolumeChainSize(int32_t width, int32_t height, int32_t depth, int32_t format, int32_t mipCount)
{
    const int32_t bytesPerPixel = BytesPerPixelOfFormat(format);
    uint64_t total = 0;
    // Past 31 levels every side is 1 texel; the shift stays defined.
    for (int32_t mip = 0; mip < std::min(mipCount, 32); ++mip)
        total += VolumeLevelBytes(width, height, depth, bytesPerPixel, mip);
    return total;
}

Texture3D::Texture3D(MemLabelIdentifier label, ObjectCreationMode mode)
    : StoredPixelsTexture(label, mode)
{
}

// The answer does not depend on the storage, because UploadToDevice copes with a missing chain by
// sending no data.
bool Texture3D::CanUploadPixels() const
{
    return GetGpuCapabilities().supports3DTextures;
}

bool Texture3D::CreatePixelStorage(int32_t width, int32_t height, int32_t depth, int32_t format, bool mipmap)
{
    const GpuCapabilities& caps = GetGpuCapabilities();
    const int32_t id = GetInstanceID();
    const bool powerOfTwo = IsPowerOfTwoOrZero(width) && IsPowerOfTwoOrZero(height) && IsPowerOfTwoOrZero(depth);
    // Level 2 of this capability allows odd sizes with or without mips, level 1 only without. A 6
    // x 4 x 4 volume with mips therefore needs level 2.
    const bool nonPowerOfTwoAllowed = caps.npotSupport == 2 || (!mipmap && caps.npotSupport >= 1);
    if (!powerOfTwo && !nonPowerOfTwoAllowed)
    {
        ReportTexture3DError(FormatString("NPOT Texture3D is not supported (%dx%dx%d)", width, height, depth), id);
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        ReportTexture3DError(FormatString("Invalid texture format (%d) for Texture3D", format), id);
        return false;
    }
    if (IsCompressedTextureFormat(format))
    {
        ReportTexture3DError(FormatString("Texture3D does not support compressed formats (format %d)", format), id);
        return false;
    }
    // Zero is let through and treated as one texel further on. The limit must hold before the
    // level count and chain size are worked out from these sides.
    if (width < 0 || height < 0 || depth < 0 || width > kTexture3DMaxSize || height > kTexture3DMaxSize ||
        depth > kTexture3DMaxSize)
    {
        ReportTexture3DError(FormatString("Texture3D has out of range width / height / depth (%dx%dx%d, max allowed %d)",
                                 width, height, depth, kTexture3DMaxSize),
            id);
        return false;
    }
    const int32_t mipCount = mipmap ? CountMipLevels(width, height, depth) : 1;
    const uint64_t dataSize = ComputeVolumeChainSize(width, height, depth, format, mipCount);
    // The size limit alone does not bound the memory: 2048 x 2048 x 2048 at one byte per texel is
    // 2^33 bytes. That would wrap to 0 in 32 bits, so the sum is kept in 64.
    if (dataSize > kArrayTextureMaxBytes)
    {
        ReportTexture3DError(
            FormatString("Texture3D (%dx%dx%d) is too large, currently up to 2GB is allowed", width, height, depth), id);
        return false;
    }
    // One spare texel after the chain.
    const uint64_t spare = uint64_t(BytesPerPixelOfFormat(format));
    uint8_t* block = ArrayTextureStorage::AllocateBlock(dataSize, spare);
    if (block == nullptr)
        return false;
    // The fill covers the spare texel as well as the chain.
    std::memset(block, 0xCD, size_t(dataSize + spare));
    ArrayTextureBlock created;
    created.block = block;
    // The recorded size leaves out the spare texel, so it equals the chain size exactly. The whole
    // volume counts as one layer, which is why other methods here ask HoldsLayers(1).
    created.size = created.layerSize = dataSize;
    created.mipCount = mipCount;
    AdoptCreatedBlock(created, format);
    m_Width = width;
    m_Height = height;
    m_Depth = depth;
    // A side of 0 is one texel wide.
    SetTexelSize(1.0f / float(std::max(width, 1)), 1.0f / float(std::max(height, 1)));
    return true;
}

void Texture3D::RebuildMips()
{
    // A single level has nothing below it to build, so this returns before the format test and
    // without a message.
    if (GetMipmapCount() == 1 || m_Storage.data == nullptr)
        return;
    if (IsCompressedTextureFormat(m_Format))
    {
        ReportTexture3DError("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    // An empty block (a readable texture whose pixels were streamed) has no levels to build.
    if (m_Storage.HoldsLayers(1))
        BuildMipChain(m_Storage.data, m_Width, m_Height, m_Depth, m_Format);
}

ArrayTextureLevel Texture3D::GetLevel(int32_t mip) const
{
    ArrayTextureLevel level;
    const int32_t depth = std::max(1, m_Depth >> mip);
    level.width = std::max(1, m_Width >> mip);
    // The slices are stacked into one tall image: level 1 of an 8 x 8 x 4 volume is 4 x 4 x 2 and
    // appears as 4 wide and 8 high.
    level.height = std::max(1, m_Height >> mip) * depth;
    level.format = m_Format;
    // The sizes are already filled in here, so callers must test data, not width or height, to
    // learn whether the level exists.
    if (!m_Storage.HoldsLayers(1) || mip < 0 || mip >= GetMipmapCount())
        return level;
    const uint64_t start = ComputeVolumeChainSize(m_Width, m_Height, m_Depth, m_Format, mip);
    const uint64_t bytes = VolumeLevelBytes(m_Width, m_Height, m_Depth, BytesPerPixelOfFormat(m_Format), mip);
    // The stored form checks the block against the geometry; the level must lie inside it anyway.
    if (bytes != 0 && start <= m_Storage.dataSize && bytes <= m_Storage.dataSize - start)
        level.data = m_Storage.data + start;
    return level;
}

bool Texture3D::CheckMip(const void* out, int32_t mip) const
{
    // A null buffer fails silently, while the two failures below log a message.
    if (out == nullptr)
        return false;
    if (m_Storage.data == nullptr)
    {
        ReportTexture3DError("Texture has no data", GetInstanceID());
        return false;
    }
    if (mip < 0 || mip >= GetMipmapCount())
    {
        ReportTexture3DError("Invalid mip level", GetInstanceID());
        return false;
    }
    return true;
}

ArrayTextureLevel Texture3D::FindLevel(int32_t mip) const
{
    // CheckMip's null test is for the readers' buffer; the writers have checked their colours.
    if (!CheckMip(this, mip))
        return ArrayTextureLevel();
    const ArrayTextureLevel level = GetLevel(mip);
    // CheckMip only sees that a block pointer exists. A block too small for the chain passes it
    // and is caught here, since GetLevel then leaves data null.
    if (level.data == nullptr)
        ReportTexture3DError("Texture has no data", GetInstanceID());
    return level;
}

void Texture3D::SetPixels(int32_t count, const ColorRGBAf* colors, int32_t mip)
{
    WriteFoundLevel(count, colors, [&] { return FindLevel(mip); });
}

void Texture3D::SetPixels32(int32_t count, const ColorRGBA32* colors, int32_t mip)
{
    WriteFoundLevel(count, colors, [&] { return FindLevel(mip); });
}

bool Texture3D::GetPixels(ColorRGBAf* out, int32_t mip) const
{
    // Tested before the lookup, so a null buffer gives false without any message about the
    // texture.
    if (out == nullptr)
        return false;
    const ArrayTextureLevel level = FindLevel(mip);
    // There is no count argument: the whole level is read, and the caller must size the buffer for
    // it. Level 1 of 8 x 8 x 4 writes 32 entries.
    return level.data != nullptr &&
        ReadArrayLevel(level, LevelTexelCount(level), out, GetInstanceID());
}

bool Texture3D::GetPixels32(ColorRGBA32* out, int32_t mip) const
{
    if (out == nullptr)
        return false;
    const ArrayTextureLevel level = FindLevel(mip);
    return level.data != nullptr &&
        ReadArrayLevel32(level, LevelTexelCount(level), out, GetInstanceID());
}

void Texture3D::UploadToDevice()
{
    GfxDevice* device = GetGfxDeviceOrMainDevice();
    if (device == nullptr)
        return;
    // Always linear, whatever the active colour space. Without a block of the whole chain (no
    // pixels, or the empty block of a streamed record) the device gets no data.
    const int32_t graphicsFormat = ArrayTextureGraphicsFormat(m_Format, 0);
    const bool holdsChain = m_Storage.HoldsLayers(1);
    device->UploadTexture3D(GetOwnTextureID(), holdsChain ? m_Storage.data : nullptr,
        holdsChain ? size_t(m_Storage.dataSize) : 0, m_Width, m_Height, m_Depth, graphicsFormat, GetMipmapCount(), 0);
    // Reached with or without pixel data, but not when there is no device.
    m_Storage.FinishUpload(*this);
}

bool Texture3D::CopyMipToImage(ImageView& image, int32_t blitMode, bool chooseLevelBySize, int32_t imageIndex)
{
    (void)chooseLevelBySize;
    (void)imageIndex;
    // The first slice of level 0.
    return BlitStoredLevel(image, GetLevel(0), std::max(1, m_Height), blitMode);
}

void Texture3D::FillAsyncUploadRequest(AsyncUploadRequest& request, int32_t argument)
{
    (void)argument;
    // The request must already hold its width, height and level count, because the byte size is
    // computed from them before the helper runs. The depth comes from this texture instead.
    FillStoredPixelsUploadRequest(*this, m_Storage, m_Format, GetSliceCount(),
        ComputeVolumeChainSize(request.width, request.height, GetSliceCount(), m_Format, int32_t(request.mipCount)),
        request);
}
