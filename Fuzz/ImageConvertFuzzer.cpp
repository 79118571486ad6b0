// Image copies between any views: random formats (accepted by images or not), sizes, padded or
// upside-down rows, modes and offsets through CopyAt, CopyConverted and BuildMipChain. Nothing
// outside the destination view changes, and a same-format mode-0 copy equals a row-by-row memcpy.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Runtime/Math/HalfFloat.h"
#include "Runtime/Rendering/Textures/Image.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
constexpr int32_t kFormats[] = {kTexFormatAlpha8, kTexFormatARGB4444, kTexFormatRGB24, kTexFormatRGBA32,
    kTexFormatARGB32, kTexFormatARGBFloat, kTexFormatRGB565, kTexFormatBGR24, kTexFormatRGBA4444, kTexFormatBGRA32,
    kTexFormatRHalf, kTexFormatRGHalf, kTexFormatRGBAHalf, kTexFormatRFloat, kTexFormatRGFloat, kTexFormatRGBAFloat,
    kTexFormatYUV422, kTexFormatRGB9E5, kTexFormatRGBFloat, kTexFormatRG16, kTexFormatR8, kTexFormatABGR32,
    kTexFormatARGB1555, kTexFormatAlpha16, kTexFormatDXT1, kTexFormatLuminance8};
constexpr uint8_t kFill = 0x5A;
constexpr int64_t kMargin = 32;

class Input
{
public:
    Input(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    uint8_t Byte() { return m_Position < m_Size ? m_Data[m_Position++] : 0; }
    const uint8_t* Rest(size_t& size) const
    {
        size = m_Size - std::min(m_Position, m_Size);
        return m_Data + std::min(m_Position, m_Size);
    }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Position = 0;
};

// A view inside a buffer with a margin all round and padded rows, upside down when asked.
struct Surface
{
    std::vector<uint8_t> buffer;
    ImageView view;
    int64_t rowBytes;   // absolute
    int64_t bpp;
    int64_t firstRow;   // offset of the lowest row in memory
};

Surface MakeSurface(Input& in, int32_t format)
{
    Surface s;
    const int32_t width = 1 + in.Byte() % 24;
    const int32_t height = 1 + in.Byte() % 24;
    const int32_t pad = in.Byte() % 5;
    const bool flipped = in.Byte() & 1;
    s.bpp = std::max(BytesPerPixelOfFormat(format), 1);
    s.rowBytes = int64_t(width) * s.bpp + pad;
    s.buffer.assign(size_t(kMargin * 2 + s.rowBytes * height), kFill);
    s.firstRow = kMargin;
    uint8_t* rowZero = s.buffer.data() + kMargin + (flipped ? s.rowBytes * (height - 1) : 0);
    s.view = MakeImageView(width, height, int32_t(flipped ? -s.rowBytes : s.rowBytes), format, rowZero);
    return s;
}

// Whether byte `i` of the buffer belongs to a pixel of the view.
bool InsideView(const Surface& s, int64_t i)
{
    const int64_t offset = i - s.firstRow;
    if (offset < 0 || offset >= s.rowBytes * s.view.height)
        return false;
    return offset % s.rowBytes < int64_t(s.view.width) * s.bpp;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool tables = (InitHalfConversionTables(), true);
    (void)tables;
    Input in(data, size);
    const int32_t sourceFormat = kFormats[in.Byte() % (sizeof(kFormats) / sizeof(kFormats[0]))];
    const int32_t destinationFormat = in.Byte() & 1 ? sourceFormat : kFormats[in.Byte() % (sizeof(kFormats) / sizeof(kFormats[0]))];
    const int32_t mode = in.Byte() % 5; // 4 is out of range
    const int32_t x = int32_t(int8_t(in.Byte())) % 8 * (in.Byte() & 1);
    const int32_t y = int32_t(int8_t(in.Byte())) % 8 * (in.Byte() & 1);
    const bool flip = in.Byte() & 1;
    const int operation = in.Byte() % 3;
    Surface source = MakeSurface(in, sourceFormat);
    Surface destination = MakeSurface(in, destinationFormat);
    size_t restSize = 0;
    const uint8_t* rest = in.Rest(restSize);
    for (size_t i = 0; i < source.buffer.size(); ++i)
        source.buffer[i] = restSize ? rest[i % restSize] : uint8_t(i);
    // Floats from fuzz bytes are any patterns, NaNs included: the copies must cope.
    const std::vector<uint8_t> before = destination.buffer;

    if (operation == 0)
        CopyAt(destination.view, x, y, source.view, in.Byte() & 1, mode, flip);
    else if (operation == 1)
        CopyConverted(source.view, destination.view, mode);
    else
    {
        // A mip chain of the destination's size, exactly sized, between guards.
        const int32_t w = destination.view.width, h = destination.view.height, d = 1 + in.Byte() % 4;
        uint64_t chain = 0;
        for (int32_t lw = w, lh = h, ld = d, level = 0; level < CountMipLevelsOfImage(uint32_t(w), uint32_t(h), uint32_t(d)); ++level)
        {
            chain += uint64_t(lw) * uint64_t(lh) * uint64_t(ld) * uint64_t(destination.bpp);
            lw = std::max(1, lw / 2);
            lh = std::max(1, lh / 2);
            ld = std::max(1, ld / 2);
        }
        std::vector<uint8_t> mips(size_t(chain + 2 * kMargin), kFill);
        std::memcpy(mips.data() + kMargin, source.buffer.data(), std::min<size_t>(size_t(chain), source.buffer.size()));
        if (IsImageFormatAccepted(destinationFormat))
            BuildMipChain(mips.data() + kMargin, w, h, d, destinationFormat);
        for (int64_t i = 0; i < kMargin; ++i)
        {
            QUELT_FUZZ_CHECK(mips[size_t(i)] == kFill, "BuildMipChain wrote before its chain");
            QUELT_FUZZ_CHECK(mips[size_t(kMargin + int64_t(chain) + i)] == kFill, "BuildMipChain wrote past its chain");
        }
        return 0;
    }

    for (size_t i = 0; i < destination.buffer.size(); ++i)
        if (!InsideView(destination, int64_t(i)))
            QUELT_FUZZ_CHECK(destination.buffer[i] == before[i], "a copy changed bytes outside its destination view");

    // Same format and unscaled (CopyConverted outside modes 1 and 2, CopyAt at the origin in
    // mode 0 without flip): a row-by-row memcpy of the overlap.
    const bool unscaledSameFormat = sourceFormat == destinationFormat &&
        ((operation == 1 && mode != 1 && mode != 2) || (operation == 0 && x == 0 && y == 0 && !flip && mode == 0));
    if (unscaledSameFormat && source.view.data != nullptr && destination.view.data != nullptr)
    {
        const int32_t rows = std::min(source.view.height, destination.view.height);
        const size_t bytes = size_t(std::min(source.view.width, destination.view.width)) * size_t(source.bpp);
        for (int32_t row = 0; row < rows; ++row)
        {
            const uint8_t* from = static_cast<const uint8_t*>(source.view.data) + int64_t(row) * source.view.rowBytes;
            const uint8_t* to = static_cast<const uint8_t*>(destination.view.data) + int64_t(row) * destination.view.rowBytes;
            QUELT_FUZZ_CHECK(std::memcmp(from, to, bytes) == 0, "a same-format copy differs from memcpy");
        }
    }
    return 0;
}
