/*
 * Runs PackTextures against in-memory fakes and checks the atlas size, format, rectangles, bytes
 * and log messages it leaves behind. One texture class plays both roles: a test builds source
 * textures, passes pointers to them with the fixture's services and empty atlas, the packer gives
 * the atlas storage through CreatePixelStorage and writes into it, and the test reads the result
 * back through PixelAt or the raw bytes. The fakes also record the arguments and modes they are
 * called with, so a test can check how a result was reached. Buffer sizes, level offsets and the
 * services' size query share one byte-count function, which keeps the layouts in agreement. The
 * records pile up between calls, so a test that packs once per table row has to call Reset before
 * each pack.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Math/Packing/AtlasTextureAccess.h"
#include "Runtime/Math/Packing/PackTextures.h"
#include "Runtime/Math/Rect.h"

namespace
{
    // Byte count of one tightly packed image. The texture's level layout and ComputeImageByteSize
    // both rely on it, so a change here moves both sides together.
    size_t PackTestImageBytes(int32_t width, int32_t height, int32_t format)
    {
        // An empty image takes no bytes; without this a negative side could turn into a huge
        // size_t.
        if (width <= 0 || height <= 0)
            return 0;
        switch (format)
        {
            case kAtlasFormatDXT1:
                // Sides round up to whole 4 x 4 blocks, so a 6 x 6 image takes 2 x 2 blocks, or 32
                // bytes in DXT1 and 64 in DXT5.
                return static_cast<size_t>((width + 3) / 4) * ((height + 3) / 4) * 8;
            case kAtlasFormatDXT5:
                return static_cast<size_t>((width + 3) / 4) * ((height + 3) / 4) * 16;
            case kAtlasFormatARGB4444:
            case kAtlasFormatRGBA4444:
                return static_cast<size_t>(width) * height * 2;
            default:
                // Casting the first factor makes the whole product size_t. With a 64-bit size_t,
                // 32768 x 32768 x 4 = 2^32 is still counted correctly, where int32_t would
                // overflow.
                return static_cast<size_t>(width) * height * 4;
        }
    }

    // Meant for uncompressed formats. A block format also gets 4 here, so row pitches and pixel
    // offsets built from this value describe uncompressed images only.
    int32_t PackTestBytesPerPixel(int32_t format)
    {
        return format == kAtlasFormatARGB4444 || format == kAtlasFormatRGBA4444 ? 2 : 4;
    }

    struct PackTestColor
    {
        uint8_t r, g, b, a;
        // Exact match on all four channels, alpha included, so a test colour has to survive its
        // trip through the packer without rounding.
        bool operator==(const PackTestColor& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    };

    // Decodes one pixel to RGBA whatever the storage order, so tests and blits can compare colours
    // across formats. Unlisted formats are read as four bytes in RGBA order.
    PackTestColor ReadPackTestPixel(const uint8_t* p, int32_t format)
    {
        switch (format)
        {
            case kAtlasFormatARGB32:
                // Alpha comes first in memory: the bytes FF 0A 14 1E decode to r 10, g 20, b 30, a
                // 255.
                return { p[1], p[2], p[3], p[0] };
            case kAtlasFormatARGB4444:
            case kAtlasFormatRGBA4444:
            {
                // The 16-bit value is assembled low byte first, independent of the host's byte
                // order, and n[0] is its highest nibble.
                const uint16_t v = static_cast<uint16_t>(p[0] | (p[1] << 8));
                const uint8_t n[4] = { static_cast<uint8_t>((v >> 12) & 15), static_cast<uint8_t>((v >> 8) & 15),
                    static_cast<uint8_t>((v >> 4) & 15), static_cast<uint8_t>(v & 15) };
                // Multiplying by 17 spreads 0..15 evenly over 0..255 (0 gives 0, 8 gives 136, 15
                // gives 255), so full intensity stays full.
                if (format == kAtlasFormatRGBA4444)
                    return { static_cast<uint8_t>(n[0] * 17), static_cast<uint8_t>(n[1] * 17), static_cast<uint8_t>(n[2] * 17),
                        static_cast<uint8_t>(n[3] * 17) };
                return { static_cast<uint8_t>(n[1] * 17), static_cast<uint8_t>(n[2] * 17), static_cast<uint8_t>(n[3] * 17),
                    static_cast<uint8_t>(n[0] * 17) };
            }
            default:
                return { p[0], p[1], p[2], p[3] };
        }
    }

    // Inverse of ReadPackTestPixel; the two must keep the same byte and nibble order or every blit
    // would swap channels.
    void WritePackTestPixel(uint8_t* p, int32_t format, const PackTestColor& c)
    {
        switch (format)
        {
            case kAtlasFormatARGB32:
                p[0] = c.a; p[1] = c.r; p[2] = c.g; p[3] = c.b;
                break;
            case kAtlasFormatARGB4444:
            case kAtlasFormatRGBA4444:
            {
                // Division truncates, so in the 4444 formats only multiples of 17 come back
                // unchanged: 255 / 17 = 15 reads back as 255, while 128 / 17 = 7 reads back as
                // 119.
                const uint16_t r = c.r / 17, g = c.g / 17, b = c.b / 17, a = c.a / 17;
                const uint16_t v = format == kAtlasFormatRGBA4444 ? static_cast<uint16_t>(r << 12 | g << 8 | b << 4 | a)
                                                                   : static_cast<uint16_t>(a << 12 | r << 8 | g << 4 | b);
                p[0] = static_cast<uint8_t>(v & 255);
                p[1] = static_cast<uint8_t>(v >> 8);
                break;
            }
            default:
                p[0] = c.r; p[1] = c.g; p[2] = c.b; p[3] = c.a;
        }
    }

    // A texture whose pixels are one vector of every level, tightly packed. Colour level j with
    // colours[j]; a texture "not in memory" answers CopyMipToImage with its level-0 colour.
    class PackTestTexture : public AtlasTexture
    {
    public:
        // Storage is allocated and coloured only for a texture in memory. Compressed levels stay
        // zero, because Fill writes single pixels and not blocks; tests mark those bytes with
        // MarkCompressed.
        PackTestTexture(const char* name, int32_t width, int32_t height, int32_t format, bool mips, bool inMemory,
            std::vector<PackTestColor> colors = { { 255, 0, 0, 255 } })
            : m_Name(name), m_Width(width), m_Height(height), m_Format(format), m_Mips(mips), m_InMemory(inMemory), m_Colors(colors)
        {
            if (inMemory)
                Allocate();
            // Levels beyond the last colour reuse it: an 8 x 8 mip-mapped texture has four levels,
            // so with three colours level 3 repeats colour 2. The colour list must not be empty.
            if (inMemory && !IsAtlasCompressedFormat(format))
                for (int32_t level = 0; level < MipLevelsForSize(); ++level)
                    Fill(level, m_Colors[std::min<size_t>(level, m_Colors.size() - 1)]);
        }

        int32_t GetWidth() const override { return m_Width; }
        int32_t GetHeight() const override { return m_Height; }
        bool HasMipMap() const override { return m_Mips; }
        int32_t GetTextureFormat() const override { return m_Format; }
        bool GetPixelData(AtlasPixelData& out) const override
        {
            if (!m_InMemory)
                return false;
            // The pointer refers to m_Data itself, without a copy, so it is good only while the
            // texture lives and its storage is not allocated again.
            out.data = const_cast<uint8_t*>(m_Data.data());
            out.size = m_Data.size();
            out.format = m_Format;
            return true;
        }
        const char* GetName() const override { return m_Name.c_str(); }
        int32_t MipLevelsForSize() const override
        {
            if (!m_Mips)
                return 1;
            int32_t levels = 1;
            // Halves the longer side down to 1: 16 x 8 goes 16, 8, 4, 2, 1 and has five levels. A
            // texture with no size still counts one level.
            for (int32_t side = std::max(m_Width, m_Height); side > 1; side /= 2)
                ++levels;
            return levels;
        }
        bool CreatePixelStorage(int32_t width, int32_t height, int32_t format, uint32_t creationFlags, int32_t imageCount,
            int32_t reserved0, intptr_t reserved1) override
        {
            // Bit 0 of the creation flags asks for mip levels; the other bits are ignored.
            const bool mipMaps = (creationFlags & 1u) != 0;
            // Recorded before the refusal check, so a test can inspect the request even when
            // storage is denied.
            m_CreateArguments = { width, height, format, mipMaps ? 1 : 0, imageCount, reserved0, int32_t(reserved1) };
            // A refusal leaves size, format and pixels as they were.
            if (m_RefuseStorage)
                return false;
            // Size, format and mip flag must be set before Allocate, which derives the buffer
            // length from them.
            m_Width = width;
            m_Height = height;
            m_Format = format;
            m_Mips = mipMaps;
            m_InMemory = true;
            Allocate();
            // Garbage the packer must clear.
            std::fill(m_Data.begin(), m_Data.end(), 0xCD);
            return true;
        }
        // Each fake owns its vector and shares it with nobody, so there is nothing to detach; it
        // just reports whether pixels exist.
        bool MakePixelDataUnique() override { return m_InMemory; }
        // The view points into m_Data at the start of the requested level, and the face is ignored
        // because there is a single image. On failure the output is left untouched.
        bool GetImageView(AtlasImageView& out, int32_t, int32_t mipLevel) const override
        {
            if (!m_InMemory || mipLevel >= MipLevelsForSize())
                return false;
            out.format = m_Format;
            // Each level halves the side, but never below 1: 16 x 8 at level 4 is 1 x 1, although
            // 8 >> 4 is 0.
            out.width = std::max(1, m_Width >> mipLevel);
            out.height = std::max(1, m_Height >> mipLevel);
            out.rowBytes = out.width * PackTestBytesPerPixel(m_Format);
            out.data = const_cast<uint8_t*>(m_Data.data()) + LevelOffset(mipLevel);
            return true;
        }
        bool GetWritableImageView(AtlasImageView& out, int32_t face, int32_t mipLevel) override
        {
            return GetImageView(out, face, mipLevel);
        }
        void RegenerateMips() override { ++m_RegenerateCount; }
        // Paints the whole target in one colour whatever its size, so no scaling takes place here;
        // a test checks the requested scaling through the recorded arguments.
        void CopyMipToImage(const AtlasImageView& image, int32_t blitMode, bool chooseLevel, int32_t face) override
        {
            m_CopyMipArguments = { blitMode, chooseLevel ? 1 : 0, face };
            for (int32_t y = 0; y < image.height; ++y)
                for (int32_t x = 0; x < image.width; ++x)
                    WritePackTestPixel(image.data + y * image.rowBytes + x * 4, image.format, m_Colors[0]);
        }
        void ClearReadableFlags() override { m_Readable = false; }
        void ApplyLoadedState(int32_t mode) override { m_AppliedModes.push_back(mode); }

        // Start of a level in m_Data, as the sum of the levels before it. Passing the level count
        // gives the total size, which is how Allocate uses it.
        size_t LevelOffset(int32_t level) const
        {
            size_t offset = 0;
            for (int32_t j = 0; j < level; ++j)
                offset += LevelBytes(j);
            return offset;
        }
        // Size of one level. A 16 x 8 DXT1 texture has 64 bytes at level 0, 16 at level 1 and 8 at
        // each smaller level.
        size_t LevelBytes(int32_t level) const
        {
            // The smallest compressed level is still one whole block, so a 2 x 1 level is counted
            // as 4 x 4.
            if (IsAtlasCompressedFormat(m_Format))
                return PackTestImageBytes(std::max(4, m_Width >> level), std::max(4, m_Height >> level), m_Format);
            return PackTestImageBytes(std::max(1, m_Width >> level), std::max(1, m_Height >> level), m_Format);
        }
        // For uncompressed textures in memory and coordinates inside the level; the result of
        // GetImageView is not checked.
        PackTestColor PixelAt(int32_t level, int32_t x, int32_t y) const
        {
            AtlasImageView view;
            GetImageView(view, 0, level);
            return ReadPackTestPixel(view.data + y * view.rowBytes + x * PackTestBytesPerPixel(m_Format), m_Format);
        }
        // Has the same limits as PixelAt, which is why the constructor calls it only after
        // Allocate and only for uncompressed formats.
        void Fill(int32_t level, const PackTestColor& color)
        {
            AtlasImageView view;
            GetImageView(view, 0, level);
            for (int32_t y = 0; y < view.height; ++y)
                for (int32_t x = 0; x < view.width; ++x)
                    WritePackTestPixel(view.data + y * view.rowBytes + x * PackTestBytesPerPixel(m_Format), m_Format, color);
        }

        std::string m_Name;
        int32_t m_Width, m_Height, m_Format;
        bool m_Mips, m_InMemory;
        std::vector<PackTestColor> m_Colors;
        std::vector<uint8_t> m_Data;
        // Set by a test to make CreatePixelStorage fail.
        bool m_RefuseStorage = false;
        // Only ever goes from true to false, so a reused atlas must be replaced to get it back.
        bool m_Readable = true;
        int m_RegenerateCount = 0;
        // One entry per ApplyLoadedState call, so the length tells how often the atlas was
        // finished and an empty list that it never was.
        std::vector<int32_t> m_AppliedModes;
        // Width, height, format, mip flag, image count and the two trailing arguments, in that
        // order. Still empty means that storage was never asked for.
        std::vector<int32_t> m_CreateArguments;
        // Blit mode, level-choosing flag and face of the latest call; empty if the packer never
        // used the texture's own copy.
        std::vector<int32_t> m_CopyMipArguments;

    private:
        // Zeroes every level and replaces earlier storage, which invalidates views and pointers
        // handed out before.
        void Allocate() { m_Data.assign(LevelOffset(MipLevelsForSize()), 0); }
    };

    // Does the image work for the packer on plain memory, with a size limit and a format list that
    // tests can change. Its methods are const, so the blit record has to be mutable.
    class PackTestServices : public AtlasImageServices
    {
    public:
        int32_t GetMaxTextureSize() const override { return m_MaxTextureSize; }
        bool IsFormatSupported(int32_t format) const override { return m_Supported.count(format) != 0; }
        size_t ComputeImageByteSize(int32_t width, int32_t height, int32_t format) const override
        {
            // Must agree with the layout of PackTestTexture, since offsets the packer computes
            // from this size are applied to that buffer.
            return PackTestImageBytes(width, height, format);
        }
        // Cuts the rectangle to the view instead of rejecting it: x 6, width 4 in a view 8 wide
        // gives columns 6 to 7. A rectangle wholly outside gets an empty side.
        AtlasImageView SubRect(const AtlasImageView& view, int32_t x, int32_t y, int32_t width, int32_t height) const override
        {
            AtlasImageView out;
            if (view.data == nullptr)
                return out;
            const int32_t x0 = std::clamp(x, 0, view.width), y0 = std::clamp(y, 0, view.height);
            const int32_t x1 = std::clamp(x + width, 0, view.width), y1 = std::clamp(y + height, 0, view.height);
            // Copying the view keeps the parent's rowBytes, so stepping a row in the cut-out still
            // moves a full row of the whole image.
            out = view;
            out.width = x1 - x0;
            out.height = y1 - y0;
            out.data = view.data + y0 * view.rowBytes + x0 * PackTestBytesPerPixel(view.format);
            return out;
        }
        // Converts through RGBA; mode 2 scales by nearest texel.
        void BlitImage(const AtlasImageView& destination, const AtlasImageView& source, int32_t mode) const override
        {
            // Recorded before the early return, so blits that write nothing are counted too.
            m_BlitModes.push_back(mode);
            // Decoding compressed sources is the image code's business; this stand-in only converts
            // the uncompressed formats it knows.
            if (destination.data == nullptr || source.data == nullptr || IsAtlasCompressedFormat(source.format))
                return;
            for (int32_t y = 0; y < destination.height; ++y)
                for (int32_t x = 0; x < destination.width; ++x)
                {
                    // Mode 0 maps pixels one to one and needs a source at least as large as the
                    // destination. Other modes scale: from 64 to 32 wide, destination x 5 reads
                    // source x 5 * 64 / 32 = 10.
                    const int32_t sx = mode == 0 ? x : x * source.width / destination.width;
                    const int32_t sy = mode == 0 ? y : y * source.height / destination.height;
                    const PackTestColor c = ReadPackTestPixel(
                        source.data + sy * source.rowBytes + sx * PackTestBytesPerPixel(source.format), source.format);
                    WritePackTestPixel(destination.data + y * destination.rowBytes + x * PackTestBytesPerPixel(destination.format),
                        destination.format, c);
                }
        }
        // Copies whole block rows. Source rows are packed tightly, while the destination advances
        // by the atlas pitch: an 8-wide DXT1 source in a 16-wide atlas copies 16 bytes per row and
        // steps 32.
        void CopyCompressedBlocks(int32_t format, const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight, uint8_t* destination,
            int32_t destinationWidth, int32_t, bool) const override
        {
            const size_t block = format == kAtlasFormatDXT1 ? 8 : 16;
            const size_t rowBytes = static_cast<size_t>((sourceWidth + 3) / 4) * block;
            const size_t pitch = static_cast<size_t>((destinationWidth + 3) / 4) * block;
            for (int32_t row = 0; row < (sourceHeight + 3) / 4; ++row)
                std::memcpy(destination + row * pitch, source + row * rowBytes, rowBytes);
        }
        // Widens each 8-byte DXT1 block to a 16-byte DXT5 block, so column and row steps differ
        // between source and destination.
        void ConvertDXT1BlocksToDXT5(const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight, uint8_t* destination,
            int32_t destinationWidth, int32_t) const override
        {
            const size_t pitch = static_cast<size_t>((destinationWidth + 3) / 4) * 16;
            const int32_t columns = (sourceWidth + 3) / 4;
            for (int32_t row = 0; row < (sourceHeight + 3) / 4; ++row)
                for (int32_t column = 0; column < columns; ++column)
                {
                    uint8_t* out = destination + row * pitch + column * 16;
                    // A DXT5 block starts with eight bytes of alpha. All ones means both end
                    // points are 255 and every index is 7, which decodes to 255, so each texel is
                    // opaque.
                    std::memset(out, 0xFF, 8);
                    // The colour half of the block is the DXT1 block, copied byte for byte.
                    std::memcpy(out + 8, source + (row * columns + column) * 8, 8);
                }
        }

        int32_t m_MaxTextureSize = 16384;
        // Tests change this to steer the choice between the 4444 formats. ARGB32 and the DXT
        // formats are not in it, and the tests still expect them as atlas formats.
        std::set<int32_t> m_Supported = { kAtlasFormatARGB4444, kAtlasFormatRGBA4444 };
        mutable std::vector<int32_t> m_BlitModes;
    };

    struct AtlasPackTestSize
    {
        int32_t width, height;
    };

    // The atlas: starts empty (no pixels) as a fresh Texture2D would.
    PackTestTexture MakePackTestAtlas()
    {
        return PackTestTexture("atlas", 0, 0, kAtlasFormatARGB32, false, false);
    }

    // Fills every compressed byte of a texture with a marker so copies can be traced.
    void MarkCompressed(PackTestTexture& texture, uint8_t marker)
    {
        // Needs a texture in memory; on one without pixels there are no bytes to mark.
        std::fill(texture.m_Data.begin(), texture.m_Data.end(), marker);
    }

    ::testing::AssertionResult RectIs(const Rectf& r, float x, float y, float w, float h)
    {
        if (r == Rectf(x, y, w, h))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ") instead of ("
                                             << x << ", " << y << ", " << w << ", " << h << ")";
    }
}

// The set-up every packing test repeats: the device services and a fresh, empty atlas.
class PackTexturesTest : public testing::Test
{
protected:
    // Starts over with default services and an empty atlas, for tables that pack once per row.
    void Reset()
    {
        // Replacing both objects also drops the recorded calls, the format list, the refusal flag
        // and the cleared readable flag of the previous row.
        m_Services = PackTestServices();
        m_Atlas = MakePackTestAtlas();
    }

    PackTestServices m_Services;
    PackTestTexture m_Atlas = MakePackTestAtlas();
};

TEST_F(PackTexturesTest, AtlasSizeAndRectanglesFollowTheTextures)
{
    struct Row
    {
        const char* name;
        std::vector<int32_t> sides;  // square textures, RGBA32 in memory
        int32_t maxSize, padding;
        int32_t atlasWidth, atlasHeight;
        std::vector<Rectf> rects;
    };
    // Rectangles are fractions of the atlas, not pixels. In the padding row, 62 + 4 = 66 would
    // pass 64, yet the atlas must stay at 64, so padding is not charged in full at the outer edge.
    // In the last row the sides go 64, 48, 36, 27: 36 + 36 = 72 is still too wide, 27 + 27 = 54
    // fits.
    const Row rows[] = {
        { "one texture fills the atlas", { 64 }, 2048, 0, 64, 64, { Rectf(0, 0, 1, 1) } },
        { "two side by side", { 64, 64 }, 2048, 0, 128, 64, { Rectf(0, 0, 0.5f, 1), Rectf(0.5f, 0, 0.5f, 1) } },
        { "border padding shrinks", { 62 }, 2048, 4, 64, 64, { Rectf(0, 0, 62.0f / 64, 62.0f / 64) } },
        { "large texture halved to the limit", { 4096 }, 1024, 0, 1024, 1024, { Rectf(0, 0, 1, 1) } },
        // 64 + 64 never fits 64: sides shrink by 3/4 until 27 + 27 fits.
        { "shrink rounds at the size limit", { 64, 64 }, 64, 0, 64, 64, { Rectf(0, 0, 27.0f / 64, 27.0f / 64), Rectf(27.0f / 64, 0, 27.0f / 64, 27.0f / 64) } },
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        std::vector<PackTestTexture> textures;
        textures.reserve(row.sides.size());
        for (int32_t side : row.sides)
            textures.emplace_back("source", side, side, kAtlasFormatRGBA32, false, true);
        // Addresses are taken in a second pass, once the vector is complete, because growth during
        // emplace_back could move the textures.
        std::vector<AtlasTexture*> pointers;
        for (PackTestTexture& t : textures)
            pointers.push_back(&t);
        // The fixture is built once per test, not per row, so the atlas of the previous row has to
        // be dropped here.
        Reset();
        std::vector<Rectf> rects(pointers.size());
        ASSERT_TRUE(PackTextures(m_Services, m_Atlas, row.maxSize, static_cast<int32_t>(pointers.size()), pointers.data(), rects.data(),
            row.padding, false, false));
        EXPECT_EQ(m_Atlas.m_Width, row.atlasWidth);
        EXPECT_EQ(m_Atlas.m_Height, row.atlasHeight);
        EXPECT_EQ(m_Atlas.m_Format, kAtlasFormatARGB32);
        // Either placement order of equal textures is sound; compare as a set.
        std::vector<Rectf> expected = row.rects;
        // Orders by x, then by y where x is equal. Sorting loses the link to the input textures,
        // which is harmless here because the textures in a row are all the same size.
        auto byX = [](const Rectf& a, const Rectf& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); };
        std::sort(expected.begin(), expected.end(), byX);
        std::sort(rects.begin(), rects.end(), byX);
        for (size_t i = 0; i < rects.size(); ++i)
            EXPECT_TRUE(RectIs(rects[i], expected[i].x, expected[i].y, expected[i].width, expected[i].height)) << "rect " << i;
    }
}

// Sets that only the second or the third placement order fits into the first atlas size; trying the
// other orders before doubling keeps them in 64 x 64.
TEST_F(PackTexturesTest, EveryOrderIsTriedBeforeTheAtlasGrows)
{
    struct Row
    {
        const char* name;
        std::vector<AtlasPackTestSize> sizes;
        std::vector<Rectf> rects;  // in input order
    };
    // Widest first stacks 64 x 28 at y 0, 60 x 8 at y 28 and 36 x 20 at y 36, ending at 56 of 64.
    // Tallest first puts 8 x 48 at x 0 and 48 x 20 beside it at x 8, ending at 56 of 64.
    const Row rows[] = {
        { "widest first", { { 36, 20 }, { 60, 8 }, { 64, 28 } },
            { Rectf(0, 0.5625f, 0.5625f, 0.3125f), Rectf(0, 0.4375f, 0.9375f, 0.125f), Rectf(0, 0, 1, 0.4375f) } },
        { "tallest first", { { 8, 48 }, { 48, 20 } }, { Rectf(0, 0, 0.125f, 0.75f), Rectf(0.125f, 0, 0.75f, 0.3125f) } },
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        std::vector<PackTestTexture> textures;
        textures.reserve(row.sizes.size());
        for (const AtlasPackTestSize& size : row.sizes)
            textures.emplace_back("source", size.width, size.height, kAtlasFormatRGBA32, false, true);
        std::vector<AtlasTexture*> pointers;
        for (PackTestTexture& t : textures)
            pointers.push_back(&t);
        Reset();
        std::vector<Rectf> rects(pointers.size());
        ASSERT_TRUE(PackTextures(m_Services, m_Atlas, 2048, static_cast<int32_t>(pointers.size()), pointers.data(), rects.data(), 0,
            false, false));
        EXPECT_EQ(m_Atlas.m_Width, 64);
        EXPECT_EQ(m_Atlas.m_Height, 64);
        // No sorting here: the sizes in a row differ, so each rectangle must belong to its own
        // input entry.
        for (size_t i = 0; i < rects.size(); ++i)
            EXPECT_TRUE(RectIs(rects[i], row.rects[i].x, row.rects[i].y, row.rects[i].width, row.rects[i].height)) << "rect " << i;
    }
}

TEST_F(PackTexturesTest, DeviceLimitCapsTheAtlas)
{
    // The device limit is below the requested 2048, so the smaller value rules and the 64 x 64
    // source is halved once to 32 x 32, filling the atlas.
    m_Services.m_MaxTextureSize = 32;
    PackTestTexture texture("big", 64, 64, kAtlasFormatRGBA32, false, true);
    AtlasTexture* list[] = { &texture };
    Rectf rect;
    ASSERT_TRUE(PackTextures(m_Services, m_Atlas, 2048, 1, list, &rect, 0, false, false));
    EXPECT_EQ(m_Atlas.m_Width, 32);
    EXPECT_EQ(m_Atlas.m_Height, 32);
    EXPECT_TRUE(RectIs(rect, 0, 0, 1, 1));
}

TEST_F(PackTexturesTest, RepeatedTextureIsPackedOnceAndNullEntriesGetEmptyRects)
{
    PackTestTexture a("a", 64, 64, kAtlasFormatRGBA32, false, true);
    PackTestTexture b("b", 64, 64, kAtlasFormatRGBA32, false, true);
    AtlasTexture* list[] = { &a, nullptr, &a, &b };
    // Seeded with values no packing yields, so an entry the packer skipped would show up, above
    // all the null one, which must be overwritten with zeros.
    Rectf rects[4] = { Rectf(9, 9, 9, 9), Rectf(9, 9, 9, 9), Rectf(9, 9, 9, 9), Rectf(9, 9, 9, 9) };
    ASSERT_TRUE(PackTextures(m_Services, m_Atlas, 2048, 4, list, rects, 0, false, false));
    EXPECT_EQ(rects[0], rects[2]);
    EXPECT_TRUE(RectIs(rects[1], 0, 0, 0, 0));
    EXPECT_NE(rects[0], rects[3]);
    // Only two textures were packed: 128 x 64, not room for three.
    EXPECT_EQ(m_Atlas.m_Width, 128);
    EXPECT_EQ(m_Atlas.m_Height, 64);
}

TEST_F(PackTexturesTest, AtlasFormatFollowsTheSources)
{
    struct Source
    {
        int32_t format;
        bool mips;
    };
    struct Row
    {
        const char* name;
        std::vector<Source> sources;
        std::set<int32_t> supported;
        int32_t expectedFormat;
    };
    // A DXT atlas needs sources that are all DXT and agree on having mips; DXT5 wins over DXT1
    // because it can hold both. A 4444 atlas needs all sources in 4444 and a supported format,
    // with ARGB4444 preferred when both are available. Everything else falls back to ARGB32.
    const Row rows[] = {
        { "all DXT1", { { kAtlasFormatDXT1, false }, { kAtlasFormatDXT1, false } }, {}, kAtlasFormatDXT1 },
        { "all DXT1 with mips", { { kAtlasFormatDXT1, true }, { kAtlasFormatDXT1, true } }, {}, kAtlasFormatDXT1 },
        { "DXT1 and DXT5", { { kAtlasFormatDXT1, false }, { kAtlasFormatDXT5, false } }, {}, kAtlasFormatDXT5 },
        { "DXT1 and RGBA32", { { kAtlasFormatDXT1, false }, { kAtlasFormatRGBA32, false } }, {}, kAtlasFormatARGB32 },
        { "DXT1 with and without mips", { { kAtlasFormatDXT1, true }, { kAtlasFormatDXT1, false } }, {}, kAtlasFormatARGB32 },
        { "4444 with ARGB4444 support", { { kAtlasFormatRGBA4444, false }, { kAtlasFormatARGB4444, false } },
            { kAtlasFormatARGB4444, kAtlasFormatRGBA4444 }, kAtlasFormatARGB4444 },
        { "4444 with RGBA4444 support", { { kAtlasFormatRGBA4444, false } }, { kAtlasFormatRGBA4444 }, kAtlasFormatRGBA4444 },
        { "4444 without support", { { kAtlasFormatRGBA4444, false } }, {}, kAtlasFormatARGB32 },
        { "4444 and RGBA32", { { kAtlasFormatRGBA4444, false }, { kAtlasFormatRGBA32, false } }, { kAtlasFormatARGB4444 }, kAtlasFormatARGB32 },
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        std::vector<PackTestTexture> textures;
        textures.reserve(row.sources.size());
        // At 16 x 16 the sources fit without shrinking, so the format depends on the row's
        // formats, mips and support alone.
        for (const Source& s : row.sources)
            textures.emplace_back("source", 16, 16, s.format, s.mips, true);
        std::vector<AtlasTexture*> pointers;
        for (PackTestTexture& t : textures)
            pointers.push_back(&t);
        Reset();
        // Has to follow Reset, which would put the default format list back.
        m_Services.m_Supported = row.supported;
        std::vector<Rectf> rects(pointers.size());
        ASSERT_TRUE(PackTextures(m_Services, m_Atlas, 2048, static_cast<int32_t>(pointers.size()), pointers.data(), rects.data(), 0, false, false));
        EXPECT_EQ(m_Atlas.m_Format, row.expectedFormat);
    }
}

TEST_F(PackTexturesTest, HalvedCompressedSourceGivesAnUncompressedAtlas)
{
    // 4096 needs two halvings to reach 1024. Blocks can be copied only at their own size, so a
    // shrunken DXT1 source rules out a DXT1 atlas.
    PackTestTexture texture("dxt", 4096, 4096, kAtlasFormatDXT1, false, false);
    AtlasTexture* list[] = { &texture };
    Rectf rect;
    ASSERT_TRUE(PackTextures(m_Services, m_Atlas, 1024, 1, list, &rect, 0, false, false));
    EXPECT_EQ(m_Atlas.m_Width, 1024);
    EXPECT_EQ(m_Atlas.m_Format, kAtlasFormatARGB32);
    // Not in memory: the texels came through the texture's own copy, scaled to the packing size.
    EXPECT_EQ(texture.m_CopyMipArguments, (std::vector<int32_t>{ 2, 1, 0 }));
    // The last texel of the atlas, so the copy must have covered the full 1024 x 1024 area.
    EXPECT_EQ(m_Atlas.PixelAt(0, 1023, 1023), (PackTestColor{ 255, 0, 0, 255 }));
}

TEST_F(PackTexturesTest, CompressedPlacementsStartOnBlockBoundaries)
{
    std::vector<PackTestTexture> textures;
    // Sides that are not multiples of 4 force rounding: a 6 x 6 texture covers 2 x 2 blocks, so a
    // neighbour may start at 8 but not at 6.
    const int32_t sides[] = { 6, 6, 10, 5 };
    textures.reserve(4);
    for (int32_t side : sides)
        textures.emplace_back("dxt", side, side, kAtlasFormatDXT1, false, true);
    std::vector<AtlasTexture*> pointers;
    for (PackTestTexture& t : textures)
        pointers.push_back(&t);
    std::vector<Rectf> rects(4);
    ASSERT_TRUE(PackTextures(m_Services, m_Atlas, 2048, 4, pointers.data(), rects.data(), 0, false, false));
    ASSERT_EQ(m_Atlas.m_Format, kAtlasFormatDXT1);
    for (size_t i = 0; i < rects.size(); ++i)
    {
        SCOPED_TRACE(i);
        // Turns the fraction back into texels so the start can be checked against the block grid.
        const int32_t x = static_cast<int32_t>(rects[i].x * static_cast<float>(m_Atlas.m_Width));
        const int32_t y = static_cast<int32_t>(rects[i].y * static_cast<float>(m_Atlas.m_Height));
        EXPECT_EQ(x % 4, 0);
        EXPECT_EQ(y % 4, 0);
    }
}

TEST_F(PackTexturesTest, UncompressedTexelsLandInTheirRectanglesAndGapsAreCleared)
{
    const PackTestColor red = { 255, 0, 0, 255 };
    // Alpha below 255 shows that the blit copies alpha as it is and does not blend it.
    const PackTestColor blue = { 0, 0, 255, 128 };
    PackTestTexture a("a", 30, 64, kAtlasFormatRGBA32, false, true, { red });
    PackTestTexture b("b", 30, 64, kAtlasFormatRGBA32, false, true, { blue });
    AtlasTexture* list[] = { &a, &b };
    Rectf rects[2];
    // With padding 2 the pair needs 30 + 2 + 30 = 62 columns, so it fits 64 and leaves columns
    // free to test the clearing.
    ASSERT_TRUE(PackTextures(m_Services, m_Atlas, 2048, 2, list, rects, 2, false, false));
    ASSERT_EQ(m_Atlas.m_Width, 64);
    ASSERT_EQ(m_Atlas.m_Height, 64);
    ASSERT_EQ(m_Atlas.m_Format, kAtlasFormatARGB32);
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        const int32_t x = static_cast<int32_t>(rects[i].x * 64.0f);
        const PackTestColor expected = i == 0 ? red : blue;
        EXPECT_EQ(m_Atlas.PixelAt(0, x, 0), expected);
        // The first check reads the top-left texel of the placement and this one the opposite
        // corner, so a shifted or cropped copy fails.
        EXPECT_EQ(m_Atlas.PixelAt(0, x + 29, 63), expected);
    }
    // The padding column between the two stays zero (the atlas storage started as garbage).
    const int32_t gapX = static_cast<int32_t>(std::min(rects[0].x, rects[1].x) * 64.0f) + 30;
    EXPECT_EQ(m_Atlas.PixelAt(0, gapX, 10), (PackTestColor{ 0, 0, 0, 0 }));
    // Exactly one unscaled blit per texture.
    EXPECT_EQ(m_Services.m_BlitModes, (std::vector<int32_t>{ 0, 0 }));
}

TEST_F(PackTexturesTest, EveryMipLevelIsCopiedAtTheHalvedPlacement)
{
    const PackTestColor level0 = { 10, 20, 30, 255 };
    const PackTestColor level1 = { 40, 50, 60, 255 };
    const PackTestColor level2 = { 70, 80, 90, 255 };
    // Different colours per level reveal a level copied from the wrong source level or rebuilt
    // from level 0.
    PackTestTexture a("a", 8, 8, kAtlasFormatRGBA32, true, true, { level0, level1, level2 });
    PackTestTexture b("b", 8, 8, kAtlasFormatRGBA32, true, true, { level0, level1, level2 });
    AtlasTexture* list[] = { &a, &b };
    Rectf rects[2];
    ASSERT_TRUE(PackTextures(m_Services, m_Atlas, 2048, 2, list, rects, 0, false, false));
    ASSERT_TRUE(m_Atlas.m_Mips);
    ASSERT_EQ(m_Atlas.m_Width, 16);
    ASSERT_EQ(m_Atlas.m_Height, 8);
    // Either 0 or 8, depending on the order. For 8, the far corners checked below are x 15 at
    // level 0, x 7 at level 1 and x 3 at level 2.
    const int32_t bx = static_cast<int32_t>(rects[1].x * 16.0f);
    EXPECT_EQ(m_Atlas.PixelAt(0, bx + 7, 7), level0);
    EXPECT_EQ(m_Atlas.PixelAt(1, bx / 2 + 3, 3), level1);
    EXPECT_EQ(m_Atlas.PixelAt(2, bx / 4 + 1, 1), level2);
    // The atlas's fourth level (2 x 1) holds one texel of each texture's last (1 x 1) level.
    EXPECT_EQ(m_Atlas.PixelAt(3, bx / 8, 0), level2);
}

TEST_F(PackTexturesTest, DXT1BlocksAreCopiedPerLevelUntilPlacementsLeaveTheBlockGrid)
{
    PackTestTexture a("a", 8, 8, kAtlasFormatDXT1, true, true);
    PackTestTexture b("b", 8, 8, kAtlasFormatDXT1, true, true);
    MarkCompressed(a, 0xA1);
    MarkCompressed(b, 0xB2);
    AtlasTexture* list[] = { &a, &b };
    Rectf rects[2];
    ASSERT_TRUE(PackTextures(m_Services, m_Atlas, 2048, 2, list, rects, 0, false, false));
    ASSERT_EQ(m_Atlas.m_Format, kAtlasFormatDXT1);
    ASSERT_EQ(m_Atlas.m_Width, 16);
    ASSERT_EQ(m_Atlas.m_Height, 8);
    // Equal textures may be placed in either order, so the expected markers follow the actual
    // rectangles.
    const bool aFirst = rects[0].x == 0.0f;
    const uint8_t left = aFirst ? 0xA1 : 0xB2;
    const uint8_t right = aFirst ? 0xB2 : 0xA1;
    // Level 0 is 4 x 2 blocks of 8 bytes: each texture fills a 2 x 2 block square.
    const uint8_t* level0 = m_Atlas.m_Data.data();
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(level0[(row * 4 + column) * 8], column < 2 ? left : right) << row << "," << column;
    // Level 1 (8 x 4 texels, 2 x 1 blocks): placements at x 0 and 4, one block each.
    const uint8_t* level1 = level0 + m_Atlas.LevelBytes(0);
    EXPECT_EQ(level1[0], left);
    EXPECT_EQ(level1[8], right);
    // Level 2: the right placement would start at x 2, inside a block, so nothing more is copied.
    const uint8_t* level2 = level1 + m_Atlas.LevelBytes(1);
    for (size_t i = 0; i < m_Atlas.LevelBytes(2); ++i)
        EXPECT_EQ(level2[i], 0) << i;
}

TEST_F(PackTexturesTest, DXT1SourcesInADXT5AtlasGetOpaqueAlphaBlocks)
{
    PackTestTexture dxt1("one", 4, 4, kAtlasFormatDXT1, false, true);
    PackTestTexture dxt5("five", 4, 4, kAtlasFormatDXT5, false, true);
    MarkCompressed(dxt1, 0x11);
    MarkCompressed(dxt5, 0x55);
    AtlasTexture* list[] = { &dxt1, &dxt5 };
    Rectf rects[2];
    ASSERT_TRUE(PackTextures(m_Services, m_Atlas, 2048, 2, list, rects, 0, false, false));
    ASSERT_EQ(m_Atlas.m_Format, kAtlasFormatDXT5);
    ASSERT_EQ(m_Atlas.m_Width, 8);
    ASSERT_EQ(m_Atlas.m_Height, 4);
    // The atlas is two DXT5 blocks side by side, so the second texture starts 16 bytes in.
    const uint8_t* one = m_Atlas.m_Data.data() + (rects[0].x == 0.0f ? 0 : 16);
    const uint8_t* five = m_Atlas.m_Data.data() + (rects[0].x == 0.0f ? 16 : 0);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(one[i], 0xFF) << i;
        EXPECT_EQ(one[8 + i], 0x11) << i;
    }
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(five[i], 0x55) << i;
}

TEST_F(PackTexturesTest, CompressedSourceWithoutPixelsIsNamedAndLeftBlank)
{
    // Must exist before the pack so that it is listening when the message is logged.
    LogCapture capture;
    PackTestTexture missing("FarAwayRock", 4, 4, kAtlasFormatDXT1, false, false);
    PackTestTexture present("near", 4, 4, kAtlasFormatDXT1, false, true);
    MarkCompressed(present, 0x77);
    AtlasTexture* list[] = { &missing, &present };
    Rectf rects[2];
    // An unreadable source is not a failure: the call succeeds, and the texture keeps its
    // rectangle with zeros in its 8-byte block.
    ASSERT_TRUE(PackTextures(m_Services, m_Atlas, 2048, 2, list, rects, 0, false, false));
    EXPECT_TRUE(capture.Contains("Could not read texture data for texture 'FarAwayRock'. Make sure that Read/Write access is "
                                 "enabled in the texture importer advanced settings\n"));
    const uint8_t* blank = m_Atlas.m_Data.data() + (rects[0].x == 0.0f ? 0 : 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(blank[i], 0) << i;
}

TEST_F(PackTexturesTest, RefusedAtlasStorageIsReported)
{
    LogCapture capture;
    PackTestTexture texture("t", 16, 16, kAtlasFormatRGBA32, true, true);
    AtlasTexture* list[] = { &texture };
    m_Atlas.m_RefuseStorage = true;
    Rectf rect;
    // Finishing the atlas is requested here, so the empty list of applied modes below shows that a
    // failed pack skips that step.
    EXPECT_FALSE(PackTextures(m_Services, m_Atlas, 2048, 1, list, &rect, 0, true, false));
    EXPECT_TRUE(capture.Contains("Unable to init atlas texture"));
    EXPECT_TRUE(m_Atlas.m_AppliedModes.empty());
    // Storage was asked for with the mip flag of the mip-mapped source and the fixed trailing arguments.
    EXPECT_EQ(m_Atlas.m_CreateArguments, (std::vector<int32_t>{ 16, 16, kAtlasFormatARGB32, 1, 1, -1, 0 }));
}

TEST_F(PackTexturesTest, TexturesThatNeverFitFailAfterTheShrinkRoundsWithoutMessage)
{
    LogCapture capture;
    // Five 4x4 textures cannot shrink and need more than the 8x8 limit.
    std::vector<PackTestTexture> textures;
    textures.reserve(5);
    // An 8 x 8 area holds 2 x 2 = 4 of these, so the fifth has no place.
    for (int i = 0; i < 5; ++i)
        textures.emplace_back("tiny", 4, 4, kAtlasFormatRGBA32, false, true);
    std::vector<AtlasTexture*> pointers;
    for (PackTestTexture& t : textures)
        pointers.push_back(&t);
    std::vector<Rectf> rects(5);
    EXPECT_FALSE(PackTextures(m_Services, m_Atlas, 3, 5, pointers.data(), rects.data(), 0, true, false));
    EXPECT_TRUE(capture.Empty());
    // Failure comes before any storage request, so the atlas keeps what it had.
    EXPECT_TRUE(m_Atlas.m_CreateArguments.empty());
}

TEST_F(PackTexturesTest, ApplyFinishesTheAtlasWrite)
{
    struct Row
    {
        const char* name;
        int32_t sourceFormat;
        int textureCount;
        bool makeNoLongerReadable;
        int expectedRegenerations;
    };
    // Mips are rebuilt from level 0 only when the atlas is uncompressed. An empty list succeeds as
    // well and gets the same finishing calls on the untouched atlas.
    const Row rows[] = {
        { "uncompressed atlas rebuilds mips", kAtlasFormatRGBA32, 1, false, 1 },
        { "compressed atlas keeps its mips", kAtlasFormatDXT1, 1, true, 0 },
        { "empty list still finishes", kAtlasFormatRGBA32, 0, true, 1 },
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Reset();
        PackTestTexture texture("t", 8, 8, row.sourceFormat, false, true);
        AtlasTexture* list[] = { &texture };
        Rectf rect;
        // The second-last argument asks for the finishing step and the last one for giving up
        // readability; tests that look only at placement or texels pass false for both.
        ASSERT_TRUE(PackTextures(m_Services, m_Atlas, 2048, row.textureCount, list, &rect, 0, true, row.makeNoLongerReadable));
        EXPECT_EQ(m_Atlas.m_RegenerateCount, row.expectedRegenerations);
        EXPECT_EQ(m_Atlas.m_Readable, !row.makeNoLongerReadable);
        // Exactly one apply call, with mode 0, whatever the format, count or readability.
        EXPECT_EQ(m_Atlas.m_AppliedModes, std::vector<int32_t>{ 0 });
    }
}
