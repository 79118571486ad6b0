// Sparse textures over the fake sparse entry points (llvmpipe has none): the wrapper's page-size
// query, the whole-page check, the mip tail committed at creation and page commitment on a table
// without a context; then the device's bookkeeping on a real context whose sparse entry points are
// the fake's: creation results and records, tile commitments, decommitments and uploads, deletion.
#include "Runtime/GfxDevice/opengles/Textures/SparseTextureGLES.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/Context/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/Textures/GLFormatTable.h"
#include "Runtime/GfxDevice/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Textures/TextureGLES.h"
#include "Runtime/GfxDevice/opengles/Textures/Tests/FakeGLSparsePages.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLTestFixture.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLTextureTestSupport.h"

namespace
{
// Goes in as the engine's graphics format; the storage test expects GL_RGBA8 to come out for it.
constexpr int32_t kRGBA8 = 8;
using Commitment = FakeGLSparsePages::Commitment;

// A wrapper with no context: its format table filled for OpenGL 4.5, every sparse call the fake's.
class GLSparseStorageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The capabilities are one process-wide object, so they are saved whole and put back in
        // TearDown; otherwise the 4.5 level would reach later tests.
        m_SavedCaps = GetGpuCapabilities();
        GetGpuCapabilities().gles.contextLevel = kGLContextLevelCore45;
        m_Table.Init(GetGpuCapabilities(), kGLContextLevelCore45);
        m_Api.m_FormatTable = &m_Table;
        // The wrapper has no driver functions behind it, so calls the fake does not answer itself
        // end there instead of reaching GL.
        m_Fake.Install(m_Api);
    }
    void TearDown() override
    {
        m_Fake.Uninstall();
        m_Api.m_FormatTable = nullptr;
        GetGpuCapabilities() = m_SavedCaps;
    }

    GpuCapabilities m_SavedCaps;
    GLFormatTable m_Table;
    GLApiWrapper m_Api;
    // Declared after the wrapper and so destroyed before it: the fake's destructor may still write
    // the saved functions back into the wrapper.
    FakeGLSparsePages m_Fake;
};

TEST_F(GLSparseStorageTest, StorageIsReservedOnlyForWholePagesAndItsMipTailIsCommittedOnce)
{
    // One creation: the request, what the scripted driver answers, and the result. The message is
    // null for a creation that succeeds, and the commitments are what creation itself has to
    // commit.
    struct Case
    {
        const char* name;
        int32_t width, height, levels, tileWidth, tileHeight, sparseLevels;
        bool created;
        const char* message;
        std::vector<Commitment> commitments;
    };
    // Both sides must divide by the page size: 1000 leaves 104 over 128. Where they do, the first
    // level that is not sparse is committed whole, in one call, and GL treats the tail as a unit.
    // In the third row that is level 6, where 1024 x 512 has shrunk to 16 x 8. In the fifth it is
    // level 8, where 256 x 128 gives 1 x 0 and the height is held at 1. A page size of 0 on either
    // side has to be refused before any division by it.
    const Case cases[] = {
        {"not a whole number of pages", 1000, 1000, 1, 128, 128, 1, false,
            "Sparse textures on OpenGL must be multiple of tile size. Tile size for this format is 128x128; trying to create "
            "texture of size 1000x1000", {}},
        {"one side not whole", 1000, 1024, 11, 256, 128, 3, false, "trying to create texture of size 1000x1024", {}},
        {"six of eleven levels sparse: the tail from level 6 at 16 x 8", 1024, 512, 11, 64, 64, 6, true, nullptr,
            {{GL_TEXTURE_2D, 6, 0, 0, 0, 16, 8, 1, true}}},
        {"every level sparse: no tail", 1024, 512, 6, 64, 64, 6, true, nullptr, {}},
        {"a tail of 1 x 1 levels", 256, 128, 9, 128, 128, 8, true, nullptr, {{GL_TEXTURE_2D, 8, 0, 0, 0, 1, 1, 1, true}}},
        {"a format without pages answers a tile size of 0", 1024, 1024, 1, 0, 0, 0, false, "tile size of 0x0", {}},
        {"a zero height alone", 1024, 1024, 1, 128, 0, 0, false, "tile size of 128x0", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The fake serves all rows, so the records of the row before must go first.
        m_Fake.commitments.clear();
        m_Fake.sparseStorage.clear();
        m_Fake.tileWidth = c.tileWidth;
        m_Fake.tileHeight = c.tileHeight;
        m_Fake.sparseLevels = c.sparseLevels;
        // Preset as a caller would leave them; a refused creation must still answer 0 sparse
        // levels.
        int32_t tileWidth = 1, tileHeight = 1, sparseLevels = 0;
        LogCapture log;
        EXPECT_EQ(m_Api.CreateSparseTexture(GL_TEXTURE_2D, GraphicsFormat(kRGBA8), c.levels, c.width, c.height, tileWidth, tileHeight,
                      sparseLevels), c.created);
        // Checked for refused rows too, where the expected list is empty: a refusal commits
        // nothing.
        EXPECT_EQ(m_Fake.commitments, c.commitments);
        if (c.created)
        {
            EXPECT_EQ(log.CountContaining("Sparse textures on OpenGL"), 0u);
            // Fatal, because the checks below read the first record. The fake records storage only
            // when the sparse flag was set before it, so this checks the order of the two calls as
            // well.
            ASSERT_EQ(m_Fake.sparseStorage.size(), 1u) << "immutable storage after the sparse flag";
            EXPECT_EQ(m_Fake.sparseStorage[0].levels, c.levels);
            EXPECT_EQ(m_Fake.sparseStorage[0].internalFormat, uint32_t(GL_RGBA8));
            EXPECT_EQ(tileWidth, c.tileWidth);
            EXPECT_EQ(tileHeight, c.tileHeight);
            EXPECT_EQ(sparseLevels, c.sparseLevels);
        }
        else
        {
            // The fragments contain the sizes, so this checks the numbers in the message and that
            // it is logged once.
            EXPECT_EQ(log.CountContaining(c.message), 1u);
            EXPECT_TRUE(m_Fake.sparseStorage.empty()) << "nothing allocated";
            EXPECT_EQ(sparseLevels, 0);
        }
    }
}

TEST_F(GLSparseStorageTest, AContextWithoutPageCommitmentRefusesSparseStorageBeforeMakingAny)
{
    m_Fake.tileWidth = 64;
    m_Fake.tileHeight = 64;
    m_Fake.sparseLevels = 6;
    // Removed after the fake was installed, with a valid page size and level count scripted, so
    // that the missing function is the only reason to refuse.
    m_Api.glTexPageCommitmentARB = nullptr;
    int32_t tileWidth = 1, tileHeight = 1, sparseLevels = 0;
    LogCapture log;
    EXPECT_FALSE(m_Api.CreateSparseTexture(GL_TEXTURE_2D, GraphicsFormat(kRGBA8), 11, 1024, 512, tileWidth, tileHeight, sparseLevels));
    EXPECT_EQ(log.CountContaining("Sparse textures on OpenGL are not supported"), 1u);
    EXPECT_TRUE(m_Fake.sparseStorage.empty());
    // The refusal has to come before the sparse flag is set, not just before the storage call, and
    // it leaves the caller's values as they were.
    EXPECT_EQ(m_Fake.sparseFlagsSet, 0);
    EXPECT_EQ(tileWidth, 1);
    EXPECT_EQ(sparseLevels, 0);
}

// Both calls name the same region, a 64 x 32 block at (128, 64) of level 2, and have to pass it on
// unchanged and in order; only the last argument differs.
TEST_F(GLSparseStorageTest, CommittingAndDecommittingARegionCallsPageCommitmentWithTrueThenFalse)
{
    m_Api.TexPageCommitment(GL_TEXTURE_2D, 2, 128, 64, 0, 64, 32, 1, true);
    m_Api.TexPageCommitment(GL_TEXTURE_2D, 2, 128, 64, 0, 64, 32, 1, false);
    const std::vector<Commitment> expected = {{GL_TEXTURE_2D, 2, 128, 64, 0, 64, 32, 1, true}, {GL_TEXTURE_2D, 2, 128, 64, 0, 64, 32, 1, false}};
    EXPECT_EQ(m_Fake.commitments, expected);
}

// The device on a real OpenGL 4.5 context; its wrapper's sparse entry points are the fake's, the
// storage and uploads are the driver's.
class GLSparseTextureDeviceTest : public GLContextTest
{
protected:
    // The device made in SetUp brings its own wrapper, which the tests reach through GetApi, so
    // the base is told not to prepare one.
    bool InitializesWrapper() const override { return false; }
    void SetUp() override
    {
        GLContextTest::SetUp();
        if (HasFatalFailure())
            return;
        // Comes before the device, since the tests take texture ids from the device and look their
        // records up afterwards.
        CreateTextureIdMap();
        m_Device = CreateGfxDeviceGLES(17);
        ASSERT_NE(nullptr, m_Device);
        InstallDebugCallback(m_Device->GetApi());
        // Only after the device exists: the fake saves the functions it finds in the wrapper and
        // passes the ordinary calls on to them.
        m_Fake.Install(m_Device->GetApi());
        // Width and height of a page differ, so an exchange of the two axes shows up in the
        // offsets and sizes.
        m_Fake.tileWidth = 256;
        m_Fake.tileHeight = 128;
        m_Fake.sparseLevels = 3;
    }
    void TearDown() override
    {
        // Must come before the device is deleted, because the fake holds a pointer to the device's
        // wrapper and writes the saved functions back into it.
        m_Fake.Uninstall();
        if (m_Device != nullptr)
        {
            // Includes textures that a test has already deleted, so the device has to accept a
            // second deletion of the same id.
            for (TextureID texture : m_Textures)
                m_Device->DeleteTexture(texture);
            delete m_Device;
        }
        // The map is shared by the whole process, so entries left here would be seen by the next
        // test.
        ClearSparseTextureInfos();
        DestroyTextureIdMap();
        GLContextTest::TearDown();
    }
    // Remembers the id so that TearDown deletes the texture even when the test stops half-way.
    TextureID NewTexture()
    {
        m_Textures.push_back(m_Device->CreateTextureID());
        return m_Textures.back();
    }

    GfxDeviceGLES* m_Device = nullptr;
    FakeGLSparsePages m_Fake;
    std::vector<TextureID> m_Textures;
};

TEST_F(GLSparseTextureDeviceTest, CreationAnswersThePageSizeAndKeepsTheTexturesRecord)
{
    const TextureID texture = NewTexture();
    const SparseTextureInfo tiles = m_Device->CreateSparseTexture(texture, 1024, 1024, kRGBA8, 11);
    EXPECT_EQ(tiles.tileWidth, 256);
    EXPECT_EQ(tiles.tileHeight, 128);
    const SparseTextureInfoGLES* info = FindSparseTextureInfo(texture);
    // Fatal, because the checks that follow read through the pointer.
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->width, 1024);
    EXPECT_EQ(info->height, 1024);
    EXPECT_EQ(info->tileWidth, 256);
    EXPECT_EQ(info->tileHeight, 128);
    EXPECT_EQ(info->sparseLevelCount, 3);
    EXPECT_EQ(info->format, kRGBA8);
    const TextureGLES* record = FindTextureGLES(texture);
    ASSERT_NE(record, nullptr);
    EXPECT_NE(record->glName, 0u);
    EXPECT_EQ(record->mipCount, 11u);
    // Levels 0 to 2 are sparse, so the tail starts at level 3, where 1024 has shrunk to 128 on
    // both sides. Creation commits that level and no page of the sparse ones.
    EXPECT_EQ(m_Fake.commitments, (std::vector<Commitment> {{GL_TEXTURE_2D, 3, 0, 0, 0, 128, 128, 1, true}}));

    // Made again under the same id, it starts afresh; deleted, it has no entry.
    m_Fake.tileWidth = 128;
    // With 128 x 128 pages the new size is 8 by 4 pages. The entry is looked up again below
    // instead of through the earlier pointer, which belongs to the texture's first creation.
    EXPECT_EQ(m_Device->CreateSparseTexture(texture, 1024, 512, kRGBA8, 1).tileWidth, 128);
    EXPECT_EQ(FindSparseTextureInfo(texture)->height, 512);
    m_Device->DeleteTexture(texture);
    EXPECT_EQ(FindSparseTextureInfo(texture), nullptr);
}

TEST_F(GLSparseTextureDeviceTest, ASizeThatIsNoWholeNumberOfPagesFailsWithTileSizeOneAndLaterUploadsDoNothing)
{
    const TextureID texture = NewTexture();
    LogCapture log;
    // The height is 8 whole pages of 128, but 1000 is 3 pages of 256 with 232 left over, so the
    // width alone causes the failure.
    const SparseTextureInfo tiles = m_Device->CreateSparseTexture(texture, 1000, 1024, kRGBA8, 1);
    // A tile size of 1 is how the caller learns of the failure; the driver's real page size
    // appears only in the message.
    EXPECT_EQ(tiles.tileWidth, 1);
    EXPECT_EQ(tiles.tileHeight, 1);
    EXPECT_TRUE(log.Contains("Tile size for this format is 256x128; trying to create texture of size 1000x1024"));
    EXPECT_EQ(FindSparseTextureInfo(texture), nullptr);
    EXPECT_NE(FindTextureGLES(texture), nullptr) << "the texture's record stays";
    const std::vector<uint8_t> tile(256 * 128 * 4, 0x55);
    // The tile itself is well formed, with 256 x 128 texels of 4 bytes. The upload stops because
    // the texture has no entry in the map.
    m_Device->UploadSparseTextureTile(texture, 0, 0, 0, tile.data(), int32_t(tile.size()), 256 * 4);
    EXPECT_TRUE(m_Fake.commitments.empty());
}

TEST_F(GLSparseTextureDeviceTest, TilesOfSparseLevelsAreCommittedAndUploadedAndNullDataDecommits)
{
    const TextureID texture = NewTexture();
    m_Device->CreateSparseTexture(texture, 1024, 1024, kRGBA8, 11);
    // Drops the commitment of the mip tail made at creation, so that the lists below hold only
    // what the uploads cause.
    m_Fake.commitments.clear();
    std::vector<uint8_t> tile(256 * 128 * 4);
    for (size_t i = 0; i < tile.size(); ++i)
        tile[i] = uint8_t(i * 7);

    m_Device->UploadSparseTextureTile(texture, 2, 3, 0, tile.data(), int32_t(tile.size()), 256 * 4);
    // Tile indices become texel offsets by the page size: 2 x 256 is 512 across and 3 x 128 is 384
    // down.
    EXPECT_EQ(m_Fake.commitments, (std::vector<Commitment> {{GL_TEXTURE_2D, 0, 512, 384, 0, 256, 128, 1, true}}));
    // The texels reached the level at the tile's place.
    GLApiWrapper& api = m_Device->GetApi();
    const uint32_t name = FindTextureGLES(texture)->glName;
    const std::vector<uint8_t> level = GLTextureTestSupport::ReadTexels(api, name, GL_TEXTURE_2D, 0, 0, 1024, 1024);
    api.ResetState();
    // Texel 512 of row 384, in rows of 1024 texels with 4 bytes each.
    EXPECT_EQ(0, std::memcmp(&level[(384 * 1024 + 512) * 4], tile.data(), 256 * 4)) << "the tile's first row";
    // The tile's row 127 lands in row 511 of the level.
    EXPECT_EQ(0, std::memcmp(&level[((384 + 127) * 1024 + 512) * 4], &tile[127 * 256 * 4], 256 * 4)) << "its last row";

    // The mip tail (level 3 on) was committed at creation: its 128 x 128 level is uploaded alone,
    // from the first half of each of the tile's rows.
    m_Fake.commitments.clear();
    m_Device->UploadSparseTextureTile(texture, 0, 0, 3, tile.data(), int32_t(tile.size()), 256 * 4);
    EXPECT_TRUE(m_Fake.commitments.empty());
    const std::vector<uint8_t> tail = GLTextureTestSupport::ReadTexels(api, name, GL_TEXTURE_2D, 3, 0, 128, 128);
    api.ResetState();
    // Visits rows 0 and 127, the first and the last. Rows are 512 bytes apart in the level but
    // 1024 in the tile, so the upload has to step through the source by the row pitch it was given
    // and not by the width it copies.
    for (int32_t row = 0; row < 128; row += 127)
        EXPECT_EQ(0, std::memcmp(&tail[size_t(row) * 128 * 4], &tile[size_t(row) * 256 * 4], 128 * 4)) << row;

    // No data decommits the page and uploads nothing.
    m_Device->UploadSparseTextureTile(texture, 2, 3, 0, nullptr, 0, 0);
    // Exactly the region committed above, now with the flag off, and it is the only call since the
    // list was cleared.
    EXPECT_EQ(m_Fake.commitments, (std::vector<Commitment> {{GL_TEXTURE_2D, 0, 512, 384, 0, 256, 128, 1, false}}));

    // A data size below the region's bytes is not read past.
    m_Fake.commitments.clear();
    // Level 1 is 512 x 512, so tile (1, 1) covers a full page of 131072 bytes, but only 16 are
    // announced. The page is still committed, once.
    m_Device->UploadSparseTextureTile(texture, 1, 1, 1, tile.data(), 16, 256 * 4);
    EXPECT_EQ(m_Fake.commitments.size(), 1u);

    m_Device->DeleteTexture(texture);
    m_Fake.commitments.clear();
    // The data is valid and the id was in use a moment ago; deletion dropped the entry, so the
    // upload ends before any page is committed.
    m_Device->UploadSparseTextureTile(texture, 0, 0, 0, tile.data(), int32_t(tile.size()), 256 * 4);
    EXPECT_TRUE(m_Fake.commitments.empty()) << "a deleted texture has no entry";
}
} // namespace
