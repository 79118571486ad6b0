// Texture copies on the tracing device over textures with readable data: the argument checks in
// their order with their messages and context objects, which device copy each form issues and
// with what, the readable bytes each form moves (whole images, one element's level, a
// rectangle with format conversion) or refuses to move, and the region checks against script
// values that would wrap a 32-bit sum.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Formats/ImageView.h"
#include "Runtime/Rendering/Textures/Kinds/Cubemap.h"
#include "Runtime/Rendering/Textures/Kinds/Texture2DArray.h"
#include "Runtime/Rendering/Textures/Kinds/Texture3D.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/Tests/TextureTestFixtures.h"
#include "Runtime/Rendering/Textures/TextureCopy.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
// The numbers under which the trace files the three device copy calls. Calls and CopyCalls look
// them up, so they must agree with the tracing device's numbering.
constexpr int32_t kCopyTextureWholeSlot = 137;
constexpr int32_t kCopyTextureElementSlot = 138;
constexpr int32_t kCopyTextureRegionSlot = 139;

// The trace's argument text of a call with these integer arguments.
std::string CopyTextureArgs(std::initializer_list<int64_t> values)
{
    // Values are joined with a comma and a space and none at the ends: {5, 0, 1} becomes "5, 0,
    // 1". The text is compared whole with the trace, so the order of the values matters too.
    std::string text;
    for (const int64_t value : values)
        text += (text.empty() ? "" : ", ") + std::to_string(value);
    return text;
}

// Seed 1 gives 1, 8, 15, 22 and so on, modulo 256. As 7 is odd, the pattern repeats only after 256
// bytes, and two different seeds differ at every position, so a copy that moved nothing can't look
// like a success.
void FillCopyTextureBytes(uint8_t* bytes, uint64_t size, uint8_t seed)
{
    for (uint64_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(seed + i * 7);
}

// Takes a copy of the bytes, so a snapshot made before a call keeps the old content whatever the
// call writes. Vectors also let gtest compare and print whole blocks.
std::vector<uint8_t> CopyTextureBytesOf(const uint8_t* bytes, uint64_t size)
{
    return std::vector<uint8_t>(bytes, bytes + size);
}
} // namespace

// Each test looks at a copy from two sides: the device calls in the trace and the readable bytes
// in memory. A refusal has to leave both untouched.
class TextureCopy : public TextureTestBase
{
protected:
    // Textures that are to be compared get different seeds. The fill covers the whole block, all
    // mips included.
    Texture2D* Make2D(int32_t width, int32_t height, int32_t format, bool mips, uint8_t seed)
    {
        Texture2D* texture = MakeTexture2D();
        EXPECT_TRUE(texture->CreatePixelStorage(width, height, format, mips ? kTexCreateMipMaps : 0u, 1, -1, 0));
        FillCopyTextureBytes(texture->GetPixelData()->GetBytes(), texture->GetPixelData()->GetByteSize(), seed);
        return texture;
    }
    // The pattern runs on from face to face. An 8 x 8 face with mips takes 340 bytes, so the next
    // one starts at another point of the pattern and a copy from the wrong face is noticed.
    Cubemap* MakeCube(int32_t side, bool mips, uint8_t seed)
    {
        Cubemap* cube = MakeTexture<Cubemap>();
        EXPECT_TRUE(cube->CreatePixelStorage(side, side, kTexFormatRGBA32, mips ? kTexCreateMipMaps : 0u, 6, -1, 0));
        FillCopyTextureBytes(cube->GetPixelData()->GetBytes(), cube->GetPixelData()->GetByteSize(), seed);
        return cube;
    }
    // Arrays keep their bytes in GetStorage() and not in the shared pixel data of 2D textures and
    // cubemaps. They are made with mips.
    Texture2DArray* MakeArray(int32_t side, int32_t layers, uint8_t seed)
    {
        Texture2DArray* array = MakeTexture<Texture2DArray>();
        EXPECT_TRUE(array->CreatePixelStorage(side, side, layers, kTexFormatRGBA32, true));
        FillCopyTextureBytes(array->GetStorage().data, array->GetStorage().dataSize, seed);
        return array;
    }
    // The depth equals the side, so a volume of side 4 has four slices at level 0 and two at level
    // 1.
    Texture3D* MakeVolume(int32_t side, uint8_t seed)
    {
        Texture3D* volume = MakeTexture<Texture3D>();
        EXPECT_TRUE(volume->CreatePixelStorage(side, side, side, kTexFormatRGBA32, true));
        FillCopyTextureBytes(volume->GetStorage().data, volume->GetStorage().dataSize, seed);
        return volume;
    }
    // No bytes are filled in, as render textures have no readable data for a copy to move. Fields
    // not set here keep the descriptor's defaults.
    RenderTexture* MakeRenderTarget(int32_t side, int32_t colorFormat)
    {
        RenderTexture* texture = MakeTexture<RenderTexture>();
        RenderTextureDescriptor desc;
        desc.width = side;
        desc.height = side;
        desc.colorFormat = colorFormat;
        texture->SetRenderTextureDesc(desc);
        return texture;
    }
    std::vector<std::string> Calls(int32_t slot) { return m_Device.GetTrace().ArgumentsOf(slot); }
    // Sums all three forms. Zero therefore rules out a fallback from one form to another, which a
    // count of a single slot would miss.
    int CopyCalls()
    {
        return m_Device.GetTrace().CountCalls(kCopyTextureWholeSlot) + m_Device.GetTrace().CountCalls(kCopyTextureElementSlot) +
               m_Device.GetTrace().CountCalls(kCopyTextureRegionSlot);
    }
    // Images lie one after another, each with its full mip chain. Face 2, level 1 of an 8 x 8
    // RGBA32 cube is at 2 * 340 + 256 = 936. Fetch the pointer again after a copy, because writing
    // can replace shared pixel data with a new block.
    static uint8_t* Level(Texture2D& texture, int32_t image, int32_t mip)
    {
        const SharedPixelData& data = *texture.GetPixelData();
        return texture.GetPixelData()->GetBytes() + data.m_ImageSize * uint64_t(image) +
               ComputeMipLevelOffset(data.m_Width, data.m_Height, data.m_Format, mip);
    }
};

TEST_F(TextureCopy, NullTexturesAreReportedFirstByEveryFormWithoutContext)
{
    Texture2D* texture = Make2D(4, 4, kTexFormatRGBA32, false, 1);
    using CopyForm = std::function<bool(Texture*, Texture*)>;
    // The four forms take different arguments. Wrapping them in one signature lets the same null
    // cases run through each, with zeros that would be valid for a real texture.
    const std::pair<const char*, CopyForm> forms[] = {
        {"whole", [](Texture* s, Texture* d) { return CopyTexture(s, d); }},
        {"element", [](Texture* s, Texture* d) { return Graphics::CopyTexture_Slice(s, 0, 0, d, 0, 0); }},
        {"all mips", [](Texture* s, Texture* d) { return Graphics::CopyTexture_Slice_AllMips(s, 0, d, 0); }},
        {"region", [](Texture* s, Texture* d) { return CopyTextureRegion(s, 0, 0, 0, 0, 1, 1, d, 0, 0, 0, 0); }},
    };
    for (const auto& [name, copy] : forms)
    {
        SCOPED_TRACE(name);
        // With both textures null the source is the one reported, so its check comes first.
        for (const auto& [src, dst, message] :
            {std::tuple<Texture*, Texture*, const char*> {nullptr, nullptr, "Graphics.CopyTexture called with null source texture"},
                {nullptr, texture, "Graphics.CopyTexture called with null source texture"},
                {texture, nullptr, "Graphics.CopyTexture called with null destination texture"}})
        {
            LogCapture log;
            EXPECT_FALSE(copy(src, dst));
            ASSERT_EQ(log.Entries().size(), 1u);
            EXPECT_EQ(log.Entries()[0].message, message);
            // No object can be blamed here, not even the texture that was given, so the id is 0 in
            // all three cases.
            EXPECT_EQ(log.Entries()[0].instanceID, 0);
            EXPECT_EQ(log.Entries()[0].type, kLogTypeError);
        }
    }
    EXPECT_EQ(CopyCalls(), 0);
}

// The checks run in the order source mip, destination mip, source element, destination element.
// The rows with several bad values pin that order down.
TEST_F(TextureCopy, ElementChecksRunInOrderAndNameTheTextureTheyBlame)
{
    // The source has one element and the destination six, both with four mips, so the counts in
    // the messages show which texture was asked.
    Texture2D* src = Make2D(8, 8, kTexFormatRGBA32, true, 1);
    Cubemap* dst = MakeCube(8, true, 2);
    struct ElementCase
    {
        int32_t srcElement, srcMip, dstElement, dstMip;
        const char* message;
        bool blamesSource;
    };
    // In the first row both destination values are bad too, but the source mip is reported. In the
    // third, source element 9 loses to destination mip 4, so both mips are checked before either
    // element. In the fourth both elements are bad and the source is named.
    const ElementCase cases[] = {
        {0, 4, 9, 9, "Graphics.CopyTexture called with invalid source mip level (got 4, have 4 mips)", true},
        {0, -1, 0, 0, "Graphics.CopyTexture called with invalid source mip level (got -1, have 4 mips)", true},
        {9, 0, 0, 4, "Graphics.CopyTexture called with invalid destination mip level (got 4, have 4 mips)", false},
        {1, 0, 6, 0, "Graphics.CopyTexture called with invalid source element index (got 1, have 1 elements/layers)", true},
        {0, 0, 6, 0, "Graphics.CopyTexture called with invalid destination element index (got 6, have 6 elements/layers)", false},
        {0, 0, -1, 0, "Graphics.CopyTexture called with invalid destination element index (got -1, have 6 elements/layers)", false},
    };
    for (const ElementCase& c : cases)
    {
        SCOPED_TRACE(c.message);
        LogCapture log;
        EXPECT_FALSE(ValidateCopyTextureElements(src, c.srcElement, c.srcMip, dst, c.dstElement, c.dstMip));
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_EQ(log.Entries()[0].message, c.message);
        EXPECT_EQ(log.Entries()[0].instanceID, c.blamesSource ? src->GetInstanceID() : dst->GetInstanceID());
    }
    LogCapture log;
    // The last valid values on each side: mip 3 of 4, element 0 of 1 and element 5 of 6.
    EXPECT_TRUE(ValidateCopyTextureElements(src, 0, 3, dst, 5, 3));
    EXPECT_TRUE(log.Empty());
}

// Being the same texture is refused outright only for the whole form. The element form refuses
// only when element and mip both match, since otherwise the bytes read and written are separate.
TEST_F(TextureCopy, ATextureOntoItselfIsRefusedWholeAndPerElementOnlyWhereElementAndMipMatch)
{
    Cubemap* cube = MakeCube(8, true, 3);
    {
        LogCapture log;
        EXPECT_FALSE(CopyTexture(cube, cube));
        EXPECT_TRUE(log.Contains("Graphics.CopyTexture(Texture, Texture) called with identical source and destination texture."));
    }
    {
        LogCapture log;
        EXPECT_FALSE(Graphics::CopyTexture_Slice(cube, 2, 1, cube, 2, 1));
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_EQ(log.Entries()[0].message, "Graphics.CopyTexture called with identical source and destination element (srcElement 2, "
                                            "srcMip 1, dstElement 2, dstMip 1).");
        EXPECT_EQ(log.Entries()[0].instanceID, cube->GetInstanceID());
    }
    EXPECT_EQ(CopyCalls(), 0);

    // Another face at the same mip is a copy of its own, on the device and in the readable data.
    const uint64_t levelBytes = ComputeMipLevelByteSize(8, 8, kTexFormatRGBA32, 1);
    // Taken before the copy, so the comparison below is with what face 2 held at the start. Level
    // 1 is 4 x 4 texels, 64 bytes.
    const std::vector<uint8_t> face2 = CopyTextureBytesOf(Level(*cube, 2, 1), levelBytes);
    LogCapture log;
    EXPECT_TRUE(Graphics::CopyTexture_Slice(cube, 2, 1, cube, 4, 1));
    EXPECT_TRUE(log.Empty());
    const TextureID id = cube->GetTextureID();
    // Each side is id, element, mip and mip count. The id is the same on both sides and only the
    // element changes.
    EXPECT_EQ(Calls(kCopyTextureElementSlot), std::vector<std::string> {CopyTextureArgs({id, 2, 1, 4, id, 4, 1, 4})});
    EXPECT_EQ(CopyTextureBytesOf(Level(*cube, 4, 1), levelBytes), face2);

    // So is another mip of the same face: a corner of level 0 into level 1.
    LogCapture mipLog;
    // A strip of two texels goes from the corner of level 0 to column 1, row 3 of level 1. Row 3
    // is the last of that 4 x 4 level, so the strip just fits.
    EXPECT_TRUE(CopyTextureRegion(cube, 2, 0, 0, 0, 2, 1, cube, 2, 1, 1, 3));
    EXPECT_TRUE(mipLog.Empty());
    EXPECT_EQ(Calls(kCopyTextureRegionSlot), std::vector<std::string> {CopyTextureArgs({id, 2, 0, 4, 0, 0, 2, 1, id, 2, 1, 4, 1, 3})});
    // Row 3, column 1 of a level 4 texels wide is texel 13, byte 52. Two RGBA32 texels are 8
    // bytes.
    EXPECT_EQ(CopyTextureBytesOf(Level(*cube, 2, 1) + (3 * 4 + 1) * 4, 8), CopyTextureBytesOf(Level(*cube, 2, 0), 8));
}

TEST_F(TextureCopy, WholeCopiesRefuseMismatchedShapesInOrder)
{
    Texture2D* src = Make2D(8, 8, kTexFormatRGBA32, true, 1);
    struct WholeCase
    {
        const char* name;
        Texture* dst;
        const char* message;
    };
    // Each destination has one thing wrong. The 8 x 4 texture still has four mips (8, 4, 2, 1), so
    // only its size can be refused, and the last one has the right size but a single level.
    const WholeCase cases[] = {
        {"a cube", MakeCube(8, true, 2), "Graphics.CopyTexture called with mismatching texture types (src=2 dst=4)"},
        {"another size", Make2D(8, 4, kTexFormatRGBA32, true, 2),
            "Graphics.CopyTexture called with mismatching texture sizes (src 8x8x1 dst 8x4x1)"},
        {"fewer mips", Make2D(8, 8, kTexFormatRGBA32, false, 2), "Graphics.CopyTexture called with mismatching mip counts (src 4 dst 1)"},
    };
    for (const WholeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_FALSE(CopyTexture(src, c.dst));
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_EQ(log.Entries()[0].message, c.message);
        // These messages carry the source's id even though the destination varies, unlike the
        // element checks, which name the side at fault.
        EXPECT_EQ(log.Entries()[0].instanceID, src->GetInstanceID());
    }
    EXPECT_EQ(CopyCalls(), 0);
}

// A whole copy moves raw bytes and converts nothing. Formats may differ as long as the images
// weigh the same.
TEST_F(TextureCopy, WholeCopiesMoveEveryReadableImageOrRefuseUnequalDataSizes)
{
    Texture2D* src = Make2D(8, 8, kTexFormatRGBA32, true, 1);
    // RGBA32 and ARGB32 both take four bytes per texel, so the copy is allowed. The destination
    // then holds the source's bytes unchanged, with no channels rearranged.
    Texture2D* dst = Make2D(8, 8, kTexFormatARGB32, true, 2);
    const uint64_t bytes = src->GetPixelData()->m_ImageSize;
    EXPECT_TRUE(CopyTexture(src, dst));
    EXPECT_EQ(CopyTextureBytesOf(dst->GetPixelData()->GetBytes(), bytes), CopyTextureBytesOf(src->GetPixelData()->GetBytes(), bytes));
    EXPECT_EQ(Calls(kCopyTextureWholeSlot), std::vector<std::string> {CopyTextureArgs({src->GetTextureID(), dst->GetTextureID()})});

    // All six faces of a cubemap, as the device copies them.
    Cubemap* cubeSrc = MakeCube(4, true, 3);
    Cubemap* cubeDst = MakeCube(4, true, 4);
    // m_ImageSize is one face with its mips. Comparing only that much would pass even if five
    // faces had been left behind.
    const uint64_t cubeBytes = cubeSrc->GetPixelData()->m_ImageSize * 6;
    EXPECT_TRUE(CopyTexture(cubeSrc, cubeDst));
    EXPECT_EQ(CopyTextureBytesOf(cubeDst->GetPixelData()->GetBytes(), cubeBytes),
        CopyTextureBytesOf(cubeSrc->GetPixelData()->GetBytes(), cubeBytes));

    // The blocks of arrays and volumes.
    Texture2DArray* arraySrc = MakeArray(4, 3, 5);
    Texture2DArray* arrayDst = MakeArray(4, 3, 6);
    EXPECT_TRUE(CopyTexture(arraySrc, arrayDst));
    EXPECT_EQ(CopyTextureBytesOf(arrayDst->GetStorage().data, arrayDst->GetStorage().dataSize),
        CopyTextureBytesOf(arraySrc->GetStorage().data, arraySrc->GetStorage().dataSize));

    // Equal sizes, formats of other byte sizes: nothing moves, on the device either.
    Texture2D* narrow = Make2D(8, 8, kTexFormatRGB24, true, 7);
    const std::vector<uint8_t> narrowBefore = CopyTextureBytesOf(narrow->GetPixelData()->GetBytes(), narrow->GetPixelData()->m_ImageSize);
    // Drops the successful copies made above, so that the zero below speaks for the refused one
    // alone.
    m_Device.GetTrace().Clear();
    LogCapture log;
    EXPECT_FALSE(CopyTexture(src, narrow));
    ASSERT_EQ(log.Entries().size(), 1u);
    // The chain 8, 4, 2, 1 has 64 + 16 + 4 + 1 = 85 texels: 340 bytes at four per texel, 255 at
    // three.
    EXPECT_EQ(log.Entries()[0].message, "Graphics.CopyTexture called with mismatching texture data sizes, perhaps formats are "
                                        "incompatible? (srcsize=340 dstsize=255)");
    EXPECT_EQ(CopyCalls(), 0);
    EXPECT_EQ(CopyTextureBytesOf(narrow->GetPixelData()->GetBytes(), narrow->GetPixelData()->m_ImageSize), narrowBefore);
}

// Pixel data can have several holders. A copy must not write into a block someone else still
// reads, so the texture takes a block of its own first.
TEST_F(TextureCopy, AWholeCopyMakesSharedPixelDataItsOwnBeforeWriting)
{
    Texture2D* src = Make2D(4, 4, kTexFormatRGBA32, false, 1);
    Texture2D* dst = Make2D(4, 4, kTexFormatRGBA32, false, 2);
    SharedPixelData* shared = dst->GetPixelData();
    // The extra reference plays the second holder. It also keeps the block alive after the texture
    // has let go of it, and the Release at the end balances it.
    shared->Retain();
    const std::vector<uint8_t> before = CopyTextureBytesOf(shared->GetBytes(), shared->m_ImageSize);
    EXPECT_TRUE(CopyTexture(src, dst));
    EXPECT_NE(dst->GetPixelData(), shared) << "the holder other than the texture keeps its bytes";
    EXPECT_EQ(CopyTextureBytesOf(shared->GetBytes(), shared->m_ImageSize), before);
    // 4 x 4 texels of four bytes are 64 bytes. The new block has to hold the source's content, not
    // just be a different one.
    EXPECT_EQ(CopyTextureBytesOf(dst->GetPixelData()->GetBytes(), 64), CopyTextureBytesOf(src->GetPixelData()->GetBytes(), 64));
    shared->Release();
}

TEST_F(TextureCopy, ElementCopiesCheckSizesAndMoveOneLevelOfOneElement)
{
    Texture2D* src = Make2D(8, 8, kTexFormatRGBA32, true, 1);
    {
        Texture2D* other = Make2D(8, 4, kTexFormatRGBA32, true, 2);
        LogCapture log;
        // Sizes are compared at the chosen mip and not at level 0, so the message says 4x4 and
        // 4x2.
        EXPECT_FALSE(Graphics::CopyTexture_Slice(src, 0, 1, other, 0, 1));
        EXPECT_TRUE(log.Contains("Graphics.CopyTexture called with mismatching sizes (src 4x4 dst 4x2)"));
    }
    {
        // Level 1 of an 8 x 8 texture is level 0 of a 4 x 4 one.
        Texture2D* small = Make2D(4, 4, kTexFormatARGB32, false, 3);
        EXPECT_TRUE(Graphics::CopyTexture_Slice(src, 0, 1, small, 0, 0));
        EXPECT_EQ(CopyTextureBytesOf(Level(*small, 0, 0), 64), CopyTextureBytesOf(Level(*src, 0, 1), 64));
        // The two mip counts differ, 4 and 1. An element copy needs equal level sizes, not equal
        // chains. Only the last call is read.
        EXPECT_EQ(Calls(kCopyTextureElementSlot).back(), CopyTextureArgs({src->GetTextureID(), 0, 1, 4, small->GetTextureID(), 0, 0, 1}));
    }
    {
        Texture2D* narrow = Make2D(4, 4, kTexFormatRGB24, false, 4);
        m_Device.GetTrace().Clear();
        LogCapture log;
        // Both levels are 4 x 4 and pass the size check. At four and three bytes per texel they
        // weigh 64 and 48 bytes, which stops the copy before the device is called.
        EXPECT_FALSE(Graphics::CopyTexture_Slice(src, 0, 1, narrow, 0, 0));
        EXPECT_TRUE(log.Contains("Graphics.CopyTexture called with mismatching mip data sizes, perhaps formats are incompatible? "
                                 "(srcsize=64 dstsize=48)"));
        EXPECT_EQ(CopyCalls(), 0);
    }
    // A layer of an array into a cube face: each side finds its own element.
    Texture2DArray* array = MakeArray(8, 3, 5);
    Cubemap* cube = MakeCube(8, true, 6);
    EXPECT_TRUE(Graphics::CopyTexture_Slice(array, 2, 2, cube, 5, 2));
    // Worked out by hand: two whole layers, then levels 0 and 1 of the third, 256 + 64 = 320
    // bytes. Level 2 is 2 x 2 texels, the 16 bytes compared below.
    const uint64_t arrayLevel = array->GetStorage().layerSize * 2 + ComputeMipLevelOffset(8, 8, kTexFormatRGBA32, 2);
    EXPECT_EQ(CopyTextureBytesOf(Level(*cube, 5, 2), 16), CopyTextureBytesOf(array->GetStorage().data + arrayLevel, 16));
}

// In a volume the element number picks a depth slice within the given level, so the number of
// valid elements shrinks from one level to the next.
TEST_F(TextureCopy, AVolumeElementIsItsSliceOfTheLevel)
{
    Texture3D* src = MakeVolume(4, 1);
    Texture3D* dst = MakeVolume(4, 2);
    const uint8_t* from = src->GetStorage().data;
    const uint8_t* to = dst->GetStorage().data;
    const std::vector<uint8_t> before = CopyTextureBytesOf(to, dst->GetStorage().dataSize);
    // Level 0 holds four 4 x 4 slices of 64 bytes; level 1 two 2 x 2 slices of 16 after it.
    EXPECT_TRUE(Graphics::CopyTexture_Slice(src, 2, 0, dst, 1, 0));
    EXPECT_TRUE(Graphics::CopyTexture_Slice(src, 1, 1, dst, 0, 1));
    std::vector<uint8_t> expected = before;
    // Slice 2 of the source starts at 2 * 64 = 128 and goes to slice 1 of the destination at 64.
    // In the next line, level 1 begins after four slices, at 256, and its slice 1 lies 16 bytes
    // further on.
    std::memcpy(expected.data() + 64, from + 128, 64);
    std::memcpy(expected.data() + 256, from + 256 + 16, 16);
    // The whole block is compared, not just the two slices, so a write outside them fails as well.
    EXPECT_EQ(CopyTextureBytesOf(to, dst->GetStorage().dataSize), expected);
    EXPECT_EQ(Calls(kCopyTextureElementSlot).size(), 2u);
}

// Levels are checked and copied one at a time. A failure returns false, but the levels already
// copied stay in the destination, so false does not mean it is unchanged.
TEST_F(TextureCopy, AllMipsStopAtTheFirstLevelThatFailsAndKeepTheEarlierOnes)
{
    // 8 x 8 DXT5 and alpha-8 levels weigh the same down to 4 x 4; at 2 x 2 a block outweighs four texels.
    Texture2D* src = Make2D(8, 8, kTexFormatDXT5, true, 1);
    // DXT5 stores 16 bytes per 4 x 4 block and alpha-8 one byte per texel. That is 64 and 64 bytes
    // at 8 x 8, 16 and 16 at 4 x 4, then 16 against 4 at 2 x 2, where the copy stops.
    Texture2D* dst = Make2D(8, 8, kTexFormatAlpha8, true, 2);
    ASSERT_EQ(src->GetMipmapCount(), 4);
    ASSERT_EQ(dst->GetMipmapCount(), 4);
    LogCapture log;
    EXPECT_FALSE(Graphics::CopyTexture_Slice_AllMips(src, 0, dst, 0));
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message, "Graphics.CopyTexture called with mismatching mip data sizes, perhaps formats are "
                                        "incompatible? (srcsize=16 dstsize=4)");
    const TextureID s = src->GetTextureID(), d = dst->GetTextureID();
    // Exactly two calls, for mips 0 and 1. Level 2 failed its check before a device call was made,
    // and level 3 was not tried.
    EXPECT_EQ(Calls(kCopyTextureElementSlot),
        (std::vector<std::string> {CopyTextureArgs({s, 0, 0, 4, d, 0, 0, 4}), CopyTextureArgs({s, 0, 1, 4, d, 0, 1, 4})}));
    // 64 bytes of level 0 and 16 of level 1, which lie next to each other.
    EXPECT_EQ(CopyTextureBytesOf(Level(*dst, 0, 0), 80), CopyTextureBytesOf(Level(*src, 0, 0), 80)) << "levels 0 and 1";

    Texture2D* fewer = Make2D(8, 8, kTexFormatRGBA32, false, 3);
    LogCapture mipLog;
    EXPECT_FALSE(Graphics::CopyTexture_Slice_AllMips(src, 0, fewer, 0));
    // Level 0 would not match either, 64 bytes against 256, but the differing chains are reported.
    EXPECT_TRUE(mipLog.Contains("Graphics.CopyTexture called with mismatching mip counts (src 4 dst 1)"));
}

// The order is negative values, then the fit in the source, then the fit in the destination.
// Script values may be as large as an int32_t, so the sums need more than 32 bits.
TEST_F(TextureCopy, RegionsAreCheckedOnEverySideWithoutWrappingAndNothingIsWrittenOnRefusal)
{
    Texture2D* src = Make2D(8, 8, kTexFormatRGBA32, true, 1);
    Texture2D* dst = Make2D(8, 8, kTexFormatRGBA32, true, 2);
    // One snapshot serves all the cases: if any of them writes, the comparison after the loop
    // fails.
    const std::vector<uint8_t> before = CopyTextureBytesOf(dst->GetPixelData()->GetBytes(), dst->GetPixelData()->GetByteSize());
    struct RegionCase
    {
        int32_t srcMip, srcX, srcY, width, height, dstMip, dstX, dstY;
        const char* message;
    };
    // An empty region must still start within the level, so x = 9 of 8 is refused. At mip 1 a
    // level is 4 high and 2 + 3 = 5 doesn't fit. In the wrapping row, 0x7FFFFFF0 + 0x20 is
    // 0x80000010, negative as a signed 32-bit number. Where source and destination are both too
    // small, the source is named.
    const RegionCase cases[] = {
        {0, -1, 0, 1, 1, 0, 0, 0, "Graphics.CopyTexture called with negative region coordinate or size (srcX -1, srcY 0, srcWidth 1, "
                                  "srcHeight 1, dstX 0, dstY 0)"},
        {0, 0, 0, 1, 1, 0, 0, -3, "Graphics.CopyTexture called with negative region coordinate or size (srcX 0, srcY 0, srcWidth 1, "
                                  "srcHeight 1, dstX 0, dstY -3)"},
        {0, 9, 0, 0, 0, 0, 0, 0, "Graphics.CopyTexture called with region not fitting in source element (srcX 9, srcY 0, srcWidth 0, "
                                 "srcHeight 0, srcMip 0)"},
        {1, 0, 2, 4, 3, 0, 0, 0, "Graphics.CopyTexture called with region not fitting in source element (srcX 0, srcY 2, srcWidth 4, "
                                 "srcHeight 3, srcMip 1)"},
        // A 32-bit sum would wrap to a negative number and pass.
        {0, 0x7FFFFFF0, 0, 0x20, 1, 0, 0, 0, "Graphics.CopyTexture called with region not fitting in source element (srcX 2147483632, "
                                             "srcY 0, srcWidth 32, srcHeight 1, srcMip 0)"},
        {0, 0, 0, 2, 0x7FFFFFFF, 0, 0, 0, "Graphics.CopyTexture called with region not fitting in source element (srcX 0, srcY 0, "
                                          "srcWidth 2, srcHeight 2147483647, srcMip 0)"},
        {0, 0, 0, 0x20, 1, 0, 0x7FFFFFF0, 0, "Graphics.CopyTexture called with region not fitting in source element (srcX 0, srcY 0, "
                                             "srcWidth 32, srcHeight 1, srcMip 0)"},
        {0, 0, 0, 4, 4, 1, 1, 0, "Graphics.CopyTexture called with region not fitting in destination element (dstX 1, dstY 0, "
                                 "srcWidth 4, srcHeight 4, dstMip 1)"},
        {0, 0, 0, 4, 4, 0, 0x7FFFFFF0, 0, "Graphics.CopyTexture called with region not fitting in destination element (dstX "
                                          "2147483632, dstY 0, srcWidth 4, srcHeight 4, dstMip 0)"},
        {0, 0, 0, 4, 4, 0, 2, 0x7FFFFFFE, "Graphics.CopyTexture called with region not fitting in destination element (dstX 2, dstY "
                                          "2147483646, srcWidth 4, srcHeight 4, dstMip 0)"},
    };
    for (const RegionCase& c : cases)
    {
        SCOPED_TRACE(c.message);
        LogCapture log;
        EXPECT_FALSE(CopyTextureRegion(src, 0, c.srcMip, c.srcX, c.srcY, c.width, c.height, dst, 0, c.dstMip, c.dstX, c.dstY));
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_EQ(log.Entries()[0].message, c.message);
    }
    EXPECT_EQ(CopyCalls(), 0);
    EXPECT_EQ(CopyTextureBytesOf(dst->GetPixelData()->GetBytes(), dst->GetPixelData()->GetByteSize()), before);

    // An empty region at the level's edge fits and reaches the device.
    LogCapture log;
    // Position 4 plus size 0 equals the level's side of 4, so the limit itself is allowed. The
    // same position with a width of 1 would not fit.
    EXPECT_TRUE(CopyTextureRegion(src, 0, 1, 4, 4, 0, 0, dst, 0, 1, 4, 4));
    EXPECT_TRUE(log.Empty());
    EXPECT_EQ(Calls(kCopyTextureRegionSlot),
        std::vector<std::string> {CopyTextureArgs({src->GetTextureID(), 0, 1, 4, 4, 4, 0, 0, dst->GetTextureID(), 0, 1, 4, 4, 4})});
    EXPECT_EQ(CopyTextureBytesOf(dst->GetPixelData()->GetBytes(), dst->GetPixelData()->GetByteSize()), before);
}

// Unlike the whole and element forms, a region converts between formats, so its result is compared
// by channel and not as raw bytes.
TEST_F(TextureCopy, ARegionOfReadableDataIsConvertedIntoTheDestinationRectangle)
{
    // RGBA32 into ARGB32: the texels move with their channels rearranged.
    Texture2D* src = Make2D(4, 4, kTexFormatRGBA32, false, 1);
    Texture2D* dst = Make2D(8, 8, kTexFormatARGB32, false, 2);
    const std::vector<uint8_t> before = CopyTextureBytesOf(Level(*dst, 0, 0), 256);
    // Two texels from column 1, row 2 of the source go to column 5, row 6 of the destination. The
    // texture sizes differ, so an offset computed with the wrong row length lands elsewhere.
    EXPECT_TRUE(CopyTextureRegion(src, 0, 0, 1, 2, 2, 1, dst, 0, 0, 5, 6));
    std::vector<uint8_t> expected = before;
    for (int32_t x = 0; x < 2; ++x)
    {
        // Source texel 2 * 4 + 1 = 9 is at byte 36, and destination texel 6 * 8 + 5 = 53 at byte
        // 212.
        const uint8_t* texel = Level(*src, 0, 0) + (2 * 4 + 1 + x) * 4;
        uint8_t* into = expected.data() + (6 * 8 + 5 + x) * 4;
        // RGBA order becomes ARGB, with alpha moving to the front. The first texel, 253, 4, 11, 18
        // from seed 1, must arrive as 18, 253, 4, 11.
        into[0] = texel[3];
        into[1] = texel[0];
        into[2] = texel[1];
        into[3] = texel[2];
    }
    EXPECT_EQ(CopyTextureBytesOf(Level(*dst, 0, 0), 256), expected);
    EXPECT_EQ(Calls(kCopyTextureRegionSlot).size(), 1u);
}

// The call succeeds although the readable bytes are left alone. After it the device's texture and
// the readable data may differ, and the warning is the only sign of that.
TEST_F(TextureCopy, CompressedReadableRegionsWarnAndStillCopyOnTheDevice)
{
    Texture2D* dxt = Make2D(8, 8, kTexFormatDXT1, false, 1);
    Texture2D* otherDxt = Make2D(8, 8, kTexFormatDXT1, false, 2);
    Texture2D* plain = Make2D(8, 8, kTexFormatRGBA32, false, 3);
    struct CompressedCase
    {
        Texture2D* src;
        Texture2D* dst;
        const char* warning;
        Texture2D* blamed;
    };
    // In the first row both textures are compressed, but a single warning names the source. The
    // destination is named only when the source is not compressed.
    const CompressedCase cases[] = {
        {dxt, otherDxt, "Graphics.CopyTexture with a region will not copy readable texture data for compressed formats (source "
                        "texture format 10)",
            dxt},
        {plain, dxt, "Graphics.CopyTexture with a region will not copy readable texture data for compressed formats (destination "
                     "texture format 10)",
            dxt},
    };
    for (const CompressedCase& c : cases)
    {
        SCOPED_TRACE(c.warning);
        m_Device.GetTrace().Clear();
        // The same dxt texture is source in one case and destination in the other, so the snapshot
        // is taken anew from the case's own destination.
        const std::vector<uint8_t> before = CopyTextureBytesOf(c.dst->GetPixelData()->GetBytes(), c.dst->GetPixelData()->GetByteSize());
        LogCapture log;
        EXPECT_TRUE(CopyTextureRegion(c.src, 0, 0, 0, 0, 4, 4, c.dst, 0, 0, 4, 4));
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_EQ(log.Entries()[0].message, c.warning);
        EXPECT_EQ(log.Entries()[0].type, kLogTypeWarning);
        EXPECT_EQ(log.Entries()[0].instanceID, c.blamed->GetInstanceID());
        EXPECT_EQ(Calls(kCopyTextureRegionSlot).size(), 1u);
        EXPECT_EQ(CopyTextureBytesOf(c.dst->GetPixelData()->GetBytes(), c.dst->GetPixelData()->GetByteSize()), before);
    }
}

// A region of a depth texture is accepted only when it is the entire level on both sides, and it
// then goes out as an element copy instead of a region copy.
TEST_F(TextureCopy, ADepthSourceCopiesOnlyItsWholeLevelThroughTheElementCopy)
{
    RenderTexture* depth = MakeRenderTarget(16, kRTFormatDepth);
    RenderTexture* other = MakeRenderTarget(16, kRTFormatDepth);
    // The rest of the test rests on this: a texture that did not count as depth would take the
    // ordinary region path.
    ASSERT_TRUE(depth->IsDepthTexture());
    {
        LogCapture log;
        EXPECT_FALSE(CopyTextureRegion(depth, 0, 0, 0, 0, 8, 16, other, 0, 0, 0, 0));
        EXPECT_TRUE(log.Contains("Graphics.CopyTexture called with depth resource with region not fitting whole subresource"));
        LogCapture offsetLog;
        // The region covers the whole source level but only a quarter of the 32 x 32 destination,
        // at an offset. A whole source alone is not enough.
        EXPECT_FALSE(CopyTextureRegion(depth, 0, 0, 0, 0, 16, 16, MakeRenderTarget(32, kRTFormatDepth), 0, 0, 16, 0));
        EXPECT_TRUE(offsetLog.Contains("depth resource with region not fitting whole subresource"));
    }
    EXPECT_EQ(CopyCalls(), 0);
    EXPECT_TRUE(CopyTextureRegion(depth, 0, 0, 0, 0, 16, 16, other, 0, 0, 0, 0));
    // One mip on each side, and no rectangle among the arguments. The check after it makes sure
    // the region call was not issued as well.
    EXPECT_EQ(Calls(kCopyTextureElementSlot),
        std::vector<std::string> {CopyTextureArgs({depth->GetTextureID(), 0, 0, 1, other->GetTextureID(), 0, 0, 1})});
    EXPECT_FALSE(m_Device.GetTrace().WasCalled(kCopyTextureRegionSlot));
}

// The function returns an address and reports the format through its last argument. On failure it
// returns null and sets the format to -1, so an old value is not left there.
TEST_F(TextureCopy, ElementDataIsFoundPerKindAndNeverForRenderTextures)
{
    int32_t format = 0;
    Cubemap* cube = MakeCube(4, false, 1);
    EXPECT_EQ(GetTextureElementData(*cube, 3, format), cube->GetPixelData()->GetBytes() + cube->GetPixelData()->m_ImageSize * 3);
    EXPECT_EQ(format, kTexFormatRGBA32);
    EXPECT_EQ(GetTextureElementData(*cube, 6, format), nullptr) << "past the storage's images";
    EXPECT_EQ(format, -1);
    Texture2DArray* array = MakeArray(4, 3, 5);
    EXPECT_EQ(GetTextureElementData(*array, 2, format), array->GetStorage().data + array->GetStorage().layerSize * 2);
    // 3 is the first layer past the end. INT32_MAX would wrap if the check added one to it in 32
    // bits.
    for (const int32_t pastLayers : {3, INT32_MAX})
    {
        EXPECT_EQ(GetTextureElementData(*array, pastLayers, format), nullptr) << pastLayers;
        EXPECT_EQ(format, -1);
    }
    Texture3D* volume = MakeVolume(4, 2);
    // The slice is not part of the address, since its offset depends on the level. A caller has to
    // add it, for example 3 * 64 bytes for slice 3 of this level 0.
    EXPECT_EQ(GetTextureElementData(*volume, 3, format), volume->GetStorage().data) << "a volume's element is its whole block";
    EXPECT_EQ(GetTextureElementData(*MakeRenderTarget(8, kRTFormatColor8888), 0, format), nullptr);
    EXPECT_EQ(format, -1);
}
