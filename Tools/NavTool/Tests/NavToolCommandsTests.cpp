#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Navigation/Data/NavMeshData.h"
#include "Runtime/Navigation/Tiles/NavMeshTileFormat.h"
#include "Runtime/Navigation/Tiles/Tests/NavTestTiles.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Serialization/CacheIO/Tests/ScratchFileFixture.h"
#include "Tools/NavTool/NavToolCommands.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
// The classes registered before the tool's first read, as the tool's own start-up leaves them;
// "AI" is back where it started after each case.
class NavToolCommandsTest : public ScratchFileTest
{
protected:
    void SetUp() override
    {
        ScratchFileTest::SetUp();
        EnsureAllClassesRegistered();
        m_AIAtStart = GetMemoryLabelLiveBytes(kMemAI);
    }
    void TearDown() override
    {
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAI), m_AIAtStart);
        ScratchFileTest::TearDown();
    }

    // What a command printed, with its exit code.
    template <class Command>
    static std::string Run(Command command, int& exitCode)
    {
        char* text = nullptr;
        size_t length = 0;
        FILE* out = open_memstream(&text, &length);
        exitCode = command(out);
        std::fclose(out);
        std::string printed(text, length);
        std::free(text);
        return printed;
    }

    std::string Dump(const std::string& path, int& exitCode)
    {
        return Run([&](FILE* out) { return NavToolDump(path.c_str(), out); }, exitCode);
    }

    // A file of one navigation data object holding `tiles`, each as the file's byte order keeps it.
    std::string WriteDataFile(const std::string& name, const std::vector<std::vector<uint8_t>>& tiles, bool bigEndian)
    {
        auto* data = static_cast<NavMeshData*>(CreateObjectOfType(NavMeshData::GetClassTypeRecord()));
        data->SetName("Level nav");
        data->SetAgentTypeID(0);
        for (const std::vector<uint8_t>& bytes : tiles)
        {
            NavMeshTileData tile;
            for (uint8_t b : bytes)
                tile.m_MeshData.push_back(b);
            data->GetTiles().push_back(std::move(tile));
        }
        SerializedFileFixture fixture;
        fixture.bigEndian = bigEndian;
        fixture.AddObject(*data, 2);
        DestroyObjectInstance(data);
        return WriteScratchFile(name, WriteSerializedFile(fixture));
    }

    size_t m_AIAtStart = 0;
};

std::vector<uint8_t> Bytes(const dynamic_array<uint8_t>& blob)
{
    return std::vector<uint8_t>(blob.begin(), blob.end());
}

std::vector<uint8_t> InOtherOrder(std::vector<uint8_t> bytes)
{
    EXPECT_TRUE(NavMeshDataSwapEndian(bytes.data(), bytes.size()));
    EXPECT_TRUE(NavMeshHeaderSwapEndian(bytes.data()));
    return bytes;
}

// The listing of a blob with its first line's label replaced by `label`.
std::string Relabelled(const std::string& listing, const std::string& from, const std::string& label)
{
    EXPECT_EQ(listing.compare(0, from.size(), from), 0) << listing.substr(0, 200);
    return label + listing.substr(from.size());
}
} // namespace

TEST_F(NavToolCommandsTest, DumpListsEveryTileOfANavigationDataObjectInAWrittenFileAsItListsTheBlob)
{
    NavTestGrid holed;
    holed.tileX = 1;
    holed.holes = {5, 6};
    const std::vector<uint8_t> grid = Bytes(MakeGridTile(NavTestGrid{}));
    const std::vector<uint8_t> withHoles = Bytes(MakeGridTile(holed));
    std::vector<uint8_t> badVersion = grid;
    const int32_t version15 = 15;
    std::memcpy(badVersion.data() + 4, &version15, 4);

    int code = 0;
    const std::string gridBlob = WriteScratchFile("grid.tile", grid);
    const std::string gridListing = Dump(gridBlob, code);
    ASSERT_EQ(code, 0) << gridListing;
    const std::string holesBlob = WriteScratchFile("holes.tile", withHoles);
    const std::string holesListing = Dump(holesBlob, code);
    ASSERT_EQ(code, 0) << holesListing;
    ASSERT_NE(gridListing.find("polygon 15:"), std::string::npos) << gridListing;

    struct Row
    {
        const char* name;
        bool bigEndian;
    };
    for (const Row& row : {Row{"native order", false}, Row{"other order", true}})
    {
        SCOPED_TRACE(row.name);
        std::vector<std::vector<uint8_t>> tiles = {grid, {}, withHoles};
        if (row.bigEndian)
        {
            tiles[0] = InOtherOrder(grid);
            tiles[2] = InOtherOrder(withHoles);
        }
        const std::string path = WriteDataFile(std::string("nav") + (row.bigEndian ? "BE" : "LE"), tiles, row.bigEndian);
        const std::string object = path + ": NavMeshData 2 \"Level nav\"";
        const std::string expected = object + ": 3 tiles, agent type 0\n" +
                                     Relabelled(gridListing, gridBlob, object + " tile #0") + object +
                                     " tile #1: empty (skipped when loaded)\n" +
                                     Relabelled(holesListing, holesBlob, object + " tile #2");
        EXPECT_EQ(Dump(path, code), expected);
        EXPECT_EQ(code, 0);
    }

    // A refused tile gets the line check gives it and the exit code 1; the tiles after it are listed.
    const std::string path = WriteDataFile("navRefused", {badVersion, grid}, false);
    const std::string object = path + ": NavMeshData 2 \"Level nav\"";
    const std::string listing = Dump(path, code);
    EXPECT_EQ(code, 1);
    EXPECT_NE(listing.find(object + " tile #0: refused (0x"), std::string::npos) << listing;
    EXPECT_NE(listing.find("tile format version 15, this player reads 16"), std::string::npos) << listing;
    EXPECT_NE(listing.find(Relabelled(gridListing, gridBlob, object + " tile #1")), std::string::npos) << listing;
}
