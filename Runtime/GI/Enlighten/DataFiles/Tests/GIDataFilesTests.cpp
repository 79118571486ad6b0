/*
 * Checks the GI file paths, every reader against real files in a test folder, the archive
 * fallback, and the parsing limits of probe positions and chart maps. One table pairs each kind's
 * extension with its reader, its release and valid bytes, so the same round trip and the same
 * truncations run over all kinds. Files are laid out by the fixture's WriteFile and read back by
 * hash, while LogCapture holds the reports to compare. The last two tests skip the file system and
 * parse from memory.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/FileSystem/Archive/ArchiveNode.h"
#include "Runtime/FileSystem/Archive/ArchiveReader.h"
#include "Runtime/FileSystem/ArchiveHandlers/ArchiveFileSystemHandler.h"
#include "Runtime/FileSystem/ArchiveHandlers/Tests/TestArchives.h"
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/GI/Enlighten/DataFiles/GIDataFiles.h"
#include "Runtime/GI/Enlighten/DataFiles/Tests/GIDataFolder.h"
#include "Runtime/GI/Enlighten/DataFiles/Tests/GIEngineFileBytes.h"
#include "Runtime/GI/Enlighten/PostProcessing/GIChartMap.h"
#include "Runtime/GI/Enlighten/ProbeSets/ProbeSetPositions.h"
#include "Runtime/GI/Kit/Data/Tests/KitDataFixtures.h"
#include "Runtime/Memory/Text/Hash128Text.h"

namespace
{
// One reader: reads the hash's file below the folder, releases what it got, answers whether it
// got something.
using GIFileReadCall = std::function<bool(const core::string& folder, const Hash128& hash)>;

// Hides the object's type behind one signature so that readers of different types fit in one
// table. The object is released inside the call, so rows own nothing between reads.
template <class Object, class Release>
GIFileReadCall MakeReader(bool (*read)(Object*&, const core::string&, const Hash128&), Release release)
{
    return [read, release](const core::string& folder, const Hash128& hash) {
        Object* object = nullptr;
        const bool loaded = read(object, folder, hash);
        // The answer and the pointer must agree: success with null, or failure with an object,
        // fails the test for any kind.
        EXPECT_EQ(loaded, object != nullptr);
        if (object != nullptr)
            release(object);
        return loaded;
    };
}

struct KindRow
{
    // The full extension, variant included, because the tests write the file under this very name.
    // If kGISolverVariant changes, the ".sse" rows must change with it.
    const char* extension;
    GIFileReadCall read;
    std::vector<uint8_t> bytes;
};

std::vector<KindRow> EveryKind()
{
    // The fixtures live only during this call; the rows keep the byte vectors made from them. A
    // new kind of file needs one row here to be covered by both table tests.
    const KitSystemFixture system;
    const KitProbeSetFixture probes;
    return {
        {"iws.sse", MakeReader(&ReadInputWorkspaceFile, &Enlighten::ReleaseInputWorkspace), system.InputWorkspaceBytes()},
        {"vis", MakeReader(&ReadVisibilityDataFile, &Enlighten::ReleasePrecomputedVisibility), system.VisibilityBytes()},
        {"rsc.sse", MakeReader(&ReadRadSystemCoreFile, &Enlighten::ReleaseRadSystemCore), system.CoreBytes()},
        {"caw", MakeReader(&ReadClusterAlbedoWorkspaceFile, &Enlighten::ReleaseClusterAlbedoWorkspaceMaterialData),
            system.AlbedoWorkspaceBytes()},
        {"rgb", MakeReader(&ReadRGBXTextureFile, [](Geo::GeoRGBXTexture* texture) { texture->Release(); }),
            system.RGBXTextureBytes()},
        {"ecm", MakeReader(&ReadChartMapFile, &DestroyGIChartMap), GIChartMapBytes(4, 2, 8)},
        {"rpc.sse", MakeReader(&ReadRadProbeSetCoreFile, &Enlighten::ReleaseRadProbeSetCore), probes.CoreBytes()},
        {"pos", MakeReader(&ReadProbeSetPositionsFile, &DestroyProbeSetPositions), GIProbePositionBytes(3, 3)},
    };
}
} // namespace

TEST(GIDataFilePaths, AreTheHashTextBelowItsFirstTwoDigitsWithTheKindsExtension)
{
    const Hash128 hash = MakeTestGIHash(0xAB);
    const std::string text = Hash128ToString(hash).c_str();
    EXPECT_EQ(std::string(GetGIFileRelativePath(hash, "vis").c_str()), "ab/" + text + ".vis");
    EXPECT_EQ(std::string(GetGIVariantExtension("rsc").c_str()), "rsc.sse");
    struct Row
    {
        int32_t variant;
        const char* name;
    };
    // Covers both numbers that share "sse", and numbers on either side of zero that fall to the
    // default name.
    for (const Row& row : {Row{0, "ref"}, Row{1, "sse"}, Row{-1, "sse"}, Row{5, "neo"}, Row{2, "nil"}, Row{-7, "nil"}})
        EXPECT_STREQ(GetGISolverVariantName(row.variant), row.name) << row.variant;
}

TEST_F(GIDataFolderTest, EachReaderOpensItsKindsFileAndReadsWhatTheWriterWrote)
{
    const Hash128 hash = MakeTestGIHash(0x5C);
    const std::string text = Hash128ToString(hash).c_str();
    for (const KindRow& row : EveryKind())
    {
        SCOPED_TRACE(row.extension);
        {
            // The read comes first while the file does not exist, so the report must name both
            // paths. The same call then succeeds after WriteFile, which shows that the path
            // reported is the path read.
            LogCapture log;
            EXPECT_FALSE(row.read(m_Folder, hash));
            const std::string relative = "5c/" + text + "." + row.extension;
            const std::string absolute = std::string(m_Folder.c_str()) + "/" + relative;
            EXPECT_TRUE(log.Contains("Failed opening GI file at relative path: '" + relative + "'. Absolute path: '" +
                absolute + "'.\n"));
        }
        WriteFile(hash, row.extension, row.bytes);
        EXPECT_TRUE(row.read(m_Folder, hash));
    }
}

TEST_F(GIDataFolderTest, ARefusedFileIsReportedByItsRelativePathAndNothingIsKept)
{
    const Hash128 hash = MakeTestGIHash(0x17);
    const std::string text = Hash128ToString(hash).c_str();
    for (const KindRow& row : EveryKind())
    {
        // Losing only the last byte is the strictest cut: it passes only if the reader needs the
        // data to its very end. A single byte is too short even for a first 4-byte field.
        SCOPED_TRACE(row.extension);
        // Every file cut short by one byte, and one of a single byte, is refused.
        for (size_t length : {row.bytes.size() - 1, size_t(1)})
        {
            WriteFile(hash, row.extension, std::vector<uint8_t>(row.bytes.begin(), row.bytes.begin() + long(length)));
            LogCapture log;
            EXPECT_FALSE(row.read(m_Folder, hash)) << length << " bytes";
            // The report carries the relative path alone, unlike the one for a failed open.
            EXPECT_TRUE(log.Contains("Failed reading from: '17/" + text + "." + row.extension + "'.\n"));
        }
    }
}

TEST_F(GIDataFolderTest, AFolderInsideAnArchiveIsTriedAgainInLightmapsBesideTheScene)
{
    const Hash128 hash = MakeTestGIHash(0x42);
    const std::string relative = std::string(GetGIFileRelativePath(hash, "vis").c_str());
    LogCapture log;
    // Starts at null because a failed open does not touch the pointer; the check below relies on
    // that.
    Enlighten::PrecomputedVisibility* visibility = nullptr;
    EXPECT_FALSE(ReadVisibilityDataFile(visibility, "archive:/CAB-0123/GI/level0", hash));
    EXPECT_EQ(visibility, nullptr);
    // Two paths are tried but one report is expected: the miss at the first path stays silent.
    ASSERT_EQ(log.Entries().size(), 1u);
    const std::string message = log.Entries()[0].message;
    EXPECT_NE(message.find("relative path: '" + relative + "'"), std::string::npos) << message;
    // The path named is the second one tried.
    EXPECT_NE(message.find("CAB-0123/Lightmaps/" + relative + "'"), std::string::npos) << message;
    // The first path tried must not appear, as the report names the last one only.
    EXPECT_EQ(message.find("/GI/level0/"), std::string::npos) << message;
}

TEST_F(GIDataFolderTest, AFileInLightmapsBesideASceneInAMountedArchiveIsFound)
{
    // A system large enough for several pages, so the archive's short last page is read too.
    const KitSystemFixture system(100, 16, 16);
    const std::vector<uint8_t> bytes = system.InputWorkspaceBytes();
    // Over 12288 bytes, so the read spans more than three of the stream's 4096-byte pages.
    ASSERT_GT(bytes.size(), 3 * 4096u);
    const Hash128 hash = MakeTestGIHash(0x3A);
    const std::string relative = std::string(GetGIFileRelativePath(hash, "iws.sse").c_str());
    const std::string archivePath = m_Root + "/scene.pack";
    // The archive has no GI/level0 folder, so the first open has to miss and only the second try
    // can find the file.
    ASSERT_TRUE(WriteTestArchive(archivePath, {{"CAB-1", kArchiveNodeFolder, ""}, {"CAB-1/Lightmaps", kArchiveNodeFolder, ""},
        {"CAB-1/Lightmaps/" + relative, 0, std::string(bytes.begin(), bytes.end())}}));
    ArchiveFileSystemHandler handler("archive:/");
    ArchiveReader* reader = NewArchiveReader(kMemFile);
    ASSERT_EQ(reader->OpenAndReadHeader(archivePath.c_str(), 0), 0);
    reader->CloseFile();
    handler.MountArchive(reader);
    ASSERT_TRUE(GetFileSystem()->Mount(&handler));

    Enlighten::InputWorkspace* workspace = nullptr;
    // Dropping "GI/level0" from this folder leaves "archive:/CAB-1", whose Lightmaps folder holds
    // the file.
    EXPECT_TRUE(ReadInputWorkspaceFile(workspace, "archive:/CAB-1/GI/level0", hash));
    ASSERT_NE(workspace, nullptr);
    EXPECT_EQ(workspace->m_ClusterCount, 100u);
    // Index 255 is the last of 16 x 16 texels, and 255 modulo the 100 clusters is 55. A value from
    // far into the data shows more than the cluster count does.
    EXPECT_EQ(workspace->m_Texels[255].m_Pairs[0].m_Cluster, 55u);
    Enlighten::ReleaseInputWorkspace(workspace);

    // The handler is a local object, so the file system has to let go of it before the test
    // returns. The reader is released last, once the handler no longer has it mounted.
    GetFileSystem()->Unmount(&handler);
    handler.UnmountArchive(reader);
    reader->Release();
}

TEST_F(GIDataFolderTest, AQuietOpenReportsNothing)
{
    const core::string relative = GetGIFileRelativePath(MakeTestGIHash(0x0F), "vis");
    LogCapture log;
    FileAccessor accessor;
    // The plain folder covers the single try and the archive folder below covers both tries;
    // neither may report.
    EXPECT_FALSE(OpenGIFile(accessor, m_Folder, relative, true));
    EXPECT_FALSE(OpenGIFile(accessor, "archive:/CAB-2/GI/level1", relative, true));
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(GIDataFolderTest, ARelativeFolderResolvesAgainstTheCurrentFolder)
{
    const Hash128 hash = MakeTestGIHash(0x99);
    WriteFile(hash, "pos", GIProbePositionBytes(1, 1));
    char current[4096];
    ASSERT_NE(getcwd(current, sizeof(current)), nullptr);
    // The current folder belongs to the whole process. It is restored before the result is
    // checked, because a failing ASSERT returns at once and would leave later tests in the wrong
    // folder.
    ASSERT_EQ(chdir(m_Root.c_str()), 0);
    ProbeSetPositions* positions = nullptr;
    const bool loaded = ReadProbeSetPositionsFile(positions, "GI/level0", hash);
    ASSERT_EQ(chdir(current), 0);
    EXPECT_TRUE(loaded);
    ASSERT_NE(positions, nullptr);
    EXPECT_EQ(positions->m_Positions.size(), 1u);
    DestroyProbeSetPositions(positions);
}

TEST_F(GIDataFolderTest, ProbePositionsCountsAreCheckedAgainstTheFile)
{
    const Hash128 hash = MakeTestGIHash(0x01);
    struct Row
    {
        const char* name;
        std::vector<uint8_t> bytes;
        bool loads;
        size_t count;
    };
    // The first argument is the count stored in the file and the second is how many positions
    // follow it, so the two can disagree. The count 0xFFFFFFFF must be refused against the bytes
    // present, not tried as an allocation size.
    const Row rows[] = {
        {"a count of 0 is an empty set", GIProbePositionBytes(0, 0), true, 0},
        {"three positions", GIProbePositionBytes(3, 3), true, 3},
        {"the file ends inside the positions", GIProbePositionBytes(3, 2), false, 0},
        {"a huge count in a 4-byte file", GIProbePositionBytes(0xFFFFFFFF, 0), false, 0},
        {"no count at all", {}, false, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Each row replaces the file of the same hash, so a refused row cannot pass on what an
        // earlier row left.
        WriteFile(hash, "pos", row.bytes);
        LogCapture log;
        ProbeSetPositions* positions = nullptr;
        EXPECT_EQ(ReadProbeSetPositionsFile(positions, m_Folder, hash), row.loads);
        // A refused row has nothing more to check or free; the line above has already compared the
        // outcome.
        if (positions == nullptr)
            continue;
        ASSERT_EQ(positions->m_Positions.size(), row.count);
        // Only the row with three positions reaches index 2. Its first and last components
        // together show that the elements are read at the right stride.
        if (row.count > 2)
        {
            EXPECT_FLOAT_EQ(positions->m_Positions[2].x, 4.0f);
            EXPECT_FLOAT_EQ(positions->m_Positions[2].w, 5.5f);
        }
        DestroyProbeSetPositions(positions);
    }
}

TEST(ProbeSetPositions, ReadingIntoALargerArrayKeepsItsCapacity)
{
    // Declared before the positions so that it is in place for their whole life, and the block
    // count at the end covers them.
    CountingGeoAllocator allocator;
    ProbeSetPositions* positions = CreateProbeSetPositions();
    ASSERT_NE(positions, nullptr);
    ASSERT_TRUE(positions->m_Positions.reserve(10));
    // Six old elements with the value 9 make leftovers visible: after reading two, the size must
    // be 2 and the second x must be 2, not 9. The capacity of 10 must survive, so the array is
    // reused.
    positions->m_Positions.resize_initialized(6, Vector4f{9, 9, 9, 9});
    MemoryGeoStream stream(GIProbePositionBytes(2, 2));
    EXPECT_TRUE(ReadProbeSetPositions(*positions, stream));
    EXPECT_EQ(positions->m_Positions.size(), 2u);
    EXPECT_EQ(positions->m_Positions.capacity(), 10u);
    EXPECT_FLOAT_EQ(positions->m_Positions[1].x, 2.0f);
    DestroyProbeSetPositions(positions);
    // Destroying null must be harmless.
    DestroyProbeSetPositions(nullptr);
    EXPECT_EQ(allocator.GetLiveBlockCount(), 0u);
}

TEST(GIChartMapRead, RefusesSizesNoImageCanHave)
{
    struct Row
    {
        const char* name;
        std::vector<uint8_t> bytes;
        bool loads;
    };
    // The arguments are width, height and the number of ids that follow. -4 x -2 gives 8, so
    // checking the product alone would accept it. 65536 x 65536 is 2 to the 32nd, which wraps to 0
    // in 32 bits and would pass for an empty map. 16384 x 16384 keeps to the side limit but needs
    // 268435456 ids where 4 are present.
    const Row rows[] = {
        {"4 x 2 ids", GIChartMapBytes(4, 2, 8), true},
        {"0 x 5 is an empty map", GIChartMapBytes(0, 5, 0), true},
        {"negative sides whose product is positive", GIChartMapBytes(-4, -2, 8), false},
        {"a side above 16384", GIChartMapBytes(16385, 1, 16), false},
        {"sides whose 32-bit product overflows", GIChartMapBytes(65536, 65536, 1), false},
        {"more ids than the file holds", GIChartMapBytes(16384, 16384, 4), false},
        {"the file ends inside the ids", GIChartMapBytes(4, 2, 7), false},
        {"no height", std::vector<uint8_t>(4, 1), false},
    };
    // Taken before the first map is made and compared after the last, so a refused read that leaks
    // its ids fails the test even though each row looked right.
    const int64_t giBefore = GetMemoryLabelLiveBytes(kMemGI);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        GIChartMap* map = CreateGIChartMap(0, 0);
        ASSERT_NE(map, nullptr);
        MemoryGeoStream stream(row.bytes);
        EXPECT_EQ(ReadGIChartMap(*map, stream), row.loads);
        // The outcome is tested first, so the sides of a refused map are never used. The 0 x 5 map
        // has an area of 0 and no ids to look at, which leaves the 4 x 2 row.
        if (row.loads && map->m_Width * map->m_Height > 0)
        {
            EXPECT_TRUE(map->Matches(4, 2));
            EXPECT_EQ(map->m_ChartIds[4], 1u);
        }
        DestroyGIChartMap(map);
    }
    // Negative sides are refused at creation as well, not only when a file is read.
    EXPECT_EQ(CreateGIChartMap(-1, 3), nullptr);
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemGI), giBefore);
}
