// Texture2D's stored form, "Texture2D" version 2:
//   "m_Width", "m_Height", "m_CompleteImageSize" (int, meta 16), "m_TextureFormat" (int, 1),
//   "m_MipCount" (int, 16; version 1 stored "m_MipMap", a bool), "m_IsReadable" (bool, aligned),
//   "m_ImageCount" (int, 16), "m_TextureDimension" (int, 1), "m_TextureSettings",
//   "m_LightmapFormat", "m_ColorSpace" (int), "image data" (TypelessData, 1, aligned) and
//   "m_StreamData" (StreamingInfo).
// The header is checked as CreatePixelStorage would check it before any pixel memory is sized from
// it; a header that does not fit, or pixels of another length, leave the texture empty.
#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormatSizes.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Rendering/Textures/GLTextureSettingsTransfer.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/TransferOptions.h"

namespace
{
constexpr uint32_t kTexture2DMetaSize = 16;

// The stored header as CreatePixelStorage would accept it, with the recomputed image size.
bool StoredTextureHeaderFits(int32_t width, int32_t height, int32_t format, int32_t completeImageSize,
    int32_t imageCount, int32_t mipCount, int32_t dimension, uint32_t byteCount)
{
    // Bounding both sides first keeps negative or oversized values out of the size arithmetic
    // below. A side of zero passes this test.
    if (width < 0 || height < 0 || width > kTexture2DMaxSide || height > kTexture2DMaxSide)
        return false;
    // The format has to be known before anything is computed from it. A negative size is refused
    // here because the cast to uint64_t further down would turn it into a huge number.
    if (!IsValidTextureFormat(format) || completeImageSize < 0)
        return false;
    // One image, or the six faces of a cubemap's form.
    if (imageCount != 1 && !(imageCount == 6 && dimension == kTexDimCube))
        return false;
    const bool mips = mipCount > 1;
    const int32_t deviceWidth = Texture2D::ComputeDeviceTextureSize(width, mips, format);
    const int32_t deviceHeight = Texture2D::ComputeDeviceTextureSize(height, mips, format);
    // The longest chain allowed is counted from the larger of the stored side and the device side,
    // so a chain made for either size is accepted.
    if (mipCount < 1 || mipCount > std::max(1, CountMipLevels(std::max(deviceWidth, width), std::max(deviceHeight, height), 1)))
        return false;
    uint64_t imageSize = uint64_t(completeImageSize);
    // The length of crunched data does not follow from width, height and format, so the stored
    // size is taken as it stands. For every other format the stored size must equal the computed
    // one exactly.
    if (!IsCrunchedTextureFormat(format))
    {
        imageSize = mips ? ComputeMipLevelOffset(width, height, format, mipCount) : ComputeImageByteSize(width, height, format);
        if (imageSize != uint64_t(completeImageSize))
            return false;
    }
    // The product is formed in 64 bits, so six images cannot wrap it. The second test also leaves
    // room for one extra pixel past the end, with a negative pixel size counted as zero.
    const uint64_t total = imageSize * uint64_t(imageCount);
    if (total > INT32_MAX || total + uint64_t(std::max(0, BytesPerPixelOfFormat(format))) > INT32_MAX)
        return false;
    // No bytes at all is also a fit, since the pixels may be streamed or stripped. With an image
    // size of 1024 and six images, only 0 or 6144 bytes pass.
    return byteCount == 0 || byteCount == total;
}

// Whether the kind moves the file's values in the other byte order.
template<class TransferFunction>
bool TextureTransferSwapsBytes(const TransferFunction& transfer)
{
    // A transfer kind that declares kSwapsBytes settles the question at compile time. The others
    // swap only while reading, and only when the option is set.
    if constexpr (requires { TransferFunction::kSwapsBytes; })
        return TransferFunction::kSwapsBytes;
    else
        return TransferFunction::kIsReading && transfer.HasOption(kTransferSwapByteOrder);
}

// Swaps in place, in units of two or four bytes depending on the format; other formats are left as
// they are. Swapping twice restores the input, so Transfer uses the same function for reading and
// for writing.
void SwapPixelBytes(uint8_t* bytes, uint32_t byteCount, int32_t format)
{
    if (bytes == nullptr)
        return;
    if (format == 2 || format == 7 || format == 13)
    {
        for (uint32_t i = 0; i + 1 < byteCount; i += 2)
            std::swap(bytes[i], bytes[i + 1]);
    }
    else if (format == 6)
    {
        // The bound leaves an incomplete last group untouched: with 10 bytes the groups at 0 and 4
        // are reversed, and bytes 8 and 9 stay.
        for (uint32_t i = 0; i + 3 < byteCount; i += 4)
        {
            std::swap(bytes[i], bytes[i + 3]);
            std::swap(bytes[i + 1], bytes[i + 2]);
        }
    }
}
} // namespace

// The device sizes are not stored but derived here from the loaded size, mip count and format.
// Transfer also calls this for a refused header, with zero sizes, format -1 and one mip.
void Texture2D::StoreLoadedShape(int32_t width, int32_t height, int32_t format, int32_t completeImageSize,
    int32_t imageCount, int32_t mipCount)
{
    m_Width = width;
    m_Height = height;
    m_TextureFormat = format;
    m_CompleteImageSize = completeImageSize;
    m_ImageCount = imageCount;
    m_DeviceWidth = ComputeDeviceTextureSize(width, mipCount > 1, format);
    m_DeviceHeight = ComputeDeviceTextureSize(height, mipCount > 1, format);
    SetMipCount(mipCount);
}

template<class TransferFunction>
void Texture2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Others may hold the same pixel record, for instance an upload that retained it, so the
    // texture gets one of its own before the transfer goes on.
    if (m_PixelData != nullptr && m_PixelData->GetRefCount() != 1)
        UnsharePixelData();
    transfer.SetVersion(2);

    // The shape is read into locals and reaches the members only through StoreLoadedShape, after
    // the check. The flags and settings transferred straight into members below keep their read
    // values even when the header is refused.
    int32_t width = 0;
    int32_t height = 0;
    int32_t completeImageSize = 0;
    int32_t format = 0;
    int32_t mipCount = 1;
    int32_t imageCount = 0;
    if constexpr (TransferFunction::kIsWriting)
    {
        // Writing takes the shape from the pixel record, not from the members, so the header
        // matches the bytes that follow it. Without a record the zeros are written, which reading
        // recognises as the empty texture.
        if (m_PixelData != nullptr)
        {
            width = m_PixelData->m_Width;
            height = m_PixelData->m_Height;
            completeImageSize = int32_t(m_PixelData->m_ImageSize);
            format = m_PixelData->m_Format;
            mipCount = m_PixelData->m_MipCount;
            imageCount = m_PixelData->m_ImageCount;
        }
    }
    else if constexpr (!TransferFunction::kIsReading)
    {
        width = m_Width;
        height = m_Height;
        completeImageSize = m_CompleteImageSize;
        format = m_TextureFormat;
        mipCount = GetMipmapCount();
        imageCount = m_ImageCount;
    }
    transfer.Transfer(width, "m_Width", kTexture2DMetaSize);
    transfer.Transfer(height, "m_Height", kTexture2DMetaSize);
    transfer.Transfer(completeImageSize, "m_CompleteImageSize", kTexture2DMetaSize);
    transfer.Transfer(format, "m_TextureFormat", kTransferMetaHidden);
    bool oldMipMap = false;
    bool readOldMipMap = false;
    if constexpr (requires { transfer.IsVersionAtMost(1); })
    {
        // Older data holds a bool at the place of the mip count. It has to be read at this point
        // to keep the field order, and is turned into a count after the last header field.
        if (transfer.IsVersionAtMost(1))
        {
            transfer.Transfer(oldMipMap, "m_MipMap", kTexture2DMetaSize);
            readOldMipMap = true;
        }
        else
            transfer.Transfer(mipCount, "m_MipCount", kTexture2DMetaSize);
    }
    else
        transfer.Transfer(mipCount, "m_MipCount", kTexture2DMetaSize);
    transfer.Transfer(m_IsReadable, "m_IsReadable", kTransferMetaAlignBytes);
    transfer.Align();
    transfer.Transfer(imageCount, "m_ImageCount", kTexture2DMetaSize);
    transfer.Transfer(m_TextureDimension, "m_TextureDimension", kTransferMetaHidden);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_LightmapFormat, "m_LightmapFormat");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    // An old true means the full chain of the device size, an old false a single level.
    if (readOldMipMap)
        mipCount = oldMipMap ? CountMipLevels(ComputeDeviceTextureSize(width, true, format),
                                   ComputeDeviceTextureSize(height, true, format), 1)
                             : 1;

    const bool swapBytes = TextureTransferSwapsBytes(transfer);
    if constexpr (TransferFunction::kIsReading)
    {
        uint32_t byteCount = 0;
        // Only the length is read here; the bytes follow in TransferTypelessDataBytes. That gap
        // lets the header be checked and the storage created before any pixel arrives.
        transfer.TransferTypelessData(byteCount, "image data", kTransferMetaHidden);
        // An empty texture has an image count of 0, which StoredTextureHeaderFits would refuse, so
        // it is recognised first and loads without an error.
        const bool empty = width == 0 && height == 0 && completeImageSize == 0 && imageCount == 0 && byteCount == 0;
        const bool fits = empty || StoredTextureHeaderFits(width, height, format, completeImageSize, imageCount, mipCount, m_TextureDimension, byteCount);
        if (!fits)
        {
            ReportFixedPlace(FormatString("Texture2D '%s' was stored with a size, format, mip count, image count or "
                                          "image data length that does not fit; it is loaded empty",
                                 NamedObject::GetName())
                                 .c_str(),
                kLogModeError, "", 0, GetInstanceID());
            // byteCount is deliberately kept: it is still needed to step over the refused bytes.
            width = height = completeImageSize = imageCount = 0;
            format = -1;
            mipCount = 1;
        }
        StoreLoadedShape(width, height, format, completeImageSize, imageCount, mipCount);
        if (m_PixelData != nullptr)
            m_PixelData->Release();
        m_PixelData = nullptr;
        ReleaseDeviceTextures();
        // A fitting header without bytes still gets storage of its full size, unless the
        // transfer's options strip image data.
        if (fits && !empty && (byteCount != 0 || !ShouldStripImageData(transfer.GetOptions())))
        {
            const MemLabelIdentifier label = GetMemoryLabel() == kMemTextureCache ? kMemTextureCache : kMemTexture;
            m_PixelData = SharedPixelData::Create(label, width, height, format, uint64_t(completeImageSize), imageCount,
                mipCount, false, true);
        }
        SetTexelSize(1.0f / float(m_DeviceWidth), 1.0f / float(m_DeviceHeight));
        // A power of two shares no bit with the number below it: 256 & 255 is 0, while 100 & 99 is
        // 96. Zero also counts as a power of two here, unlike in UploadSideIsPowerOfTwo.
        m_IsPowerOfTwo = (width & (width - 1)) == 0 && (height & (height - 1)) == 0;
        // A refused header passes over its bytes, so the fields after it read in place.
        uint8_t* target = m_PixelData != nullptr && byteCount != 0 ? m_PixelData->GetBytes() : nullptr;
        transfer.TransferTypelessDataBytes(byteCount, target, kTransferMetaHidden);
        if (swapBytes && target != nullptr)
            SwapPixelBytes(target, byteCount, format);
        transfer.TransferStreamingInfo("m_StreamData", GetStreamDataForWrite());
        // The stream record is read in every case to stay in step with the data, then reset so
        // that a refused texture keeps no reference to streamed pixels.
        if (!fits)
            GetStreamDataForWrite() = StreamingInfo();
    }
    else
    {
        const bool havePixels = TransferFunction::kIsWriting && m_PixelData != nullptr;
        // The length is capped by what the record really holds, and any slack past the images is
        // not written: six images of 1024 bytes in a record of 6160 give 6144.
        uint32_t byteCount = havePixels
            ? uint32_t(std::min<uint64_t>(m_PixelData->m_ImageSize * uint64_t(m_PixelData->m_ImageCount), m_PixelData->GetByteSize()))
            : 0;
        transfer.TransferTypelessData(byteCount, "image data", kTransferMetaHidden);
        uint8_t* source = havePixels && byteCount != 0 ? m_PixelData->GetBytes() : nullptr;
        // The record's bytes stay in use after writing, so the swap is done on a copy. The array
        // is declared outside the branch because source may point into it until the bytes are
        // transferred.
        dynamic_array<uint8_t> swapped(kMemTempAlloc);
        if (TransferFunction::kIsWriting && swapBytes && source != nullptr)
        {
            swapped.resize_uninitialized(byteCount);
            std::memcpy(swapped.data(), source, byteCount);
            SwapPixelBytes(swapped.data(), byteCount, format);
            source = swapped.data();
        }
        transfer.TransferTypelessDataBytes(byteCount, source, kTransferMetaHidden);
        transfer.TransferStreamingInfo("m_StreamData", GetStreamDataForWrite());
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(Texture2D)
