/*
 * Converts between stored texels and colours: single texels, runs, rectangles and bilinear
 * samples. EncodeTexel and DecodeTexel hold the layout of each uncompressed format, and the run,
 * rectangle and sampling functions supply the addresses. Block formats take another path:
 * DecodeCompressedRegion unpacks the whole 4x4 blocks that cover an area, and the readers pick
 * their texels out of it. The remaining compressed formats are refused with a message. Functions
 * that return a colour answer failure with opaque white, while the rectangle functions return
 * false. No state is kept between calls, and the caller owns the buffers and has to make them
 * large enough.
 */
#include "Runtime/Rendering/Textures/TexelAccess.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/Formats/ImageView.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Math/HalfFloat.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Rendering/Textures/BlockDecoders.h"
#include "Runtime/Rendering/Textures/PixelConverters.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
constexpr const char* kWriterMessage = "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats";
constexpr const char* kReaderMessage = "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, Alpha8, RGBAFloat, RGBAHalf or one of supported compressed formats.";
constexpr const char* kPositiveMessage = "Width and height must be positive";

// Maps 0..1 to 0..levels, rounding to nearest: 0.5 with 255 levels gives 127.5 + 0.5 = 128. Values
// above 1, infinity included, give exactly levels, so a packed field cannot spill into its
// neighbour.
uint32_t Quantize(float x, float levels)
{
    // NaN fails the comparison and becomes 0, as negative values do, without a branch.
    const float clamped = x > 0.0f ? std::min(x, 1.0f) : 0.0f;
    return uint32_t(clamped * levels + 0.5f);
}

uint8_t Q8(float x)
{
    return uint8_t(Quantize(x, 255.0f));
}

// Copied with memcpy because a texel pointer need not be aligned for uint16_t. The word is stored
// in the byte order of the host.
void StoreWord(void* texel, uint16_t word)
{
    std::memcpy(texel, &word, 2);
}

uint16_t LoadWord(const void* texel)
{
    uint16_t word;
    std::memcpy(&word, texel, 2);
    return word;
}

// Stores the floats bit for bit: no clamping, so values outside 0..1 are kept.
void StoreFloats(void* texel, std::initializer_list<float> values)
{
    std::memcpy(texel, values.begin(), values.size() * sizeof(float));
}

void StoreHalves(void* texel, std::initializer_list<float> values)
{
    auto* out = static_cast<uint8_t*>(texel);
    for (float v : values)
    {
        // Converts without limiting to 0..1; precision is lost only through the half format
        // itself.
        const uint16_t h = FloatToHalf(v);
        std::memcpy(out, &h, 2);
        out += 2;
    }
}

// The index counts channels, not bytes, and the pointer may be unaligned.
float LoadFloat(const void* texel, int index)
{
    float f;
    std::memcpy(&f, static_cast<const uint8_t*>(texel) + 4 * index, 4);
    return f;
}

float LoadHalf(const void* texel, int index)
{
    uint16_t h;
    std::memcpy(&h, static_cast<const uint8_t*>(texel) + 2 * index, 2);
    return HalfToFloat(h);
}

// Both ranges depend on the order of the format constants: a constant placed between two end
// points is taken as decodable here.
bool IsDecodableBlockFormat(int32_t format)
{
    return (format >= kTexFormatDXT1 && format <= kTexFormatDXT5) || (format >= kTexFormatBC6H && format <= kTexFormatBC5);
}

// Compressed formats this code does not unpack. Callers refuse them before any address is worked
// out, since a block format has no size per pixel.
bool IsOtherCompressedFormat(int32_t format)
{
    return (format >= kTexFormatCrunchedDXT1 && format <= kTexFormatATCRGBA) ||
        (format >= kTexFormatEACR && format <= kTexFormatASTC12x12RGBA);
}

// Assumes rows packed without padding, and coordinates already wrapped or checked. The arithmetic
// is 64-bit because y * width can exceed an int32, as 60000 * 40000 does. Block formats must not
// come here.
const uint8_t* TexelAt(const void* data, int32_t width, int32_t format, int64_t x, int64_t y)
{
    const int64_t bpp = BytesPerPixelOfFormat(format);
    return static_cast<const uint8_t*>(data) + (y * width + x) * bpp;
}

// Bytes per 4x4 block; meaningful just for formats accepted by IsDecodableBlockFormat.
int64_t BlockBytesOf(int32_t format)
{
    return format == kTexFormatDXT1 || format == kTexFormatBC4 ? 8 : 16;
}
} // namespace

// Brings a coordinate into 0..n-1 by clamping or repeating. With n = 4, clamping takes -1 to 0 and
// 9 to 3, while repeating takes -1 to 3 and 9 to 1. The 64-bit argument lets a caller pass an
// int32 plus one without overflow.
int32_t WrapTexelCoordinate(int64_t c, int32_t n, bool clamp)
{
    if (c >= 0 && c < n)
        return int32_t(c);
    // The n < 1 test comes first so that n - 1 is not used as an upper bound for an empty image.
    if (clamp)
        return n < 1 || c < 0 ? 0 : int32_t(std::min<int64_t>(c, n - 1));
    // Guards the division and the remainder below.
    if (n == 0)
        return 0;
    // The C++ remainder keeps the sign, so a negative value is first lifted by enough whole
    // widths. For -5 and n = 4, -5 / 4 is -1, the lift is 4 * 2 = 8, and 3 % 4 gives 3.
    if (c < 0)
        c += int64_t(n) * (1 - c / n);
    return int32_t(c % n);
}

namespace
{
// The texel codings, inlined where a run of texels of one format is converted so that the
// format's case is chosen once a run rather than once a texel.
[[gnu::always_inline]] inline bool EncodeTexel(void* texel, const FloatColorRGBA& c, int32_t format)
{
    auto* out = static_cast<uint8_t*>(texel);
    // The byte formats store channels in the order of their names, first letter at the lowest
    // address. In the 4444, 565 and 1555 words the first letter takes the highest bits instead.
    // Channels a format lacks are dropped.
    switch (format)
    {
        case kTexFormatAlpha8: out[0] = Q8(c.a); return true;
        // Opaque red packs to 0xFF00: alpha 15 in the top four bits, red 15 in the next four.
        case kTexFormatARGB4444:
            StoreWord(texel, uint16_t(Quantize(c.a, 15) << 12 | Quantize(c.r, 15) << 8 | Quantize(c.g, 15) << 4 | Quantize(c.b, 15)));
            return true;
        case kTexFormatRGB24: out[0] = Q8(c.r); out[1] = Q8(c.g); out[2] = Q8(c.b); return true;
        case kTexFormatRGBA32: out[0] = Q8(c.r); out[1] = Q8(c.g); out[2] = Q8(c.b); out[3] = Q8(c.a); return true;
        case kTexFormatARGB32: out[0] = Q8(c.a); out[1] = Q8(c.r); out[2] = Q8(c.g); out[3] = Q8(c.b); return true;
        case kTexFormatARGBFloat: StoreFloats(texel, {c.a, c.r, c.g, c.b}); return true;
        // Green has six bits and so 63 levels: pure green packs to 63 << 5 = 0x07E0.
        case kTexFormatRGB565:
            StoreWord(texel, uint16_t(Quantize(c.r, 31) << 11 | Quantize(c.g, 63) << 5 | Quantize(c.b, 31)));
            return true;
        case kTexFormatBGR24: out[0] = Q8(c.b); out[1] = Q8(c.g); out[2] = Q8(c.r); return true;
        case kTexFormatRGBA4444:
            StoreWord(texel, uint16_t(Quantize(c.r, 15) << 12 | Quantize(c.g, 15) << 8 | Quantize(c.b, 15) << 4 | Quantize(c.a, 15)));
            return true;
        case kTexFormatBGRA32: out[0] = Q8(c.b); out[1] = Q8(c.g); out[2] = Q8(c.r); out[3] = Q8(c.a); return true;
        case kTexFormatRHalf: StoreHalves(texel, {c.r}); return true;
        case kTexFormatRGHalf: StoreHalves(texel, {c.r, c.g}); return true;
        case kTexFormatRGBAHalf: StoreHalves(texel, {c.r, c.g, c.b, c.a}); return true;
        case kTexFormatRFloat: StoreFloats(texel, {c.r}); return true;
        case kTexFormatRGFloat: StoreFloats(texel, {c.r, c.g}); return true;
        case kTexFormatRGBAFloat: StoreFloats(texel, {c.r, c.g, c.b, c.a}); return true;
        case kTexFormatRGBFloat: StoreFloats(texel, {c.r, c.g, c.b}); return true;
        case kTexFormatRGB9E5:
        {
            const uint32_t packed = EncodeRGB9E5(c.r, c.g, c.b);
            std::memcpy(texel, &packed, 4);
            return true;
        }
        case kTexFormatABGR32: out[0] = Q8(c.a); out[1] = Q8(c.b); out[2] = Q8(c.g); out[3] = Q8(c.r); return true;
        // The weights add up to 1, so white stays 255; pure green gives 0.587 * 255, stored as
        // 150.
        case kTexFormatLuminance8: out[0] = Q8(0.299f * c.r + 0.587f * c.g + 0.114f * c.b); return true;
        // One bit of alpha: 0.5 and above sets it, and anything lower, or NaN, clears it.
        case kTexFormatARGB1555:
            StoreWord(texel, uint16_t((c.a >= 0.5f ? 1u : 0u) << 15 | Quantize(c.r, 31) << 10 | Quantize(c.g, 31) << 5 | Quantize(c.b, 31)));
            return true;
        // The texel is left untouched, and false tells the caller so.
        default:
            ReportError(kWriterMessage);
            return false;
    }
}

// The inverse of EncodeTexel up to rounding. Channels a format lacks read as 1, not 0, so Alpha8
// gives white with its alpha and a one-channel float gives (r, 1, 1, 1).
[[gnu::always_inline]] inline FloatColorRGBA DecodeTexel(const void* texel, int32_t format)
{
    const auto* in = static_cast<const uint8_t*>(texel);
    constexpr float k = 1.0f / 255.0f;
    switch (format)
    {
        case kTexFormatAlpha8: return {1, 1, 1, in[0] * k};
        // Dividing by 15 makes the largest field value exactly 1; the 5-bit and 6-bit fields do
        // the same with 31 and 63.
        case kTexFormatARGB4444:
        {
            const uint16_t w = LoadWord(texel);
            return {((w >> 8) & 15) / 15.0f, ((w >> 4) & 15) / 15.0f, (w & 15) / 15.0f, (w >> 12) / 15.0f};
        }
        case kTexFormatRGB24: return {in[0] * k, in[1] * k, in[2] * k, 1};
        case kTexFormatRGBA32: return {in[0] * k, in[1] * k, in[2] * k, in[3] * k};
        case kTexFormatARGB32: return {in[1] * k, in[2] * k, in[3] * k, in[0] * k};
        // Alpha is the first float in memory, so red starts at index 1.
        case kTexFormatARGBFloat: return {LoadFloat(texel, 1), LoadFloat(texel, 2), LoadFloat(texel, 3), LoadFloat(texel, 0)};
        case kTexFormatRGB565:
        {
            const uint16_t w = LoadWord(texel);
            return {(w >> 11) / 31.0f, ((w >> 5) & 63) / 63.0f, (w & 31) / 31.0f, 1};
        }
        case kTexFormatBGR24: return {in[2] * k, in[1] * k, in[0] * k, 1};
        case kTexFormatRGBA4444:
        {
            const uint16_t w = LoadWord(texel);
            return {(w >> 12) / 15.0f, ((w >> 8) & 15) / 15.0f, ((w >> 4) & 15) / 15.0f, (w & 15) / 15.0f};
        }
        case kTexFormatBGRA32: return {in[2] * k, in[1] * k, in[0] * k, in[3] * k};
        case kTexFormatRHalf: return {LoadHalf(texel, 0), 1, 1, 1};
        case kTexFormatRGHalf: return {LoadHalf(texel, 0), LoadHalf(texel, 1), 1, 1};
        case kTexFormatRGBAHalf: return {LoadHalf(texel, 0), LoadHalf(texel, 1), LoadHalf(texel, 2), LoadHalf(texel, 3)};
        case kTexFormatRFloat: return {LoadFloat(texel, 0), 1, 1, 1};
        case kTexFormatRGFloat: return {LoadFloat(texel, 0), LoadFloat(texel, 1), 1, 1};
        case kTexFormatRGBAFloat: return {LoadFloat(texel, 0), LoadFloat(texel, 1), LoadFloat(texel, 2), LoadFloat(texel, 3)};
        case kTexFormatRGBFloat: return {LoadFloat(texel, 0), LoadFloat(texel, 1), LoadFloat(texel, 2), 1};
        case kTexFormatRGB9E5:
        {
            uint32_t p;
            std::memcpy(&p, texel, 4);
            // The top five bits are an exponent shared by three 9-bit mantissas, red lowest. The
            // 24 is the bias of 15 plus the 9 mantissa bits: a stored exponent of 16 and a
            // mantissa of 256 give 256 * 2^-8 = 1.
            const int exponent = int(p >> 27) - 24;
            return {std::ldexp(float(p & 511), exponent), std::ldexp(float((p >> 9) & 511), exponent),
                std::ldexp(float((p >> 18) & 511), exponent), 1};
        }
        case kTexFormatABGR32: return {in[3] * k, in[2] * k, in[1] * k, in[0] * k};
        case kTexFormatLuminance8: return {in[0] * k, in[0] * k, in[0] * k, 1};
        case kTexFormatARGB1555:
        {
            const uint16_t w = LoadWord(texel);
            // Alpha is the top bit alone, so it reads as exactly 0 or 1.
            return {((w >> 10) & 31) / 31.0f, ((w >> 5) & 31) / 31.0f, (w & 31) / 31.0f, float(w >> 15)};
        }
        // White is returned along with the message, so a run over such a format still fills its
        // output.
        default:
            ReportError(kReaderMessage);
            return {1, 1, 1, 1};
    }
}

// Calls run(format) with the format as a constant for the formats runs mostly come in.
template<class Run>
void DispatchTexelRun(int32_t format, Run&& run)
{
    // With a constant format the switch inside the inlined coding can fold to a single case. Other
    // formats take the default with a runtime value and give the same results, only with the
    // choice made per texel. The integral_constant converts to int32_t, so one generic lambda
    // serves both.
    switch (format)
    {
#define QUELT_TEXEL_RUN_CASE(Format) \
    case Format: run(std::integral_constant<int32_t, Format>()); return;
        QUELT_TEXEL_RUN_CASE(kTexFormatAlpha8)
        QUELT_TEXEL_RUN_CASE(kTexFormatRGB24)
        QUELT_TEXEL_RUN_CASE(kTexFormatRGBA32)
        QUELT_TEXEL_RUN_CASE(kTexFormatARGB32)
        QUELT_TEXEL_RUN_CASE(kTexFormatBGR24)
        QUELT_TEXEL_RUN_CASE(kTexFormatBGRA32)
        QUELT_TEXEL_RUN_CASE(kTexFormatABGR32)
        QUELT_TEXEL_RUN_CASE(kTexFormatRGB565)
        QUELT_TEXEL_RUN_CASE(kTexFormatARGB4444)
        QUELT_TEXEL_RUN_CASE(kTexFormatRGBA4444)
        QUELT_TEXEL_RUN_CASE(kTexFormatRGBAHalf)
        QUELT_TEXEL_RUN_CASE(kTexFormatRGBAFloat)
#undef QUELT_TEXEL_RUN_CASE
        default: run(format); return;
    }
}
} // namespace

// The callable form of the inlined coding, for callers that convert one texel at a time.
bool EncodeTexelFloat(void* texel, const FloatColorRGBA& color, int32_t format)
{
    return EncodeTexel(texel, color, format);
}

FloatColorRGBA DecodeTexelFloat(const void* texel, int32_t format)
{
    return DecodeTexel(texel, format);
}

// The stride is separate from the texel size, so a caller can step over padding or walk down a
// column; the colours are packed. A count of zero or less does nothing.
void DecodeTexelsFloat(const void* texels, int64_t count, int64_t strideBytes, int32_t format, FloatColorRGBA* colors)
{
    const auto* in = static_cast<const uint8_t*>(texels);
    DispatchTexelRun(format, [&](auto constantFormat) {
        for (int64_t i = 0; i < count; ++i)
            colors[i] = DecodeTexel(in + i * strideBytes, constantFormat);
    });
}

// The result of each texel is dropped here: for an unsupported format the texels stay as they are
// and the message comes once per texel, so a caller should know the format beforehand.
void EncodeTexelsFloat(void* texels, int64_t count, int64_t strideBytes, const FloatColorRGBA* colors, int32_t format)
{
    auto* out = static_cast<uint8_t*>(texels);
    DispatchTexelRun(format, [&](auto constantFormat) {
        for (int64_t i = 0; i < count; ++i)
            EncodeTexel(out + i * strideBytes, colors[i], constantFormat);
    });
}

// Gives bytes without going through floats where the format allows it. Missing colour channels and
// missing alpha read as 255.
ByteColorRGBA DecodeTexel32(const void* texel, int32_t format)
{
    const auto* in = static_cast<const uint8_t*>(texel);
    // Repeats the top bits in the low ones so that the ends of the range are reached: 31 gives 248
    // | 7 = 255, 16 gives 128 | 4 = 132, and 0 stays 0.
    const auto widen5 = [](uint32_t v) { return uint8_t((v << 3) | (v >> 2)); };
    switch (format)
    {
        case kTexFormatAlpha8: return {255, 255, 255, in[0]};
        case kTexFormatARGB4444:
        {
            const uint16_t w = LoadWord(texel);
            // Multiplying by 17 repeats the four bits: 8 becomes 136 and 15 becomes 255.
            return {uint8_t(((w >> 8) & 15) * 17), uint8_t(((w >> 4) & 15) * 17), uint8_t((w & 15) * 17), uint8_t((w >> 12) * 17)};
        }
        case kTexFormatRGB24: return {in[0], in[1], in[2], 255};
        case kTexFormatRGBA32: return {in[0], in[1], in[2], in[3]};
        case kTexFormatARGB32: return {in[1], in[2], in[3], in[0]};
        case kTexFormatRGB565:
        {
            const uint16_t w = LoadWord(texel);
            // Six bits widen by two, so 63 gives 252 | 3 = 255 and 32 gives 128 | 2 = 130.
            const uint32_t g = (w >> 5) & 63;
            return {widen5(w >> 11), uint8_t((g << 2) | (g >> 4)), widen5(w & 31), 255};
        }
        case kTexFormatBGR24: return {in[2], in[1], in[0], 255};
        case kTexFormatRGBA4444:
        {
            const uint16_t w = LoadWord(texel);
            return {uint8_t((w >> 12) * 17), uint8_t(((w >> 8) & 15) * 17), uint8_t(((w >> 4) & 15) * 17), uint8_t((w & 15) * 17)};
        }
        case kTexFormatBGRA32: return {in[2], in[1], in[0], in[3]};
        case kTexFormatABGR32: return {in[3], in[2], in[1], in[0]};
        case kTexFormatLuminance8: return {in[0], in[0], in[0], 255};
        case kTexFormatARGB1555:
        {
            const uint16_t w = LoadWord(texel);
            return {widen5((w >> 10) & 31), widen5((w >> 5) & 31), widen5(w & 31), uint8_t(w & 0x8000 ? 255 : 0)};
        }
        case kTexFormatARGBFloat:
        case kTexFormatRHalf:
        case kTexFormatRGHalf:
        case kTexFormatRGBAHalf:
        case kTexFormatRFloat:
        case kTexFormatRGFloat:
        case kTexFormatRGBAFloat:
        case kTexFormatRGBFloat:
        case kTexFormatRGB9E5:
        {
            // Values beyond 0..1 are limited by Q8: a stored 3.5 becomes 255, a negative value 0.
            const FloatColorRGBA c = DecodeTexelFloat(texel, format);
            return {Q8(c.r), Q8(c.g), Q8(c.b), Q8(c.a)};
        }
        default:
            ReportError(kReaderMessage);
            return {255, 255, 255, 255};
    }
}

void SetTexel(const ImageView& view, int32_t x, int32_t y, bool clampU, bool clampV, const FloatColorRGBA& color)
{
    // An empty view is ignored without a message.
    if (view.data == nullptr || view.width <= 0 || view.height <= 0)
        return;
    // A coordinate outside the image still writes: it lands on the texel that wrapping or clamping
    // picks.
    const int32_t wx = WrapTexelCoordinate(x, view.width, clampU);
    const int32_t wy = WrapTexelCoordinate(y, view.height, clampV);
    // Uses the row size of the view, so padded rows work here, unlike in TexelAt. The result is
    // dropped, leaving the log message as the one sign of a format that cannot be written.
    EncodeTexelFloat(static_cast<uint8_t*>(view.data) + int64_t(wy) * view.rowBytes + int64_t(wx) * BytesPerPixelOfFormat(view.format),
        color, view.format);
}

// The size of the buffer DecodeCompressedRegion fills, counted in whole blocks. For x = 3 and w =
// 2 the texels 3 and 4 lie in two blocks, so eight texels across; with one row of blocks that is 8
// * 4 * 4 = 128 bytes, or 512 for BC6H. The rounding has to stay the same in both functions.
uint64_t CompressedRegionBytes(int32_t format, int32_t x, int32_t y, int32_t w, int32_t h)
{
    const int64_t across = (int64_t(x) + w + 3) / 4 - int64_t(x) / 4;
    const int64_t down = (int64_t(y) + h + 3) / 4 - int64_t(y) / 4;
    return uint64_t(across * 4) * uint64_t(down * 4) * (format == kTexFormatBC6H ? 16u : 4u);
}

bool DecodeCompressedRegion(const void* data, int32_t width, int32_t height, int32_t format, int32_t x, int32_t y,
    int32_t w, int32_t h, void* region, int32_t& regionWidth)
{
    // Fails without a message, and before regionWidth is written. The sums are 64-bit so that a
    // large x or w cannot wrap round and pass.
    if (!IsDecodableBlockFormat(format) || data == nullptr || x < 0 || y < 0 || w <= 0 || h <= 0 ||
        int64_t(x) + w > width || int64_t(y) + h > height)
        return false;
    // A partly used block at the right edge is stored whole: a level 10 texels wide has 3 blocks
    // to a row.
    const int64_t levelAcross = (int64_t(width) + 3) / 4;
    const int64_t firstBlockX = x / 4, firstBlockY = y / 4;
    const int64_t across = (int64_t(x) + w + 3) / 4 - firstBlockX;
    const int64_t down = (int64_t(y) + h + 3) / 4 - firstBlockY;
    const int64_t blockBytes = BlockBytesOf(format);
    // BC6H is unpacked to four floats per texel because its values can exceed 1; the other formats
    // become four bytes.
    const int64_t pixelBytes = format == kTexFormatBC6H ? 16 : 4;
    regionWidth = int32_t(across * 4);
    const int32_t destinationFormat = format == kTexFormatBC6H ? kTexFormatRGBAFloat : kTexFormatRGBA32;
    // One row of blocks at a time: the blocks of a row of the region are contiguous in the level.
    for (int64_t row = 0; row < down; ++row)
    {
        // Steps by the blocks of the whole level, not of the region, to reach the next row of
        // blocks.
        const auto* blocks = static_cast<const uint8_t*>(data) + ((firstBlockY + row) * levelAcross + firstBlockX) * blockBytes;
        auto* out = static_cast<uint8_t*>(region) + row * 4 * regionWidth * pixelBytes;
        // On a failure part way down, the rows already unpacked stay in the region.
        if (!DecodeCompressedBlocksToPixels(format, destinationFormat, int32_t(across * 4), 4, blocks, regionWidth, 4, out))
            return false;
    }
    return true;
}

FloatColorRGBA GetImageTexel(const void* data, int32_t width, int32_t height, int32_t format, bool clampU, bool clampV,
    int32_t x, int32_t y)
{
    // Wrapping comes before the format is looked at, so the block path also receives coordinates
    // inside the image. An empty image gives 0 here and is turned away further on.
    const int32_t wx = WrapTexelCoordinate(x, width, clampU);
    const int32_t wy = WrapTexelCoordinate(y, height, clampV);
    if (IsDecodableBlockFormat(format))
    {
        // Room for one block at the larger size, 16 texels of 16 bytes.
        uint8_t block[16 * 16];
        int32_t regionWidth = 0;
        if (!DecodeCompressedRegion(data, width, height, format, wx, wy, 1, 1, block, regionWidth))
            return {1, 1, 1, 1};
        // The region starts at the corner of the block, not at the texel. For (6, 5) the block
        // begins at (4, 4) and the index is 1 * 4 + 2 = 6.
        const int index = (wy % 4) * 4 + wx % 4;
        if (format == kTexFormatBC6H)
        {
            FloatColorRGBA c;
            std::memcpy(&c, block + index * 16, 16);
            return c;
        }
        const uint8_t* p = block + index * 4;
        constexpr float k = 1.0f / 255.0f;
        return {p[0] * k, p[1] * k, p[2] * k, p[3] * k};
    }
    if (IsOtherCompressedFormat(format))
    {
        ReportError(kReaderMessage);
        return {1, 1, 1, 1};
    }
    if (data == nullptr || width <= 0 || height <= 0)
        return {1, 1, 1, 1};
    return DecodeTexelFloat(TexelAt(data, width, format, wx, wy), format);
}

namespace
{
// The first texel of a bilinear footprint as an int32: a position far outside the image is first
// brought to where clamping or repeating puts it anyway (std::fmod is exact), so any float a
// script passes converts without overflow.
int32_t BilinearTexelIndex(float position, int32_t size, bool clamp)
{
    // NaN has no place in the image and cannot be converted to an int, so it is taken as 0.
    if (std::isnan(position) || size <= 0)
        return 0;
    // The limits lie one step outside the image so that both texels of the pair still clamp to the
    // same edge: -1 and 0 both give texel 0, while size and size + 1 both give the last one.
    if (clamp)
        return int32_t(std::clamp(position, -1.0f, float(size)));
    // Infinity has no remainder, as std::fmod would return NaN.
    if (!std::isfinite(position))
        return 0;
    // The sign is kept: -5 with size 4 gives -1, which WrapTexelCoordinate then turns into 3, the
    // same as for -5 itself.
    return int32_t(std::fmod(position, float(size)));
}
} // namespace

FloatColorRGBA SampleImageBilinear(const void* data, int32_t width, int32_t height, int32_t format, bool clampU,
    bool clampV, float u, float v)
{
    if (IsOtherCompressedFormat(format))
    {
        ReportError(kReaderMessage);
        return {1, 1, 1, 1};
    }
    // No half-texel shift is applied, so texel i is met exactly at u = i / width: with width 4, u
    // = 0.5 gives 2.0, texel 2 with weight 0 for its neighbour.
    const float fx = u * float(width), fy = v * float(height);
    const float x0f = std::floor(fx), y0f = std::floor(fy);
    const float tx = fx - x0f, ty = fy - y0f;
    const int32_t x0 = BilinearTexelIndex(x0f, width, clampU), y0 = BilinearTexelIndex(y0f, height, clampV);
    FloatColorRGBA c[4];
    // Away from the right and bottom edges the four texels form a plain rectangle, so a block they
    // share is unpacked once instead of four times. At an edge, wrapping may send a neighbour to
    // the opposite side, which a rectangle cannot express.
    if (IsDecodableBlockFormat(format) && x0 >= 0 && y0 >= 0 && int64_t(x0) + 1 < width && int64_t(y0) + 1 < height)
    {
        if (!GetImageRectangle(data, width, height, format, x0, y0, 2, 2, c))
            return {1, 1, 1, 1};
    }
    else if (!IsDecodableBlockFormat(format) && data != nullptr && width > 0 && height > 0)
    {
        // The footprint of an uncompressed level: each axis wrapped once, the format's coding
        // chosen once for the four texels.
        const int32_t xs[2] = {WrapTexelCoordinate(x0, width, clampU), WrapTexelCoordinate(int64_t(x0) + 1, width, clampU)};
        const int32_t ys[2] = {WrapTexelCoordinate(y0, height, clampV), WrapTexelCoordinate(int64_t(y0) + 1, height, clampV)};
        DispatchTexelRun(format, [&](auto constantFormat) {
            // Bit 0 of i picks the column and bit 1 the row, giving the order the blend expects:
            // top pair first, then bottom pair.
            for (int i = 0; i < 4; ++i)
                c[i] = DecodeTexel(TexelAt(data, width, format, xs[i & 1], ys[i >> 1]), constantFormat);
        });
    }
    else
    {
        // Reached by block formats at an edge and by null or empty images, for which GetImageTexel
        // returns white.
        c[0] = GetImageTexel(data, width, height, format, clampU, clampV, x0, y0);
        c[1] = GetImageTexel(data, width, height, format, clampU, clampV, x0 + 1, y0);
        c[2] = GetImageTexel(data, width, height, format, clampU, clampV, x0, y0 + 1);
        c[3] = GetImageTexel(data, width, height, format, clampU, clampV, x0 + 1, y0 + 1);
    }
    // Blends each row by tx, then the two rows by ty: for 0 and 1 in both rows and tx = 0.25 the
    // result is 0.25.
    const auto mix = [&](float FloatColorRGBA::* ch) {
        return (c[0].*ch * (1 - tx) + c[1].*ch * tx) * (1 - ty) + (c[2].*ch * (1 - tx) + c[3].*ch * tx) * ty;
    };
    return {mix(&FloatColorRGBA::r), mix(&FloatColorRGBA::g), mix(&FloatColorRGBA::b), mix(&FloatColorRGBA::a)};
}

// Checks everything before the first write, so false means the image is unchanged. The order of
// the checks decides which message a call with several mistakes gets.
bool SetImageRectangle(void* data, int32_t width, int32_t height, int32_t format, int32_t x, int32_t y, int32_t w,
    int32_t h, int64_t colorCount, const FloatColorRGBA* colors)
{
    if (IsDecodableBlockFormat(format) || IsOtherCompressedFormat(format))
    {
        ReportError(kWriterMessage);
        return false;
    }
    if (h <= 0 || w <= 0)
    {
        ReportError(kPositiveMessage);
        return false;
    }
    // Multiplied in 64 bits: 65536 * 65536 would wrap to 0 in 32. Extra colours beyond w * h are
    // allowed and ignored.
    if (int64_t(w) * h > INT32_MAX || colorCount < int64_t(w) * h)
    {
        ReportError("Array size must be at least width*height");
        return false;
    }
    // The rectangle must lie wholly inside; it is neither clipped nor wrapped.
    if (y < 0 || x < 0 || int64_t(x) + w > width || int64_t(y) + h > height)
    {
        ReportError("Texture rectangle is out of bounds");
        return false;
    }
    // A narrower list than EncodeTexel has: BGRA32, for one, can be encoded texel by texel but is
    // refused here.
    switch (format)
    {
        case kTexFormatAlpha8: case kTexFormatRGB24: case kTexFormatRGBA32: case kTexFormatARGB32: case kTexFormatRGB565:
        case kTexFormatRHalf: case kTexFormatRGHalf: case kTexFormatRGBAHalf: case kTexFormatRFloat: case kTexFormatRGFloat:
        case kTexFormatRGBAFloat: case kTexFormatRGB9E5:
            break;
        default:
            ReportError(kWriterMessage);
            return false;
    }
    // Rows of the image are taken as packed without padding, and the colours as w to a row.
    const int64_t bpp = BytesPerPixelOfFormat(format);
    for (int64_t row = 0; row < h; ++row)
        for (int64_t column = 0; column < w; ++column)
            EncodeTexelFloat(static_cast<uint8_t*>(data) + ((y + row) * width + x + column) * bpp, colors[row * w + column], format);
    return true;
}

namespace
{
// Tests y before x in both the negative and the upper check, so with both wrong the message speaks
// of y.
bool CheckReadRectangle(int32_t width, int32_t height, int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (h <= 0 || w <= 0)
    {
        ReportError(kPositiveMessage);
        return false;
    }
    if (y < 0 || x < 0)
    {
        ReportError(FormatString("Texture rectangle is out of bounds (%d < 0)", y < 0 ? y : x).c_str());
        return false;
    }
    if (int64_t(y) + h > height)
    {
        ReportError(FormatString("Texture rectangle is out of bounds (%d + %d > %d)", y, h, height).c_str());
        return false;
    }
    // For a width of 16, x = 12 and w = 8 the message ends in (12 + 8 > 16).
    if (int64_t(x) + w > width)
    {
        ReportError(FormatString("Texture rectangle is out of bounds (%d + %d > %d)", x, w, width).c_str());
        return false;
    }
    return true;
}

// Differs from the list for writing: BGRA32 is accepted, while the one-channel and two-channel
// float and half formats are not. Block formats are handled before this list is consulted.
bool IsRectangleReadFormat(int32_t format)
{
    switch (format)
    {
        case kTexFormatAlpha8: case kTexFormatRGB24: case kTexFormatRGBA32: case kTexFormatARGB32: case kTexFormatRGB565:
        case kTexFormatBGRA32: case kTexFormatRGBAHalf: case kTexFormatRGBAFloat: case kTexFormatRGB9E5:
            return true;
        default:
            return false;
    }
}

// One reader for both colour types. The callbacks turn a source texel into Color: fromBytes takes
// four unpacked bytes, fromFloats the four floats of BC6H, and fromTexel a texel in the image's
// own format. The destination needs room for w * h colours.
template<typename Color, typename FromBytes, typename FromFloats, typename FromTexel>
bool ReadRectangle(const void* data, int32_t width, int32_t height, int32_t format, int32_t x, int32_t y, int32_t w,
    int32_t h, Color* destination, FromBytes fromBytes, FromFloats fromFloats, FromTexel fromTexel)
{
    if (!CheckReadRectangle(width, height, x, y, w, h))
        return false;
    if (IsDecodableBlockFormat(format))
    {
        dynamic_array<uint8_t> region(kMemTempAlloc);
        // The rectangle has been checked by now, so the size comes from valid numbers. A failed
        // allocation returns false without a message.
        if (!region.resize_uninitialized(size_t(CompressedRegionBytes(format, x, y, w, h))))
            return false;
        int32_t regionWidth = 0;
        if (!DecodeCompressedRegion(data, width, height, format, x, y, w, h, region.data(), regionWidth))
            return false;
        const int64_t pixelBytes = format == kTexFormatBC6H ? 16 : 4;
        // The region begins at a block corner: for x = 5 it starts at texel 4, so the first wanted
        // column is 1.
        const int64_t offsetX = x % 4, offsetY = y % 4;
        for (int64_t row = 0; row < h; ++row)
            for (int64_t column = 0; column < w; ++column)
            {
                const uint8_t* p = region.data() + ((offsetY + row) * regionWidth + offsetX + column) * pixelBytes;
                destination[row * w + column] = format == kTexFormatBC6H ? fromFloats(p) : fromBytes(p);
            }
        return true;
    }
    // Has to precede the list below, so that these formats get the message about partial
    // decompression and not the general one.
    if (IsOtherCompressedFormat(format))
    {
        ReportError("Cannot access pixel data of compressed texture formats which cannot be partially decompressed (such as Crunch).");
        return false;
    }
    if (!IsRectangleReadFormat(format))
    {
        ReportError(kReaderMessage);
        return false;
    }
    // Each row of the destination follows directly on the one before, whatever the image's width.
    for (int64_t row = 0; row < h; ++row)
        for (int64_t column = 0; column < w; ++column)
            destination[row * w + column] = fromTexel(TexelAt(data, width, format, x + column, y + row));
    return true;
}
} // namespace

bool GetImageRectangle(const void* data, int32_t width, int32_t height, int32_t format, int32_t x, int32_t y, int32_t w,
    int32_t h, FloatColorRGBA* destination)
{
    constexpr float k = 1.0f / 255.0f;
    return ReadRectangle(data, width, height, format, x, y, w, h, destination,
        [](const uint8_t* p) { return FloatColorRGBA{p[0] * k, p[1] * k, p[2] * k, p[3] * k}; },
        [](const uint8_t* p) {
            // The copy relies on FloatColorRGBA being four floats in the order r, g, b, a.
            FloatColorRGBA c;
            std::memcpy(&c, p, 16);
            return c;
        },
        [format](const uint8_t* texel) { return DecodeTexelFloat(texel, format); });
}

bool GetImageRectangle32(const void* data, int32_t width, int32_t height, int32_t format, int32_t x, int32_t y,
    int32_t w, int32_t h, ByteColorRGBA* destination)
{
    return ReadRectangle(data, width, height, format, x, y, w, h, destination,
        [](const uint8_t* p) { return ByteColorRGBA{p[0], p[1], p[2], p[3]}; },
        [](const uint8_t* p) {
            // BC6H values are limited to 0..1 and rounded here, so brightness above 1 is lost in
            // the byte version, while GetImageRectangle keeps it.
            float f[4];
            std::memcpy(f, p, 16);
            return ByteColorRGBA{Q8(f[0]), Q8(f[1]), Q8(f[2]), Q8(f[3])};
        },
        [format](const uint8_t* texel) { return DecodeTexel32(texel, format); });
}
