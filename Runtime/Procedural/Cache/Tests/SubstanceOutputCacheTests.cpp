// The output cache over a real asset-bundle cache in a scratch folder: writing a computation's
// outputs and the index, the availability check, reading back, a damaged file recomputed and
// dropped, an emptied folder deleted, and an edited index that names other files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Runtime/Bundles/Cache.h"
#include "Runtime/Bundles/CacheInfoFile.h"
#include "Runtime/FileSystem/FileOperations.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Procedural/Cache/SubstanceOutputCache.h"
#include "Tests/ScratchFolderRemoval.h"

namespace
{
// Handed to m_OutputCache and used for the computed buffers too, so the pixels of these tests
// count in kMemSubstance, which TearDown checks.
void* CacheTestAllocate(size_t size, size_t alignment)
{
    return AllocateMemory(size, alignment, kMemSubstance, kAllocateOptionReturnNullIfOutOfMemory);
}
void CacheTestFree(void* pointer)
{
    FreeMemory(pointer, kMemSubstance);
}

// A file that cannot be opened gives an empty vector, not a failure, so a caller checks the size
// before taking a part of it.
std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Each test gets a fresh scratch cache, three outputs and their computed pixels. TearDown expects
// the Substance label back at its starting count, so a test has to pass what LoadOutputs gave it
// to FreeRead.
class SubstanceOutputCacheTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The player's file system front end, as start-up makes it.
        CreateFileSystem();
        // mkdtemp replaces the X characters in the buffer itself, which is why m_Root is a
        // writable array and serves as the path from here on.
        std::strcpy(m_Root, "/tmp/substance-cache-XXXXXX");
        ASSERT_NE(mkdtemp(m_Root), nullptr);
        m_Cache.SetPath(core::string(m_Root));
        m_Cache.StartReadingIndex(false);
        // Gives sixteen different bytes: 1, 18, 35 and on to 239; the last, 15 * 17 + 1 = 256,
        // wraps to 0.
        for (int b = 0; b < 16; ++b)
            m_Hash[b] = uint8_t(b * 17 + 1);
        m_LiveBefore = GetMemoryLabelLiveBytes(kMemSubstance);
        // Three 16 × 8 RGBA8 outputs of distinct pixels, textures 30, 10, 20.
        const int32_t textures[3] = {30, 10, 20};
        // Ids 1000, 1001 and 1002 go with textures 30, 10 and 20, so a list sorted by texture can
        // be told from one in output order.
        for (int o = 0; o < 3; ++o)
        {
            SubstanceCachedOutput output;
            output.textureID = textures[o];
            output.outputId = 1000u + uint32_t(o);
            output.expected.width = 16;
            output.expected.height = 8;
            output.expected.pixelFormat = kKitFormatRGBA8;
            output.expected.checkFormat = true;
            m_Outputs.push_back(output);
            SubstanceCachedTexture computed;
            computed.textureID = textures[o];
            computed.texture.width = 16;
            computed.texture.height = 8;
            computed.texture.pixelFormat = kKitFormatRGBA8;
            computed.texture.mipCount = 1;
            uint8_t* pixels = static_cast<uint8_t*>(CacheTestAllocate(16 * 8 * 4, 16));
            // The factors 3, 4 and 5 make the three buffers differ from byte 1 on, so a mix-up of
            // outputs fails the comparison.
            for (int i = 0; i < 16 * 8 * 4; ++i)
                pixels[i] = uint8_t(i * (o + 3));
            computed.texture.buffer = pixels;
            m_Computed.push_back(computed);
        }
    }
    void TearDown() override
    {
        for (SubstanceCachedTexture& computed : m_Computed)
            CacheTestFree(computed.texture.buffer);
        m_Computed.clear();
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemSubstance), m_LiveBefore);
        RemoveFolderTreeNow(m_Root);
        DestroyFileSystem();
    }

    std::string Folder() const { return std::string(m_Root) + "/" + SubstanceCacheFolderName(m_Hash).c_str(); }
    std::string FileOf(int o) const { return Folder() + "/" + std::to_string(1000 + o) + ".cache"; }
    // Returns the entries in stored order, since tests compare that order; an index that cannot be
    // read looks the same as an empty one.
    std::vector<std::string> Index() const
    {
        CacheFileNameList names;
        int64_t time = 0;
        if (!ReadCacheInfoFile(core::string(Folder().c_str()), &time, &names))
            return {};
        std::vector<std::string> out;
        for (const core::string& name : names)
            out.emplace_back(name.c_str());
        return out;
    }
    void FreeRead(dynamic_array<SubstanceCachedTexture>& textures)
    {
        for (SubstanceCachedTexture& t : textures)
            CacheTestFree(t.texture.buffer);
        textures.clear();
    }

    char m_Root[64] = {};
    Cache m_Cache;
    uint8_t m_Hash[16];
    // Takes m_Cache when constructed, so m_Cache has to be declared above it: members are built in
    // order of declaration.
    SubstanceOutputCache m_OutputCache{m_Cache, CacheTestAllocate, CacheTestFree};
    dynamic_array<SubstanceCachedOutput> m_Outputs{kMemTempAlloc};
    dynamic_array<SubstanceCachedTexture> m_Computed{kMemTempAlloc};
    // Passed as the ids already read from the cache; being empty, it leaves all three outputs to
    // be treated as computed.
    dynamic_array<uint32_t> m_None{kMemTempAlloc};
    int64_t m_LiveBefore = 0;
};
}

TEST_F(SubstanceOutputCacheTest, WrittenOutputsAreIndexedAndReadBackAsComputed)
{
    EXPECT_FALSE(m_OutputCache.IsCachedDataAvailable(m_Hash, m_Outputs));
    ASSERT_TRUE(m_OutputCache.WriteOutputs(m_Hash, m_Outputs, m_Computed, m_None));
    // In ascending texture order: 10 (output 1001), 20 (1002), 30 (1000).
    EXPECT_EQ(Index(), (std::vector<std::string>{FileOf(1), FileOf(2), FileOf(0)}));
    for (int o = 0; o < 3; ++o)
    {
        const std::vector<uint8_t> file = ReadFile(FileOf(o));
        ASSERT_GE(file.size(), 4u);
        EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 4), (std::vector<uint8_t>{0x01, 0x0D, 0x00, 0xF0}));
    }
    EXPECT_TRUE(m_OutputCache.IsCachedDataAvailable(m_Hash, m_Outputs));

    dynamic_array<SubstanceCachedTexture> read(kMemTempAlloc);
    dynamic_array<uint32_t> loaded(kMemTempAlloc);
    ASSERT_TRUE(m_OutputCache.LoadOutputs(m_Hash, m_Outputs, read, loaded));
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(std::vector<uint32_t>(loaded.begin(), loaded.end()), (std::vector<uint32_t>{1000, 1001, 1002}));
    // The textures come back in the order of m_Outputs (30, 10, 20), not in the index's order by
    // texture, so read and m_Computed can be compared place by place.
    for (int o = 0; o < 3; ++o)
    {
        EXPECT_EQ(read[o].textureID, m_Computed[o].textureID);
        EXPECT_EQ(0, std::memcmp(read[o].texture.buffer, m_Computed[o].texture.buffer, 16 * 8 * 4)) << o;
    }
    FreeRead(read);
}

TEST_F(SubstanceOutputCacheTest, ADamagedFileIsDeletedAndDroppedWhileTheOthersAreHandedOver)
{
    ASSERT_TRUE(m_OutputCache.WriteOutputs(m_Hash, m_Outputs, m_Computed, m_None));
    {
        // Opened for reading and writing without truncation, so two bytes change and the length
        // stays. Offset 21 lies beyond the two size fields, so the header still agrees with the
        // file and only decoding fails.
        std::fstream file(FileOf(2), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(21);
        file.put(char(0xFF));
        file.put(char(0xFF));
    }
    // The check reads headers only: still available; the read finds the damage.
    dynamic_array<SubstanceCachedTexture> read(kMemTempAlloc);
    dynamic_array<uint32_t> loaded(kMemTempAlloc);
    // False does not mean empty here: the two good outputs are handed over, their ids are in
    // loaded, and the caller owns their pixels.
    EXPECT_FALSE(m_OutputCache.LoadOutputs(m_Hash, m_Outputs, read, loaded));
    EXPECT_EQ(read.size(), 2u);
    EXPECT_EQ(std::vector<uint32_t>(loaded.begin(), loaded.end()), (std::vector<uint32_t>{1000, 1001}));
    EXPECT_FALSE(IsFileCreated(core::string(FileOf(2).c_str())));
    EXPECT_EQ(Index(), (std::vector<std::string>{FileOf(1), FileOf(0)}));
    FreeRead(read);
    EXPECT_FALSE(m_OutputCache.IsCachedDataAvailable(m_Hash, m_Outputs));
}

// The file is sound in itself; it is refused because its header gives a width of 16 where the
// output now expects 32, and it is then deleted just as a damaged one is.
TEST_F(SubstanceOutputCacheTest, FilesThatClaimMoreThanTheOutputAreNeitherReadNorKept)
{
    ASSERT_TRUE(m_OutputCache.WriteOutputs(m_Hash, m_Outputs, m_Computed, m_None));
    // Output 1000 now expects 32 × 8: its file of 16 × 8 is another output's size.
    m_Outputs[0].expected.width = 32;
    dynamic_array<SubstanceCachedTexture> read(kMemTempAlloc);
    dynamic_array<uint32_t> loaded(kMemTempAlloc);
    EXPECT_FALSE(m_OutputCache.LoadOutputs(m_Hash, m_Outputs, read, loaded));
    EXPECT_FALSE(IsFileCreated(core::string(FileOf(0).c_str())));
    FreeRead(read);
}

// The text is 44 bytes long and starts with n, not with the magic's 0x01, so none of the three can
// pass as a cache file. Once the last one is dropped, the folder goes too, along with its index.
TEST_F(SubstanceOutputCacheTest, AFolderLeftWithoutFilesIsDeleted)
{
    ASSERT_TRUE(m_OutputCache.WriteOutputs(m_Hash, m_Outputs, m_Computed, m_None));
    for (int o = 0; o < 3; ++o)
    {
        std::ofstream file(FileOf(o), std::ios::binary | std::ios::trunc);
        file << "not a cache file, but long enough to be read";
    }
    dynamic_array<SubstanceCachedTexture> read(kMemTempAlloc);
    dynamic_array<uint32_t> loaded(kMemTempAlloc);
    EXPECT_FALSE(m_OutputCache.LoadOutputs(m_Hash, m_Outputs, read, loaded));
    EXPECT_TRUE(read.empty());
    EXPECT_FALSE(IsFileOrDirectoryCreated(core::string(Folder().c_str())));
}

TEST_F(SubstanceOutputCacheTest, AnEditedIndexNeverMakesThePlayerTouchOtherFiles)
{
    ASSERT_TRUE(m_OutputCache.WriteOutputs(m_Hash, m_Outputs, m_Computed, m_None));
    const std::string outside = std::string(m_Root) + "/precious.cache";
    {
        std::ofstream file(outside);
        file << "keep me";
    }
    CacheFileNameList names;
    // One path beside the folder, one that leaves it through "..", and one real entry, so the read
    // and the later write meet both kinds.
    for (const std::string& entry : {outside, Folder() + "/../precious.cache", FileOf(0)})
        names.push_back(core::string(entry.c_str()));
    WriteCacheInfoFile(core::string(Folder().c_str()), names, GetUnixTime());
    // Output 1000's file is damaged too, so the read deletes what it names.
    {
        std::ofstream file(FileOf(0), std::ios::binary | std::ios::trunc);
        file << "damaged";
    }
    dynamic_array<SubstanceCachedTexture> read(kMemTempAlloc);
    dynamic_array<uint32_t> loaded(kMemTempAlloc);
    // The result is not checked, because the question is what the call deletes; whatever it did
    // load still has to be freed.
    m_OutputCache.LoadOutputs(m_Hash, m_Outputs, read, loaded);
    FreeRead(read);
    EXPECT_TRUE(IsFileCreated(core::string(outside.c_str())));
    // Writing again registers only the folder's own files.
    ASSERT_TRUE(m_OutputCache.WriteOutputs(m_Hash, m_Outputs, m_Computed, m_None));
    for (const std::string& entry : Index())
        EXPECT_EQ(entry.rfind(Folder() + "/", 0), 0u) << entry;
    // The bundle cache's own index is looked at too, as the path could have been registered there
    // from the edited file.
    std::vector<CacheIndexEntry> entries;
    m_Cache.GetIndexEntries(entries);
    for (const CacheIndexEntry& entry : entries)
        EXPECT_NE(std::string(entry.path.c_str()), outside);
}

TEST_F(SubstanceOutputCacheTest, AnOutputWhoseTextureHoldsGeneratedPixelsKeepsItsFile)
{
    ASSERT_TRUE(m_OutputCache.WriteOutputs(m_Hash, m_Outputs, m_Computed, m_None));
    const std::vector<uint8_t> before = ReadFile(FileOf(0));
    // New pixels for output 1000, whose texture is in upload state 3: the file stays.
    m_Outputs[0].uploadState = 3;
    // Flipping the first byte, 0 to 255, makes a rewritten file differ from the old one, so equal
    // bytes below show that the file was left alone.
    static_cast<uint8_t*>(m_Computed[0].texture.buffer)[0] ^= 0xFF;
    m_Outputs[1].uploadState = 0;
    static_cast<uint8_t*>(m_Computed[1].texture.buffer)[0] ^= 0xFF;
    const std::vector<uint8_t> otherBefore = ReadFile(FileOf(1));
    ASSERT_TRUE(m_OutputCache.WriteOutputs(m_Hash, m_Outputs, m_Computed, m_None));
    EXPECT_EQ(ReadFile(FileOf(0)), before);
    EXPECT_NE(ReadFile(FileOf(1)), otherBefore);
    EXPECT_EQ(Index().size(), 3u);
}

TEST_F(SubstanceOutputCacheTest, OutputsReadFromTheCacheAreNotWrittenAgainAndNothingWrittenDeletesTheFolder)
{
    dynamic_array<uint32_t> all(kMemTempAlloc);
    for (uint32_t id : {1000u, 1001u, 1002u})
        all.push_back(id);
    // With each id marked as read from the cache, nothing is left to write, which gives false and
    // leaves no folder.
    EXPECT_FALSE(m_OutputCache.WriteOutputs(m_Hash, m_Outputs, m_Computed, all));
    EXPECT_FALSE(IsFileOrDirectoryCreated(core::string(Folder().c_str())));
}

TEST_F(SubstanceOutputCacheTest, AFolderWithoutAnIndexHasNothingCached)
{
    ASSERT_TRUE(m_OutputCache.WriteOutputs(m_Hash, m_Outputs, m_Computed, m_None));
    // The three .cache files stay on disk; without the index none of them counts.
    DeleteFile(core::string((Folder() + "/__info").c_str()));
    EXPECT_FALSE(m_OutputCache.IsCachedDataAvailable(m_Hash, m_Outputs));
    dynamic_array<SubstanceCachedTexture> read(kMemTempAlloc);
    dynamic_array<uint32_t> loaded(kMemTempAlloc);
    EXPECT_FALSE(m_OutputCache.LoadOutputs(m_Hash, m_Outputs, read, loaded));
    EXPECT_TRUE(read.empty());
}
