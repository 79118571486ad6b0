/*
 * Creates, replaces and frees the CPU pixel storage and device textures of a two-dimensional
 * texture, and decides when its pixels are rebuilt, uploaded or left alone. CreatePixelStorage
 * validates a request and hands it to InitTextureInternal, which replaces the pixel data and
 * derives the device size, mip count and texel size; Apply or UploadPixelsToDevice later sends the
 * pixels on through UploadAllMips. m_Uploaded and m_HasSecondTexture tell ReleaseDeviceTextures
 * what the device holds, while m_IsReadable and m_PixelDataDiscarded steer reloading. Pixel data
 * is reference-counted and may be shared, so the code here that writes into it calls
 * MakePixelDataUnique first.
 */
#include "Runtime/Rendering/Textures/Texture2D.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormatSizes.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Rendering/Textures/Image.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(Texture2D, 28)

namespace
{
// Smallest power of two not below the value: 100 gives 128, and 128 stays 128. Zero and negative
// sides come back unchanged.
int32_t NextPowerOfTwoOfSide(int32_t value)
{
    if (value <= 0)
        return value;
    // Counted in 64 bits because a value above 2^30 needs 2^31, which an int32_t cannot hold; the
    // result is then clamped to INT32_MAX.
    int64_t power = 1;
    while (power < value)
        power <<= 1;
    return int32_t(std::min<int64_t>(power, INT32_MAX));
}

bool SideIsPowerOfTwo(int32_t value)
{
    // Zero passes as a power of two, so an empty texture is not marked as an odd size. A power of
    // two has one bit set: 64 & 63 is 0, while 96 & 95 is 64.
    return value == 0 || (value > 0 && (value & (value - 1)) == 0);
}

GfxDevice* Texture2DResourcesDevice()
{
    if (GfxDevice* device = GetExecutingGfxDevice())
        return device;
    return GetGfxDeviceOrMainDevice();
}

void ReportTextureError(const char* message, int32_t instanceID)
{
    ReportFixedPlace(message, kLogModeError, "", 0, instanceID);
}
} // namespace

// The second id is reserved up front, whether or not a padded copy is ever needed. Without a
// device it stays 0, which ReleaseBeforeDestroy checks before freeing it.
Texture2D::Texture2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Texture(label, mode)
{
    if (GfxDevice* device = Texture2DResourcesDevice())
        m_SecondTextureID = device->CreateTextureID();
}

Texture2D::~Texture2D()
{
    if (m_PixelData != nullptr)
        m_PixelData->Release();
    m_PixelData = nullptr;
    // After ReleaseBeforeDestroy the upload flags are already clear, so this call does not delete
    // the same device textures again.
    ReleaseDeviceTextures();
}

// The order matters: the queued upload is settled while its ids still exist, the device textures
// are deleted under those ids, and only then is the second id unregistered and freed. The base
// call deals with the first id last.
void Texture2D::ReleaseBeforeDestroy()
{
    ReleasePendingUpload();
    ReleaseDeviceTextures();
    UnregisterTextureID(m_SecondTextureID);
    if (GfxDevice* device = Texture2DResourcesDevice(); device != nullptr && m_SecondTextureID != 0)
        device->FreeTextureID(m_SecondTextureID);
    // Zeroed so that a repeated call does not free the id again.
    m_SecondTextureID = 0;
    Texture::ReleaseBeforeDestroy();
}

void Texture2D::ApplyLoadedState(int32_t mode)
{
    if (mode & 0x20)
        return;
    // Streamed pixels take precedence; the inline pixel data is uploaded only when there was no
    // streamed upload to wait for. With neither, nothing is sent.
    if (!UploadFromStreamedData() && m_PixelData != nullptr)
        UploadAllMips();
}

void Texture2D::ApplyLoadedStateThreaded()
{
    // The read keeps a header of no texels (a texture written without pixels stores one, with its
    // stream record as it was), and inline such a texture is never uploaded. Streamed, its size
    // would reach the device as it stands: the record is refused here, before any request is made.
    if (!GetStreamData().path.empty() &&
        (m_Width < 1 || m_Height < 1 || m_Width > kTexture2DMaxSide || m_Height > kTexture2DMaxSide))
    {
        ReportFixedPlace(FormatString("Texture2D '%s' has streamed pixels but a size of %d x %d; they are not uploaded",
                             NamedObject::GetName(), m_Width, m_Height)
                             .c_str(),
            kLogModeError, "", 0, GetInstanceID());
        // Replacing the record with an empty one also drops its path, so the texture no longer
        // names streamed pixels.
        GetStreamDataForWrite() = StreamingInfo();
        return;
    }
    QueueAsyncUpload(1, 0);
}

void Texture2D::Reset()
{
    Texture::Reset();
    m_TextureSettings.Reset();
}

int32_t Texture2D::GetEffectiveFormat() const
{
    if (m_PixelData != nullptr)
        return m_PixelData->m_Format;
    return m_TextureFormat == -1 ? 5 : m_TextureFormat;
}

// Gives the full chain for the texture's own size, not the stored count: a texture holding just
// three levels of a longer chain still reports the whole chain.
int32_t Texture2D::MipLevelsForSize() const
{
    return HasMipMap() ? CountMipLevels(m_Width, m_Height, 1) : 1;
}

void Texture2D::GetTexelSize(float& x, float& y) const
{
    // With a second texture in use the step follows the texture's own size, 1/100 for a width of
    // 100; otherwise it is the stored value, based on the device size.
    if (m_HasSecondTexture)
    {
        x = 1.0f / float(m_Width);
        y = 1.0f / float(m_Height);
        return;
    }
    Texture::GetTexelSize(x, y);
}

bool Texture2D::DeviceSupportsNonPowerOfTwo(bool hasMips)
{
    // Level 0 means no support for other sizes, 1 support without mips, and 2 support with mips as
    // well.
    const int32_t level = GetGpuCapabilities().npotSupport;
    return hasMips ? level == 2 : level > 0;
}

int32_t Texture2D::ComputeDeviceTextureSize(int32_t size, bool hasMips, int32_t format)
{
    // At least 1, because the block size is a divisor below.
    const int32_t block = std::max(1, FormatBlockDimension(format));
    // Rounds up to whole blocks: size 10 with blocks of 4 gives 13 / 4 * 4 = 12, which becomes 16
    // if a power of two is needed too. The 64-bit sum keeps sizes near INT32_MAX from overflowing.
    int32_t rounded = int32_t(std::min<int64_t>((int64_t(size) + block - 1) / block * block, INT32_MAX));
    const GpuCapabilities& caps = GetGpuCapabilities();
    // Catches compressed textures without mips at support level 1, which the general test below
    // would let through at their own size.
    if (IsCompressedTextureFormat(format) && caps.npotSupport < 2 && caps.compressedTexturesNeedPowerOfTwo)
        rounded = NextPowerOfTwoOfSide(rounded);
    if (!DeviceSupportsNonPowerOfTwo(hasMips))
        rounded = NextPowerOfTwoOfSide(rounded);
    return rounded;
}

bool Texture2D::CanUseNonPowerOfTwoSize() const
{
    const GpuCapabilities& caps = GetGpuCapabilities();
    const int32_t level = caps.npotSupport;
    if (level == 0)
        return false;
    if (level == 1 && caps.compressedTexturesNeedPowerOfTwo && IsCompressedTextureFormat(GetEffectiveFormat()))
        return false;
    return HasMipMap() ? level == 2 : level > 0;
}

bool Texture2D::HasReloadableData() const
{
    // These flags outrank everything below: even a texture with pixel data or a stored file is not
    // reloaded once either is set.
    if (m_PixelDataDiscarded || m_Unreloadable)
        return false;
    if (m_PixelData != nullptr || m_IsReadable)
        return true;
    return IsReloadableFromStoredFile();
}

// Every check comes before the first change to the object, so a refused request leaves the current
// storage usable. A nonzero nativeTexture wraps an existing device object instead of allocating
// pixels.
bool Texture2D::CreatePixelStorage(int32_t width, int32_t height, int32_t format, uint32_t creationFlags,
    int32_t imageCount, int32_t mipCount, intptr_t nativeTexture)
{
    // The unsigned cast lets one comparison reject negative widths too: -1 becomes 4294967295.
    // Zero is accepted for both sides.
    if (height < 0 || uint32_t(width) > uint32_t(kTexture2DMaxSide) || height > kTexture2DMaxSide)
    {
        ReportTextureError("Texture has out of range width / height", GetInstanceID());
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        ReportTextureError("TextureFormat is invalid!", GetInstanceID());
        return false;
    }
    if (format >= 15 && format <= 22 && !GetGpuCapabilities().supportsTextureFormat[format])
    {
        ReportTextureError(FormatString("TextureFormat %d is not supported on this platform", format).c_str(),
            GetInstanceID());
        return false;
    }
    const bool mips = (creationFlags & kTexCreateMipMaps) != 0;
    int32_t levels = mipCount;
    // Levels are counted from the device size, so a width of 100 that the device rounds to 128
    // gets the chain of 128. An explicit count passes through here, and InitTextureInternal
    // replaces it with 1 if it is out of range.
    if (levels == -1)
        levels = mips ? CountMipLevels(ComputeDeviceTextureSize(width, true, format),
                            ComputeDeviceTextureSize(height, true, format), 1)
                      : 1;
    // The offset at which level `levels` would begin equals the bytes of all levels before it,
    // hence the size of one image. Crunched formats keep 0, since their size does not follow from
    // the dimensions; LoadRawTextureData sizes that storage from the data.
    uint64_t imageSize = 0;
    if (!IsCrunchedTextureFormat(format))
        imageSize = mips ? ComputeMipLevelOffset(width, height, format, levels) : ComputeImageByteSize(width, height, format);
    // A negative image count is clamped first so it cannot turn into a huge unsigned factor, then
    // refused below. One 16384 x 16384 image of 4-byte pixels is 1073741824 bytes and passes; two
    // make 2147483648, one more than INT32_MAX. Uncompressed formats also need room for one extra
    // pixel. This refusal makes no message.
    const uint64_t total = imageSize * uint64_t(std::max(imageCount, 0));
    if (imageCount < 0 || total > INT32_MAX ||
        (!IsCompressedTextureFormat(format) && total + uint64_t(BytesPerPixelOfFormat(format)) > INT32_MAX))
        return false;
    if (nativeTexture != 0)
    {
        if (GfxDevice* device = GetGfxDevice())
            device->RegisterNativeTexture(m_TextureID, nativeTexture, kTexDim2D);
        // The flag makes InitTextureInternal skip the CPU copy and tells ReleaseDeviceTextures to
        // unregister the native object later.
        creationFlags |= kTexCreateNativeTexture;
    }
    InitTextureInternal(width, height, format, imageSize, creationFlags, imageCount, levels);
    return true;
}

void Texture2D::InitTextureInternal(int32_t width, int32_t height, int32_t format, uint64_t imageSize, uint32_t flags,
    int32_t imageCount, int32_t mipCount)
{
    if (m_PixelData != nullptr)
        m_PixelData->Release();
    m_PixelData = nullptr;
    // Has to run before m_CreationFlags is overwritten, because ReleaseDeviceTextures reads the
    // old flags to see whether a native texture was registered.
    if ((flags & kTexCreateKeepDeviceTextures) == 0)
        ReleaseDeviceTextures();
    m_TextureDimension = kTexDim2D;
    m_CreationFlags = flags;
    m_Width = width;
    m_Height = height;
    m_TextureFormat = format;
    m_CompleteImageSize = int32_t(std::min<uint64_t>(imageSize, INT32_MAX));
    m_ImageCount = imageCount;
    const bool mips = (flags & kTexCreateMipMaps) != 0;
    m_DeviceWidth = ComputeDeviceTextureSize(width, mips, format);
    m_DeviceHeight = ComputeDeviceTextureSize(height, mips, format);
    // Must precede the creation of the pixel data, which takes its level count from
    // GetMipmapCount. Counts outside 1 to the full chain of the device size become 1.
    SetMipCount(mipCount > 0 && mipCount <= CountMipLevels(m_DeviceWidth, m_DeviceHeight, 1) ? mipCount : 1);
    if ((flags & kTexCreateNativeTexture) == 0)
    {
        const MemLabelIdentifier label = GetMemoryLabel() == kMemTextureCache ? kMemTextureCache : kMemTexture;
        m_PixelData = SharedPixelData::Create(label, width, height, format, imageSize, imageCount, GetMipmapCount(),
            (flags & kTexCreateNoFill) == 0, true);
    }
    SetTexelSize(1.0f / float(m_DeviceWidth), 1.0f / float(m_DeviceHeight));
    // Judged on the requested size, not the rounded device size; PushSamplerSettings passes the
    // opposite on to the sampler setup.
    m_IsPowerOfTwo = SideIsPowerOfTwo(m_Width) && SideIsPowerOfTwo(m_Height);
}

void Texture2D::PushSamplerSettings()
{
    // May adjust the settings for the format, so it comes before both Apply calls.
    m_TextureSettings.ApplyTextureFormatFilterFallback(GetEffectiveFormat());
    const bool notPowerOfTwo = !m_IsPowerOfTwo;
    m_TextureSettings.Apply(m_TextureID, GetDimension(), HasMipMap(), GetActiveSamplingColorSpace(),
        GetShadowSamplingMode(), notPowerOfTwo);
    // GetTextureID returns the second id here, so the padded copy is sampled with the same
    // settings as the first texture.
    if (m_HasSecondTexture)
        m_TextureSettings.Apply(GetTextureID(), GetDimension(), HasMipMap(), GetActiveSamplingColorSpace(),
            GetShadowSamplingMode(), notPowerOfTwo);
}

// Deletes what the flags say exists and clears them, so repeated calls do not delete twice. The
// ids survive and can be uploaded under again. Without a device only the flags are cleared.
void Texture2D::ReleaseDeviceTextures()
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
    {
        m_Uploaded = m_HasSecondTexture = false;
        return;
    }
    if ((m_CreationFlags & kTexCreateNativeTexture) && m_TextureID != 0)
        device->UnregisterNativeTexture(m_TextureID);
    if (m_Uploaded)
        device->DeleteTexture(m_TextureID);
    m_Uploaded = false;
    if (m_HasSecondTexture)
        device->DeleteTexture(m_SecondTextureID);
    m_HasSecondTexture = false;
}

void Texture2D::ReleasePixelDataAndDeviceTextures()
{
    if (m_PixelData != nullptr)
        m_PixelData->Release();
    m_PixelData = nullptr;
    ReleaseDeviceTextures();
}

void Texture2D::ReleaseDeviceTexture(bool force)
{
    // Once the CPU pixels are given up the device copy cannot be rebuilt from them, so it is kept
    // unless the caller forces the release. UploadPixelsToDevice skips the same textures.
    if (!m_PixelDataDiscarded || force)
        ReleaseDeviceTextures();
}

void Texture2D::UploadPixelsToDevice()
{
    if (m_PixelDataDiscarded)
        return;
    // False means that the object was not re-read from its file, as happens with pixel data in
    // memory or a readable texture; the pixels at hand are uploaded instead.
    if (!ReloadFromStoredFile(m_PixelData != nullptr, m_IsReadable))
        UploadAllMips();
}

void Texture2D::RegenerateMipsAndUpload()
{
    // The upload follows even when the rebuild returned early, for example for a texture with a
    // single level.
    RegenerateMips();
    UploadAllMips();
}

void Texture2D::UploadWithoutMipRebuild()
{
    UploadAllMips();
}

void Texture2D::RegenerateMips()
{
    if ((m_CreationFlags & kTexCreateMipMaps) == 0 && !HasMipMap())
        return;
    if (m_PixelData == nullptr)
        return;
    if (IsCompressedTextureFormat(m_PixelData->m_Format))
    {
        ReportTextureError("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    // Other holders of shared pixel data must not see their mips change.
    if (!MakePixelDataUnique())
        return;
    SharedPixelData& data = *m_PixelData;
    // BuildMipChain fills the full chain; a storage with fewer levels is rebuilt in a scratch image.
    const uint64_t chain = ComputeMipChainSize(data.m_Width, data.m_Height, data.m_Format);
    for (int32_t image = 0; image < data.m_ImageCount; ++image)
    {
        uint8_t* start = data.GetBytes() + uint64_t(image) * data.m_ImageSize;
        // Stops at the first image that does not fit wholly inside the buffer.
        if (uint64_t(image + 1) * data.m_ImageSize > data.GetByteSize())
            break;
        if (chain <= data.m_ImageSize)
        {
            BuildMipChain(start, data.m_Width, data.m_Height, 1, data.m_Format);
            continue;
        }
        dynamic_array<uint8_t> scratch(kMemTempAlloc);
        if (!scratch.resize_uninitialized(size_t(chain)))
            return;
        // Example: a 4 x 4 image of 4-byte pixels has a full chain of 64 + 16 + 4 = 84 bytes. If
        // storage holds two levels, 80 bytes are copied in, 84 are built, and the first 80 go
        // back, dropping the last level.
        std::memcpy(scratch.data(), start, size_t(std::min<uint64_t>(chain, data.m_ImageSize)));
        BuildMipChain(scratch.data(), data.m_Width, data.m_Height, 1, data.m_Format);
        std::memcpy(start, scratch.data(), size_t(data.m_ImageSize));
    }
}

void Texture2D::Apply(bool updateMipmaps, bool makeNoLongerReadable)
{
    // Set ahead of the upload, so the upload functions already see the texture as not readable and
    // its pixels as given up.
    if (makeNoLongerReadable)
    {
        m_IsReadable = false;
        m_PixelDataDiscarded = true;
    }
    // Compressed formats skip the rebuild even when it was asked for, because RegenerateMips would
    // refuse them with an error.
    if (IsCompressedTextureFormat(GetEffectiveFormat()))
        UploadWithoutMipRebuild();
    else if (updateMipmaps)
        RegenerateMipsAndUpload();
    else
        UploadWithoutMipRebuild();
}

bool Texture2D::Resize(int32_t width, int32_t height, int32_t format, bool hasMips)
{
    if (!m_IsReadable)
    {
        ReportTextureError("Texture is not readable.", GetInstanceID());
        return false;
    }
    if (IsCompressedTextureFormat(format))
    {
        ReportTextureError("Can't resize to a compressed texture format", GetInstanceID());
        return false;
    }
    // The old pixels are not carried over: on success the storage is replaced by a single image,
    // with a full chain when mips are wanted.
    return CreatePixelStorage(width, height, format, hasMips ? uint32_t(kTexCreateMipMaps) : 0u, 1, -1, 0);
}

bool Texture2D::LoadRawTextureData(const void* bytes, uint64_t byteCount)
{
    // Crunched data has no size computable from the dimensions, so the storage is remade to hold
    // exactly the bytes supplied.
    if (IsCrunchedTextureFormat(GetEffectiveFormat()))
        InitTextureInternal(m_Width, m_Height, GetEffectiveFormat(), byteCount, 0, 1, GetMipmapCount());
    if (m_PixelData == nullptr)
        return true;
    // Too little data is refused before sharing is broken or a byte is written. Surplus bytes are
    // ignored, and only the first image is filled.
    if (byteCount < m_PixelData->m_ImageSize)
        return false;
    if (!MakePixelDataUnique())
        return false;
    const uint64_t size = std::min<uint64_t>(m_PixelData->m_ImageSize, m_PixelData->GetByteSize());
    if (size != 0)
        std::memcpy(m_PixelData->GetBytes(), bytes, size_t(size));
    return true;
}

bool Texture2D::MakePixelDataUnique()
{
    if (m_PixelData == nullptr)
        return false;
    if (m_PixelData->GetRefCount() == 1)
        return true;
    return UnsharePixelData();
}

bool Texture2D::UnsharePixelData()
{
    // Needs existing pixel data. The copy is made before the old reference is released, so a
    // failed copy leaves the texture with its shared pixels.
    SharedPixelData* copy = SharedPixelData::CreateCopy(*m_PixelData);
    if (copy == nullptr)
        return false;
    m_PixelData->Release();
    m_PixelData = copy;
    return true;
}

bool Texture2D::CopyMipToImage(ImageView& image, int32_t blitMode, bool chooseLevelBySize, int32_t imageIndex)
{
    if (m_PixelData == nullptr)
    {
        ReportTextureError("Texture is not accessible.", GetInstanceID());
        return false;
    }
    return m_PixelData->ExtractImage(image, blitMode, chooseLevelBySize, imageIndex);
}

// ---------------------------------------------------------------------------------------------
// The atlas packer's view of the texture

bool Texture2D::GetPixelData(AtlasPixelData& out) const
{
    if (m_PixelData == nullptr)
        return false;
    // The caller gets a pointer into the live storage, which holds only until the pixel data is
    // released or replaced.
    out.data = m_PixelData->GetBytes();
    out.size = size_t(m_PixelData->GetByteSize());
    out.format = m_PixelData->m_Format;
    return true;
}

bool Texture2D::GetImageView(AtlasImageView& out, int32_t face, int32_t mipLevel) const
{
    // A stored level count of 0 still allows level 0.
    if (m_PixelData == nullptr || face < 0 || face >= m_PixelData->m_ImageCount || mipLevel < 0 ||
        mipLevel >= std::max(m_PixelData->m_MipCount, 1))
        return false;
    const SharedPixelData& data = *m_PixelData;
    const int32_t w = std::max(1, data.m_Width >> mipLevel);
    const int32_t h = std::max(1, data.m_Height >> mipLevel);
    // Images lie one after another, each with its own mip chain. With 84-byte images of 4 x 4
    // four-byte pixels, face 1 at level 1 starts at 84 + 64 = 148.
    const uint64_t start = uint64_t(face) * data.m_ImageSize + ComputeMipLevelOffset(data.m_Width, data.m_Height, data.m_Format, mipLevel);
    if (start + ComputeImageByteSize(w, h, data.m_Format) > data.GetByteSize())
        return false;
    out.format = data.m_Format;
    out.width = w;
    out.height = h;
    out.rowBytes = int32_t(RowByteSizeOfFormat(w, data.m_Format));
    // The view's pointer is writable although this method is const and the pixels may be shared;
    // callers that mean to write go through GetWritableImageView, which unshares them first.
    out.data = const_cast<uint8_t*>(data.GetBytes()) + start;
    return true;
}

bool Texture2D::GetWritableImageView(AtlasImageView& out, int32_t face, int32_t mipLevel)
{
    if (!MakePixelDataUnique())
        return false;
    return GetImageView(out, face, mipLevel);
}

void Texture2D::CopyMipToImage(const AtlasImageView& image, int32_t blitMode, bool chooseLevelBySize, int32_t face)
{
    // Wraps the caller's own buffer, so the pixels land there directly; the success result is not
    // passed back.
    ImageView view {image.format, image.width, image.height, image.rowBytes, image.data};
    CopyMipToImage(view, blitMode, chooseLevelBySize, face);
}

// Changes only the flags and releases no memory itself. From then on UploadPixelsToDevice does
// nothing and HasReloadableData answers false.
void Texture2D::ClearReadableFlags()
{
    m_IsReadable = false;
    m_PixelDataDiscarded = true;
}
