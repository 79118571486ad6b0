// The 2D texture as the atlas packer's target over this subsystem's image code: the sources'
// pixels land in the atlas at the rectangles it reports, a block-compressed source beside an
// uncompressed one is decoded into the uncompressed atlas, and bad arguments build nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Math/Rect.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/TexelAccess.h"
#include "Runtime/Rendering/Textures/Tests/TextureTestFixtures.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
class Texture2DPackTexturesTest : public TextureTestBase
{
protected:
    // Makes a square texture of one colour. Red is what tells the sources apart once they are in
    // the atlas. The check is an EXPECT because GoogleTest's ASSERT macros can't be used in a
    // function that returns a value.
    Texture2D* Filled(int32_t side, uint8_t red)
    {
        Texture2D* texture = MakeTexture2D();
        EXPECT_TRUE(texture->CreatePixelStorage(side, side, kTexFormatRGBA32, 0, 1, -1, 0));
        std::vector<ByteColorRGBA> colors(size_t(side) * size_t(side), ByteColorRGBA {red, 20, 30, 255});
        texture->SetPixels32(0, colors.data(), int64_t(colors.size()));
        return texture;
    }

    /// The atlas texel under the middle of a normalised rectangle.
    ByteColorRGBA AtlasTexelAt(const Texture2D& atlas, const Rectf& rect)
    {
        // Scales the normalised centre to texels: a rectangle from 0 to 0.5 in a 16-wide atlas
        // gives 0.25 * 16 = 4. The middle is used because a small rounding error at an edge could
        // select a neighbouring source.
        const int32_t x = int32_t((rect.x + rect.width / 2) * float(atlas.GetWidth()));
        const int32_t y = int32_t((rect.y + rect.height / 2) * float(atlas.GetHeight()));
        ByteColorRGBA texel {};
        EXPECT_TRUE(atlas.GetPixelBlock32(x, y, 1, 1, 0, &texel, 0));
        return texel;
    }
};

TEST_F(Texture2DPackTexturesTest, SourcesLandAtTheRectanglesReported)
{
    Texture2D* atlas = MakeTexture2D();
    ASSERT_TRUE(atlas->CreatePixelStorage(4, 4, kTexFormatRGBA32, 0, 1, -1, 0));
    Texture2D* first = Filled(8, 200);
    Texture2D* second = Filled(4, 90);
    // A null entry and a repeated texture stand among the sources to show that the rectangles keep
    // the order of the array: entry i describes source i, even if nothing was packed for it.
    Texture2D* const sources[] = {first, nullptr, second, first};
    Rectf rects[4];
    ASSERT_TRUE(atlas->PackTextures(64, 4, sources, rects, 0, false, false));
    // The atlas starts at 4 x 4 and the largest source is 8 wide, so packing must have replaced
    // its storage.
    EXPECT_GE(atlas->GetWidth(), 8);
    EXPECT_EQ(std::memcmp(&rects[0], &rects[3], sizeof(Rectf)), 0) << "a repeated texture is packed once";
    // The null source gets an empty rectangle in place of an error, and the call as a whole still
    // succeeds.
    EXPECT_EQ(rects[1].width, 0.0f);
    EXPECT_EQ(rects[1].height, 0.0f);
    EXPECT_EQ(AtlasTexelAt(*atlas, rects[0]).r, 200);
    EXPECT_EQ(AtlasTexelAt(*atlas, rects[2]).r, 90);
}

TEST_F(Texture2DPackTexturesTest, ABlockCompressedSourceIsDecodedIntoAnUncompressedAtlas)
{
    Texture2D* atlas = MakeTexture2D();
    ASSERT_TRUE(atlas->CreatePixelStorage(4, 4, kTexFormatRGBA32, 0, 1, -1, 0));
    Texture2D* compressed = MakeTexture2D();
    ASSERT_TRUE(compressed->CreatePixelStorage(4, 4, kTexFormatDXT1, 0, 1, -1, 0));
    // One DXT1 block, both end colours pure red (RGB565 0xF800), every index 0.
    const uint8_t block[8] = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
    ASSERT_TRUE(compressed->LoadRawTextureData(block, sizeof(block)));
    Texture2D* plain = Filled(4, 10);
    Texture2D* const sources[] = {compressed, plain};
    Rectf rects[2];
    ASSERT_TRUE(atlas->PackTextures(64, 2, sources, rects, 0, false, false));
    // One uncompressed source is enough here to make the atlas uncompressed, so the block has to
    // be decoded, not copied.
    EXPECT_FALSE(IsCompressedTextureFormat(atlas->GetPixelData()->m_Format));
    const ByteColorRGBA red = AtlasTexelAt(*atlas, rects[0]);
    // The 5-bit red of 31 widens to 255, and equal end colours leave nothing to blend, so the
    // comparison can be exact.
    EXPECT_EQ(red.r, 255);
    EXPECT_EQ(red.g, 0);
    EXPECT_EQ(AtlasTexelAt(*atlas, rects[1]).r, 10);
}

TEST_F(Texture2DPackTexturesTest, BadArgumentsBuildNothing)
{
    Texture2D* atlas = MakeTexture2D();
    ASSERT_TRUE(atlas->CreatePixelStorage(4, 4, kTexFormatRGBA32, 0, 1, -1, 0));
    Rectf rect;
    Texture2D* const one[] = {Filled(4, 1)};
    // A negative count, missing sources and missing rectangles are tried one at a time, with the
    // other arguments valid, so that each check is tested by itself.
    EXPECT_FALSE(atlas->PackTextures(64, -1, one, &rect, 0, false, false));
    EXPECT_FALSE(atlas->PackTextures(64, 1, nullptr, &rect, 0, false, false));
    EXPECT_FALSE(atlas->PackTextures(64, 1, one, nullptr, 0, false, false));
    // The width of the first storage shows that the refusals came before the atlas was rebuilt.
    EXPECT_EQ(atlas->GetWidth(), 4);
}
} // namespace
