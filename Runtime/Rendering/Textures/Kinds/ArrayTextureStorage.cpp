/*
 * Keeps the pixels of textures made of several layers in one memory block, each layer a full mip
 * chain of layerSize bytes, one after another. Creation and loading check the geometry first:
 * CreateArrayTextureBlock returns a filled block, CheckStoredArrayGeometry the layer size of
 * stored data, and Adopt takes a block over. GetLevel then turns layer and mip into a pointer that
 * the read, write and blit functions work on. FinishUpload marks the device copy as present and
 * drops the block of textures that are not readable, after which GetLevel returns levels without
 * data.
 */
#include "Runtime/Rendering/Textures/Kinds/ArrayTextureStorage.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormatSizes.h"
#include "Runtime/GfxDevice/Formats/ImageView.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Rendering/Textures/AsyncUploadRequest.h"
#include "Runtime/Rendering/Textures/Image.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/TexelAccess.h"
#include "Runtime/Rendering/Textures/Texture.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

// The colour arrays are handed on through reinterpret_cast, so elements of different size would be
// stepped through wrongly.
static_assert(sizeof(ColorRGBAf) == sizeof(FloatColorRGBA) && sizeof(ColorRGBA32) == sizeof(ByteColorRGBA),
    "the script colours are the rectangle calls' colours");

namespace
{
constexpr size_t kArrayTextureAlignment = 32;

void ReportArrayTextureError(const char* message, int32_t instanceID)
{
    ReportFixedPlace(message, kLogModeError, "", 0, instanceID);
}

// A larger buffer is accepted. The product is taken in 64 bits because width x height can exceed
// 32.
bool ArrayLevelHoldsCount(const ArrayTextureLevel& level, int32_t count, const char* call, int32_t instanceID)
{
    if (int64_t(count) >= int64_t(level.width) * level.height)
        return true;
    ReportArrayTextureError(FormatString("%s called with insufficient pixel buffer size (%d), must be at least %dx%d", call,
                                count, level.width, level.height)
                                .c_str(),
        instanceID);
    return false;
}
} // namespace

// Both parts are bounded before they are added, so the sum cannot wrap. An empty request still
// allocates one byte, which leaves null to mean only too large or out of memory.
uint8_t* ArrayTextureStorage::AllocateBlock(uint64_t size, uint64_t slack)
{
    if (size > kArrayTextureMaxBytes || slack > kArrayTextureMaxBytes)
        return nullptr;
    return static_cast<uint8_t*>(AllocateMemory(size_t(std::max<uint64_t>(size + slack, 1)), kArrayTextureAlignment, kMemTexture,
        kAllocateOptionReturnNullIfOutOfMemory));
}

// Takes ownership of `block`, which has to come from AllocateBlock because FreeBlock returns it
// under the same memory label. It must not be the block already held, since that one is freed
// first. `size` is what GetLevel checks against, so slack does not belong in it.
void ArrayTextureStorage::Adopt(uint8_t* block, uint64_t size, uint64_t newLayerSize)
{
    FreeBlock();
    data = block;
    dataSize = block != nullptr ? size : 0;
    layerSize = newLayerSize;
}

// layerSize stays, so the layout is still known after FinishUpload drops the pixels;
// ReleasePixelData clears it as well.
void ArrayTextureStorage::FreeBlock()
{
    if (data != nullptr)
        FreeMemory(data, kMemTexture);
    data = nullptr;
    dataSize = 0;
}

void ArrayTextureStorage::ReleasePixelData(TextureID texture)
{
    FreeBlock();
    layerSize = 0;
    ReleaseDeviceTexture(texture, true);
}

// Without `force`, a deviceCopyOnly texture keeps its device texture. The flag is cleared even
// when there is no device to delete from, so a second call does nothing.
void ArrayTextureStorage::ReleaseDeviceTexture(TextureID texture, bool force)
{
    if (!uploaded || (deviceCopyOnly && !force))
        return;
    if (GfxDevice* device = GetGfxDeviceOrMainDevice(); device != nullptr && texture != 0)
        device->DeleteTexture(texture);
    uploaded = false;
}

// Failure shows as a level without data, so callers test `data`. For 256x64 at mip 7 the size is
// 2x1: 64 >> 7 is 0 and is raised to 1. Mips above 31 are turned away because shifting a 32-bit
// value that far is undefined.
ArrayTextureLevel ArrayTextureStorage::GetLevel(int64_t layer, int32_t width, int32_t height, int32_t format, int32_t mip) const
{
    ArrayTextureLevel level;
    level.format = format;
    // A call without pixel data reaches here before its mip is checked.
    if (data == nullptr || layer < 0 || mip < 0 || mip > 31)
        return level;
    level.width = std::max(1, width >> mip);
    level.height = std::max(1, height >> mip);
    const uint64_t start = uint64_t(layer) * layerSize + ComputeMipLevelOffset(width, height, format, mip);
    const uint64_t bytes = ComputeImageByteSize(level.width, level.height, format);
    // The layer size comes from the stored form or the creation; either way the level must lie
    // inside what was allocated.
    if (layerSize != 0 && bytes != 0 && start <= dataSize && bytes <= dataSize - start)
        level.data = data + start;
    return level;
}

// Overwrites levels 1 and up of every layer from its level 0. Compressed formats are reported with
// the caller's message, as BuildMipChain handles only uncompressed chains.
void ArrayTextureStorage::RebuildLayerMips(int64_t layers, int32_t width, int32_t height, int32_t format,
    int32_t mipCount, const char* compressedMessage, int32_t instanceID)
{
    if (mipCount == 1 || data == nullptr)
        return;
    if (!HoldsLayers(layers))
        return;
    if (IsCompressedTextureFormat(format))
    {
        ReportArrayTextureError(compressedMessage, instanceID);
        return;
    }
    // Depth 1 keeps the layers apart; as slices of a volume they would be averaged in pairs.
    for (int64_t layer = 0; layer < layers; ++layer)
        BuildMipChain(data + uint64_t(layer) * layerSize, width, height, 1, format);
}

// deviceCopyOnly answers first, so no reload from file is attempted for such a texture.
bool ArrayTextureStorage::ReuploadIsHandled(Texture& texture) const
{
    return deviceCopyOnly || texture.ReloadFromStoredFile(data != nullptr, readable);
}

// Call this only once the device has taken the pixels, because the block may be freed at the end.
void ArrayTextureStorage::FinishUpload(Texture& texture)
{
    const TextureID id = texture.GetOwnTextureID();
    if (Texture::LookupByTextureID(id) == nullptr)
        Texture::RegisterTextureID(id, &texture);
    texture.PushSamplerSettings();
    if (GfxDevice* device = GetGfxDeviceOrMainDevice())
        device->SetTextureName(id, texture.GetName());
    uploaded = true;
    if (!readable)
        FreeBlock();
}

// Checks run from device support to total size, and the first failure is reported alone. A failed
// allocation returns the same empty block but without a report, so the caller must test `block`.
// On success the caller owns the block and normally passes it to Adopt with the returned size and
// layerSize.
ArrayTextureBlock CreateArrayTextureBlock(const ArrayTextureCreation& creation, int32_t instanceID)
{
    const GpuCapabilities& caps = GetGpuCapabilities();
    const char* kind = creation.kind;
    if (!creation.deviceSupportsKind)
    {
        ReportArrayTextureError(FormatString("%s is not supported on this platform/GPU", kind).c_str(), instanceID);
        return ArrayTextureBlock();
    }
    if (!IsValidTextureFormat(creation.format))
    {
        ReportArrayTextureError(FormatString("Invalid texture format (%i) for %s", creation.format, kind).c_str(), instanceID);
        return ArrayTextureBlock();
    }
    if (creation.width <= 0 || creation.width > caps.maxTextureSize)
    {
        ReportArrayTextureError(FormatString("%s has out of range width (got %i max supported %i)", kind, creation.width,
                                    caps.maxTextureSize)
                                    .c_str(),
            instanceID);
        return ArrayTextureBlock();
    }
    // The range check uses checkedHeight while the sizes below use height, so the caller has to
    // keep the two in agreement.
    if (creation.checkedHeight <= 0 || creation.checkedHeight > caps.maxTextureSize)
    {
        ReportArrayTextureError(FormatString("%s has out of range height (got %i max supported %i)", kind,
                                    creation.checkedHeight, caps.maxTextureSize)
                                    .c_str(),
            instanceID);
        return ArrayTextureBlock();
    }
    if (creation.count <= 0 || creation.count > creation.maxCount)
    {
        ReportArrayTextureError(FormatString("%s has out of range %s (got %i max supported %i)", kind, creation.countName,
                                    creation.count, creation.maxCount)
                                    .c_str(),
            instanceID);
        return ArrayTextureBlock();
    }
    ArrayTextureBlock result;
    result.mipCount = creation.mipmap ? CountMipLevels(creation.width, creation.height, 1) : 1;
    // The offset of the level after the last one is the length of the chain: with levels 0 to 8,
    // level 9 would start where the layer ends.
    result.layerSize = ComputeMipLevelOffset(creation.width, creation.height, creation.format, result.mipCount);
    const uint64_t total = uint64_t(creation.count) * uint64_t(creation.layersPerCount) * result.layerSize;
    if (total > kArrayTextureMaxBytes)
    {
        ReportArrayTextureError(FormatString("%s is too large; only support up to 2GB sizes", kind).c_str(), instanceID);
        return ArrayTextureBlock();
    }
    result.block = ArrayTextureStorage::AllocateBlock(total);
    if (result.block == nullptr)
        return ArrayTextureBlock();
    // Every byte becomes 255, which in RGBA32 is opaque white.
    std::memset(result.block, 0xFF, size_t(total));
    result.size = total;
    return result;
}

bool CheckArrayElementAndMip(const char* kind, int32_t element, int32_t elementCount, int32_t mip, int32_t mipCount,
    int32_t instanceID)
{
    if (element < 0 || element >= elementCount)
    {
        ReportArrayTextureError(FormatString("Invalid %s array element (has %i elements, got index %i)", kind,
                                    elementCount, element)
                                    .c_str(),
            instanceID);
        return false;
    }
    if (mip < 0 || mip >= mipCount)
    {
        ReportArrayTextureError(
            FormatString("Invalid %s mip level (has %i mips, got mip %i)", kind, mipCount, mip).c_str(), instanceID);
        return false;
    }
    return true;
}

// The request's width and height must be set beforehand, as the upload size is copied from them.
void FillStoredPixelsUploadRequest(const Texture& texture, ArrayTextureStorage& storage, int32_t format,
    int32_t sliceCount, uint64_t uncompressedBytes, AsyncUploadRequest& request)
{
    const StreamingInfo& stream = texture.GetStreamData();
    request.format = format;
    request.filePath = texture.GetNativeStreamPath();
    request.fileOffset = stream.offset;
    request.uploadWidth = request.width;
    request.uploadHeight = request.height;
    request.depth = sliceCount;
    // The length of crunched data does not follow from its dimensions, so the stored stream size
    // is used.
    request.byteSize = IsCrunchedTextureFormat(format) ? uint64_t(stream.size) : uncompressedBytes;
    request.needsScaledCopy = 0;
    request.hasSecondTexture = 0;
    request.hasMips = texture.HasMipMap() ? 1 : 0;
    // Set when the request is filled, not when the upload completes, so a release from here on
    // also deletes the device texture.
    storage.uploaded = true;
}

void FillArrayUploadRequest(const Texture& texture, ArrayTextureStorage& storage, int32_t format, int32_t sliceCount,
    AsyncUploadRequest& request)
{
    request.elementSize = storage.layerSize;
    // Uses layerSize as it stands, while the total below is recomputed from the request's size and
    // mipCount, which must already be set. A negative sliceCount becomes 0 instead of a huge
    // unsigned factor.
    FillStoredPixelsUploadRequest(texture, storage, format, sliceCount,
        ComputeMipLevelOffset(request.width, request.height, format, int32_t(request.mipCount)) *
            uint64_t(std::max(sliceCount, 0)),
        request);
}

bool BlitStoredLevel(ImageView& image, const ArrayTextureLevel& level, int32_t height, int32_t blitMode)
{
    if (level.data == nullptr)
        return false;
    ImageView source;
    source.format = level.format;
    source.width = level.width;
    source.height = height;
    source.rowBytes = int32_t(int64_t(level.width) * BytesPerPixelOfFormat(level.format));
    source.data = level.data;
    BlitImage(image, source, blitMode);
    return true;
}

int32_t ArrayTextureGraphicsFormat(int32_t format, int32_t colorIndex)
{
    GraphicsFormat graphicsFormat = GetGraphicsFormatForTextureFormat(format, colorIndex);
    // A format without an entry for index 1 falls back to its entry for index 0; a result of 0
    // means neither exists.
    if (graphicsFormat == GraphicsFormat(0) && colorIndex == 1)
        graphicsFormat = GetGraphicsFormatForTextureFormat(format, 0);
    return int32_t(graphicsFormat);
}

void WriteArrayLevel(const ArrayTextureLevel& level, int32_t count, const ColorRGBAf* colors, int32_t instanceID)
{
    (void)instanceID;
    SetImageRectangle(level.data, level.width, level.height, level.format, 0, 0, level.width, level.height, count,
        reinterpret_cast<const FloatColorRGBA*>(colors));
}

// Unlike the read functions, this takes only the exact pixel count. BlitImage converts from RGBA32
// to the level's format and does nothing for a level without data.
void WriteArrayLevel32(const ArrayTextureLevel& level, int32_t count, const ColorRGBA32* colors, int32_t instanceID)
{
    if (int64_t(count) != int64_t(level.width) * level.height)
    {
        ReportArrayTextureError("SetPixels32 called with invalid number of pixels in the array", instanceID);
        return;
    }
    ImageView source;
    source.format = kTexFormatRGBA32;
    source.width = level.width;
    source.height = level.height;
    source.rowBytes = int32_t(RowByteSizeOfFormat(level.width, kTexFormatRGBA32));
    // The cast only satisfies ImageView's non-const pointer; the pixels are just read.
    source.data = const_cast<ColorRGBA32*>(colors);
    ImageView destination;
    destination.format = level.format;
    destination.width = level.width;
    destination.height = level.height;
    destination.rowBytes = int32_t(RowByteSizeOfFormat(level.width, level.format));
    destination.data = level.data;
    BlitImage(destination, source, 0);
}

bool ReadArrayLevel(const ArrayTextureLevel& level, int32_t count, ColorRGBAf* out, int32_t instanceID)
{
    if (!ArrayLevelHoldsCount(level, count, "GetPixels", instanceID))
        return false;
    return GetImageRectangle(level.data, level.width, level.height, level.format, 0, 0, level.width, level.height,
        reinterpret_cast<FloatColorRGBA*>(out));
}

bool ReadArrayLevel32(const ArrayTextureLevel& level, int32_t count, ColorRGBA32* out, int32_t instanceID)
{
    if (!ArrayLevelHoldsCount(level, count, "GetPixels32", instanceID))
        return false;
    return GetImageRectangle32(level.data, level.width, level.height, level.format, 0, 0, level.width, level.height,
        reinterpret_cast<ByteColorRGBA*>(out));
}

// An empty result means the geometry is accepted, otherwise it names the first value that does not
// fit. layerSize is non-zero only when there are pixels to address.
core::string CheckStoredArrayGeometry(const StoredArrayGeometry& stored, uint64_t& layerSize)
{
    layerSize = 0;
    // All zeros describes a texture that was stored without ever getting a size, which is not an
    // error.
    if (stored.width == 0 && stored.height == 0 && stored.count == 0 && stored.storedDataSize == 0 && stored.byteCount == 0)
        return core::string();
    const int32_t maxSize = GetGpuCapabilities().maxTextureSize;
    if (stored.width <= 0 || stored.height <= 0 || stored.width > maxSize || stored.height > maxSize)
        return core::string(FormatString("size %d x %d", stored.width, stored.height).c_str());
    if (stored.count <= 0 || stored.count > stored.maxCount)
        return core::string(FormatString("depth %d", stored.count).c_str());
    if (!IsValidTextureFormat(stored.format))
        return core::string(FormatString("format %d", stored.format).c_str());
    // One level or the whole chain, as creation makes them: a mip rebuild fills the whole chain.
    if (stored.mipCount != 1 && stored.mipCount != CountMipLevels(stored.width, stored.height, 1))
        return core::string(FormatString("mip count %d", stored.mipCount).c_str());
    const uint64_t chain = ComputeMipLevelOffset(stored.width, stored.height, stored.format, stored.mipCount);
    const uint64_t total = chain * uint64_t(stored.count) * uint64_t(stored.layersPerCount);
    if (chain == 0 || total > kArrayTextureMaxBytes)
        return core::string("size over 2GB");
    // A texture written without its pixels stores 0 for both; otherwise both are the whole block.
    if (stored.storedDataSize != 0 && stored.storedDataSize != total)
        return core::string(FormatString("m_DataSize %u (expected %llu)", stored.storedDataSize, (unsigned long long)total).c_str());
    // With a total of 1000, the accepted pairs of storedDataSize and byteCount are 0 and 0, 1000
    // and 0, and 1000 and 1000. Bytes without a data size are refused, with 0 given as the
    // expected length.
    if (stored.byteCount != 0 && (stored.storedDataSize == 0 || stored.byteCount != total))
        return core::string(FormatString("image data length %u (expected %llu)", stored.byteCount,
            (unsigned long long)(stored.storedDataSize == 0 ? 0 : total)).c_str());
    // Without stored pixels layerSize stays 0, and GetLevel then returns no data.
    if (stored.storedDataSize != 0)
        layerSize = chain;
    return core::string();
}

core::string DescribeStreamedArrayWithoutLayerSize(const StoredArrayGeometry& stored)
{
    return core::string(FormatString("m_DataSize %u for streamed pixels", stored.storedDataSize).c_str());
}

// `what` is set into the sentence after "with a", so it has to be a short noun phrase such as
// "depth 0".
void ReportStoredArrayMismatch(const char* kind, const char* name, const core::string& what, int32_t instanceID)
{
    ReportArrayTextureError(FormatString("%s '%s' was stored with a %s that does not fit; it is loaded without pixel data",
                                kind, name, what.c_str())
                                .c_str(),
        instanceID);
}
