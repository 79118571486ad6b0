#include "Modules/Audio/Public/Movies/BaseVideoTexture.h"

#include <algorithm>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/Textures/GfxTextureSamplerSettings.h"
#include "Runtime/Rendering/Textures/Image.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

// The audio module registers the class in its own order (AudioModule.cpp), without a factory.
QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(BaseVideoTexture, 237)

namespace
{
// The list frees its storage when it empties, so no capacity outlives the last video texture.
dynamic_array<BaseVideoTexture*>& VideoTextureList()
{
    static dynamic_array<BaseVideoTexture*> s_List(kMemTexture);
    return s_List;
}

void RemoveFromVideoTextureList(BaseVideoTexture* texture)
{
    dynamic_array<BaseVideoTexture*>& list = VideoTextureList();
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (list[i] == texture)
        {
            list.erase_at(i);
            break;
        }
    }
    if (list.empty())
        list.shrink_to_fit();
}

// BT.601 video range in 8.8 fixed point. Indices of the clamp table run from -384 to 639, which
// covers every sum the tables can give. The tables are arrays of one object of fixed address, so
// the converter's byte stores (which may alias anything) never make it load a table pointer again.
constexpr int32_t kClampOffset = 384;
struct VideoYUVTables
{
    int32_t luma[256];
    int32_t redFromV[256];
    int32_t greenFromV[256];
    int32_t greenFromU[256];
    int32_t blueFromU[256];
    uint8_t clamp[1024];
    bool built = false;
};
VideoYUVTables s_YUVTables;

const VideoYUVTables& GetVideoYUVTables()
{
    VideoYUVTables& tables = s_YUVTables;
    if (tables.built)
        return tables;
    for (int32_t i = 0; i < 256; ++i)
    {
        // >> on a negative value is the arithmetic shift (floor), as the tables need.
        tables.luma[i] = (298 * (i - 16)) >> 8;
        tables.redFromV[i] = (409 * (i - 128) + 128) >> 8;
        tables.greenFromV[i] = (208 * (i - 128) + 128) >> 8;
        tables.greenFromU[i] = (100 * (i - 128) + 128) >> 8;
        tables.blueFromU[i] = (516 * (i - 128) + 128) >> 8;
    }
    for (int32_t i = -384; i < 640; ++i)
        tables.clamp[i + kClampOffset] = static_cast<uint8_t>(std::clamp(i, 0, 255));
    tables.built = true;
    return tables;
}

// The chroma terms of one sample, shared by the pixels of a 2 x 2 block (a 2 x 1 pair for YUYV).
struct ChromaTerms
{
    int32_t red, green, blue;
};

inline ChromaTerms MakeChromaTerms(const VideoYUVTables& t, uint8_t u, uint8_t v)
{
    return {t.redFromV[v], t.greenFromV[v] + t.greenFromU[u], t.blueFromU[u]};
}

// R, G, B at bytes 0..2 (RGBA32) or 1..3 (the A, R, G, B layouts); the fourth byte is left alone.
template<int First>
inline void WriteVideoPixel(const VideoYUVTables& t, const ChromaTerms& c, uint8_t y, uint8_t* out)
{
    const int32_t luma = t.luma[y];
    out[First] = t.clamp[kClampOffset + luma + c.red];
    out[First + 1] = t.clamp[kClampOffset + luma - c.green];
    out[First + 2] = t.clamp[kClampOffset + luma + c.blue];
}

#if defined(__SSE2__)
// The vector converters reproduce the tables exactly in 16-bit lanes: each table entry is a
// multiple of its index plus a floor of a small product that fits 16 bits, for instance
// (298 (Y - 16)) >> 8 = (Y - 16) + ((42 (Y - 16)) >> 8) and (409 d + 128) >> 8 = d + ((153 d + 128) >> 8);
// every sum lies inside the clamp table's range, where the clamp is the unsigned saturation of
// the 16-to-8-bit pack. The fourth byte of each pixel is kept by a masked read-modify-write.
constexpr int32_t kVideoLumaHigh = 42 * 256; // the high half of y' x 10752 is (42 y') >> 8
constexpr int32_t kRedFromVRest = 153;
constexpr int32_t kGreenFromV = 208;
constexpr int32_t kGreenFromU = 100;

// The fourth byte of each little-endian pixel, kept from the image.
template<int First>
constexpr uint32_t kVideoKeptByteMask = First == 0 ? 0xFF000000u : 0x000000FFu;

struct VideoChroma16
{
    __m128i red, green, blue; // 8 chroma samples' terms
};

inline VideoChroma16 VideoChromaTerms(const uint8_t* u, const uint8_t* v)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(128);
    const __m128i du = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u)), zero), half);
    const __m128i dv = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v)), zero), half);
    const __m128i red = _mm_add_epi16(dv, _mm_srai_epi16(_mm_add_epi16(_mm_mullo_epi16(dv, _mm_set1_epi16(kRedFromVRest)), half), 8));
    const __m128i greenV = _mm_srai_epi16(_mm_add_epi16(_mm_mullo_epi16(dv, _mm_set1_epi16(kGreenFromV)), half), 8);
    const __m128i greenU = _mm_srai_epi16(_mm_add_epi16(_mm_mullo_epi16(du, _mm_set1_epi16(kGreenFromU)), half), 8);
    // (516 d + 128) >> 8 = 2 d + ((4 d + 128) >> 8)
    const __m128i blue = _mm_add_epi16(_mm_add_epi16(du, du), _mm_srai_epi16(_mm_add_epi16(_mm_slli_epi16(du, 2), half), 8));
    return {red, _mm_add_epi16(greenV, greenU), blue};
}

inline __m128i VideoLuma8(__m128i bytes8)
{
    const __m128i shifted = _mm_sub_epi16(bytes8, _mm_set1_epi16(16));
    return _mm_add_epi16(shifted, _mm_mulhi_epi16(shifted, _mm_set1_epi16(kVideoLumaHigh)));
}

// 16 pixels of one row: 16 luma bytes, the 8 chroma samples' terms each doubled.
template<int First>
inline void ConvertVideoRow16(const uint8_t* luma, const VideoChroma16& c, uint8_t* out)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(luma));
    const __m128i lo = VideoLuma8(_mm_unpacklo_epi8(y, zero));
    const __m128i hi = VideoLuma8(_mm_unpackhi_epi8(y, zero));
    const __m128i red = _mm_packus_epi16(_mm_add_epi16(lo, _mm_unpacklo_epi16(c.red, c.red)),
        _mm_add_epi16(hi, _mm_unpackhi_epi16(c.red, c.red)));
    const __m128i green = _mm_packus_epi16(_mm_sub_epi16(lo, _mm_unpacklo_epi16(c.green, c.green)),
        _mm_sub_epi16(hi, _mm_unpackhi_epi16(c.green, c.green)));
    const __m128i blue = _mm_packus_epi16(_mm_add_epi16(lo, _mm_unpacklo_epi16(c.blue, c.blue)),
        _mm_add_epi16(hi, _mm_unpackhi_epi16(c.blue, c.blue)));
    // Byte pairs, then pixels: R G | B 0 for RGBA32, 0 R | G B for the A, R, G, B layouts.
    const __m128i firstLo = First == 0 ? _mm_unpacklo_epi8(red, green) : _mm_unpacklo_epi8(zero, red);
    const __m128i firstHi = First == 0 ? _mm_unpackhi_epi8(red, green) : _mm_unpackhi_epi8(zero, red);
    const __m128i secondLo = First == 0 ? _mm_unpacklo_epi8(blue, zero) : _mm_unpacklo_epi8(green, blue);
    const __m128i secondHi = First == 0 ? _mm_unpackhi_epi8(blue, zero) : _mm_unpackhi_epi8(green, blue);
    const __m128i pixels[4] = {_mm_unpacklo_epi16(firstLo, secondLo), _mm_unpackhi_epi16(firstLo, secondLo),
        _mm_unpacklo_epi16(firstHi, secondHi), _mm_unpackhi_epi16(firstHi, secondHi)};
    const __m128i kept = _mm_set1_epi32(static_cast<int32_t>(kVideoKeptByteMask<First>));
    for (int i = 0; i < 4; ++i)
    {
        auto* at = reinterpret_cast<__m128i*>(out + i * 16);
        _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(at), kept), pixels[i]));
    }
}

// Columns 0 .. 16 k - 1 of a row pair (one row when luma1 is null) of planar chroma; the number done.
template<int First>
int32_t ConvertVideoColumnsSSE2(const uint8_t* luma0, const uint8_t* luma1, const uint8_t* u, const uint8_t* v,
    uint8_t* out0, uint8_t* out1, int32_t pairColumns)
{
    int32_t x = 0;
    for (; x + 16 <= pairColumns; x += 16)
    {
        const VideoChroma16 c = VideoChromaTerms(u + x / 2, v + x / 2);
        ConvertVideoRow16<First>(luma0 + x, c, out0 + size_t(x) * 4);
        if (luma1 != nullptr)
            ConvertVideoRow16<First>(luma1 + x, c, out1 + size_t(x) * 4);
    }
    return x;
}

// The same arithmetic on 32 columns at a time. The 256-bit unpacks work within each 128-bit lane,
// which keeps luma and chroma in step (pixels 0-7 and 16-23 meet chroma samples 0-3 and 8-11);
// the pixels come back into memory order at the end.
struct VideoChroma32
{
    __m256i red, green, blue; // 16 chroma samples' terms
};

__attribute__((always_inline, target("avx2"))) inline VideoChroma32 VideoChromaTerms32(const uint8_t* u, const uint8_t* v)
{
    const __m256i half = _mm256_set1_epi16(128);
    const __m256i du = _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u))), half);
    const __m256i dv = _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v))), half);
    const __m256i red =
        _mm256_add_epi16(dv, _mm256_srai_epi16(_mm256_add_epi16(_mm256_mullo_epi16(dv, _mm256_set1_epi16(kRedFromVRest)), half), 8));
    const __m256i greenV = _mm256_srai_epi16(_mm256_add_epi16(_mm256_mullo_epi16(dv, _mm256_set1_epi16(kGreenFromV)), half), 8);
    const __m256i greenU = _mm256_srai_epi16(_mm256_add_epi16(_mm256_mullo_epi16(du, _mm256_set1_epi16(kGreenFromU)), half), 8);
    const __m256i blue =
        _mm256_add_epi16(_mm256_add_epi16(du, du), _mm256_srai_epi16(_mm256_add_epi16(_mm256_slli_epi16(du, 2), half), 8));
    return {red, _mm256_add_epi16(greenV, greenU), blue};
}

__attribute__((always_inline, target("avx2"))) inline __m256i VideoLuma16(__m256i words)
{
    const __m256i shifted = _mm256_sub_epi16(words, _mm256_set1_epi16(16));
    return _mm256_add_epi16(shifted, _mm256_mulhi_epi16(shifted, _mm256_set1_epi16(kVideoLumaHigh)));
}

template<int First>
__attribute__((always_inline, target("avx2"))) inline void ConvertVideoRow32(const uint8_t* luma, const VideoChroma32& c, uint8_t* out)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(luma));
    const __m256i lo = VideoLuma16(_mm256_unpacklo_epi8(y, zero));
    const __m256i hi = VideoLuma16(_mm256_unpackhi_epi8(y, zero));
    const __m256i red = _mm256_packus_epi16(_mm256_add_epi16(lo, _mm256_unpacklo_epi16(c.red, c.red)),
        _mm256_add_epi16(hi, _mm256_unpackhi_epi16(c.red, c.red)));
    const __m256i green = _mm256_packus_epi16(_mm256_sub_epi16(lo, _mm256_unpacklo_epi16(c.green, c.green)),
        _mm256_sub_epi16(hi, _mm256_unpackhi_epi16(c.green, c.green)));
    const __m256i blue = _mm256_packus_epi16(_mm256_add_epi16(lo, _mm256_unpacklo_epi16(c.blue, c.blue)),
        _mm256_add_epi16(hi, _mm256_unpackhi_epi16(c.blue, c.blue)));
    const __m256i firstLo = First == 0 ? _mm256_unpacklo_epi8(red, green) : _mm256_unpacklo_epi8(zero, red);
    const __m256i firstHi = First == 0 ? _mm256_unpackhi_epi8(red, green) : _mm256_unpackhi_epi8(zero, red);
    const __m256i secondLo = First == 0 ? _mm256_unpacklo_epi8(blue, zero) : _mm256_unpacklo_epi8(green, blue);
    const __m256i secondHi = First == 0 ? _mm256_unpackhi_epi8(blue, zero) : _mm256_unpackhi_epi8(green, blue);
    // Lanes hold pixels 0-3 | 16-19, 4-7 | 20-23, 8-11 | 24-27 and 12-15 | 28-31.
    const __m256i p0 = _mm256_unpacklo_epi16(firstLo, secondLo);
    const __m256i p1 = _mm256_unpackhi_epi16(firstLo, secondLo);
    const __m256i p2 = _mm256_unpacklo_epi16(firstHi, secondHi);
    const __m256i p3 = _mm256_unpackhi_epi16(firstHi, secondHi);
    const __m256i pixels[4] = {_mm256_permute2x128_si256(p0, p1, 0x20), _mm256_permute2x128_si256(p2, p3, 0x20),
        _mm256_permute2x128_si256(p0, p1, 0x31), _mm256_permute2x128_si256(p2, p3, 0x31)};
    const __m256i kept = _mm256_set1_epi32(static_cast<int32_t>(kVideoKeptByteMask<First>));
    for (int i = 0; i < 4; ++i)
    {
        auto* at = reinterpret_cast<__m256i*>(out + i * 32);
        _mm256_storeu_si256(at, _mm256_or_si256(_mm256_and_si256(_mm256_loadu_si256(at), kept), pixels[i]));
    }
}

template<int First>
__attribute__((target("avx2"))) int32_t ConvertVideoColumnsAVX2(const uint8_t* luma0, const uint8_t* luma1, const uint8_t* u,
    const uint8_t* v, uint8_t* out0, uint8_t* out1, int32_t pairColumns)
{
    int32_t x = 0;
    for (; x + 32 <= pairColumns; x += 32)
    {
        const VideoChroma32 c = VideoChromaTerms32(u + x / 2, v + x / 2);
        ConvertVideoRow32<First>(luma0 + x, c, out0 + size_t(x) * 4);
        if (luma1 != nullptr)
            ConvertVideoRow32<First>(luma1 + x, c, out1 + size_t(x) * 4);
    }
    // A last group of 16 columns.
    return x + ConvertVideoColumnsSSE2<First>(luma0 + x, luma1 != nullptr ? luma1 + x : nullptr, u + x / 2, v + x / 2,
                   out0 + size_t(x) * 4, out1 + size_t(x) * 4, pairColumns - x);
}

using VideoColumnsFunction = int32_t (*)(const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*, uint8_t*, int32_t);

// The widest vectors the converter may use (tests narrow it to reach each path).
int32_t s_VideoVectorBits = 256;

// Null for the tables alone.
template<int First>
VideoColumnsFunction ChooseVideoColumns()
{
    static const bool s_HasAVX2 = __builtin_cpu_supports("avx2");
    if (s_VideoVectorBits >= 256 && s_HasAVX2)
        return &ConvertVideoColumnsAVX2<First>;
    return s_VideoVectorBits >= 128 ? &ConvertVideoColumnsSSE2<First> : nullptr;
}
#endif

template<int First>
void ConvertYUV420Rows(const VideoYUVTables& t, const VideoYUV420Frame& f, int32_t width, int32_t height,
    uint8_t* image, int32_t imageWidth, int32_t imageHeight)
{
    const size_t imageRowBytes = static_cast<size_t>(imageWidth) * 4;
    const uint8_t* yBase = f.y + static_cast<ptrdiff_t>(f.offsetY) * f.yStride + f.offsetX;
    const ptrdiff_t chromaBase = static_cast<ptrdiff_t>(f.offsetY / 2) * f.chromaStride + f.offsetX / 2;
    const int32_t pairColumns = width & ~1;
#if defined(__SSE2__)
    // The vector columns read planar chroma only.
    const VideoColumnsFunction columns = f.chromaStep == 1 ? ChooseVideoColumns<First>() : nullptr;
#endif
    for (int32_t y = 0; y < height; y += 2)
    {
        // A lone last row (odd height) is converted alone: the row below the picture may lie
        // past the decoded frame.
        const bool twoRows = y + 1 < height;
        const uint8_t* luma0 = yBase + static_cast<ptrdiff_t>(y) * f.yStride;
        const uint8_t* luma1 = luma0 + f.yStride;
        const uint8_t* u = f.u + chromaBase + static_cast<ptrdiff_t>(y / 2) * f.chromaStride;
        const uint8_t* v = f.v + chromaBase + static_cast<ptrdiff_t>(y / 2) * f.chromaStride;
        uint8_t* out0 = image + static_cast<size_t>(imageHeight - 1 - y) * imageRowBytes;
        uint8_t* out1 = out0 - imageRowBytes;
        int32_t x = 0;
#if defined(__SSE2__)
        // The vector columns first (planar chroma only); the table loop converts the rest.
        if (columns != nullptr)
        {
            x = columns(luma0, twoRows ? luma1 : nullptr, u, v, out0, out1, pairColumns);
            u += x / 2;
            v += x / 2;
        }
#endif
        for (; x < pairColumns; x += 2)
        {
            const ChromaTerms c = MakeChromaTerms(t, *u, *v);
            WriteVideoPixel<First>(t, c, luma0[x], out0 + x * 4);
            WriteVideoPixel<First>(t, c, luma0[x + 1], out0 + x * 4 + 4);
            if (twoRows)
            {
                WriteVideoPixel<First>(t, c, luma1[x], out1 + x * 4);
                WriteVideoPixel<First>(t, c, luma1[x + 1], out1 + x * 4 + 4);
            }
            u += f.chromaStep;
            v += f.chromaStep;
        }
        // A lone last column (odd width) alone: its neighbour would lie past the image row.
        if (x < width)
        {
            const ChromaTerms c = MakeChromaTerms(t, *u, *v);
            WriteVideoPixel<First>(t, c, luma0[x], out0 + x * 4);
            if (twoRows)
                WriteVideoPixel<First>(t, c, luma1[x], out1 + x * 4);
        }
    }
}

bool IsPowerOfTwoSide(int32_t side)
{
    return side > 0 && (side & (side - 1)) == 0;
}
} // namespace

void SetVideoConverterVectorBits(int32_t bits)
{
#if defined(__SSE2__)
    s_VideoVectorBits = bits;
#else
    (void)bits;
#endif
}

void ConvertVideoYUVPixel(uint8_t y, uint8_t u, uint8_t v, uint8_t rgb[3])
{
    const VideoYUVTables& tables = GetVideoYUVTables();
    WriteVideoPixel<0>(tables, MakeChromaTerms(tables, u, v), y, rgb);
}

BaseVideoTexture::BaseVideoTexture(MemLabelIdentifier label, ObjectCreationMode mode) : Texture(label, mode)
{
    SetTexelSize(1.0f / 16.0f, 1.0f / 16.0f);
}

BaseVideoTexture::~BaseVideoTexture()
{
    // The kind's own release has run by now; this frees what is left.
    if (m_ImageBuffer != nullptr)
        BaseVideoTexture::ReleaseVideoMemory();
    RemoveFromVideoTextureList(this);
}

void BaseVideoTexture::ReleaseBeforeDestroy()
{
    DeleteDeviceTexture();
    RemoveFromVideoTextureList(this);
    Texture::ReleaseBeforeDestroy();
}

void BaseVideoTexture::ApplyLoadedState(int32_t mode)
{
    Texture::ApplyLoadedState(mode);
    dynamic_array<BaseVideoTexture*>& list = VideoTextureList();
    if (std::find(list.begin(), list.end(), this) == list.end())
        list.push_back(this);
    GetVideoYUVTables();
}

int64_t BaseVideoTexture::GetReservedSize() const
{
    return int64_t(m_Width) * int64_t(m_Height) * 4;
}

int32_t BaseVideoTexture::GetBufferTextureFormat() const
{
    return kTexFormatARGB32;
}

bool BaseVideoTexture::CopyMipToImage(ImageView& image, int32_t blitMode, bool chooseLevelBySize, int32_t imageIndex)
{
    (void)chooseLevelBySize;
    (void)imageIndex;
    if (m_ImageBuffer == nullptr)
        return false;
    const ImageView source = MakeImageView(m_Width, m_Height, m_Width * 4, GetBufferTextureFormat(), m_ImageBuffer);
    BlitImage(image, source, blitMode);
    return true;
}

void BaseVideoTexture::InitVideoMemory(int32_t width, int32_t height)
{
    if ((!IsPowerOfTwoSide(width) || !IsPowerOfTwoSide(height)) && GetGpuCapabilities().npotSupport == 0)
        ReportWarning("Warning! Video texture requires non-power-of-two-textures support in hardware.");
    // The old block is freed by the old width: its spare row lies that far in front of the image.
    if (m_IsReadable && m_ImageBuffer != nullptr)
        ReleaseVideoMemory();
    m_Width = width;
    m_Height = height;
    SetTexelSize(width != 0 ? 1.0f / float(width) : 1.0f, height != 0 ? 1.0f / float(height) : 1.0f);
    if (m_IsReadable)
    {
        if (width < 0 || height < 0)
        {
            ReportError("integer overflow in multiplication");
            return;
        }
        if (height == std::numeric_limits<int32_t>::max())
        {
            ReportError("integer overflow in addition");
            return;
        }
        const uint64_t pixels = (uint64_t(height) + 1) * uint64_t(width);
        if (pixels > std::numeric_limits<uint32_t>::max() || pixels * 4 > std::numeric_limits<uint32_t>::max())
        {
            ReportError("integer overflow in multiplication");
            return;
        }
        auto* block = static_cast<uint32_t*>(AllocateMemory(size_t(pixels) * 4, 16, GetMemoryLabel(),
            kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
        if (block == nullptr)
            return;
        // The spare row in front stays inside the block whatever a converter writes to row -1.
        std::memset(block, 0, size_t(width) * 4);
        m_ImageBuffer = block + width;
        const uint8_t opaqueBlack[4] = {0, 0, 0, 0};
        auto* bytes = reinterpret_cast<uint8_t*>(m_ImageBuffer);
        const int alphaByte = GetBufferTextureFormat() == kTexFormatARGB32 ? 0 : 3;
        for (size_t i = 0, n = size_t(width) * size_t(height); i < n; ++i)
        {
            std::memcpy(bytes + i * 4, opaqueBlack, 4);
            bytes[i * 4 + alphaByte] = 255;
        }
        CreateDeviceTexture();
        m_UpdatedThisFrame = true;
    }
    ApplyVideoSamplerSettings();
}

void BaseVideoTexture::RecreateDeviceTexture()
{
    if (m_IsReadable)
    {
        CreateDeviceTexture();
        m_UpdatedThisFrame = true;
    }
    ApplyVideoSamplerSettings();
}

void BaseVideoTexture::ReleaseVideoMemory()
{
    if (m_ImageBuffer == nullptr)
        return;
    FreeMemory(m_ImageBuffer - m_Width, GetMemoryLabel());
    m_ImageBuffer = nullptr;
}

int32_t BaseVideoTexture::GetUploadGraphicsFormat() const
{
    return int32_t(GetGraphicsFormatForTextureFormat(GetBufferTextureFormat(), GetActiveSamplingColorSpace()));
}

void BaseVideoTexture::DeleteDeviceTexture()
{
    if (GfxDevice* device = GetGfxDeviceOrMainDevice(); device != nullptr && GetOwnTextureID() != 0)
        device->DeleteTexture(GetOwnTextureID());
}

void BaseVideoTexture::CreateDeviceTexture()
{
    GfxDevice* device = GetGfxDeviceOrMainDevice();
    if (device == nullptr || m_ImageBuffer == nullptr)
        return;
    const TextureID id = GetOwnTextureID();
    device->DeleteTexture(id);
    device->UploadTexture2D(id, kTexDim2D, reinterpret_cast<const uint8_t*>(m_ImageBuffer),
        size_t(m_Width) * size_t(m_Height) * 4, m_Width, m_Height, GetUploadGraphicsFormat(), 1, 0, 0);
    if (Texture::LookupByTextureID(id) == nullptr)
        Texture::RegisterTextureID(id, this);
}

void BaseVideoTexture::ApplyVideoSamplerSettings()
{
    // Fixed values, whatever the stored settings or the global anisotropy limits say.
    GfxDevice* device = GetGfxDeviceOrMainDevice();
    if (device == nullptr)
        return;
    GfxTextureSamplerSettings settings;
    settings.dimension = kTexDim2D;
    settings.filterMode = kTexFilterBilinear;
    settings.wrapU = settings.wrapV = settings.wrapW = kTexWrapClamp;
    settings.anisoLevel = 1;
    settings.mipBias = 0.0f;
    settings.hasMipmaps = 0;
    settings.reserved = GetActiveSamplingColorSpace();
    settings.shadowSamplingMode = kShadowSamplingNone;
    device->SetTextureParams(GetOwnTextureID(), kTexDim2D, settings);
}

void BaseVideoTexture::UploadTextureData()
{
    if (m_ImageBuffer == nullptr)
    {
        m_UpdatedThisFrame = !m_IsReadable;
        return;
    }
    if (GfxDevice* device = GetGfxDeviceOrMainDevice())
        device->UploadTextureSubData2D(GetOwnTextureID(), reinterpret_cast<const uint8_t*>(m_ImageBuffer),
            size_t(m_Width) * size_t(m_Height) * 4, 0, 0, 0, m_Width, m_Height, GetUploadGraphicsFormat());
    m_UpdatedThisFrame = true;
}

void BaseVideoTexture::UploadYUV420(const VideoYUV420Frame& frame)
{
    if (m_ImageBuffer == nullptr || frame.u == nullptr || frame.v == nullptr || frame.y == nullptr)
        return;
    // The picture clamped to the decoded frame (the stream's offsets are file data) and to the
    // image.
    if (frame.offsetX < 0 || frame.offsetY < 0 || frame.offsetX >= frame.frameWidth || frame.offsetY >= frame.frameHeight ||
        frame.chromaStep < 1)
        return;
    const int32_t width = std::min({frame.width, frame.frameWidth - frame.offsetX, m_Width});
    const int32_t height = std::min({frame.height, frame.frameHeight - frame.offsetY, m_Height});
    if (width <= 0 || height <= 0)
        return;
    const VideoYUVTables& tables = GetVideoYUVTables();
    auto* image = reinterpret_cast<uint8_t*>(m_ImageBuffer);
    if (GetBufferTextureFormat() == kTexFormatRGBA32)
        ConvertYUV420Rows<0>(tables, frame, width, height, image, m_Width, m_Height);
    else
        ConvertYUV420Rows<1>(tables, frame, width, height, image, m_Width, m_Height);
}

void BaseVideoTexture::UploadYUYV(const uint8_t* source, int32_t stride)
{
    if (m_ImageBuffer == nullptr || source == nullptr || stride < 0)
        return;
    const size_t bytesPerLine = size_t(stride) * 2;
    UploadYUYV(source, bytesPerLine * size_t(std::max(m_Height, 0)), bytesPerLine);
}

bool BaseVideoTexture::UploadYUYV(const uint8_t* source, size_t sourceBytes, size_t bytesPerLine)
{
    if (m_ImageBuffer == nullptr || source == nullptr || m_Width <= 0 || m_Height <= 0)
        return false;
    // An odd last column has no group of its own and keeps what it holds.
    const int32_t groups = m_Width / 2;
    const size_t groupBytes = size_t(groups) * 4;
    // The row length comes from a driver: compared by division, so no product can wrap.
    if (groupBytes > sourceBytes ||
        (bytesPerLine != 0 && (sourceBytes - groupBytes) / bytesPerLine < size_t(m_Height - 1)))
        return false;
    const VideoYUVTables& tables = GetVideoYUVTables();
    const size_t rowBytes = size_t(m_Width) * 4;
    auto* image = reinterpret_cast<uint8_t*>(m_ImageBuffer);
    for (int32_t row = 0; row < m_Height; ++row)
    {
        const uint8_t* in = source + size_t(row) * bytesPerLine;
        uint8_t* out = image + size_t(m_Height - 1 - row) * rowBytes;
        for (int32_t g = 0; g < groups; ++g, in += 4, out += 8)
        {
            const ChromaTerms c = MakeChromaTerms(tables, in[1], in[3]);
            out[0] = 255;
            WriteVideoPixel<1>(tables, c, in[0], out);
            out[4] = 255;
            WriteVideoPixel<1>(tables, c, in[2], out + 4);
        }
    }
    return true;
}

void UpdateAllVideoTextures()
{
    // By index: an update may add or remove textures.
    dynamic_array<BaseVideoTexture*>& list = VideoTextureList();
    for (size_t i = 0; i < list.size(); ++i)
    {
        BaseVideoTexture* texture = list[i];
        texture->m_UpdatedThisFrame = false;
        if (texture->IsPlaying())
            texture->Update();
    }
}

void PauseAllVideoTextures()
{
    dynamic_array<BaseVideoTexture*>& list = VideoTextureList();
    for (size_t i = 0; i < list.size(); ++i)
        list[i]->Pause();
}

void StopAndReloadAllVideoTextures()
{
    dynamic_array<BaseVideoTexture*>& list = VideoTextureList();
    for (size_t i = 0; i < list.size(); ++i)
    {
        BaseVideoTexture* texture = list[i];
        texture->Stop();
        texture->ReleaseDeviceTexture(false);
        texture->UploadPixelsToDevice();
    }
}

void CallFirstHookOnAllVideoTextures()
{
    dynamic_array<BaseVideoTexture*>& list = VideoTextureList();
    for (size_t i = 0; i < list.size(); ++i)
        list[i]->FirstHook();
}

void CallSecondHookOnAllVideoTextures()
{
    dynamic_array<BaseVideoTexture*>& list = VideoTextureList();
    for (size_t i = 0; i < list.size(); ++i)
        list[i]->SecondHook();
}

int32_t GetVideoTextureCount()
{
    return int32_t(VideoTextureList().size());
}

BaseVideoTexture* GetVideoTexture(int32_t index)
{
    dynamic_array<BaseVideoTexture*>& list = VideoTextureList();
    return index >= 0 && size_t(index) < list.size() ? list[size_t(index)] : nullptr;
}
