// RenderTexture's descriptor: setters before and after creation, the descriptor copy, the stored
// form and what ApplyLoadedState makes of values a file may hold.
#include "Runtime/Rendering/Textures/RenderTextures/Tests/RenderTextureTestFixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TransferOptions.h"

namespace
{
// Overwrites the first stored int32 equal to `sentinel` with `value`.
bool PatchStoredInt(std::vector<uint8_t>& stored, int32_t sentinel, int32_t value)
{
    // The search moves one byte at a time and so assumes no alignment. Writing the bound as offset
    // + 4 keeps it right for fewer than four bytes, where size() - 4 would wrap around. The
    // comparison uses the machine's own byte order, so it suits the native stream and not the
    // swapped one.
    for (size_t offset = 0; offset + 4 <= stored.size(); ++offset)
        if (std::memcmp(&stored[offset], &sentinel, 4) == 0)
        {
            // The value has the same length as the sentinel, so the fields after it stay where
            // they are and can still be found.
            std::memcpy(&stored[offset], &value, 4);
            return true;
        }
    // The callers assert on this result, so a field missing from the stream stops the test instead
    // of leaving a row that checks nothing.
    return false;
}
} // namespace

// After creation the surfaces match the descriptor, so a setter may only report and must leave the
// field alone.
TEST_F(RenderTextureTest, ACreatedTextureRefusesDescriptorChanges)
{
    RenderTexture* texture = MakeRenderTexture(Desc(64, 64));
    ASSERT_TRUE(texture->Create());
    // Width, colour format and mipmap mode are given the value they already have and report even
    // so. Anti-aliasing, depth format, dimension and random write return early on an equal value,
    // so their rows pass a different one. The last row shows that a sample count of 0 is rejected
    // before the check for a created texture.
    const struct
    {
        const char* message;
        void (*change)(RenderTexture&);
    } cases[] = {
        {"Setting width of already created render texture is not supported!", [](RenderTexture& t) { t.SetWidth(64); }},
        {"Setting height of already created render texture is not supported!", [](RenderTexture& t) { t.SetHeight(32); }},
        {"Setting anti-aliasing of already created render texture is not supported!", [](RenderTexture& t) { t.SetAntiAliasing(2); }},
        {"Setting color format of already created render texture is not supported!", [](RenderTexture& t) { t.SetColorFormat(0); }},
        {"Setting depth format of already created render texture is not supported!", [](RenderTexture& t) { t.SetDepthFormat(0); }},
        {"Setting dimension of already created render texture is not supported!", [](RenderTexture& t) { t.SetDimension(3); }},
        {"Setting mipmap mode of already created render texture is not supported!", [](RenderTexture& t) { t.SetMipMap(false); }},
        {"Setting sRGB mode of already created render texture is not supported!", [](RenderTexture& t) { t.SetSRGBReadWrite(true); }},
        {"Setting random write mode of already created render texture is not supported!", [](RenderTexture& t) { t.SetRandomWrite(true); }},
        {"Setting memoryless of already created render texture is not supported!", [](RenderTexture& t) { t.SetMemorylessMode(1); }},
        {"Setting render texture desc of already created render texture is not supported!",
            [](RenderTexture& t) { t.SetRenderTextureDesc(RenderTextureDescriptor()); }},
        {"Invalid antiAliasing value (must be at least 1)", [](RenderTexture& t) { t.SetAntiAliasing(0); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        LogCapture capture;
        c.change(*texture);
        // Exactly one message is expected, and the text is compared in full, so a setter that
        // reports twice or under another setter's name fails.
        ASSERT_EQ(capture.Messages().size(), 1u);
        EXPECT_EQ(capture.Messages()[0], c.message);
    }
    EXPECT_EQ(texture->GetWidth(), 64);
    EXPECT_EQ(texture->GetDimension(), 2);
    // Equal values of the fields with a shortcut report nothing; the shadow mode is always allowed.
    LogCapture capture;
    texture->SetAntiAliasing(1);
    texture->SetDepthFormat(2);
    texture->SetDimension(2);
    texture->SetRandomWrite(false);
    texture->SetShadowSamplingMode(0);
    EXPECT_TRUE(capture.Messages().empty());
}

TEST_F(RenderTextureTest, OutOfTableCodesAreRefusedBySettersAndTheDescriptorCopy)
{
    // The texture is not created, so a refusal here can only come from the code tables and not
    // from the rule about created textures.
    RenderTexture* texture = MakeRenderTexture();
    {
        LogCapture capture;
        texture->SetColorFormat(28);
        texture->SetColorFormat(-5);
        texture->SetDepthFormat(3);
        texture->SetDimension(7);
        // One report for 28, just past the end of the table, and one for -5: both ends of the
        // range are checked.
        EXPECT_EQ(capture.CountContaining("Invalid RenderTextureFormat!"), 2u);
        EXPECT_TRUE(capture.Contains("Invalid DepthBufferFormat!"));
        EXPECT_TRUE(capture.Contains("Setting unsupported RenderTexture dimension 7 (only 2D, Cube, 3D, 2DArray, CubeArray are supported)"));
    }
    EXPECT_EQ(texture->GetColorFormat(), 0);
    EXPECT_EQ(texture->GetDepthFormat(), 2);
    EXPECT_EQ(texture->GetDimension(), 2);

    RenderTextureDescriptor bad = Desc(32, 32);
    bad.colorFormat = 40;
    bad.depthFormat = 9;
    bad.dimension = 1;
    LogCapture capture;
    // The copy treats each field on its own. The three bad codes are reported and end up as 0, 2
    // and 2, while the 32 x 32 size beside them is still taken over.
    texture->SetRenderTextureDesc(bad);
    EXPECT_EQ(capture.Messages().size(), 3u);
    EXPECT_EQ(texture->GetColorFormat(), 0);
    EXPECT_EQ(texture->GetDepthFormat(), 2);
    EXPECT_EQ(texture->GetDimension(), 2);
    EXPECT_EQ(texture->GetWidth(), 32);
    // After the bad codes are dropped, what remains is a descriptor that can be created.
    EXPECT_TRUE(texture->Create());
}

TEST_F(RenderTextureTest, TheDescriptorCopyResolvesTheDefaultFormatAndDropsMipsTheDeviceCannotHave)
{
    RenderTextureDescriptor desc = Desc(64, 64);
    desc.colorFormat = kRTFormatDefaultColor;
    desc.flags |= kRTFlagUseMipMap;
    RenderTexture* texture = MakeRenderTexture(desc);
    // The placeholder format is replaced while the descriptor is copied, so the getter already
    // returns the device's concrete format before creation.
    EXPECT_EQ(texture->GetColorFormat(), m_Device->GetDefaultRTFormat());
    EXPECT_TRUE(texture->GetUseMipMap());
    // The chain runs 64, 32, 16, 8, 4, 2, 1, which is seven levels.
    EXPECT_EQ(texture->GetMipmapCount(), 7);

    // `desc` still asks for mips. The second texture loses them because the capability is read
    // when the descriptor is copied, so the order of these two lines matters.
    GetGpuCapabilities().supportsRenderTextureMips = false;
    RenderTexture* noMips = MakeRenderTexture(desc);
    EXPECT_FALSE(noMips->GetUseMipMap());
    EXPECT_EQ(noMips->GetMipmapCount(), 1);
    // Format 9 stays in the descriptor; only the device sees the HDR format.
    desc.colorFormat = kRTFormatDefaultHighRange;
    EXPECT_EQ(MakeRenderTexture(desc)->GetColorFormat(), kRTFormatDefaultHighRange);
}

TEST_F(RenderTextureTest, SliceCountsFollowTheDimension)
{
    // The volume depth counts only where the dimension has layers. A 2D texture has 1 slice and a
    // cube 6, even with a volume depth of 5, while 3D and 2D arrays use the 5. A cube array
    // reports its volume depth as it stands: 3 stays 3 and is not multiplied by six faces.
    const struct
    {
        int32_t dimension, volumeDepth, slices;
    } cases[] = {{2, 5, 1}, {3, 5, 5}, {4, 5, 6}, {5, 5, 5}, {6, 3, 3}};
    for (const auto& c : cases)
    {
        RenderTextureDescriptor desc = Desc(32, 32);
        desc.dimension = c.dimension;
        desc.volumeDepth = c.volumeDepth;
        EXPECT_EQ(MakeRenderTexture(desc)->GetSliceCount(), c.slices) << c.dimension;
    }
}

TEST_F(RenderTextureTest, TheStoredFormRoundTripsAndLoadedValuesAreClamped)
{
    // The values differ from the defaults wherever a getter is checked below, so a field that is
    // skipped on reading shows up as its default.
    RenderTextureDescriptor desc = Desc(128, 64);
    desc.antiAliasing = 2;
    desc.depthFormat = 1;
    desc.colorFormat = 2;
    desc.flags |= kRTFlagUseMipMap | kRTFlagSRGB;
    desc.dimension = 5;
    desc.volumeDepth = 3;
    RenderTexture* source = MakeRenderTexture(desc);
    const std::vector<uint8_t> stored = WriteStoredBytes<BinaryStreamWriteTransfer>(*source);
    RenderTexture* read = MakeRenderTexture();
    const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(stored, *read);
    EXPECT_FALSE(result.outOfRange);
    // The reader must stop exactly at the end of the stream. An earlier or later end means that
    // the read and write sides disagree about the fields.
    EXPECT_EQ(result.endPosition, stored.size());
    read->ApplyLoadedState(0);
    EXPECT_EQ(read->GetWidth(), 128);
    EXPECT_EQ(read->GetHeight(), 64);
    EXPECT_EQ(read->GetAntiAliasing(), 2);
    EXPECT_EQ(read->GetDepthFormat(), 1);
    EXPECT_EQ(read->GetColorFormat(), 2);
    // The automatic mips flag is not set above. It comes with the default descriptor and has to
    // survive the round trip with the others.
    EXPECT_EQ(read->GetFlags() & (kRTFlagUseMipMap | kRTFlagSRGB | kRTFlagAutoGenerateMips), kRTFlagUseMipMap | kRTFlagSRGB | kRTFlagAutoGenerateMips);
    EXPECT_EQ(read->GetDimension(), 5);
    EXPECT_EQ(read->GetVolumeDepth(), 3);
    // Writing the loaded texture again must give the same bytes, which also covers stored fields
    // that no getter above looks at.
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*read), stored);

    // What a file may hold: sizes below 1, a cube that is not square, too many samples, and codes
    // outside their tables, which are reported and replaced.
    const struct
    {
        // The first six numbers of a row go into the stream and the next six are expected after
        // loading. Sizes and sample counts are corrected silently, so only rows with a bad code
        // expect a message.
        const char* name;
        int32_t width, height, antiAliasing, colorFormat, depthFormat, dimension;
        int32_t expectWidth, expectHeight, expectAntiAliasing, expectColor, expectDepth, expectDimension;
        size_t messages;
    } cases[] = {
        {"width 0", 0, 16, 1, 0, 2, 2, 1, 16, 1, 0, 2, 2, 0},
        {"cube 64 x 32", 64, 32, 1, 0, 2, 4, 64, 64, 1, 0, 2, 4, 0},
        {"64 samples", 16, 16, 64, 0, 2, 2, 16, 16, 32, 0, 2, 2, 0},
        {"colour format 99", 16, 16, 1, 99, 2, 2, 16, 16, 1, 0, 2, 2, 1},
        {"depth format -1", 16, 16, 1, 0, -1, 2, 16, 16, 1, 0, 2, 2, 1},
        {"dimension 12", 16, 16, 1, 0, 2, 12, 16, 16, 1, 0, 2, 2, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Distinct sentinels locate each field in the stream.
        RenderTextureDescriptor marked = Desc(0x7101, 0x7102);
        marked.antiAliasing = 0x7103;
        // The writer gets its descriptor without ApplyLoadedState, which would cut the sentinel
        // sample count down to 32 before it is written.
        RenderTexture* writer = MakeRenderTexture();
        writer->SetRenderTextureDesc(marked);
        // SetRenderTextureDesc refuses codes outside the tables, so these three sentinels are
        // written directly into the descriptor.
        const_cast<RenderTextureDescriptor&>(writer->GetDescriptor()).colorFormat = 0x7104;
        const_cast<RenderTextureDescriptor&>(writer->GetDescriptor()).depthFormat = 0x7105;
        const_cast<RenderTextureDescriptor&>(writer->GetDescriptor()).dimension = 0x7106;
        std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*writer);
        // The patches work in any order, because the six sentinels differ from each other and none
        // of the replacement values equals one.
        ASSERT_TRUE(PatchStoredInt(bytes, 0x7101, c.width));
        ASSERT_TRUE(PatchStoredInt(bytes, 0x7102, c.height));
        ASSERT_TRUE(PatchStoredInt(bytes, 0x7103, c.antiAliasing));
        ASSERT_TRUE(PatchStoredInt(bytes, 0x7104, c.colorFormat));
        ASSERT_TRUE(PatchStoredInt(bytes, 0x7105, c.depthFormat));
        ASSERT_TRUE(PatchStoredInt(bytes, 0x7106, c.dimension));
        // The writer lives until TearDown, so it gets a default descriptor back and is not
        // destroyed with sentinel values in it.
        const_cast<RenderTextureDescriptor&>(writer->GetDescriptor()) = RenderTextureDescriptor();
        RenderTexture* loaded = MakeRenderTexture();
        ReadStoredBytes<BinaryStreamReadTransfer>(bytes, *loaded);
        // The capture begins after the read, so the count covers only what ApplyLoadedState
        // reports.
        LogCapture capture;
        // Width 0 becomes 1, 64 samples become 32, and a 64 x 32 cube becomes 64 x 64 because the
        // height follows the width. Colour 99, depth -1 and dimension 12 become 0, 2 and 2 with
        // one message each.
        loaded->ApplyLoadedState(0);
        EXPECT_EQ(capture.Messages().size(), c.messages);
        EXPECT_EQ(loaded->GetWidth(), c.expectWidth);
        EXPECT_EQ(loaded->GetHeight(), c.expectHeight);
        EXPECT_EQ(loaded->GetAntiAliasing(), c.expectAntiAliasing);
        EXPECT_EQ(loaded->GetColorFormat(), c.expectColor);
        EXPECT_EQ(loaded->GetDepthFormat(), c.expectDepth);
        EXPECT_EQ(loaded->GetDimension(), c.expectDimension);
        EXPECT_TRUE(loaded->Create()) << "a clamped texture creates";
        RenderTexture::Release(loaded);
    }
}

// GenerateMips tests for creation first, then for mips, then for automatic generation, and calls
// the device only after all three. Each step here removes one obstacle.
TEST_F(RenderTextureTest, GenerateMipsChecksItsConditionsInOrder)
{
    RenderTextureDescriptor desc = Desc(64, 64);
    RenderTexture* texture = MakeRenderTexture(desc);
    {
        LogCapture capture;
        // This texture is not created and has no mips either. Getting the first message and not
        // the second fixes the order of the two checks.
        texture->GenerateMips();
        EXPECT_TRUE(capture.Contains("render texture is not rendered into yet"));
    }
    ASSERT_TRUE(texture->Create());
    {
        LogCapture capture;
        texture->GenerateMips();
        EXPECT_TRUE(capture.Contains("render texture does not have mip maps (set useMipMap to true)."));
    }
    desc.flags |= kRTFlagUseMipMap;
    // Automatic generation is on in a default descriptor, so asking for mips is enough to reach
    // the third refusal.
    RenderTexture* automatic = MakeRenderTexture(desc);
    ASSERT_TRUE(automatic->Create());
    {
        LogCapture capture;
        automatic->GenerateMips();
        EXPECT_TRUE(capture.Contains("RenderTexture.GenerateMips failed:  mipmaps for this render texture are generated automatically"));
    }
    desc.flags &= ~kRTFlagAutoGenerateMips;
    RenderTexture* manual = MakeRenderTexture(desc);
    ASSERT_TRUE(manual->Create());
    LogCapture capture;
    manual->GenerateMips();
    EXPECT_TRUE(capture.Messages().empty());
    // The count covers the whole test, so 1 also shows that the three refused calls never reached
    // the device.
    EXPECT_EQ(m_Device->GetTrace().CountCalls(136), 1);
}

TEST_F(RenderTextureTest, DestroyingAReleasedOrCreatedTextureLeavesNothingBehind)
{
    RenderTexture* texture = MakeRenderTexture(Desc(64, 64));
    ASSERT_TRUE(texture->Create());
    // The address is kept only to look it up after the texture is gone. The test must not read
    // through it once the texture is destroyed.
    RenderSurface* color = texture->GetColorSurface();
    RenderTexture::SetActive(texture);
    LogCapture capture;
    // Destroying an active texture goes through the same report as releasing it. The fixture still
    // lists the object, but TearDown finds its id no longer registered and does not destroy it
    // twice.
    DestroyObjectInstance(texture);
    EXPECT_TRUE(capture.Contains("Releasing render texture that is set to be RenderTexture.active!"));
    EXPECT_EQ(FindRenderTextureForSurface(color), nullptr);
    // The walk compares addresses only. It would find the texture if destruction had failed to
    // unlink it from the global list.
    for (RenderTexture* listed = RenderTexture::GetFirstInList(); listed != nullptr; listed = listed->GetNextInList())
        EXPECT_NE(listed, texture);
}

// The texture read fuzz target's render-texture seeds are written by the fixture writer: run this
// case with QUELT_WRITE_TEXTURE_FUZZ_SEEDS naming the corpus folder (Fuzz/Corpus/TextureReadFuzzer).
TEST_F(RenderTextureTest, FuzzSeedsComeFromTheFixtureWriterWhenAsked)
{
    const char* folder = std::getenv("QUELT_WRITE_TEXTURE_FUZZ_SEEDS");
    // Ordinary runs stop here and are marked as skipped, so the test writes files only when the
    // variable is set.
    if (folder == nullptr)
        GTEST_SKIP() << "no seed folder asked for";
    struct Seed
    {
        const char* name;
        int32_t width, height, dimension, volumeDepth, antiAliasing, colorFormat, depthFormat;
        // Becomes the first byte of the seed. Its lowest bit chooses the byte order written below:
        // 4 gives the native stream and 5 the swapped one.
        uint8_t selector;
    };
    const Seed seeds[] = {
        {"render-binary-2d", 256, 256, 2, 1, 1, 0, 2, 4},
        {"render-swapped-cube", 64, 64, 4, 1, 1, 2, 1, 5},
        {"render-binary-array-msaa", 32, 32, 5, 3, 4, 0, 2, 4},
    };
    for (const Seed& seed : seeds)
    {
        RenderTextureDescriptor desc = Desc(seed.width, seed.height);
        desc.dimension = seed.dimension;
        desc.volumeDepth = seed.volumeDepth;
        desc.antiAliasing = seed.antiAliasing;
        desc.colorFormat = seed.colorFormat;
        desc.depthFormat = seed.depthFormat;
        // The seeds go through the same descriptor copy and loading as other textures, so they
        // hold valid values that a fuzzer can start from.
        RenderTexture* texture = MakeRenderTexture(desc);
        std::vector<uint8_t> bytes = (seed.selector & 1) ? WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(*texture)
                                                         : WriteStoredBytes<BinaryStreamWriteTransfer>(*texture);
        // The selector goes in front of the finished stream, so the texture's own data starts at
        // byte 1 of the file.
        bytes.insert(bytes.begin(), seed.selector);
        const std::string path = std::string(folder) + "/" + seed.name;
        // An existing seed of the same name is overwritten. fopen does not create folders, so the
        // named one must already exist or the assertion below ends the test.
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr) << path;
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
}
