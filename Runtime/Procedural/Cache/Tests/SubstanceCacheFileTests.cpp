// The output cache's files: the header layout, the round trip, every disagreement of sizes,
// magic and output refused without allocating what the file claims, the folder name of a hash and
// the "__info" entries the player accepts.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Compression/Lz4Compressor.h"
#include "Runtime/Procedural/Cache/SubstanceCacheFile.h"

namespace
{
// Charges kMemSubstance, the label whose live bytes the refusal test compares around each decode,
// so a buffer left behind by a refused file shows as a difference. TestFree has to use the same
// label for the count to return to its start.
void* TestAllocate(size_t size, size_t alignment)
{
    return AllocateMemory(size, alignment, kMemSubstance, kAllocateOptionReturnNullIfOutOfMemory);
}
void TestFree(void* pointer)
{
    FreeMemory(pointer, kMemSubstance);
}

// An 8 × 4 RGBA8 texture with a full chain (8×4, 4×2, 2×1, 1×1: 168 bytes), mipCount as given.
struct TextureFixture
{
    // The size comes from SubstanceTextureDataSize, which the first test checks on its own.
    // texture.buffer points into this object's pixels, so the fixture has to outlive each use of
    // texture, and a copied fixture would still point at the first one's bytes.
    explicit TextureFixture(uint8_t mips = 0)
    {
        size = SubstanceTextureDataSize(8, 4, kKitFormatRGBA8, mips);
        pixels.resize_uninitialized(size);
        // Since 7 is odd, i * 7 modulo 256 repeats only after 256 bytes, so a shifted or swapped
        // byte in this smaller buffer shows in the comparison.
        for (size_t i = 0; i < size; ++i)
            pixels[i] = uint8_t(i * 7);
        texture.buffer = pixels.data();
        texture.width = 8;
        texture.height = 4;
        texture.pixelFormat = kKitFormatRGBA8;
        texture.channelsOrder = 3;
        texture.mipCount = mips;
    }
    dynamic_array<uint8_t> pixels{kMemSubstance};
    SubstanceTexture texture;
    size_t size = 0;
};

// Overwrites four bytes in place, lowest byte first as the header stores them: 0x7FFFFFF0 at
// offset 16 becomes F0 FF FF 7F. The array must already reach offset + 4, because nothing is
// resized here.
void PutU32At(dynamic_array<uint8_t>& bytes, size_t offset, uint32_t value)
{
    for (int b = 0; b < 4; ++b)
        bytes[offset + b] = uint8_t(value >> (8 * b));
}
}

TEST(SubstanceCacheFile, DataSizesCoverTheLevelsOfTheFormat)
{
    EXPECT_EQ(SubstanceTextureDataSize(8, 4, kKitFormatRGBA8, 0), (32 + 8 + 2 + 1) * 4u);
    EXPECT_EQ(SubstanceTextureDataSize(8, 4, kKitFormatRGBA8, 1), 128u);
    EXPECT_EQ(SubstanceTextureDataSize(8, 4, kKitFormatRGBAFloat, 2), (32 + 8) * 16u);
    EXPECT_EQ(SubstanceTextureDataSize(8, 4, kKitFormatRGFloat, 1), 32 * 8u);
    // 256 × 128: nine levels make the full chain; a tenth is no texture.
    EXPECT_EQ(SubstanceTextureDataSize(256, 128, kKitFormatRGBA8, 9), SubstanceTextureDataSize(256, 128, kKitFormatRGBA8, 0));
    EXPECT_EQ(SubstanceTextureDataSize(256, 128, kKitFormatRGBA8, 10), 0u);
    // Like the level too many above, an unknown format and a side of 0 give a size of 0, which no
    // real texture has.
    EXPECT_EQ(SubstanceTextureDataSize(8, 4, 17, 1), 0u);
    EXPECT_EQ(SubstanceTextureDataSize(0, 4, kKitFormatRGBA8, 1), 0u);
}

TEST(SubstanceCacheFile, AnOutputIsWrittenWithItsHeaderAndReadBackUnchanged)
{
    TextureFixture fixture(0);
    dynamic_array<uint8_t> file(kMemSubstance);
    ASSERT_TRUE(EncodeSubstanceCacheFile(fixture.texture, uint32_t(fixture.size), file));
    ASSERT_GE(file.size(), kSubstanceCacheHeaderBytes);
    // Bytes 0 to 3 are the magic, 4 and 5 the width, 6 and 7 the height, low byte first; then come
    // pixel format, channel order, mip count and a zero. The sizes checked next follow at 12
    // (compressed block) and 16 (decoded data).
    const uint8_t header[12] = {0x01, 0x0D, 0x00, 0xF0, 8, 0, 4, 0, kKitFormatRGBA8, 3, 0, 0};
    EXPECT_EQ(0, std::memcmp(file.data(), header, 12));
    uint32_t compressed = 0, data = 0;
    std::memcpy(&compressed, file.data() + 12, 4);
    std::memcpy(&data, file.data() + 16, 4);
    EXPECT_EQ(compressed + kSubstanceCacheHeaderBytes, file.size());
    EXPECT_EQ(data, fixture.size);
    EXPECT_TRUE(IsSubstanceCacheFileValid(file.data(), file.size()));

    SubstanceCacheExpectation expected;
    expected.width = 8;
    expected.height = 4;
    expected.pixelFormat = kKitFormatRGBA8;
    expected.checkFormat = true;
    SubstanceTexture read;
    // A successful decode allocates the pixels through the callback and leaves them to the caller,
    // hence the TestFree at the end.
    ASSERT_TRUE(DecodeSubstanceCacheFile(file.data(), file.size(), expected, TestAllocate, TestFree, read));
    EXPECT_EQ(read.width, 8);
    EXPECT_EQ(read.height, 4);
    EXPECT_EQ(read.mipCount, 0);
    EXPECT_EQ(read.channelsOrder, 3);
    EXPECT_EQ(0, std::memcmp(read.buffer, fixture.pixels.data(), fixture.size));
    TestFree(read.buffer);
}

// Each case edits a fresh copy of one good file. In these cases IsSubstanceCacheFileValid objects
// to the magic and the length alone; the ones marked valid pass it and have to be stopped by the
// decode, from the description, the expected output or the block itself.
TEST(SubstanceCacheFile, FilesWhoseSizesOrOutputDisagreeAreRefused)
{
    TextureFixture fixture(1);
    dynamic_array<uint8_t> good(kMemSubstance);
    ASSERT_TRUE(EncodeSubstanceCacheFile(fixture.texture, uint32_t(fixture.size), good));
    // A block that decodes to fewer bytes than the header says, under a consistent header.
    dynamic_array<uint8_t> shortBlock(kMemSubstance);
    {
        // Compresses 124 of the 128 bytes while the copied header goes on claiming 128. With
        // offset 12 set to the new block's length, the sizes agree with the file and only decoding
        // can find the missing 4 bytes.
        Lz4Compressor compressor;
        dynamic_array<uint8_t> block(kMemSubstance);
        block.resize_uninitialized(compressor.GetMaxCompressedSize(uint32_t(fixture.size - 4)));
        uint64_t blockSize = block.size();
        ASSERT_TRUE(compressor.Compress(fixture.pixels.data(), fixture.size - 4, block.data(), blockSize, 0));
        shortBlock.resize_uninitialized(kSubstanceCacheHeaderBytes + blockSize);
        std::memcpy(shortBlock.data(), good.data(), kSubstanceCacheHeaderBytes);
        PutU32At(shortBlock, 12, uint32_t(blockSize));
        std::memcpy(shortBlock.data() + kSubstanceCacheHeaderBytes, block.data(), blockSize);
    }
    struct Case
    {
        const char* what;
        std::function<void(dynamic_array<uint8_t>&)> edit;
        bool valid;
        SubstanceCacheExpectation expected;
    };
    SubstanceCacheExpectation other;
    other.width = 16;
    SubstanceCacheExpectation otherFormat;
    otherFormat.pixelFormat = kKitFormatRGBAFloat;
    otherFormat.checkFormat = true;
    // A width of 9 needs 9 × 4 × 4 = 144 bytes against the 128 in the header, and 8 × 4 has four
    // levels, so a mip count of 5 describes no texture. These edits leave the length and the
    // compressed size alone, which is why the file still counts as valid.
    const Case cases[] = {
        {"another magic", [](auto& f) { f[0] = 2; }, false, {}},
        {"one byte longer", [](auto& f) { f.push_back(0); }, false, {}},
        {"one byte shorter", [](auto& f) { f.resize_uninitialized(f.size() - 1); }, false, {}},
        {"only a header", [](auto& f) { f.resize_uninitialized(12); }, false, {}},
        {"a data size past the description", [](auto& f) { PutU32At(f, 16, 0x7FFFFFF0u); }, true, {}},
        {"a data size of 0", [](auto& f) { PutU32At(f, 16, 0); }, true, {}},
        {"a width the data size does not cover", [](auto& f) { f[4] = 9; }, true, {}},
        {"a pixel format the kit does not write", [](auto& f) { f[8] = 17; }, true, {}},
        {"more mips than the chain", [](auto& f) { f[10] = 5; }, true, {}},
        {"another side than the output's", [](auto&) {}, true, other},
        {"another format than the output's", [](auto&) {}, true, otherFormat},
        {"a damaged block", [](auto& f) { f[kSubstanceCacheHeaderBytes] = 0xFF; f[kSubstanceCacheHeaderBytes + 1] = 0xFF; }, true, {}},
        {"a block that decodes short", [&](auto& f) { f = shortBlock; }, true, {}},
    };
    // Taken once the fixture, good and shortBlock hold their memory, so those are part of the
    // baseline.
    const int64_t before = GetMemoryLabelLiveBytes(kMemSubstance);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // An uncounted label: only what the read allocates shows in "Substance".
        dynamic_array<uint8_t> file(good, kMemDynamicArray);
        c.edit(file);
        EXPECT_EQ(IsSubstanceCacheFileValid(file.data(), file.size()), c.valid);
        SubstanceTexture read;
        EXPECT_FALSE(DecodeSubstanceCacheFile(file.data(), file.size(), c.expected, TestAllocate, TestFree, read));
        EXPECT_EQ(read.buffer, nullptr);
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemSubstance), before);
    }
}

TEST(SubstanceCacheFile, AnOutputWithoutPixelsIsNotWritten)
{
    SubstanceTexture empty;
    dynamic_array<uint8_t> file(kMemSubstance);
    LogCapture capture;
    EXPECT_FALSE(EncodeSubstanceCacheFile(empty, 16, file));
    EXPECT_TRUE(capture.Contains("LZ4 compression failure during cache data compression"));
}

TEST(SubstanceCacheFile, FolderNamesAreTheHashInHexadecimal)
{
    uint8_t a[16] = {}, b[16] = {};
    EXPECT_EQ(std::string(SubstanceCacheFolderName(a).c_str()), std::string(32, '0'));
    // The two hashes whose decimal names were both "123...".
    a[0] = 1;
    a[1] = 23;
    b[0] = 12;
    b[1] = 3;
    EXPECT_NE(SubstanceCacheFolderName(a), SubstanceCacheFolderName(b));
    // Two digits per byte: 1 and 23 give 01 and 17, while 12 and 3 give 0c and 03, so the boundary
    // between bytes cannot shift.
    EXPECT_EQ(std::string(SubstanceCacheFolderName(a).c_str()), "0117" + std::string(28, '0'));
    uint8_t c[16];
    for (int i = 0; i < 16; ++i)
        c[i] = uint8_t(0xF0 + i);
    EXPECT_EQ(std::string(SubstanceCacheFolderName(c).c_str()), "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");
    EXPECT_EQ(std::string(SubstanceCacheFileName(4294967295u).c_str()), "4294967295.cache");
}

// An entry counts only as the folder, a slash, digits and .cache. /cache/abcd/1.cache shares the
// folder's text but not the slash after it, and 12345678901 has eleven digits, more than a 32-bit
// id can have.
TEST(SubstanceCacheFile, OnlyCacheFilesOfTheFolderAreAcceptedFromTheIndex)
{
    const core::string folder("/cache/abc");
    const struct
    {
        const char* entry;
        bool accepted;
    } rows[] = {
        {"/cache/abc/123.cache", true},
        {"/cache/abc/4294967295.cache", true},
        {"/cache/abc/.cache", false},
        {"/cache/abc/12a.cache", false},
        {"/cache/abc/../other/1.cache", false},
        {"/cache/abc/sub/1.cache", false},
        {"/cache/abcd/1.cache", false},
        {"/home/user/.profile", false},
        {"/cache/abc/1.cachex", false},
        {"/cache/abc/12345678901.cache", false},
        {"/cache/abc", false},
        {"", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(IsSubstanceCacheInfoEntry(folder, core::string(row.entry)), row.accepted) << row.entry;
}
