// Decrunching through the kit interface over the engine's container, and crunched 2D uploads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/GfxDevice/Formats/ImageView.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Textures/Compression/CrunchContainer.h"
#include "Runtime/Rendering/Textures/Compression/Texture2DUploadRequest.h"
#include "Runtime/Rendering/Textures/Compression/TextureDecrunch.h"
#include "Runtime/Rendering/Textures/Image.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/Tests/TextureTestFixtures.h"

namespace
{
// A container whose block bytes count up from 1, face after face within each level.
std::vector<uint8_t> MakeCrunched(uint32_t format, uint32_t width, uint32_t height, uint32_t levels, uint32_t faces)
{
    // The container is sized first and the header taken off to get the block bytes. Values wrap
    // after 255, so a byte identifies its position only modulo 256.
    std::vector<uint8_t> container(size_t(CrunchContainerSize(format, width, height, levels, faces)));
    std::vector<uint8_t> blocks(container.size() - kCrunchContainerHeaderSize);
    for (size_t i = 0; i < blocks.size(); ++i)
        blocks[i] = uint8_t(i + 1);
    WriteCrunchContainer(format, width, height, levels, faces, blocks.data(), container.data());
    return container;
}

// Owns the decrunched buffer and frees it under the label it was allocated with; after a refused
// payload the destructor runs with null. Pass it by reference, since a copy would free the same
// buffer twice.
struct Decrunched
{
    uint8_t* data = nullptr;
    uint64_t size = 0;
    int32_t format = 0;
    ~Decrunched() { FreeMemory(data, kMemTempAlloc); }
};

// Size and format go in describing the crunched payload and come back describing the plain blocks:
// 28 turns into 10 and 29 into 12.
void Decrunch(const std::vector<uint8_t>& payload, int32_t mipCount, int32_t width, int32_t height, int32_t faces,
    Decrunched& out, int32_t format = 28)
{
    out.size = payload.size();
    out.format = format;
    out.data = DecrunchTextureData(payload.data(), out.size, out.format, mipCount, width, height, faces, kMemTempAlloc);
}
} // namespace

using TextureDecrunch = TextureTestBase;

TEST_F(TextureDecrunch, EveryFaceGetsAFullChainOfPlainBlocks)
{
    const std::vector<uint8_t> payload = MakeCrunched(kCrunchKitDXT1, 8, 8, 4, 6);
    Decrunched result;
    Decrunch(payload, 4, 8, 8, 6, result);
    ASSERT_NE(result.data, nullptr);
    EXPECT_EQ(result.format, 10);
    // One face's chain is 32 + 8 + 8 + 8 = 56 bytes. The container groups faces within a level
    // while the result groups levels within a face, so the checks below look at bytes whose place
    // differs between the two.
    const uint64_t chain = ComputeMipChainSize(8, 8, 10);
    EXPECT_EQ(result.size, chain * 6);
    // Level 0 of face 2 is the container's third 32-byte run; level 1 of face 0 follows the six
    // level-0 faces there.
    EXPECT_EQ(result.data[2 * chain], uint8_t(2 * 32 + 1));
    // Container byte 192 holds 193, and it has to land directly after the 32 bytes of face 0's
    // level 0.
    EXPECT_EQ(result.data[32], uint8_t(6 * 32 + 1));
}

TEST_F(TextureDecrunch, AFilesMipCountBeyondTheSizeIsCappedToTheLevelsTheBufferHolds)
{
    const std::vector<uint8_t> payload = MakeCrunched(kCrunchKitDXT5, 8, 8, 4, 1);
    Decrunched result;
    // Fifteen levels are asked for where an 8 x 8 texture has four. Without the cap, level 4 would
    // be requested and the container would refuse it. The DXT5 chain is 64 + 16 + 16 + 16 = 112
    // bytes.
    Decrunch(payload, 15, 8, 8, 1, result, 29);
    ASSERT_NE(result.data, nullptr);
    EXPECT_EQ(result.format, 12);
    EXPECT_EQ(result.size, ComputeMipChainSize(8, 8, 12));
    // One level still sizes the buffer for the full chain.
    Decrunched single;
    // Only one level is unpacked here, yet the reported size is still the 112 bytes of all four.
    Decrunch(payload, 1, 8, 8, 1, single, 29);
    ASSERT_NE(single.data, nullptr);
    EXPECT_EQ(single.size, ComputeMipChainSize(8, 8, 12));
}

TEST_F(TextureDecrunch, PayloadsThatAreNotRecognisedOrDescribeAnotherTextureAreRefused)
{
    struct Row
    {
        const char* what;
        std::vector<uint8_t> payload;
        int32_t mipCount, width, height, faces;
        const char* message;
    };
    std::vector<uint8_t> truncated = MakeCrunched(kCrunchKitDXT1, 8, 8, 4, 1);
    // Leaves 79 bytes where the header describes 80.
    truncated.pop_back();
    std::vector<uint8_t> foreignFormat = MakeCrunched(kCrunchKitDXT1, 8, 8, 1, 1);
    // Byte 4 is the low byte of the format field, and the highest known code is 2.
    foreignFormat[4] = 7;
    // The first three payloads fail while the header is parsed. The last three are well-formed
    // containers that do not fit the texture asked for, so they get past the header and fail with
    // the second message.
    const Row rows[] = {
        {"not a container", std::vector<uint8_t>(64, 0xAB), 1, 8, 8, 1, "Failed getting crunch texture info."},
        {"truncated", truncated, 4, 8, 8, 1, "Failed getting crunch texture info."},
        {"another kit format", foreignFormat, 1, 8, 8, 1, "Failed getting crunch texture info."},
        {"another size", MakeCrunched(kCrunchKitDXT1, 16, 16, 5, 1), 4, 8, 8, 1, "Failed unpacking crunch mip level."},
        {"another face count", MakeCrunched(kCrunchKitDXT1, 8, 8, 4, 1), 4, 8, 8, 6, "Failed unpacking crunch mip level."},
        {"fewer levels than asked", MakeCrunched(kCrunchKitDXT1, 8, 8, 2, 1), 4, 8, 8, 1, "Failed unpacking crunch mip level."},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        LogCapture capture;
        Decrunched result;
        Decrunch(row.payload, row.mipCount, row.width, row.height, row.faces, result);
        EXPECT_EQ(result.data, nullptr);
        // Comparing the whole list also proves that a refusal logs one message and no more.
        EXPECT_EQ(capture.Messages(), std::vector<std::string> {row.message});
    }
}

TEST_F(TextureDecrunch, ACrunchedUploadSendsPlainBlocksWithoutFlagBitZero)
{
    const std::vector<uint8_t> payload = MakeCrunched(kCrunchKitDXT1, 8, 8, 4, 1);
    Texture2DUploadRequest request;
    request.data = payload.data();
    request.dataSize = payload.size();
    request.width = request.height = 8;
    request.mipCount = 4;
    request.format = 28;
    // Bits 0 and 1 are both set, so the expected 2 shows that only bit 0 is dropped and the other
    // bit still reaches the device.
    request.uploadFlags = 3;
    request.device = &m_Device;
    ASSERT_TRUE(request.Upload());
    const RecordedUpload& upload = m_Device.uploads.back();
    EXPECT_EQ(upload.flags, 2u);
    EXPECT_EQ(upload.format, int32_t(GetGraphicsFormatForTextureFormat(10, 0)));
    EXPECT_EQ(upload.mipCount, 4);
    EXPECT_EQ(upload.bytes.size(), size_t(ComputeMipChainSize(8, 8, 10)));
    EXPECT_EQ(upload.bytes[0], 1);

    // Forty zero bytes are long enough for a header but lack its tag. Two messages are expected in
    // order: one from the decruncher, then one from the upload naming the size, format and level
    // count.
    std::vector<uint8_t> garbage(40, 0);
    request.data = garbage.data();
    request.dataSize = garbage.size();
    LogCapture capture;
    EXPECT_FALSE(request.Upload());
    EXPECT_EQ(capture.Messages(), (std::vector<std::string> {"Failed getting crunch texture info.",
                                      "Failed to decompress Crunch texture data (size 8x8 format 28 mips 4)"}));
    // Null data in a crunched format is turned away before decrunching is tried.
    request.data = nullptr;
    EXPECT_FALSE(request.Upload());
}

TEST_F(TextureDecrunch, ACrunchedTextureTakesItsRawDataAndReadsAsPlainPixels)
{
    const std::vector<uint8_t> payload = MakeCrunched(kCrunchKitDXT1, 8, 8, 4, 1);
    Texture2D* texture = MakeTexture2D();
    ASSERT_TRUE(texture->CreatePixelStorage(8, 8, 28, kTexCreateMipMaps, 1, -1, 0));
    EXPECT_TRUE(texture->LoadRawTextureData(payload.data(), payload.size()));
    // The texture keeps the crunched bytes as they came: 80 bytes with the header, not the 56 of
    // the plain chain. Reading pixels and uploading must therefore each decrunch, which the copy
    // and the upload format below check.
    ASSERT_EQ(texture->GetPixelData()->m_ImageSize, payload.size());
    Image image(8, 8, 4);
    EXPECT_TRUE(texture->CopyMipToImage(image, 0, false, 0));
    texture->Apply(false, false);
    ASSERT_FALSE(m_Device.uploads.empty());
    EXPECT_EQ(m_Device.uploads.back().format, int32_t(GetGraphicsFormatForTextureFormat(10, 0)));
}

using TextureExtraction = TextureTestBase;

TEST_F(TextureExtraction, TheBestFittingLevelComparesPowersOfTwo)
{
    // 200 counts as 256, two halvings above 64, so level 2 is expected although it measures only
    // 50 texels. A target larger than the texture gives level 0, the longer side decides for 64 x
    // 16, and 257 counts as 512, one halving above 256.
    EXPECT_EQ(BestFitMipLevel(200, 200, 64, 64), 2);
    EXPECT_EQ(BestFitMipLevel(256, 256, 300, 300), 0);
    EXPECT_EQ(BestFitMipLevel(64, 16, 16, 16), 2);
    EXPECT_EQ(BestFitMipLevel(257, 1, 256, 1), 1);
}

TEST_F(TextureExtraction, ASmallerLevelIsCopiedAndItsEdgesExtendedIntoALargerImage)
{
    Texture2D* texture = MakeTexture2D();
    ASSERT_TRUE(texture->CreatePixelStorage(64, 16, 1, kTexCreateMipMaps, 1, -1, 0));
    SharedPixelData& data = *texture->GetPixelData();
    // Level 2 is 16 x 4: texel (x, y) holds 10 x y + x.
    uint8_t* level = data.GetBytes() + ComputeMipLevelOffset(64, 16, 1, 2);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 16; ++x)
            level[y * 16 + x] = uint8_t(10 * y + x);
    // The target is as wide as level 2 but four times as high, so rows 0 to 3 come from the level
    // and the other twelve must be filled in.
    Image destination(16, 16, 1);
    ASSERT_TRUE(texture->CopyMipToImage(destination, 0, true, 0));
    const uint8_t* pixels = static_cast<const uint8_t*>(destination.data);
    // Row 3, column 5 holds 10 x 3 + 5 = 35.
    EXPECT_EQ(pixels[3 * 16 + 5], 35);
    // Rows 4 to 15 repeat the last row of the level.
    EXPECT_EQ(pixels[15 * 16 + 5], 35);
    // Column 15 of the repeated last row: 10 x 3 + 15 = 45.
    EXPECT_EQ(pixels[9 * 16 + 15], 45);
}

TEST_F(TextureExtraction, CompressedBlocksOfTheBestLevelAreCopiedAndTheRestZeroed)
{
    Texture2D* texture = MakeTexture2D();
    ASSERT_TRUE(texture->CreatePixelStorage(4, 4, 10, 0, 1, -1, 0));
    // A 4 x 4 DXT1 texture is a single 8-byte block, while the 8 x 8 target has four, 32 bytes.
    // The 0xEE filling below proves that the other 24 bytes are really written as zero and not
    // just left alone.
    std::memset(texture->GetPixelData()->GetBytes(), 0x5C, 8);
    std::vector<uint8_t> destination(32, 0xEE);
    texture->GetPixelData()->CopyBestMipBlocks(destination.data(), 8, 8, 0, destination.size());
    for (size_t i = 0; i < 32; ++i)
        EXPECT_EQ(destination[i], i < 8 ? 0x5C : 0) << i;
    // A DXT1 level of 6 x 6 texels decodes through an 8 x 8 scratch image.
    Texture2D* odd = MakeTexture2D();
    ASSERT_TRUE(odd->CreatePixelStorage(6, 6, 10, 0, 1, -1, 0));
    for (int32_t b = 0; b < 4; ++b)
    {
        // Both end colours are 0xFFFF and every index is 0, so all 16 texels decode to opaque
        // white.
        const uint8_t white[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
        std::memcpy(odd->GetPixelData()->GetBytes() + b * 8, white, 8);
    }
    Image image(6, 6, 4);
    ASSERT_TRUE(odd->CopyMipToImage(image, 0, false, 0));
    // Texel (5, 5) is the last one of the image and lies in the fourth block, so this fails if the
    // partly covered blocks at the edges are not decoded.
    EXPECT_EQ(static_cast<const uint8_t*>(image.data)[5 * image.rowBytes + 5 * 4], 0xFF);
    // This texture never gets pixel storage, so there is nothing to copy from.
    Texture2D* none = MakeTexture2D();
    LogCapture capture;
    EXPECT_FALSE(none->CopyMipToImage(image, 0, false, 0));
    EXPECT_EQ(capture.Messages(), std::vector<std::string> {"Texture is not accessible."});
}

namespace
{
// A kit that believes its payload's own description: it writes each level at the size the
// payload claims, whatever the buffer was sized for, as a kit reading another texture would.
class TrustingCrunchKit final : public CrunchKit
{
public:
    void* BeginUnpack(const void* payload, size_t size) override { return m_Inner.BeginUnpack(payload, size); }
    bool IsValidContext(const void* context) const override { return m_Inner.IsValidContext(context); }
    bool GetTextureInfo(const void* payload, size_t size, CrunchTextureInfo& info) override
    {
        const bool known = m_Inner.GetTextureInfo(payload, size, info);
        // Kept for UnpackLevel, which takes its sizes from here. Until this has been called the
        // level count is 0 and every level is refused.
        m_Info = info;
        return known;
    }
    bool UnpackLevel(void* context, uint8_t* const* faces, uint32_t faceCount, uint32_t rowPitch, uint32_t level) override
    {
        (void)rowPitch;
        if (level >= m_Info.levels)
            return false;
        // Writes the claimed size in one run, ignoring the pitch. For the 64 x 64 DXT1 payload
        // used below, level 0 is 16 x 16 x 8 = 2048 bytes.
        for (uint32_t face = 0; face < faceCount; ++face)
            std::memset(faces[face], 0x42, size_t(CrunchContainerLevelBytes(m_Info.format, m_Info.width, m_Info.height, level)));
        (void)context;
        return true;
    }
    bool EndUnpack(void* context) override { return m_Inner.EndUnpack(context); }

private:
    CrunchContainerKit m_Inner;
    CrunchTextureInfo m_Info;
};
} // namespace

// The 8 x 8 target needs 56 bytes for its chain, far less than the 2048 this kit would write for
// level 0. The decruncher therefore has to compare the payload's description with the requested
// size itself, before it calls UnpackLevel.
TEST_F(TextureDecrunch, APayloadDescribingALargerTextureIsRefusedBeforeAnyLevelIsWritten)
{
    TrustingCrunchKit kit;
    SetCrunchKit(&kit);
    const std::vector<uint8_t> payload = MakeCrunched(kCrunchKitDXT1, 64, 64, 7, 1);
    LogCapture capture;
    Decrunched result;
    Decrunch(payload, 4, 8, 8, 1, result);
    // The slot keeps the pointer, so the default kit must be restored before the local one goes
    // out of scope. The checks come after this line so that none can leave the test early with the
    // kit still installed.
    SetCrunchKit(nullptr);
    EXPECT_EQ(result.data, nullptr);
    EXPECT_EQ(capture.Messages(), std::vector<std::string> {"Failed unpacking crunch mip level."});
}

TEST_F(TextureDecrunch, ACrunchedTextureOffBlockSizeIsCopiedFromItsDecrunchedBlocks)
{
    // 6 x 6 texels of opaque white DXT1 blocks (a 2 x 2 grid), crunched.
    std::vector<uint8_t> blocks(32);
    for (size_t b = 0; b < 4; ++b)
    {
        const uint8_t white[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
        std::memcpy(blocks.data() + b * 8, white, 8);
    }
    std::vector<uint8_t> payload(size_t(CrunchContainerSize(kCrunchKitDXT1, 6, 6, 1, 1)));
    WriteCrunchContainer(kCrunchKitDXT1, 6, 6, 1, 1, blocks.data(), payload.data());
    Texture2D* texture = MakeTexture2D();
    ASSERT_TRUE(texture->CreatePixelStorage(6, 6, 28, 0, 1, -1, 0));
    ASSERT_TRUE(texture->LoadRawTextureData(payload.data(), payload.size()));
    texture->Apply(false, false);
    // A size that is not a multiple of four is sent twice: first decoded to 6 x 6 texels at four
    // bytes each, 144 bytes, then as DXT1 blocks padded to 8 x 8.
    ASSERT_EQ(m_Device.uploads.size(), 2u);
    const RecordedUpload& scaled = m_Device.uploads[0];
    EXPECT_EQ(scaled.format, int32_t(GetGraphicsFormatForTextureFormat(4, 0)));
    ASSERT_EQ(scaled.bytes.size(), 6u * 6u * 4u);
    EXPECT_EQ(scaled.bytes[6 * 6 * 4 - 1], 0xFF);
    const RecordedUpload& padded = m_Device.uploads[1];
    EXPECT_EQ(padded.format, int32_t(GetGraphicsFormatForTextureFormat(10, 0)));
    EXPECT_EQ(padded.width, 8);
    ASSERT_EQ(padded.bytes.size(), 32u);
    // 6 x 6 and 8 x 8 texels both cover a 2 x 2 grid of blocks, so padding must leave the 32 bytes
    // as they were before crunching.
    EXPECT_EQ(std::memcmp(padded.bytes.data(), blocks.data(), 32), 0);
}

TEST_F(TextureExtraction, ABlockCopyNeverWritesPastItsDestination)
{
    Texture2D* texture = MakeTexture2D();
    ASSERT_TRUE(texture->CreatePixelStorage(16, 16, 10, 0, 1, -1, 0));
    std::vector<uint8_t> destination(64, 0xEE);
    // The grid of 16 x 16 texels needs 128 bytes; only the first 40 are the destination's.
    texture->GetPixelData()->CopyBestMipBlocks(destination.data(), 16, 16, 0, 40);
    // The check starts at 32, not 40: one row of four blocks takes 32 bytes, and the 8 bytes left
    // over cannot hold a second row, so they must stay untouched too.
    for (size_t i = 32; i < 64; ++i)
        EXPECT_EQ(destination[i], 0xEE) << i;
}
