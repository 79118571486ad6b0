#include "Runtime/Rendering/Images/LoadImage.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Formats/ImageView.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/Object/ObjectCreationMode.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Rendering/Images/JPEGImageDecoder.h"
#include "Runtime/Rendering/Images/PNGImageDecoder.h"
#include "Runtime/Rendering/Textures/Image.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureCompression.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
constexpr size_t kErrorImageBytes = size_t(kLoadImageErrorSide) * kLoadImageErrorSide * 3;

// Stored rows, the first at the bottom of the picture; 'R' red, anything else white.
constexpr const char* kErrorImageRows[kLoadImageErrorSide] = {
    "...RR...",
    "...RR...",
    "........",
    "...RR...",
    "....RR..",
    ".RR..RR.",
    ".RR..RR.",
    "..RRRR..",
};

constexpr std::array<uint8_t, kErrorImageBytes> MakeErrorImage()
{
    std::array<uint8_t, kErrorImageBytes> pixels {};
    for (int32_t y = 0; y < kLoadImageErrorSide; ++y)
    {
        for (int32_t x = 0; x < kLoadImageErrorSide; ++x)
        {
            const bool red = kErrorImageRows[y][x] == 'R';
            uint8_t* pixel = pixels.data() + (y * kLoadImageErrorSide + x) * 3;
            pixel[0] = 255;
            pixel[1] = red ? 0 : 255;
            pixel[2] = red ? 0 : 255;
        }
    }
    return pixels;
}
constexpr std::array<uint8_t, kErrorImageBytes> kErrorImage = MakeErrorImage();

// Sizes come from the file: running out of memory for them is reported and the image refused.
void ReportImageMemoryError(uint32_t width, uint32_t height)
{
    ReportError(FormatString("Not enough memory to decode a %u x %u image", width, height).c_str());
}

bool IsDXTFormat(int32_t format)
{
    return format == kTexFormatDXT1 || format == kTexFormatDXT3 || format == kTexFormatDXT5;
}

// Header, storage, decode: false on any failure (the caller then stores the error image).
bool DecodeIntoTexture(ImageDecoder& decoder, int32_t defaultFormat, Texture2D& texture, const uint8_t* data,
    size_t size, int32_t compression, dynamic_array<uint8_t>& scratch)
{
    if (!decoder.OpenMemory(data, size))
        return false;
    const int32_t format = compression != kLoadImageUncompressed ? int32_t(kTexFormatDXT5) : defaultFormat;
    ImageView image;
    if (!PrepareTextureForImage(texture, format, decoder.GetWidth(), decoder.GetHeight(),
            compression != kLoadImageUncompressed, image, scratch))
        return false;
    decoder.Decode(static_cast<uint8_t*>(image.data), image.rowBytes, true, image.format);
    return !decoder.HasError();
}

// The decoded RGBA32 scratch image (and its box-filtered chain when the texture has mips) as DXT5
// levels of the texture's pixel data.
void CompressScratchIntoTexture(Texture2D& texture, dynamic_array<uint8_t>& scratch, int32_t compression)
{
    SharedPixelData* pixels = texture.GetPixelData();
    if (pixels == nullptr || !IsDXTFormat(pixels->m_Format))
        return;
    const int32_t width = pixels->m_Width;
    const int32_t height = pixels->m_Height;
    const int32_t format = pixels->m_Format;
    const bool alpha = format != kTexFormatDXT1;
    const int32_t mode = compression == kLoadImageCompressedHighQuality ? kDXTCompressHighQuality : kDXTCompressNormal;
    const int32_t mipCount = std::min(pixels->m_MipCount, CountMipLevelsOfImage(uint32_t(width), uint32_t(height), 1));
    if (mipCount > 1)
    {
        if (scratch.size() < ComputeMipChainSize(width, height, kTexFormatRGBA32))
            return;
        BuildMipChain(scratch.data(), width, height, 1, kTexFormatRGBA32);
    }
    for (int32_t level = 0; level < std::max(mipCount, 1); ++level)
    {
        const int32_t w = std::max(1, width >> level);
        const int32_t h = std::max(1, height >> level);
        const uint64_t from = ComputeMipLevelOffset(width, height, kTexFormatRGBA32, level);
        const uint64_t to = ComputeMipLevelOffset(width, height, format, level);
        if (from + uint64_t(w) * uint64_t(h) * 4 > scratch.size() ||
            to + ComputeImageByteSize(w, h, format) > pixels->GetByteSize())
            return;
        CompressRGBA32ToDXT(scratch.data() + from, w, h, alpha, mode, pixels->GetBytes() + to);
    }
}
} // namespace

const uint8_t* GetLoadImageErrorPixels()
{
    return kErrorImage.data();
}

int32_t LoadImageCompressionFor(const Texture2D& texture)
{
    return IsDXTFormat(texture.GetTextureFormat()) ? kLoadImageCompressedHighQuality : kLoadImageUncompressed;
}

bool PrepareTextureForImage(Texture2D& texture, int32_t format, uint32_t width, uint32_t height, bool decodeToBuffer,
    ImageView& image, dynamic_array<uint8_t>& buffer)
{
    const bool mips = texture.HasMipMap();
    const SharedPixelData* existing = texture.GetPixelData();
    const bool sameSize = existing != nullptr && uint32_t(existing->m_Width) == width &&
                          uint32_t(existing->m_Height) == height && existing->m_Width >= 0 && existing->m_Height >= 0;
    if (!sameSize || existing->m_Format != format)
    {
        // Sides past 16384 (and past 31 bits) are refused here, with the storage's message.
        const int32_t w = width > uint32_t(INT32_MAX) ? -1 : int32_t(width);
        const int32_t h = height > uint32_t(INT32_MAX) ? -1 : int32_t(height);
        if (!texture.CreatePixelStorage(w, h, format, (mips ? uint32_t(kTexCreateMipMaps) : 0u) | kTexCreateNoFill, 1,
                -1, 0))
            return false;
    }
    SharedPixelData* pixels = texture.GetPixelData();
    if (pixels == nullptr && width != 0 && height != 0)
    {
        ReportImageMemoryError(width, height);
        return false;
    }
    if (pixels == nullptr || pixels->m_Width < 1 || pixels->m_Height < 1)
        return false;
    const int32_t w = pixels->m_Width;
    const int32_t h = pixels->m_Height;
    if (!decodeToBuffer)
    {
        const uint64_t rowBytes = RowByteSizeOfFormat(w, pixels->m_Format);
        if (rowBytes == 0 || rowBytes > uint64_t(INT32_MAX) || rowBytes * uint64_t(h) > pixels->GetByteSize())
            return false;
        image = ImageView {pixels->m_Format, w, h, int32_t(rowBytes), pixels->GetBytes()};
        return true;
    }
    if (width >= 0xFFFFFFFDu || height >= 0xFFFFFFFDu)
        return false;
    const uint64_t needed = mips ? ComputeMipChainSize(w, h, kTexFormatRGBA32) : uint64_t(w) * uint64_t(h) * 4;
    if (needed == 0 || needed > uint64_t(SIZE_MAX))
        return false;
    if (!buffer.resize_uninitialized(size_t(needed), kAllocateOptionReturnNullIfOutOfMemory))
    {
        ReportImageMemoryError(width, height);
        return false;
    }
    image = ImageView {kTexFormatRGBA32, w, h, w * 4, buffer.data()};
    return true;
}

bool LoadImageIntoTexture2D(Texture2D& texture, const uint8_t* data, size_t size, int32_t compression,
    bool noLongerReadable)
{
    dynamic_array<uint8_t> scratch(kMemTempAlloc);
    if (!GetGpuCapabilities().supportsTextureFormat[kTexFormatDXT5])
        compression = kLoadImageUncompressed;
    texture.MakePixelDataUnique();
    bool decoded = false;
    if (data != nullptr && size != 0)
    {
        if (data[0] == 0xFF)
        {
            JPEGImageDecoder decoder;
            decoded = DecodeIntoTexture(decoder, kTexFormatRGB24, texture, data, size, compression, scratch);
        }
        else if (data[0] == 0x89)
        {
            PNGImageDecoder decoder;
            decoded = DecodeIntoTexture(decoder, kTexFormatARGB32, texture, data, size, compression, scratch);
        }
    }
    if (decoded)
        CompressScratchIntoTexture(texture, scratch, compression);
    else
    {
        if (!texture.CreatePixelStorage(kLoadImageErrorSide, kLoadImageErrorSide, kTexFormatRGB24, 0, 1, -1, 0))
            return false;
        SharedPixelData* pixels = texture.GetPixelData();
        if (pixels == nullptr || pixels->GetByteSize() < kErrorImageBytes)
            return false;
        std::memcpy(pixels->GetBytes(), kErrorImage.data(), kErrorImageBytes);
    }
    scratch.clear();
    scratch.shrink_to_fit();
    if (noLongerReadable)
        texture.ClearReadableFlags();
    return true;
}

namespace
{
void UploadLoadedImage(Texture2D& texture)
{
    if (IsDXTFormat(texture.GetTextureFormat()))
        texture.UploadWithoutMipRebuild();
    else
        texture.RegenerateMipsAndUpload();
}
} // namespace

bool LoadImageAndUpload(Texture2D& texture, const uint8_t* data, size_t size, int32_t compression,
    bool noLongerReadable)
{
    if (!LoadImageIntoTexture2D(texture, data, size, compression, noLongerReadable))
        return false;
    UploadLoadedImage(texture);
    return true;
}

Texture2D* CreateTexture2DFromImageData(const uint8_t* data, size_t size, bool noLongerReadable)
{
    const TypeRecord* type = Texture2D::GetClassTypeRecord();
    if (type == nullptr || type->factory == nullptr)
        return nullptr;
    // Made through the factory alone: the object gets its instance ID when it is finished.
    Object* object = type->factory(kMemBaseObject, kCreateObjectFromNonMainThread);
    if (object == nullptr)
        return nullptr;
    object->UpdateTypeIndex();
    auto* texture = static_cast<Texture2D*>(object);
    texture->Reset();
    texture->StoreColorSpace(1);
    if (!LoadImageIntoTexture2D(*texture, data, size, LoadImageCompressionFor(*texture), noLongerReadable))
    {
        DestroyObjectInstance(texture);
        return nullptr;
    }
    return texture;
}

void FinishDownloadedTexture(Texture2D& texture)
{
    AssignNewInstanceID(&texture);
    UploadLoadedImage(texture);
    texture.ApplyLoadedState(2);
}

bool DecodePNGFileToRGBA32(const char* path, int32_t& width, int32_t& height, uint8_t*& pixels)
{
    pixels = nullptr;
    width = height = 0;
    std::FILE* file = path != nullptr ? std::fopen(path, "rb") : nullptr;
    if (file == nullptr)
        return false;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    uint8_t chunk[16384];
    size_t count = 0;
    while ((count = std::fread(chunk, 1, sizeof(chunk), file)) != 0)
    {
        const size_t at = bytes.size();
        if (!bytes.resize_uninitialized(at + count))
            break;
        std::memcpy(bytes.data() + at, chunk, count);
    }
    std::fclose(file);
    PNGImageDecoder decoder;
    if (bytes.empty() || bytes[0] != 0x89 || !decoder.OpenMemory(bytes.data(), bytes.size()))
    {
        ReportError(FormatString("Could not decode the PNG file %s", path).c_str());
        return false;
    }
    const uint32_t w = decoder.GetWidth();
    const uint32_t h = decoder.GetHeight();
    // An icon is small: anything past the texture limit is not one.
    if (w == 0 || h == 0 || w > uint32_t(kTexture2DMaxSide) || h > uint32_t(kTexture2DMaxSide))
    {
        ReportError(FormatString("The PNG file %s is %u x %u, larger than an image can be", path, w, h).c_str());
        return false;
    }
    auto* rows = static_cast<uint8_t*>(AllocateMemory(
        size_t(w) * h * 4, 16, kMemTempAlloc, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (rows == nullptr)
    {
        ReportImageMemoryError(w, h);
        return false;
    }
    decoder.Decode(rows, int32_t(w * 4), false, kTexFormatRGBA32);
    if (decoder.HasError())
    {
        FreeMemory(rows, kMemTempAlloc);
        ReportError(FormatString("Could not decode the PNG file %s", path).c_str());
        return false;
    }
    width = int32_t(w);
    height = int32_t(h);
    pixels = rows;
    return true;
}
