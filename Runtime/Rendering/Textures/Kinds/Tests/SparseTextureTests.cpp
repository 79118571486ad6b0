// SparseTexture: the creation refusals and mip counts, the tile grid of each level with its
// checks, tile uploads and unloads as the device receives them (on the tracing device's sparse
// preset), the silence on devices without sparse textures, release, and the stored form that
// never creates the texture on the device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Rendering/Textures/Kinds/SparseTexture.h"
#include "Runtime/Rendering/Textures/Tests/TextureTestFixtures.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"

namespace
{
// Slot under which the trace counts the device call that creates a sparse texture. The tests
// compare counts before and after, so they see a creation even if the texture object does not
// admit to it.
constexpr int32_t kSparseCreateSlot = 140;
} // namespace

// Runs on the preset with sparse textures unless a test picks another one. The recorded tile
// uploads and the call trace belong to the fixture's device, so each test starts with empty ones.
class SparseTextureTest : public TextureTestBase
{
protected:
    // The base has to be set up first; the sparse preset then replaces the capabilities it starts
    // with.
    void SetUp() override
    {
        TextureTestBase::SetUp();
        UseCaps(GpuCapabilitiesPreset::kSparseTextures);
    }
    // The default count of -1 asks for the full chain. A failed creation is reported but the
    // texture is still returned, so this must be called while the sparse preset is in force.
    SparseTexture* MakeSparse(int32_t width, int32_t height, int32_t format = 4, int32_t mipCount = -1)
    {
        SparseTexture* texture = MakeTexture<SparseTexture>();
        EXPECT_TRUE(texture->Create(width, height, format, mipCount, 0));
        return texture;
    }
};

// A refusal must be one message and no device call; a success must be one device call and no
// message.
TEST_F(SparseTextureTest, CreationRefusesWithoutAnObjectAndCountsItsLevels)
{
    struct Row
    {
        const char* what;
        GpuCapabilitiesPreset preset;
        int32_t width, height, format, mipCount;
        const char* message;
        // Only looked at for rows that succeed, so the refused ones hold 0.
        int32_t levels;
    };
    // The longer side sets the chain: 1,024 halves down to 1 in 11 levels. Asking for 0 gives one
    // level and asking for 40 is cut to 11. The row with format 99 would also fail on its size and
    // on the preset, so its message proves that the format is checked first.
    const Row rows[] = {
        {"full chain", GpuCapabilitiesPreset::kSparseTextures, 1024, 256, 4, -1, nullptr, 11},
        {"no levels asked", GpuCapabilitiesPreset::kSparseTextures, 1024, 256, 4, 0, nullptr, 1},
        {"more levels than the size has", GpuCapabilitiesPreset::kSparseTextures, 1024, 256, 4, 40, nullptr, 11},
        {"three levels", GpuCapabilitiesPreset::kSparseTextures, 1024, 256, 4, 3, nullptr, 3},
        {"16384 wide", GpuCapabilitiesPreset::kSparseTextures, 16384, 1, 4, 1, nullptr, 1},
        {"16385 wide", GpuCapabilitiesPreset::kSparseTextures, 16385, 1, 4, 1, "SparseTexture has out of range width / height", 0},
        {"no width", GpuCapabilitiesPreset::kSparseTextures, 0, 16, 4, 1, "SparseTexture has out of range width / height", 0},
        {"no height", GpuCapabilitiesPreset::kSparseTextures, 16, 0, 4, 1, "SparseTexture has out of range width / height", 0},
        {"invalid format first", GpuCapabilitiesPreset::kLlvmpipeLike, 0, 0, 99, 1, "Invalid texture format for SparseTexture", 0},
        // llvmpipe and lavapipe report no sparse textures.
        {"llvmpipe", GpuCapabilitiesPreset::kLlvmpipeLike, 1000, 300, 4, 1, "Sparse textures are not supported", 0},
        {"lavapipe", GpuCapabilitiesPreset::kLavapipeLike, 1000, 300, 4, 1, "Sparse textures are not supported", 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        UseCaps(row.preset);
        SparseTexture* texture = MakeTexture<SparseTexture>();
        LogCapture capture;
        // The trace keeps counting over all rows, so each row compares with its own starting
        // count.
        const int32_t createsBefore = m_Device.GetTrace().CountCalls(kSparseCreateSlot);
        const bool created = texture->Create(row.width, row.height, row.format, row.mipCount, 0);
        EXPECT_EQ(created, row.message == nullptr);
        EXPECT_EQ(texture->IsCreated(), created);
        if (created)
        {
            EXPECT_TRUE(capture.Empty());
            EXPECT_EQ(texture->GetMipmapCount(), row.levels);
            EXPECT_EQ(texture->GetTileWidth(), kSparsePresetTileSize);
            EXPECT_EQ(m_Device.GetTrace().CountCalls(kSparseCreateSlot), createsBefore + 1);
            continue;
        }
        // Exactly one entry, which also makes the access to entry 0 below valid.
        ASSERT_EQ(capture.Entries().size(), 1u);
        EXPECT_EQ(capture.Entries()[0].message, row.message);
        // Creation refusals are logged without an object, unlike the tile checks, which name the
        // texture.
        EXPECT_EQ(capture.Entries()[0].instanceID, 0);
        EXPECT_EQ(m_Device.GetTrace().CountCalls(kSparseCreateSlot), createsBefore);
    }
    // The last row left a preset without sparse textures, which would refuse before the format
    // support is looked at. Only format 4 is switched off here.
    UseCaps(GpuCapabilitiesPreset::kSparseTextures);
    Caps().supportsTextureFormat[4] = false;
    LogCapture capture;
    EXPECT_FALSE(MakeTexture<SparseTexture>()->Create(64, 64, 4, 1, 0));
    EXPECT_EQ(capture.Messages(), std::vector<std::string> {"SparseTexture format is not supported on this platform"});
}

// The grid is worked out for each level from that level's size, so an index that is good on level
// 0 can be out of range on a smaller one.
TEST_F(SparseTextureTest, EachLevelHasItsOwnTileGrid)
{
    SparseTexture* texture = MakeSparse(1000, 300);
    ASSERT_EQ(texture->GetMipmapCount(), 10);
    struct Level
    {
        int32_t mip, across, down, tileWidth, tileHeight;
    };
    // 1000 x 300, 500 x 150, 250 x 75, 125 x 37, ... 1 x 1.
    for (const Level& level : {Level {0, 8, 3, 128, 128}, Level {1, 4, 2, 128, 128}, Level {2, 2, 1, 128, 75},
             Level {3, 1, 1, 125, 37}, Level {9, 1, 1, 1, 1}})
    {
        SCOPED_TRACE(level.mip);
        int32_t across = 0, down = 0, tileWidth = 0, tileHeight = 0;
        texture->GetTileCounts(level.mip, across, down);
        texture->GetTileTexelSize(level.mip, tileWidth, tileHeight);
        EXPECT_EQ(across, level.across);
        EXPECT_EQ(down, level.down);
        EXPECT_EQ(tileWidth, level.tileWidth);
        EXPECT_EQ(tileHeight, level.tileHeight);
        LogCapture capture;
        // The last tile of the grid, which is the highest index allowed on both axes.
        EXPECT_TRUE(texture->CheckTile(level.across - 1, level.down - 1, level.mip));
        EXPECT_TRUE(capture.Empty());
        // Tile X 8 is outside every level; a tile outside a smaller level is refused too.
        EXPECT_FALSE(texture->CheckTile(8, 0, level.mip));
        EXPECT_FALSE(texture->CheckTile(level.across, 0, level.mip));
        EXPECT_FALSE(texture->CheckTile(0, level.down, level.mip));
        EXPECT_FALSE(texture->CheckTile(-1, 0, level.mip));
        // The messages follow the order of the four calls, so the third names Y and the others X.
        // The extra parentheses keep the commas in the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(capture.Messages(),
            (std::vector<std::string> {"Invalid tile X index for sparse texture tile upload",
                "Invalid tile X index for sparse texture tile upload", "Invalid tile Y index for sparse texture tile upload",
                "Invalid tile X index for sparse texture tile upload"}));
        EXPECT_EQ(capture.Entries()[0].instanceID, texture->GetInstanceID());
    }
    LogCapture capture;
    // With ten levels the valid ones are 0 to 9, so these are the first value past each end.
    EXPECT_FALSE(texture->CheckTile(0, 0, 10));
    EXPECT_FALSE(texture->CheckTile(0, 0, -1));
    EXPECT_EQ(capture.Messages(), std::vector<std::string>(2, "Invalid mip level for sparse texture tile upload"));
}

// Offers the same 8 x 3 tiles to every level and expects only those inside the level's own grid to
// arrive.
TEST_F(SparseTextureTest, TileUpdatesReachTheDeviceWithEachLevelsTileCounts)
{
    SparseTexture* texture = MakeSparse(1000, 300);
    // Collects the refusals of tiles outside the smaller grids. They are expected here and are not
    // compared; the number of uploads shows that those tiles were dropped.
    LogCapture capture;
    size_t expected = 0;
    for (int32_t mip = 0; mip < texture->GetMipmapCount(); ++mip)
    {
        int32_t across = 0, down = 0, tileWidth = 0, tileHeight = 0;
        texture->GetTileCounts(mip, across, down);
        texture->GetTileTexelSize(mip, tileWidth, tileHeight);
        // As many colours as one tile of this level holds, with the level number as red, so each
        // upload can later be matched to the level it claims.
        const std::vector<ColorRGBA32> colors(size_t(tileWidth) * size_t(tileHeight), ColorRGBA32(uint8_t(mip), 2, 3, 4));
        // Every tile of the level's grid, and the tiles of level 0's grid that lie outside it.
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 8; ++x)
                texture->UpdateTile(x, y, mip, colors.data(), int32_t(colors.size()));
        // Adds up to 24 + 8 + 2 for the first three levels and 1 for each of the other seven, 41
        // in all.
        expected += size_t(across) * size_t(down);
    }
    ASSERT_EQ(m_Device.tileUploads.size(), expected);
    for (const RecordedTileUpload& upload : m_Device.tileUploads)
    {
        SCOPED_TRACE(upload.mip);
        int32_t across = 0, down = 0, tileWidth = 0, tileHeight = 0;
        texture->GetTileCounts(upload.mip, across, down);
        texture->GetTileTexelSize(upload.mip, tileWidth, tileHeight);
        EXPECT_EQ(upload.texture, texture->GetTextureID());
        EXPECT_LT(upload.tileX, across);
        EXPECT_LT(upload.tileY, down);
        EXPECT_EQ(upload.dataSize, tileWidth * tileHeight * 4);
        EXPECT_EQ(upload.rowBytes, tileWidth * 4);
        // RGBA stores red first, so the first byte is the level that the colours were made for.
        EXPECT_EQ(upload.bytes[0], uint8_t(upload.mip));
    }
    // Level 3's tile of 125 x 37 needs 4,625 colours.
    m_Device.tileUploads.clear();
    // Removes the refusals from the loop, which would otherwise fail the exact comparison below.
    capture.Clear();
    const std::vector<ColorRGBA32> colors(4625, ColorRGBA32(5, 6, 7, 8));
    // One colour short of 125 * 37. The tile must be refused whole, not sent in part.
    texture->UpdateTile(0, 0, 3, colors.data(), 4624);
    EXPECT_EQ(capture.Messages(), std::vector<std::string> {"Not enough data passed for sparse texture tile upload"});
    EXPECT_TRUE(m_Device.tileUploads.empty());
    texture->UpdateTile(0, 0, 3, colors.data(), 4625);
    ASSERT_EQ(m_Device.tileUploads.size(), 1u);
    EXPECT_EQ(m_Device.tileUploads[0].dataSize, 4625 * 4);
    // Rows are packed to the level's width, 125 texels of 4 bytes, not to the tile width of 128.
    EXPECT_EQ(m_Device.tileUploads[0].rowBytes, 500);
}

// Follows one list of uploads through the test, so the index of each entry also shows that the
// refused calls in between sent nothing.
TEST_F(SparseTextureTest, ColoursAreConvertedRawBytesCheckedAndNoDataUnloads)
{
    // 256 x 256 with one level is a grid of 2 x 2 tiles, so tile 1, 1 is its last.
    SparseTexture* texture = MakeSparse(256, 256, 3, 1);
    LogCapture capture;
    const std::vector<ColorRGBA32> colors(128 * 128, ColorRGBA32(10, 20, 30, 40));
    texture->UpdateTile(1, 1, 0, colors.data(), int32_t(colors.size()));
    ASSERT_EQ(m_Device.tileUploads.size(), 1u);
    // RGB24: three bytes a texel, rows of 384 bytes.
    EXPECT_EQ(m_Device.tileUploads[0].dataSize, 128 * 128 * 3);
    EXPECT_EQ(m_Device.tileUploads[0].rowBytes, 384);
    // Two texels in a row show that alpha is dropped and that no padding byte takes its place.
    EXPECT_EQ(std::vector<uint8_t>(m_Device.tileUploads[0].bytes.begin(), m_Device.tileUploads[0].bytes.begin() + 6),
        (std::vector<uint8_t> {10, 20, 30, 10, 20, 30}));

    const std::vector<uint8_t> raw(128 * 128 * 3, 0x42);
    // Raw data is measured in bytes, not texels: one less than 128 * 128 * 3 = 49,152 is refused.
    texture->UpdateTileRaw(0, 1, 0, raw.data(), int32_t(raw.size()) - 1);
    EXPECT_EQ(capture.Messages(), std::vector<std::string> {"Not enough data passed for sparse texture tile upload"});
    texture->UpdateTileRaw(0, 1, 0, raw.data(), int32_t(raw.size()));
    // UnloadTile: no data, size 0.
    texture->UpdateTileRaw(1, 0, 0, nullptr, 0);
    // The colour path accepts null with a count of 0 as well, and unloads instead of reporting too
    // little data.
    texture->UpdateTile(0, 0, 0, nullptr, 0);
    ASSERT_EQ(m_Device.tileUploads.size(), 4u);
    // Raw bytes reach the device as given, without conversion.
    EXPECT_EQ(m_Device.tileUploads[1].bytes, raw);
    EXPECT_FALSE(m_Device.tileUploads[2].hasData);
    EXPECT_EQ(m_Device.tileUploads[2].dataSize, 0);
    EXPECT_EQ(m_Device.tileUploads[2].tileX, 1);
    EXPECT_FALSE(m_Device.tileUploads[3].hasData);

    SparseTexture* compressed = MakeSparse(256, 256, 10, 1);
    capture.Clear();
    // The count is right for the tile, so the compressed format is the only reason to refuse.
    compressed->UpdateTile(0, 0, 0, colors.data(), int32_t(colors.size()));
    EXPECT_EQ(capture.Messages(), std::vector<std::string> {"Can't upload color data into a compressed sparse texture"});
    // A DXT1 tile of 128 x 128 is 8,192 bytes, its rows 8,192 / 128 bytes apart.
    const std::vector<uint8_t> blocks(8192, 0x11);
    compressed->UpdateTileRaw(0, 0, 0, blocks.data(), int32_t(blocks.size()));
    ASSERT_EQ(m_Device.tileUploads.size(), 5u);
    EXPECT_EQ(m_Device.tileUploads[4].rowBytes, 64);
}

// The check for device support comes before the check for a created texture, which is why the same
// call reports on one preset and is silent on the others.
TEST_F(SparseTextureTest, TileCallsBeforeCreationReportAndWithoutDeviceSupportSaySilentlyNothing)
{
    const std::vector<ColorRGBA32> colors(128 * 128);
    SparseTexture* notCreated = MakeTexture<SparseTexture>();
    LogCapture capture;
    notCreated->UpdateTile(0, 0, 0, colors.data(), int32_t(colors.size()));
    // An unload of a texture that was never created is reported too, not taken as already done.
    notCreated->UpdateTileRaw(0, 0, 0, nullptr, 0);
    EXPECT_EQ(capture.Messages(),
        std::vector<std::string>(2, "Uploading sparse texture tile before the texture is initialized!"));
    EXPECT_EQ(capture.Entries()[0].instanceID, notCreated->GetInstanceID());

    // Made before the presets change, because creation would be refused on either of the two
    // below.
    SparseTexture* created = MakeSparse(256, 256);
    for (GpuCapabilitiesPreset preset : {GpuCapabilitiesPreset::kLlvmpipeLike, GpuCapabilitiesPreset::kLavapipeLike})
    {
        UseCaps(preset);
        capture.Clear();
        created->UpdateTile(0, 0, 0, colors.data(), int32_t(colors.size()));
        created->UpdateTileRaw(0, 0, 0, nullptr, 0);
        // Not created, and with a tile and level that no texture here has; lack of support still
        // silences it before either is looked at.
        notCreated->UpdateTileRaw(9, 9, 9, nullptr, 0);
        EXPECT_TRUE(capture.Empty());
    }
    EXPECT_TRUE(m_Device.tileUploads.empty());
}

TEST_F(SparseTextureTest, ReleaseDeletesTheDeviceTextureAndNothingCreatesItAgain)
{
    SparseTexture* texture = MakeSparse(256, 256);
    // Kept in a variable because the texture gives up its ID when it is released.
    const TextureID id = texture->GetTextureID();
    EXPECT_EQ(Texture::LookupByTextureID(id), texture);
    texture->ReleaseDeviceTexture(false);
    EXPECT_FALSE(texture->IsCreated());
    EXPECT_EQ(m_Device.deleted, std::vector<TextureID> {id});
    // Neither the upload nor the load step may bring the texture back, though for other kinds of
    // texture these are the calls that put it on the device.
    texture->UploadPixelsToDevice();
    texture->ApplyLoadedState(3);
    EXPECT_FALSE(texture->IsCreated());
    // The one creation is MakeSparse's. This has to stand before the second texture is made below,
    // which would raise the count.
    EXPECT_EQ(m_Device.GetTrace().CountCalls(kSparseCreateSlot), 1);
    ImageView image;
    EXPECT_FALSE(texture->CopyMipToImage(image, 0, false, 0));

    SparseTexture* destroyed = MakeSparse(64, 64);
    const TextureID destroyedID = destroyed->GetTextureID();
    // The test destroys this object itself, so it is taken out of the fixture's care first. The ID
    // is read beforehand because the object is gone afterwards.
    Forget(destroyed);
    DestroyObjectInstance(destroyed);
    EXPECT_EQ(m_Device.deleted.back(), destroyedID);
}

TEST_F(SparseTextureTest, AStoredSparseTextureRoundTripsAndIsNeverCreatedOnTheDevice)
{
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        // Four levels of the ten possible, with colour space and wrap mode set as well, so that
        // these values have to come from the stored data.
        SparseTexture* source = MakeSparse(1000, 300, 4, 4);
        source->SetName("tiles");
        source->SetStoredColorSpace(1);
        source->SetWrapModeU(1);
        const std::vector<uint8_t> stored = swapped ? WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(*source)
                                                    : WriteStoredBytes<BinaryStreamWriteTransfer>(*source);
        // Counted after the source was created, so its creation is not part of the difference.
        const int32_t createsBefore = m_Device.GetTrace().CountCalls(kSparseCreateSlot);
        // Read into a new texture, and over a created one: neither is on the device afterwards.
        for (SparseTexture* read : {MakeTexture<SparseTexture>(), MakeSparse(64, 64)})
        {
            const StoredReadResult result = swapped ? ReadStoredBytes<SwappedBinaryStreamReadTransfer>(stored, *read)
                                                    : ReadStoredBytes<BinaryStreamReadTransfer>(stored, *read);
            EXPECT_FALSE(result.outOfRange);
            EXPECT_EQ(result.endPosition, stored.size());
            // Writing the texture again must give the same bytes, which also covers stored fields
            // that have no check of their own here.
            EXPECT_EQ(swapped ? WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(*read)
                              : WriteStoredBytes<BinaryStreamWriteTransfer>(*read),
                stored);
            EXPECT_EQ(read->GetWidth(), 1000);
            EXPECT_EQ(read->GetHeight(), 300);
            EXPECT_EQ(read->GetMipmapCount(), 4);
            EXPECT_EQ(read->GetStoredColorSpace(), 1);
            EXPECT_EQ(read->GetSettings().m_WrapU, 1);
            // The threaded step, the final step and a direct upload are all tried, since each
            // could be a place where the texture gets created.
            read->ApplyLoadedStateThreaded();
            read->ApplyLoadedState(3);
            read->UploadPixelsToDevice();
            EXPECT_FALSE(read->IsCreated());
            LogCapture capture;
            // The report proves that the texture counts as not created, even for the one that had
            // a device texture before the read.
            read->UpdateTileRaw(0, 0, 0, nullptr, 0);
            EXPECT_EQ(capture.Messages(),
                std::vector<std::string> {"Uploading sparse texture tile before the texture is initialized!"});
        }
        EXPECT_EQ(m_Device.GetTrace().CountCalls(kSparseCreateSlot), createsBefore + 1);
    }
    EXPECT_TRUE(m_Device.tileUploads.empty());
}
