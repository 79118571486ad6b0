// Texture2D storage, device sizes and uploads on the recording device.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include <stb/stb_dxt.h>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Textures/AsyncUploadRequest.h"
#include "Runtime/Rendering/Textures/Compression/Texture2DUploadRequest.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/Tests/TextureTestFixtures.h"

using Texture2DStorage = TextureTestBase;

// Every row asks for a new texture of format 1 without mips, so the outcome depends on the sides
// alone. The limit is inclusive and holds for width and height separately: 16384 passes, 16385
// does not. A 0 x 0 request succeeds too, so a true result does not mean that the texture has
// texels.
TEST_F(Texture2DStorage, SidesUpTo16384AreAcceptedAndLargerOrNegativeOnesRefused)
{
    struct Row
    {
        int32_t width, height;
        bool accepted;
    };
    const Row rows[] = {
        {0, 0, true},
        {16384, 1, true},
        {16385, 1, false},
        {1, 16385, false},
        {-1, 4, false},  // a negative width is out of range as an unsigned size
        {4, -1, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.width << " x " << row.height);
        Texture2D* texture = MakeTexture2D();
        // The capture lives for one row, so the exact comparison below sees that row's messages
        // and none from the rows before it.
        LogCapture capture;
        EXPECT_EQ(texture->CreatePixelStorage(row.width, row.height, 1, 0, 1, -1, 0), row.accepted);
        if (!row.accepted)
        {
            // Comparing the whole list instead of searching it also catches a refusal that logs
            // twice.
            EXPECT_EQ(capture.Messages(), std::vector<std::string> {"Texture has out of range width / height"});
            // The next line reads entry 0, so an empty list has to end the test here.
            ASSERT_FALSE(capture.Entries().empty());
            EXPECT_EQ(capture.Entries()[0].instanceID, texture->GetInstanceID());
        }
    }
    // The largest square RGBA32 level fits the 2 GB limit with its slack texel.
    Texture2D* largest = MakeTexture2D();
    // 16384 x 16384 x 4 is 1,073,741,824 bytes, plus 4 for the slack texel. kTexCreateNoFill
    // spares the test writing the fill pattern over that whole gigabyte.
    EXPECT_TRUE(largest->CreatePixelStorage(16384, 16384, 4, kTexCreateNoFill, 1, -1, 0));
}

// Three refusals run on one texture, each for its own reason: a format number that is not valid, a
// valid format the device lacks, and a byte size that is too large. The first two log a message
// and the third is silent, so a caller has to look at the return value and not at the log.
TEST_F(Texture2DStorage, InvalidAndUnsupportedFormatsAndOverflowingSizesAreRefused)
{
    Texture2D* texture = MakeTexture2D();
    LogCapture capture;
    EXPECT_FALSE(texture->CreatePixelStorage(4, 4, 37, 0, 1, -1, 0));
    // Support is looked up when storage is created, so clearing the entry here is enough to have
    // the next call refused.
    Caps().supportsTextureFormat[17] = false;
    EXPECT_FALSE(texture->CreatePixelStorage(4, 4, 17, 0, 1, -1, 0));
    EXPECT_EQ(capture.Messages(),
        (std::vector<std::string> {"TextureFormat is invalid!", "TextureFormat 17 is not supported on this platform"}));
    // The two messages checked above are dropped, so that Empty() below speaks for the oversized
    // request alone.
    capture.Clear();
    // 16384 x 16384 RGBAFloat is 4 GB: refused without a message.
    EXPECT_FALSE(texture->CreatePixelStorage(16384, 16384, 20, 0, 1, -1, 0));
    EXPECT_TRUE(capture.Empty());
    // After all three refusals the texture still has no pixel data: a failed call leaves no
    // half-made block behind.
    EXPECT_EQ(texture->GetPixelData(), nullptr);
}

// The same 100 x 60 request is made under two sets of capabilities. With full support the sides
// stay, and halving 100 gives 100, 50, 25, 12, 6, 3, 1: seven levels. On the restricted device a
// texture with mips goes up to the next powers of two, 128 x 64, and halving 128 down to 1 gives
// eight.
TEST_F(Texture2DStorage, DeviceSizeAndMipCountFollowTheNonPowerOfTwoSupport)
{
    Texture2D* full = MakeTexture2D();
    ASSERT_TRUE(full->CreatePixelStorage(100, 60, 4, kTexCreateMipMaps, 1, -1, 0));
    EXPECT_EQ(full->GetPixelDataWidth(), 100);
    EXPECT_EQ(full->GetPixelDataHeight(), 60);
    EXPECT_EQ(full->GetMipmapCount(), 7);
    EXPECT_FALSE(full->IsPowerOfTwoSized());

    // The capabilities have to change before the next texture is created, since its device size
    // and mip count are worked out from them.
    UseCaps(GpuCapabilitiesPreset::kRestrictedNonPowerOfTwo);
    Texture2D* restricted = MakeTexture2D();
    ASSERT_TRUE(restricted->CreatePixelStorage(100, 60, 4, kTexCreateMipMaps, 1, -1, 0));
    EXPECT_EQ(restricted->GetPixelDataWidth(), 128);
    EXPECT_EQ(restricted->GetPixelDataHeight(), 64);
    EXPECT_EQ(restricted->GetMipmapCount(), 8);
    float x = 0, y = 0;
    restricted->GetTexelSize(x, y);
    // The texel size follows the device size, 1/128, and not the 100 texels that were asked for.
    EXPECT_FLOAT_EQ(x, 1.0f / 128.0f);

    // Block rounding holds on every device.
    Texture2D* dxt = MakeTexture2D();
    // DXT1 blocks are four texels wide, so 30 goes up to 32, the next multiple of four.
    ASSERT_TRUE(dxt->CreatePixelStorage(30, 30, 10, 0, 1, -1, 0));
    EXPECT_EQ(dxt->GetPixelDataWidth(), 32);
}

TEST_F(Texture2DStorage, NewPixelMemoryIsFilledWithCDAndKeepsOneSlackTexel)
{
    Texture2D* texture = MakeTexture2D();
    ASSERT_TRUE(texture->CreatePixelStorage(4, 4, 4, 0, 1, -1, 0));
    const SharedPixelData* data = texture->GetPixelData();
    ASSERT_NE(data, nullptr);
    // 4 x 4 texels of 4 bytes are 64 bytes, and one slack texel of 4 makes 68.
    ASSERT_EQ(data->GetByteSize(), 68u);
    // The loop runs to GetByteSize(), so the slack texel has to carry the fill pattern as well as
    // the image.
    for (uint64_t i = 0; i < data->GetByteSize(); ++i)
        ASSERT_EQ(data->GetBytes()[i], 0xCD) << i;
    Texture2D* dxt = MakeTexture2D();
    ASSERT_TRUE(dxt->CreatePixelStorage(4, 4, 10, 0, 1, -1, 0));
    // A 4 x 4 DXT1 image is a single block of 8 bytes. A compressed format gets no slack.
    EXPECT_EQ(dxt->GetPixelData()->GetByteSize(), 8u);
    Texture2D* unfilled = MakeTexture2D();
    ASSERT_TRUE(unfilled->CreatePixelStorage(4, 4, 4, kTexCreateNoFill, 1, -1, 0));
    // Without the fill the contents are unspecified, so only the size is checked: the slack texel
    // is there whether or not the memory is filled.
    EXPECT_EQ(unfilled->GetPixelData()->GetByteSize(), 68u);
}

// A texture whose size the device takes as it is goes up in one upload straight from its pixel
// memory, under its first ID. There is no second texture, and GetTextureID() leads back to the
// object through the lookup.
TEST_F(Texture2DStorage, AnOwnSizedTextureUploadsOnceUnderItsIdWithItsBytes)
{
    Texture2D* texture = MakeTexture2D();
    ASSERT_TRUE(texture->CreatePixelStorage(256, 256, 4, 0, 1, -1, 0));
    // The write covers the 262,144 image bytes and leaves the slack texel at its fill value. An
    // upload that took the slack along would be 4 bytes longer and fail the size check below.
    std::memset(texture->GetPixelData()->GetBytes(), 0x5A, 256 * 256 * 4);
    texture->Apply(false, false);
    ASSERT_EQ(m_Device.uploads.size(), 1u);
    const RecordedUpload& upload = m_Device.uploads[0];
    EXPECT_EQ(upload.texture, texture->GetFirstTextureID());
    EXPECT_EQ(upload.width, 256);
    EXPECT_EQ(upload.format, int32_t(GetGraphicsFormatForTextureFormat(4, 0)));
    // The slack texel never reaches the device.
    EXPECT_EQ(upload.bytes.size(), 256u * 256u * 4u);
    EXPECT_EQ(upload.bytes.front(), 0x5A);
    EXPECT_EQ(upload.flags, 3u);
    EXPECT_FALSE(texture->HasSecondTexture());
    EXPECT_EQ(Texture::LookupByTextureID(texture->GetTextureID()), texture);
}

namespace
{
// The hook is a plain function pointer without a context argument, so its count has to live
// outside the test.
uint64_t s_TextureLabelAllocations = 0;
// Blocks of other labels are ignored, because an upload may take temporary memory that this test
// does not judge.
void CountTextureLabelAllocation(size_t, MemLabelIdentifier label)
{
    if (label == kMemTexture)
        ++s_TextureLabelAllocations;
}
} // namespace

// A video or a script that writes a texture every frame uploads it again and again: the upload
// keeps the one device texture under its ID without taking a block of the texture label again.
TEST_F(Texture2DStorage, UploadingATextureAgainTakesNoNewTextureBlock)
{
    Texture2D* texture = MakeTexture2D();
    ASSERT_TRUE(texture->CreatePixelStorage(16, 16, 4, 0, 1, -1, 0));
    // The first upload may take a block for the texture, so it runs before the count is reset and
    // the hook is set.
    texture->UploadWithoutMipRebuild();
    s_TextureLabelAllocations = 0;
    SetAllocationCountHook(&CountTextureLabelAllocation);
    for (int i = 0; i < 3; ++i)
        texture->UploadWithoutMipRebuild();
    // The hook comes off before the checks, so their own allocations are not counted and no later
    // test runs with it.
    SetAllocationCountHook(nullptr);
    EXPECT_EQ(s_TextureLabelAllocations, 0u);
    // One upload before the hook and three under it: the zero count above must not come from
    // uploads that were skipped.
    EXPECT_EQ(m_Device.uploads.size(), 4u);
    EXPECT_EQ(Texture::LookupByTextureID(texture->GetTextureID()), texture);
}

// The device size of a 30 x 30 DXT1 texture is 32 x 32, so one Apply makes two device textures.
// The first ID gets a decoded 30 x 30 copy in format 4, and the second ID gets the blocks padded
// to 32 x 32.
TEST_F(Texture2DStorage, ADXT1TextureOffBlockSizeUploadsADecodedCopyAndAPaddedSecondTexture)
{
    Texture2D* texture = MakeTexture2D();
    ASSERT_TRUE(texture->CreatePixelStorage(30, 30, 10, 0, 1, -1, 0));
    // Opaque white blocks.
    uint8_t* blocks = texture->GetPixelData()->GetBytes();
    // 32 x 32 texels are 8 x 8 blocks, so 64 blocks of 8 bytes fill the whole image.
    for (int32_t i = 0; i < 64; ++i)
    {
        // Both end colours are 0xFFFF, white in RGB565, and the zero indices pick the first of
        // them for all sixteen texels. Index 0 is opaque in DXT1 whichever way the two colours
        // compare, so every decoded byte is 0xFF.
        const uint8_t block[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
        std::memcpy(blocks + i * 8, block, 8);
    }
    texture->Apply(false, false);
    ASSERT_EQ(m_Device.uploads.size(), 2u);
    const RecordedUpload& scaled = m_Device.uploads[0];
    EXPECT_EQ(scaled.texture, texture->GetFirstTextureID());
    EXPECT_EQ(scaled.width, 30);
    EXPECT_EQ(scaled.height, 30);
    EXPECT_EQ(scaled.format, int32_t(GetGraphicsFormatForTextureFormat(4, 0)));
    ASSERT_EQ(scaled.bytes.size(), 30u * 30u * 4u);
    EXPECT_EQ(scaled.bytes[0], 0xFF);
    // The last byte is the alpha of the last texel, so the decoding has to reach the far corner
    // and write opaque alpha there.
    EXPECT_EQ(scaled.bytes[30 * 30 * 4 - 1], 0xFF);
    const RecordedUpload& padded = m_Device.uploads[1];
    EXPECT_EQ(padded.texture, texture->GetSecondTextureID());
    EXPECT_EQ(padded.width, 32);
    EXPECT_EQ(padded.format, int32_t(GetGraphicsFormatForTextureFormat(10, 0)));
    EXPECT_EQ(padded.flags, 1u);
    EXPECT_TRUE(texture->HasSecondTexture());
    // Once a second texture exists, GetTextureID() returns its ID and no longer the first one.
    EXPECT_EQ(texture->GetTextureID(), texture->GetSecondTextureID());
    float x = 0, y = 0;
    texture->GetTexelSize(x, y);
    // The texel size stays that of the 30 texels asked for, although the texture now in use is 32
    // wide.
    EXPECT_FLOAT_EQ(x, 1.0f / 30.0f);
    // Releasing deletes both device textures.
    texture->ReleaseDeviceTexture(false);
    EXPECT_EQ(m_Device.deleted.size(), 2u);
}

// The second argument of Apply gives the pixel memory up after the upload. From then on the device
// texture is the sole holder of the image, so an ordinary release leaves it alone and only a
// release with true deletes it.
TEST_F(Texture2DStorage, ANonReadableTextureDropsItsPixelsAfterTheUploadAndKeepsItsDeviceTexture)
{
    Texture2D* texture = MakeTexture2D();
    ASSERT_TRUE(texture->CreatePixelStorage(8, 8, 4, 0, 1, -1, 0));
    texture->Apply(false, true);
    EXPECT_EQ(texture->GetPixelData(), nullptr);
    EXPECT_EQ(m_Device.uploads.back().flags, 1u);
    texture->ReleaseDeviceTexture(false);
    EXPECT_TRUE(m_Device.deleted.empty());
    LogCapture capture;
    // Uploading again has nothing to read from, so it logs an error and does not crash on the
    // missing pixels.
    texture->UploadAllMips();
    EXPECT_EQ(capture.Messages(), std::vector<std::string> {"No texture data available to upload"});
    texture->ReleaseDeviceTexture(true);
    EXPECT_EQ(m_Device.deleted.size(), 1u);
}

// The upload has to take its level count from the pixel memory and not from the size. 64 x 64
// would give seven levels, but three are stored: 4096 + 1024 + 256 texels of 4 bytes, 21,504
// bytes. Asking for the other four would read past the block.
TEST_F(Texture2DStorage, WithoutImmutableStorageTheUploadNeverAsksForMoreLevelsThanItHolds)
{
    // A texture stored with a partial chain: 64 x 64 with 3 of its 7 levels.
    Texture2D* texture = MakeTexture2D();
    ASSERT_TRUE(texture->CreatePixelStorage(64, 64, 4, kTexCreateMipMaps, 1, 3, 0));
    ASSERT_EQ(texture->GetMipmapCount(), 3);
    // The capability is cleared after the storage is made, so it can affect the upload alone.
    Caps().gles.hasTextureStorage = false;
    texture->Apply(false, false);
    ASSERT_EQ(m_Device.uploads.size(), 1u);
    EXPECT_EQ(m_Device.uploads[0].mipCount, 3);
    EXPECT_EQ(m_Device.uploads[0].bytes.size(), (64u * 64u + 32u * 32u + 16u * 16u) * 4u);
}

// The calls build on each other. A refused Resize leaves the texture usable, an accepted one
// replaces the pixels under the same ID, and the raw data must then cover the new size. Clearing
// readability at the end blocks a Resize that would otherwise be valid.
TEST_F(Texture2DStorage, ResizeAndRawDataKeepTheIdAndCheckTheirInput)
{
    Texture2D* texture = MakeTexture2D();
    ASSERT_TRUE(texture->CreatePixelStorage(4, 4, 4, 0, 1, -1, 0));
    const TextureID id = texture->GetFirstTextureID();
    LogCapture capture;
    EXPECT_FALSE(texture->Resize(8, 8, 10, false));
    EXPECT_TRUE(texture->Resize(8, 8, 3, true));
    EXPECT_EQ(texture->GetFirstTextureID(), id);
    // With mips, 8 x 8 gives the levels 8, 4, 2 and 1.
    EXPECT_EQ(texture->GetMipmapCount(), 4);
    std::vector<uint8_t> bytes(16, 0x11);
    // The resized chain needs far more than 16 bytes, so the data is refused. This refusal is
    // silent: the message list at the end has no entry for it.
    EXPECT_FALSE(texture->LoadRawTextureData(bytes.data(), bytes.size()));
    bytes.assign(texture->GetPixelData()->m_ImageSize, 0x22);
    EXPECT_TRUE(texture->LoadRawTextureData(bytes.data(), bytes.size()));
    EXPECT_EQ(texture->GetPixelData()->GetBytes()[0], 0x22);
    texture->SetIsReadable(false);
    EXPECT_FALSE(texture->Resize(2, 2, 4, false));
    EXPECT_EQ(capture.Messages(),
        (std::vector<std::string> {"Can't resize to a compressed texture format", "Texture is not readable."}));
}

// Pixel memory is shared by reference count. While someone else holds a reference,
// MakePixelDataUnique gives the texture a copy of its own, so a later write cannot change what the
// other holder reads.
TEST_F(Texture2DStorage, WritesAfterAnUploadGoToAFreshCopy)
{
    Texture2D* texture = MakeTexture2D();
    ASSERT_TRUE(texture->CreatePixelStorage(4, 4, 4, 0, 1, -1, 0));
    SharedPixelData* held = texture->GetPixelData();
    held->Retain();  // the device still reads it
    ASSERT_TRUE(texture->MakePixelDataUnique());
    EXPECT_NE(texture->GetPixelData(), held);
    texture->GetPixelData()->GetBytes()[0] = 1;
    EXPECT_EQ(held->GetBytes()[0], 0xCD);
    // This balances the Retain above and must follow the last look at held: the texture has moved
    // to its copy and no longer keeps this block alive.
    held->Release();
}

using Texture2DUpload = TextureTestBase;

// The requested skip and the device maximum both drop levels from the top, and they do not add up.
// 32 x 32 with a skip of 3 would start at 4 x 4, so only two levels go and 8 x 8 is first. For
// 8192 on a 4096 device, a skip of 1 already meets the limit, so nothing more is dropped.
TEST_F(Texture2DUpload, MipSkipsKeepEightTexelsASideAndTheDeviceLimitDropsMore)
{
    struct Row
    {
        int32_t width, height, mips, skip, maxSize;
        int32_t uploadedWidth, uploadedHeight, uploadedMips;
    };
    const Row rows[] = {
        {1024, 1024, 11, 2, 16384, 256, 256, 9},
        {32, 32, 6, 3, 16384, 8, 8, 4},
        {16, 16, 5, 3, 16384, 8, 8, 4},
        {64, 8, 7, 1, 16384, 64, 8, 7},  // 8 >> 1 is below 8: nothing is skipped
        {8192, 8192, 14, 0, 4096, 4096, 4096, 13},
        {8192, 8192, 14, 1, 4096, 4096, 4096, 13},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.width << " x " << row.height << " skip " << row.skip);
        Caps().maxTextureSize = row.maxSize;
        // The offset of the level after the last one is the size of the whole chain, so passing
        // the level count yields the bytes to allocate.
        std::vector<uint8_t> bytes(size_t(ComputeMipLevelOffset(row.width, row.height, 1, row.mips)), 0x33);
        Texture2DUploadRequest request;
        request.textureID = 77;
        request.data = bytes.data();
        request.dataSize = bytes.size();
        request.width = row.width;
        request.height = row.height;
        request.mipCount = row.mips;
        request.format = 1;
        request.mipSkip = row.skip;
        request.device = &m_Device;
        ASSERT_TRUE(request.Upload());
        const RecordedUpload& upload = m_Device.uploads.back();
        EXPECT_EQ(upload.width, row.uploadedWidth);
        EXPECT_EQ(upload.height, row.uploadedHeight);
        EXPECT_EQ(upload.mipCount, row.uploadedMips);
        // The upload holds everything from its first level on. For 32 x 32 with two levels dropped
        // that is 1365 - 1280 = 85 bytes, or 64 + 16 + 4 + 1.
        EXPECT_EQ(upload.bytes.size(), bytes.size() - ComputeMipLevelOffset(row.width, row.height, 1, row.mips - row.uploadedMips));
    }
}

// The skip of a streamed read is the script's master texture limit, any 32-bit value: a skip past
// the chain keeps eight texels a side as a small one does, and a negative one skips nothing.
TEST_F(Texture2DUpload, AStreamedReadSkipsLevelsDownToEightTexelsWhateverTheLimit)
{
    struct Row
    {
        int32_t skip, width, height, fileOffset;
    };
    // A skip of 4 ends at 16 x 8, and 5 would make the height 4, so all larger skips stop at 4.
    // The rows 33 and 40 matter because shifting a 32-bit value by 32 or more is undefined in C++;
    // on x86 they act as shifts by 1 and 8. The skip has to be bounded before it is used as a
    // shift.
    const Row rows[] = {
        {0, 256, 128, 0},
        {2, 64, 32, 256 * 128 * 4 + 128 * 64 * 4},
        {4, 16, 8, 256 * 128 * 4 + 128 * 64 * 4 + 64 * 32 * 4 + 32 * 16 * 4},
        {5, 16, 8, 256 * 128 * 4 + 128 * 64 * 4 + 64 * 32 * 4 + 32 * 16 * 4},
        {33, 16, 8, 256 * 128 * 4 + 128 * 64 * 4 + 64 * 32 * 4 + 32 * 16 * 4},
        {40, 16, 8, 256 * 128 * 4 + 128 * 64 * 4 + 64 * 32 * 4 + 32 * 16 * 4},
        {INT32_MAX, 16, 8, 256 * 128 * 4 + 128 * 64 * 4 + 64 * 32 * 4 + 32 * 16 * 4},
        {-3, 256, 128, 0},
    };
    Texture2D* texture = MakeTexture2D();
    ASSERT_TRUE(texture->CreatePixelStorage(256, 128, 4, kTexCreateMipMaps, 1, -1, 0));
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "skip " << row.skip);
        AsyncUploadRequest request;
        texture->FillAsyncUploadRequest(request, row.skip);
        EXPECT_EQ(request.width, row.width);
        EXPECT_EQ(request.height, row.height);
        EXPECT_EQ(request.fileOffset, uint64_t(row.fileOffset));
    }
}

// A streamed read takes the levels the texture stores, which may stop short of its full chain: a
// read of the whole chain runs past the end of a resource file whose last texture it is.
TEST_F(Texture2DUpload, AStreamedReadTakesTheStoredLevelsOnly)
{
    struct Row
    {
        int32_t storedMips, skip;
        uint64_t byteSize;
    };
    // The full chain of 256 x 128 has nine levels. With three stored, the read is 131,072 + 32,768
    // + 8,192 bytes, and a skip of 1 takes the first term off while the end stays where it was.
    const Row rows[] = {
        {9, 0, ComputeMipChainSize(256, 128, 4)},
        {3, 0, 256 * 128 * 4 + 128 * 64 * 4 + 64 * 32 * 4},
        {3, 1, 128 * 64 * 4 + 64 * 32 * 4},
        {1, 0, 256 * 128 * 4},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.storedMips << " levels, skip " << row.skip);
        Texture2D* texture = MakeTexture2D();
        ASSERT_TRUE(texture->CreatePixelStorage(256, 128, 4, kTexCreateMipMaps, 1, row.storedMips, 0));
        AsyncUploadRequest request;
        texture->FillAsyncUploadRequest(request, row.skip);
        EXPECT_EQ(request.byteSize, row.byteSize);
        EXPECT_EQ(int32_t(request.mipCount), row.storedMips - row.skip);
    }
}

// With one level there is nothing smaller to fall back on when 8192 exceeds the device's 4096. The
// request still succeeds, but it sends a fixed 1 x 1 texel in format 5 in place of the caller's
// pixels.
TEST_F(Texture2DUpload, ASingleLevelAboveTheDeviceMaximumUploadsTheFallbackTexel)
{
    Caps().maxTextureSize = 4096;
    std::vector<uint8_t> bytes(8192u * 16u, 0);
    Texture2DUploadRequest request;
    request.data = bytes.data();
    request.dataSize = bytes.size();
    request.width = 8192;
    request.height = 16;
    request.format = 1;
    request.device = &m_Device;
    ASSERT_TRUE(request.Upload());
    const RecordedUpload& upload = m_Device.uploads.back();
    EXPECT_EQ(upload.width, 1);
    EXPECT_EQ(upload.mipCount, 1);
    EXPECT_EQ(upload.format, int32_t(GetGraphicsFormatForTextureFormat(5, 0)));
    EXPECT_EQ(upload.bytes, (std::vector<uint8_t> {0xFF, 0x80, 0x80, 0xFF}));
}

TEST_F(Texture2DUpload, TheGraphicsFormatTableFollowsItsColumnsAndFallsBackToLinear)
{
    struct Row
    {
        int32_t textureFormat, colorSpace, graphicsFormat;
    };
    // The expected values are plain numbers and not enumerators, so renumbering the enumeration
    // fails here. Format 4 appears with both colour spaces to show that each has a column of its
    // own.
    const Row rows[] = {
        {4, 0, 8}, {4, 1, 4}, {1, 1, 61}, {10, 1, 93}, {28, 0, 94}, {29, 1, 97}, {34, 1, 118}, {17, 1, 48},
        {63, 0, 5}, {0, 0, 0}, {54, 1, 128},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "format " << row.textureFormat << " colour space " << row.colorSpace);
        EXPECT_EQ(int32_t(GetGraphicsFormatForTextureFormat(row.textureFormat, row.colorSpace)), row.graphicsFormat);
    }
}

// Compress is compared block by block with a direct call to stb over the same texels. Format 4
// becomes format 12 at 16 bytes a block, and format 3, which has no alpha, becomes format 10 at 8
// bytes.
TEST_F(Texture2DUpload, CompressMakesDXT5WithAlphaAndDXT1WithoutBlockEqualToStb)
{
    struct Row
    {
        int32_t format;
        int32_t compressed;
        int32_t blockBytes;
    };
    const Row rows[] = {{4, 12, 16}, {3, 10, 8}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "format " << row.format);
        Texture2D* texture = MakeTexture2D();
        ASSERT_TRUE(texture->CreatePixelStorage(8, 8, row.format, 0, 1, -1, 0));
        // A gradient: every texel differs.
        std::vector<uint8_t> rgba(8 * 8 * 4);
        for (int32_t i = 0; i < 64; ++i)
        {
            // The reference copy has four bytes a texel because stb reads RGBA. For format 3 its
            // alpha is 255 and the texture gets just the first three bytes.
            const uint8_t texel[4] = {uint8_t(i * 4), uint8_t(255 - i * 3), uint8_t(i * 7), uint8_t(row.format == 4 ? i * 2 : 255)};
            std::memcpy(rgba.data() + i * 4, texel, 4);
            std::memcpy(texture->GetPixelData()->GetBytes() + i * (row.format == 4 ? 4 : 3), texel, row.format == 4 ? 4 : 3);
        }
        texture->Compress(false);
        ASSERT_EQ(texture->GetEffectiveFormat(), row.compressed);
        const SharedPixelData& data = *texture->GetPixelData();
        ASSERT_EQ(data.GetByteSize(), uint64_t(4 * row.blockBytes));
        for (int32_t block = 0; block < 4; ++block)
        {
            uint8_t pixels[64];
            // Blocks run left to right, then down. Block 3 starts at row 4, column 4, so its first
            // row is copied from byte (4 * 8 + 4) * 4 = 144.
            for (int32_t y = 0; y < 4; ++y)
                std::memcpy(pixels + y * 16, rgba.data() + ((block / 2 * 4 + y) * 8 + block % 2 * 4) * 4, 16);
            uint8_t expected[16];
            // With the alpha argument set stb writes 16 bytes, otherwise 8, so expected has room
            // for the larger block and the comparison covers blockBytes only.
            stb_compress_dxt_block(expected, pixels, row.format == 4 ? 1 : 0, STB_DXT_NORMAL);
            EXPECT_EQ(std::memcmp(data.GetBytes() + block * row.blockBytes, expected, size_t(row.blockBytes)), 0) << block;
        }
        // A compressed texture stays as it is.
        const size_t uploads = m_Device.uploads.size();
        texture->Compress(true);
        EXPECT_EQ(m_Device.uploads.size(), uploads);
    }
    Texture2D* locked = MakeTexture2D();
    ASSERT_TRUE(locked->CreatePixelStorage(4, 4, 4, 0, 1, -1, 0));
    locked->SetIsReadable(false);
    LogCapture capture;
    locked->Compress(false);
    EXPECT_TRUE(capture.Contains("is not readable, Compress will not work."));
}

// The source fits in memory at 8200 x 8200 x 8 bytes plus its mips, so creation succeeds and the
// size problem first appears in Apply. 16384 x 16384 x 8 is 2^31, one more than a signed 32-bit
// size can hold. The upload is given up as a whole, with one error that carries the texture's
// name.
TEST_F(Texture2DStorage, ADeviceSizedCopyPastTwoGigabytesIsNotMadeAndNothingIsUploaded)
{
    // 8200 x 8200 RGBAHalf with mips on a device that wants powers of two for them: its copy would be 16384 x 16384
    // x 8 bytes, 2 GB.
    UseCaps(GpuCapabilitiesPreset::kRestrictedNonPowerOfTwo);
    Texture2D* texture = MakeTexture2D();
    texture->SetName("huge");
    ASSERT_TRUE(texture->CreatePixelStorage(8200, 8200, 17, kTexCreateNoFill | kTexCreateMipMaps, 1, -1, 0));
    LogCapture capture;
    texture->Apply(false, false);
    EXPECT_EQ(capture.Messages(), std::vector<std::string> {
        "Texture 'huge' is too large for the device-sized copy of its pixels; it is not uploaded"});
    EXPECT_TRUE(m_Device.uploads.empty());
}
