#include "Runtime/Rendering/Images/PNGImageDecoder.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
void ReadPNGBytes(png_structp png, png_bytep destination, size_t count)
{
    if (static_cast<ImageDecoder*>(png_get_io_ptr(png))->Read(destination, count) != count)
        png_error(png, "Read Error");
}

void IgnorePNGWarning(png_structp, png_const_charp)
{
}

// libpng jumps back here on any error: the frame holds only plain values, so the jump skips no
// destructor.
bool ReadPNGInfo(png_structp png, png_infop info, png_uint_32& width, png_uint_32& height, uint32_t& bitsPerPixel)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    width = png_get_image_width(png, info);
    height = png_get_image_height(png, info);
    bitsPerPixel = uint32_t(png_get_bit_depth(png, info)) * uint32_t(png_get_channels(png, info));
    return true;
}

// Deflate packs at most 1032 bytes into one (a 258-byte match in two 1-bit codes), so the image
// data of a file holds at least this many bytes.
uint64_t LeastPNGImageDataBytes(uint32_t width, uint32_t height, uint32_t bitsPerPixel)
{
    constexpr uint64_t kDeflateLargestRatio = 1032;
    return uint64_t(width) * uint64_t(height) * bitsPerPixel / 8 / kDeflateLargestRatio;
}

// The bytes of a file that can carry pixels: the data of its IDAT chunks (a chunk cut short
// counts as far as it goes). Ancillary chunks and text carry none, however many.
uint64_t CountPNGImageDataBytes(const uint8_t* data, size_t size)
{
    constexpr size_t kSignatureBytes = 8;
    constexpr size_t kChunkFrameBytes = 12;  // length, type and CRC
    uint64_t count = 0;
    size_t at = kSignatureBytes;
    while (at + 8 <= size)
    {
        const uint64_t length = (uint64_t(data[at]) << 24) | (uint64_t(data[at + 1]) << 16) |
                                (uint64_t(data[at + 2]) << 8) | uint64_t(data[at + 3]);
        const uint8_t* type = data + at + 4;
        const uint64_t present = std::min<uint64_t>(length, size - at - 8);
        if (std::memcmp(type, "IDAT", 4) == 0)
            count += present;
        else if (std::memcmp(type, "IEND", 4) == 0)
            break;
        if (length + kChunkFrameBytes > size - at)
            break;
        at += size_t(length) + kChunkFrameBytes;
    }
    return count;
}

bool ReadPNGRows(png_structp png, png_infop info, int32_t textureFormat, bool checkCRC, png_bytep* rows,
    size_t rowBytes)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    const int bitDepth = png_get_bit_depth(png, info);
    const int colorType = png_get_color_type(png, info);
    const int interlace = png_get_interlace_type(png, info);
    const bool hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0;
    switch (textureFormat)
    {
        case kTexFormatARGB32:
            if (!hasAlpha)
                png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
            png_set_swap_alpha(png);
            break;
        case kTexFormatBGRA32:
            png_set_bgr(png);
            png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
            break;
        case kTexFormatRGBA32:
            png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
            break;
        default:
            return false;
    }
    if (bitDepth == 16)
        png_set_strip_16(png);
    if (bitDepth < 8)
        png_set_packing(png);
    if (!checkCRC)
        png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    double fileGamma = 0.0;
    if (png_get_gAMA(png, info, &fileGamma))
        png_set_gamma(png, 2.0, fileGamma);
    if (interlace != PNG_INTERLACE_NONE)
        png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Every path above ends in four 8-bit channels; anything else would overrun the rows.
    if (png_get_rowbytes(png, info) != rowBytes || png_get_channels(png, info) != 4)
        return false;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    return true;
}
} // namespace

PNGImageDecoder::~PNGImageDecoder()
{
    Release();
}

void PNGImageDecoder::Release()
{
    if (m_Png == nullptr)
        return;
    png_structp png = static_cast<png_structp>(m_Png);
    png_infop info = static_cast<png_infop>(m_Info);
    png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    m_Png = nullptr;
    m_Info = nullptr;
}

void PNGImageDecoder::ReadHeader()
{
    Release();
    png_structp png = png_create_read_struct("1.6.10", nullptr, nullptr, &IgnorePNGWarning);
    if (png == nullptr)
    {
        Fail();
        return;
    }
    m_Png = png;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr)
    {
        Release();
        Fail();
        return;
    }
    m_Info = info;
    png_set_read_fn(png, static_cast<ImageDecoder*>(this), &ReadPNGBytes);
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    uint32_t bitsPerPixel = 0;
    if (!ReadPNGInfo(png, info, width, height, bitsPerPixel) || (GetMemorySourceBytes() != nullptr &&
            CountPNGImageDataBytes(GetMemorySourceBytes(), GetMemorySourceSize()) <
                LeastPNGImageDataBytes(width, height, bitsPerPixel)))
    {
        Release();
        Fail();
        return;
    }
    m_Width = width;
    m_Height = height;
}

void PNGImageDecoder::Decode(uint8_t* destination, int32_t rowBytes, bool flip, int32_t textureFormat)
{
    if (m_Error)
        return;
    if (m_Png == nullptr || destination == nullptr || m_Height == 0 || rowBytes < 0 ||
        uint64_t(rowBytes) < uint64_t(m_Width) * 4)
    {
        Release();
        Fail();
        return;
    }
    dynamic_array<png_bytep> rows(kMemTempAlloc);
    if (!rows.resize_uninitialized(m_Height, kAllocateOptionReturnNullIfOutOfMemory))
    {
        Release();
        Fail();
        return;
    }
    for (uint32_t i = 0; i < m_Height; ++i)
        rows[i] = destination + int64_t(flip ? m_Height - 1 - i : i) * rowBytes;
    if (!ReadPNGRows(static_cast<png_structp>(m_Png), static_cast<png_infop>(m_Info), textureFormat, m_CheckCRC,
            rows.data(), size_t(m_Width) * 4))
    {
        Release();
        Fail();
    }
}
