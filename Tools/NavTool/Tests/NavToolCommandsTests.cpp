/*
 * Runs the tool's commands in this process on small generated tiles, data files and text inputs,
 * and compares their reports, exit codes and written files with what is expected. Inputs are
 * written to scratch files, the command line is an array of pointers into strings that must
 * outlive the call, and the report is captured in a memory stream. Several tests feed one
 * command's result into another check: a blob's listing is the expected text for the same tile in
 * a data file, and built tiles go through the check command. The fixture compares the bytes under
 * one memory label before and after each test, so a command that keeps navigation memory fails its
 * test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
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
#include "Tests/TestPaths.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
// The classes registered before the tool's first read, as the tool's own start-up leaves them;
// "AI" is back where it started after each case.
class NavToolCommandsTest : public ScratchFileTest
{
protected:
    // Classes are registered before the measurement, so that whatever the registration allocates
    // belongs to the starting level and is not taken for a leak of the test.
    void SetUp() override
    {
        ScratchFileTest::SetUp();
        EnsureAllClassesRegistered();
        m_AIAtStart = GetMemoryLabelLiveBytes(kMemAI);
    }
    // Runs after the test body has returned, when its local tiles and arrays are already
    // destroyed, so what remains above the starting level was left behind.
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
        // The stream stores its buffer's address and length in these two variables when it is
        // flushed or closed, so they are read only after fclose. The buffer comes from malloc and
        // is the caller's to free.
        FILE* out = open_memstream(&text, &length);
        exitCode = command(out);
        std::fclose(out);
        std::string printed(text, length);
        std::free(text);
        return printed;
    }
    // Run, with what the command wrote to stderr kept in `errors`.
    template <class Command>
    static std::string RunKeepingErrors(Command command, int& exitCode, std::string& errors)
    {
        char* text = nullptr;
        size_t length = 0;
        FILE* err = open_memstream(&text, &length);
        FILE* saved = stderr;
        // Needs a C library in which stderr is an assignable variable, as in glibc. The command's
        // messages then land in the memory stream while its report goes through Run as usual.
        stderr = err;
        const std::string printed = Run(command, exitCode);
        // Put back before the stream is closed, so that later messages do not go to a closed
        // stream.
        stderr = saved;
        std::fclose(err);
        errors.assign(text, length);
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
            // Copied byte by byte because the tile keeps its blob in another container type than
            // the tests do.
            for (uint8_t b : bytes)
                tile.m_MeshData.push_back(b);
            data->GetTiles().push_back(std::move(tile));
        }
        SerializedFileFixture fixture;
        // Sets the byte order of the file around the blobs. The blobs are passed on as given, so
        // the caller must have swapped them already, as InOtherOrder does.
        fixture.bigEndian = bigEndian;
        // The 2 is the object's identifier in the file and returns in the reports as "NavMeshData
        // 2".
        fixture.AddObject(*data, 2);
        DestroyObjectInstance(data);
        return WriteScratchFile(name, WriteSerializedFile(fixture));
    }

    size_t m_AIAtStart = 0;
};

// Turns a generated tile into the vector type that the scratch file helpers and WriteDataFile
// take.
std::vector<uint8_t> Bytes(const dynamic_array<uint8_t>& blob)
{
    return std::vector<uint8_t>(blob.begin(), blob.end());
}

// Takes its own copy, so the caller's native blob stays usable. The data is swapped while the
// header is still in native order, and the header comes last.
std::vector<uint8_t> InOtherOrder(std::vector<uint8_t> bytes)
{
    EXPECT_TRUE(NavMeshDataSwapEndian(bytes.data(), bytes.size()));
    EXPECT_TRUE(NavMeshHeaderSwapEndian(bytes.data()));
    return bytes;
}

// The listing of a blob with its first line's label replaced by `label`.
std::string Relabelled(const std::string& listing, const std::string& from, const std::string& label)
{
    // Only the label at the very start is exchanged, so the listing has to begin with it; on a
    // mismatch the start of the listing is shown.
    EXPECT_EQ(listing.compare(0, from.size(), from), 0) << listing.substr(0, 200);
    return label + listing.substr(from.size());
}
} // namespace

// The dump of a plain blob serves as the expected text for the same tile inside a data object,
// with only the label exchanged. This holds the two ways of reading a tile to the same output, in
// both byte orders, without spelling out the listing here.
TEST_F(NavToolCommandsTest, DumpListsEveryTileOfANavigationDataObjectInAWrittenFileAsItListsTheBlob)
{
    NavTestGrid holed;
    holed.tileX = 1;
    // Two quads of the default 4 x 4 grid are left out and the tile sits at x = 1, so its listing
    // differs from the first one and a mix-up of the two would show.
    holed.holes = {5, 6};
    const std::vector<uint8_t> grid = Bytes(MakeGridTile(NavTestGrid{}));
    const std::vector<uint8_t> withHoles = Bytes(MakeGridTile(holed));
    std::vector<uint8_t> badVersion = grid;
    const int32_t version15 = 15;
    // Overwrites the four bytes at offset 4, where the header keeps its format version; the
    // refusal below quotes this 15 against the expected 16.
    std::memcpy(badVersion.data() + 4, &version15, 4);

    int code = 0;
    const std::string gridBlob = WriteScratchFile("grid.tile", grid);
    const std::string gridListing = Dump(gridBlob, code);
    ASSERT_EQ(code, 0) << gridListing;
    const std::string holesBlob = WriteScratchFile("holes.tile", withHoles);
    const std::string holesListing = Dump(holesBlob, code);
    ASSERT_EQ(code, 0) << holesListing;
    // Anchors the comparison: the full grid has 16 polygons, 0 to 15, so a listing that stopped
    // early could not pass just by being equally short on both sides.
    ASSERT_NE(gridListing.find("polygon 15:"), std::string::npos) << gridListing;

    struct Row
    {
        const char* name;
        bool bigEndian;
    };
    for (const Row& row : {Row{"native order", false}, Row{"other order", true}})
    {
        SCOPED_TRACE(row.name);
        // The empty tile in the middle must get its own line and still count, so that the holed
        // tile is listed as #2.
        std::vector<std::vector<uint8_t>> tiles = {grid, {}, withHoles};
        if (row.bigEndian)
        {
            // The empty tile at index 1 has nothing to swap.
            tiles[0] = InOtherOrder(grid);
            tiles[2] = InOtherOrder(withHoles);
        }
        const std::string path = WriteDataFile(std::string("nav") + (row.bigEndian ? "BE" : "LE"), tiles, row.bigEndian);
        const std::string object = path + ": NavMeshData 2 \"Level nav\"";
        const std::string expected = object + ": 3 tiles, agent type 0\n" +
                                     Relabelled(gridListing, gridBlob, object + " tile #0") + object +
                                     " tile #1: empty (skipped when loaded)\n" +
                                     Relabelled(holesListing, holesBlob, object + " tile #2");
        // Compared as a whole text, so an extra, missing or reordered line fails as well.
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

// Checks the report and the written file together: a carved tile must be written and valid, while
// a run that carves nothing must end with 0 and write no file.
TEST_F(NavToolCommandsTest, CarveCutsTheListedObstaclesOutOfATileAndWritesTheCarvedTile)
{
    NavTestGrid floor;
    // 40 cells of 0.5 make the tile 20 m wide, with sixteen quads of 5 m. So (10, 10) is the
    // centre and (50, 50) lies well outside.
    floor.quadsPerSide = 4;
    floor.cellsPerTile = 40;
    floor.cellSize = 0.5f;
    const std::string tile = WriteScratchFile("floor.tile", Bytes(MakeGridTile(floor)));
    struct Row
    {
        const char* name;
        const char* obstacles;
        int exitCode;
        const char* printed; // a line the report holds
        bool written;
    };
    // The counts before carving follow from the grid: 4 x 4 quads, 5 x 5 = 25 vertices and two
    // detail triangles per quad, 32 in all. The capsule's quaternion holds the sine and cosine of
    // 22.5 degrees, a turn of 45 degrees about y. Its line has no newline at the end, so the last
    // line of a list is covered without one.
    const Row rows[] = {
        {"one box at the centre", "# a crate\nbox 10 1 10 1 1 1 0 0 0 1\n", 0, "carve: Carved (1 obstacles, radius 0.5, height 2)", true},
        {"a box and a turned capsule", "box 10 1 10 1 1 1 0 0 0 1\n\ncapsule 4 1 4 0.5 1 0.5 0 0.3826834 0 0.9238795", 0,
            "before: 16 polygons, 25 vertices, 0 detail vertices, 32 detail triangles", true},
        {"no obstacles", "\n# nothing\n", 0, "carve: NothingCarved (0 obstacles", false},
        {"an obstacle beside the tile", "box 50 1 50 1 1 1 0 0 0 1\n", 0, "carve: NothingCarved", false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::string list = WriteScratchFile("obstacles.txt",
            std::vector<uint8_t>(row.obstacles, row.obstacles + std::strlen(row.obstacles)));
        // Named after the row, so that a file left by an earlier row cannot pass for this row's
        // output.
        const std::string carved = ScratchPath(std::string(row.name) + ".tile");
        std::vector<std::string> words = {tile, list, "--radius", "0.5", "--out", carved};
        std::vector<char*> args;
        // The pointers refer to the strings in `words`, which must not be changed or grown from
        // here until the command has run.
        for (std::string& word : words)
            args.push_back(word.data());
        int code = -1;
        const std::string printed = Run([&](FILE* out) { return NavToolCarve(int(args.size()), args.data(), out); }, code);
        EXPECT_EQ(code, row.exitCode) << printed;
        EXPECT_NE(printed.find(row.printed), std::string::npos) << printed;
        FILE* file = std::fopen(carved.c_str(), "rb");
        EXPECT_EQ(file != nullptr, row.written);
        if (file == nullptr)
            continue;
        std::vector<uint8_t> bytes;
        for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file))
            bytes.push_back(uint8_t(c));
        std::fclose(file);
        TileArrays arrays;
        // The carved bytes must pass the validation of a complete tile, not merely exist.
        EXPECT_EQ(ValidateTileBlob(bytes.data(), bytes.size(), &arrays), kNavSucceeded);
        EXPECT_NE(printed.find("after: "), std::string::npos) << printed;
        EXPECT_NE(printed.find("wrote " + carved), std::string::npos) << printed;
    }
}

TEST_F(NavToolCommandsTest, CarveReportsAMalformedObstacleLineWithItsNumber)
{
    const std::string tile = WriteScratchFile("floor.tile", Bytes(MakeGridTile(NavTestGrid{})));
    const std::string list = WriteScratchFile("obstacles.txt",
        std::vector<uint8_t>{'b', 'o', 'x', ' ', '1', ' ', '2', '\n', 'c', 'o', 'n', 'e', '\n'});
    std::vector<std::string> words = {tile, list};
    std::vector<char*> args = {words[0].data(), words[1].data()};
    int code = -1;
    std::string messages;
    const std::string printed = RunKeepingErrors([&](FILE* out) { return NavToolCarve(2, args.data(), out); }, code, messages);
    EXPECT_EQ(code, 1);
    EXPECT_NE(messages.find(list + ":1: a box takes ten numbers: cx cy cz ex ey ez qx qy qz qw"), std::string::npos)
        << messages;
    EXPECT_EQ(printed, "");
}

TEST_F(NavToolCommandsTest, QueriesPrintThePathAroundACornerTheRayAndTheNearestWall)
{
    // Row z = 0 and column x = 0 of a 4 x 4 grid of 1 m quads: an L around (1, 1).
    NavTestGrid grid;
    // Quads are numbered x + 4 z. Those left are 0 to 3 along the row and 4, 8 and 12 up the
    // column, which the tile numbers without gaps as polygons 0 to 6.
    grid.holes = {5, 6, 7, 9, 10, 11, 13, 14, 15};
    const std::string blob = WriteScratchFile("l-shape.tile", Bytes(MakeGridTile(grid)));
    // Takes the words by value and puts the blob's path in front, so each call lists only the
    // query and its numbers.
    auto query = [&](std::vector<std::string> words, int& exitCode) {
        words.insert(words.begin(), blob);
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        return Run([&](FILE* out) { return NavToolQuery(int(argv.size()), argv.data(), out); }, exitCode);
    };
    int exitCode = -1;
    const std::string path = query({"path", "3.5", "0", "0.5", "0.5", "0", "3.5"}, exitCode);
    EXPECT_EQ(exitCode, 0);
    // The route crosses all seven polygons and bends once, at the inner corner (1, 1), which is
    // listed with polygon 4, the one entered there. Each leg measures 2.5 by 0.5, so its length is
    // the root of 6.5, about 2.54951, and two of them give 5.09902.
    EXPECT_EQ(path, "status 0x40000000 Succeeded\n"
                    "corridor of 7:\n"
                    "  tile (0, 0) polygon 3, reference 0x0001000000000003\n"
                    "  tile (0, 0) polygon 2, reference 0x0001000000000002\n"
                    "  tile (0, 0) polygon 1, reference 0x0001000000000001\n"
                    "  tile (0, 0) polygon 0, reference 0x0001000000000000\n"
                    "  tile (0, 0) polygon 4, reference 0x0001000000000004\n"
                    "  tile (0, 0) polygon 5, reference 0x0001000000000005\n"
                    "  tile (0, 0) polygon 6, reference 0x0001000000000006\n"
                    "corners of 3:\n"
                    "  (3.5, 0, 0.5) flags 1 start, tile (0, 0) polygon 3\n"
                    "  (1, 0, 1) flags 0, tile (0, 0) polygon 4\n"
                    "  (0.5, 0, 3.5) flags 2 end, tile (0, 0) polygon 6\n"
                    "length 5.09902\n");
    // Runs straight up the column at x = 0.5, so it meets no wall: t is 1, the normal stays zero
    // and the last polygon is 6.
    const std::string ray = query({"ray", "0.5", "0", "0.5", "0.5", "0", "3.5"}, exitCode);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(ray, "status 0x40000000 Succeeded\nt 1 normal (0, 0, 0)\nlast polygon tile (0, 0) polygon 6\n"
                   "hit polygon none (the end was reached)\n");
    // From z = 0.4 the outer edge at z = 0 is 0.4 away and the inner one at z = 1 is 0.6 away, so
    // the outer edge wins. Its normal points into the walkable area.
    const std::string wall = query({"wall", "2.5", "0", "0.4", "5"}, exitCode);
    EXPECT_EQ(wall, "status 0x40000000 Succeeded\ndistance 0.4 at (2.5, 0, 0) normal (0, 0, 1)\n");
    // The grid ends at 4, so the start at 9 is 5 m away on both axes, beyond the 2 m allowed. A
    // point without a polygon answers 1, unlike a malformed query, which answers 2.
    const std::string away = query({"path", "9", "0", "9", "0.5", "0", "0.5"}, exitCode);
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(away, "no polygon within (2, 4, 2) of the start (9, 0, 9)\n");
    query({"path", "1", "2"}, exitCode);
    EXPECT_EQ(exitCode, 2) << "too few numbers";
    for (const char* word : {"path", "ray", "wall"})
    {
        exitCode = -1;
        query({word}, exitCode);
        EXPECT_EQ(exitCode, 2) << word << " without its numbers";
    }
}

// The surface's grid is taken from the first tile's header before the store has checked it: a width
// or a quantisation that gives no tile size leaves the default grid, with a message.
TEST_F(NavToolCommandsTest, AQueryOverATileWhoseHeaderGivesNoTileSizeKeepsTheDefaultGrid)
{
    struct Row
    {
        const char* name;
        // A plain function pointer suffices because the lambdas in the rows capture nothing.
        void (*change)(TileHeader& header);
        bool reported;
    };
    // The first row changes nothing and is the control: it shows that the message does not appear
    // for a usable header. Each other row spoils one field.
    const Row rows[] = {
        {"as written", [](TileHeader&) {}, false},
        {"a NaN bound", [](TileHeader& h) { h.boundsMax[0] = std::numeric_limits<float>::quiet_NaN(); }, true},
        {"a bound far away", [](TileHeader& h) { h.boundsMax[0] = 3e38f; }, true},
        {"a huge quantisation", [](TileHeader& h) { h.treeQuantScale = 1e30f; }, true},
        {"a NaN quantisation", [](TileHeader& h) { h.treeQuantScale = std::numeric_limits<float>::quiet_NaN(); }, true},
        {"a quantisation that makes the tile narrower than a cell", [](TileHeader& h) { h.treeQuantScale = 1e-30f; },
            true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        std::vector<uint8_t> bytes = Bytes(MakeGridTile(NavTestGrid{}));
        TileHeader header;
        // The header is copied out, changed and copied back, which avoids reading it in place from
        // a byte buffer.
        std::memcpy(&header, bytes.data(), sizeof(header));
        row.change(header);
        std::memcpy(bytes.data(), &header, sizeof(header));
        std::vector<std::string> words = {WriteScratchFile("header.tile", bytes), "nearest", "0.5", "0", "0.5"};
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        int code = -1;
        std::string messages;
        RunKeepingErrors([&](FILE* out) { return NavToolQuery(int(argv.size()), argv.data(), out); }, code, messages);
        // The message is looked for on stderr and must be present exactly when the row says so;
        // the report itself is not examined.
        EXPECT_EQ(messages.find("its header gives no cell size and tile width; the surface keeps the default grid") !=
                      std::string::npos,
            row.reported)
            << messages;
        // Whether such a tile is then accepted or refused is left open. Any other code, such as
        // the 2 for a malformed command line, fails.
        EXPECT_TRUE(code == 0 || code == 1) << code;
    }
}

// Goes from the scene text to checked tiles: build writes one blob per tile, and the names put
// together below must match the files it wrote, or check would find nothing to read.
TEST_F(NavToolCommandsTest, BuildWritesTheExampleScenesTilesAndCheckAcceptsThemAll)
{
    const std::string scene = TestSourcePath("Tools/NavTool/Examples/floor-with-ramp.txt");
    const std::string folder = ScratchPath("");
    std::vector<std::string> arguments = {scene, "--dump", "--out", folder};
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    int exitCode = -1;
    const std::string printed = Run([&](FILE* out) { return NavToolBuild(int(argv.size()), argv.data(), out); }, exitCode);
    EXPECT_EQ(exitCode, 0) << printed;
    EXPECT_NE(printed.find("tiles of 64 cells: 9 tile(s)"), std::string::npos) << printed;
    // The steps' counts are printed because of --dump.
    EXPECT_NE(printed.find("  spans "), std::string::npos) << printed;

    std::vector<std::string> tiles;
    // Three columns from x = 0 to 2 and three rows from z = -1 to 1 give the nine tiles reported
    // above. The names have the form scene_x_z.tile, with a minus sign for the negative row.
    for (int32_t z = -1; z <= 1; ++z)
        for (int32_t x = 0; x <= 2; ++x)
            tiles.push_back(folder + "/floor-with-ramp_" + std::to_string(x) + "_" + std::to_string(z) + ".tile");
    std::vector<char*> paths;
    for (std::string& path : tiles)
        paths.push_back(path.data());
    const std::string checked = Run([&](FILE* out) { return NavToolCheck(int(paths.size()), paths.data(), out); }, exitCode);
    EXPECT_EQ(exitCode, 0) << checked;
    // Check prints one line per tile, so nine line ends mean that no path was passed over.
    EXPECT_EQ(std::count(checked.begin(), checked.end(), '\n'), 9) << checked;
    EXPECT_EQ(checked.find("refused"), std::string::npos) << checked;

    // With --out the scene's navigation data object too, through the runtime builder: the tile
    // that no source touches is neither built nor stored.
    std::string data = folder + "/floor-with-ramp.navmesh";
    char* dataPath = data.data();
    const std::string listed = Run([&](FILE* out) { return NavToolCheck(1, &dataPath, out); }, exitCode);
    EXPECT_EQ(exitCode, 0) << listed;
    EXPECT_NE(listed.find("\"floor-with-ramp\": 8 tiles"), std::string::npos) << listed;
}

// Each row holds one mistake. The message has to appear in the report on `out`, and the exit code
// is 1, not the 2 of a malformed command line.
TEST_F(NavToolCommandsTest, BuildNamesTheLineOfAMistakeInTheScene)
{
    struct Row
    {
        const char* text;
        const char* message;
    };
    const Row rows[] = {
        {"box 0 0 0 1 1\n", "line 1: box needs a centre and a size (six numbers)"},
        {"box 0 0 0 1 1 1 area 40\n", "line 1: an area is 0..31"},
        {"settings agentRadius\n", "line 1: setting agentRadius needs a value"},
        {"# floor\nmesh 0 0 0\nv 0 0 0\nf 0 1 2\nend\n", "line 4: a face names a vertex the mesh does not have yet"},
        {"mesh 0 0 0\nv 0 0 0\n", "the last mesh has no end"},
        {"wall 1 2 3\n", "line 1: unknown line \"wall\""},
        {"box 0 0 0 1 nan 1\n", "line 1: box needs a centre and a size (six numbers)"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.text);
        const std::string text = row.text;
        const std::string path = WriteScratchFile("scene.txt", std::vector<uint8_t>(text.begin(), text.end()));
        // The command takes char pointers as main does, so the constness is cast away.
        std::vector<char*> argv = {const_cast<char*>(path.c_str())};
        int exitCode = -1;
        const std::string printed = Run([&](FILE* out) { return NavToolBuild(1, argv.data(), out); }, exitCode);
        EXPECT_EQ(exitCode, 1);
        EXPECT_NE(printed.find(row.message), std::string::npos) << printed;
    }
}

namespace
{
// A 20 x 20 m floor of 1 m quads with a 2 x 4 pillar of holes in its middle, as one data object.
std::vector<uint8_t> CrowdFloorTile()
{
    NavTestGrid floor;
    floor.quadsPerSide = 20;
    floor.cellsPerTile = 40;
    // Leaves out quads 9 and 10 of rows 8 to 11, the first being 9 + 8 * 20 = 169. The gap reaches
    // from 9 to 11 in x and from 8 to 12 in z, around the centre (10, 10).
    for (int z = 8; z < 12; ++z)
        for (int x = 9; x < 11; ++x)
            floor.holes.push_back(x + z * 20);
    return Bytes(MakeGridTile(floor));
}

// Runs the crowd command with a fixed step of 0.02, so 500 frames cover 10 seconds. It is a free
// function and captures the report itself, because Run is a protected member of the fixture.
std::string RunCrowd(const std::string& data, const std::string& scenario, const char* frames, const char* workers,
    int& exitCode)
{
    std::vector<std::string> words = {data, scenario, "--frames", frames, "--dt", "0.02", "--workers", workers};
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    char* text = nullptr;
    size_t length = 0;
    FILE* out = open_memstream(&text, &length);
    exitCode = NavToolCrowd(int(argv.size()), argv.data(), out);
    std::fclose(out);
    std::string printed(text, length);
    std::free(text);
    return printed;
}

// The line of one agent in the listing of a frame.
std::string CrowdAgentLine(const std::string& listing, int frame, int agent)
{
    // The line end is part of the search, so that frame 50 is not found in "frame 500". An absent
    // frame gives an empty string, which no expected line equals.
    const size_t at = listing.find("frame " + std::to_string(frame) + "\n");
    if (at == std::string::npos)
        return "";
    // The colon keeps agent 1 from matching agent 11. Since each frame lists every agent, the
    // first match after the frame's heading belongs to that frame.
    const size_t line = listing.find("  agent " + std::to_string(agent) + ":", at);
    return line == std::string::npos ? "" : listing.substr(line, listing.find('\n', line) - line);
}
} // namespace

// The run without workers sets the expected text and the others must repeat it character by
// character. Any dependence on how the work is divided among threads has 500 frames in which to
// show itself in the printed numbers.
TEST_F(NavToolCommandsTest, CrowdPrintsTheSameFramesForEveryWorkerCount)
{
    const std::string data = WriteDataFile("floor.navmesh", {CrowdFloorTile()}, false);
    // Agents are sent to opposite places in pairs, so that they meet around the pillar and have to
    // avoid one another. Parameters and quality levels differ between agents to cover more than
    // one setting. The statement for frame 60 stands after the one for frame 80, which is allowed
    // because events are picked by their frame.
    const std::string text =
        "# twelve agents crossing round the pillar, one stopped for a while, one removed, one slowed\n"
        "agent 1.5 0 1.5 flags avoid,brake,repath quality 4\n"
        "agent 18.5 0 18.5 flags avoid,brake,repath quality 3\n"
        "agent 1.5 0 10.5 flags avoid,brake quality 2 priority 60\n"
        "agent 18.5 0 10.5 flags avoid,brake quality 1 radius 0.4\n"
        "agent 10.5 0 1.5 flags avoid,brake,repath\n"
        "agent 10.5 0 18.5 flags none\n"
        "agent 4.5 0 4.5 flags avoid,brake quality 4 speed 2\n"
        "agent 15.5 0 15.5 flags avoid,brake quality 4 acceleration 20\n"
        "agent 4.5 0 15.5 flags avoid,brake quality 4\n"
        "agent 15.5 0 4.5 flags avoid,brake quality 4\n"
        "agent 2.5 0 6.5 flags avoid,brake quality 4\n"
        "agent 17.5 0 13.5 flags avoid,brake quality 4\n"
        "at 1 target 0 18.5 0 18.5\nat 1 target 1 1.5 0 1.5\nat 1 target 2 18.5 0 10.5\nat 1 target 3 1.5 0 10.5\n"
        "at 1 target 4 10.5 0 18.5\nat 1 target 5 10.5 0 1.5\nat 1 target 6 15.5 0 15.5\nat 1 target 7 4.5 0 4.5\n"
        "at 1 target 8 15.5 0 4.5\nat 1 target 9 4.5 0 15.5\nat 1 target 10 17.5 0 13.5\nat 1 target 11 2.5 0 6.5\n"
        "at 40 stop 6 1\nat 80 stop 6 0\nat 60 remove 11\nat 30 set 3 speed 1.5\nat 50 prediction 1\n";
    const std::string scenario = WriteScratchFile("crossing.txt", std::vector<uint8_t>(text.begin(), text.end()));
    int code = -1;
    const std::string alone = RunCrowd(data, scenario, "500", "0", code);
    ASSERT_EQ(code, 0) << alone.substr(0, 500);
    // Odd counts and a count of one divide twelve agents differently; each run is a complete
    // command with its own load and clean-up.
    for (const char* workers : {"1", "3", "7"})
    {
        SCOPED_TRACE(workers);
        EXPECT_EQ(RunCrowd(data, scenario, "500", workers, code), alone);
        EXPECT_EQ(code, 0);
    }
    // Frame 0 is printed before the first update, so the agent stands where it was placed, without
    // velocity or target.
    EXPECT_EQ(CrowdAgentLine(alone, 0, 0),
        "  agent 0: position (1.5000, 0.0000, 1.5000) velocity (0.0000, 0.0000, 0.0000) move 0 link off");
    // After 10 seconds agents 0 and 1 have changed places and stand still exactly on their
    // targets.
    EXPECT_EQ(CrowdAgentLine(alone, 500, 0),
        "  agent 0: position (18.5000, 0.0000, 18.5000) velocity (0.0000, 0.0000, 0.0000) move 1 link off");
    EXPECT_EQ(CrowdAgentLine(alone, 500, 1),
        "  agent 1: position (1.5000, 0.0000, 1.5000) velocity (0.0000, 0.0000, 0.0000) move 1 link off");
    // The removal applies at the start of frame 60, before its update, so that frame already lists
    // the agent as gone.
    EXPECT_EQ(CrowdAgentLine(alone, 60, 11), "  agent 11: none");
}

// The data file is good throughout the table, so each failure comes from the scenario. The
// expected text starts with the scenario's path, which ties the line number to the right file.
TEST_F(NavToolCommandsTest, CrowdNamesTheLineOfAMistakeInTheScenario)
{
    const std::string data = WriteDataFile("floor.navmesh", {CrowdFloorTile()}, false);
    struct Row
    {
        const char* text;
        const char* message;
    };
    const Row rows[] = {
        {"agent 1 0\n", ":1: agent takes a position x y z"},
        {"agent 1 0 1 speed fast\n", ":1: \"fast\" is not a number"},
        {"agent 1 0 1 speed nan\n", ":1: \"nan\" is not a number"},
        {"agent 1 0 1 quality 5\n", ":1: quality is a whole number from 0 to 4"},
        {"agent 1 0 1 flags fly\n", ":1: flags are none or a list of avoid, link, brake, repath: \"fly\""},
        {"agent 1 0 1 colour\n", ":1: agent parameter \"colour\" without a value"},
        {"# one agent\nagent 1 0 1\nat 3 target 1 2 0 2\n", ":3: target names an agent added on an earlier line"},
        {"agent 1 0 1\nat -1 stop 0 1\n", ":2: \"at\" takes a frame number (0 or more) and a statement"},
        {"agent 1 0 1\nat 2 stop 0 2\n", ":2: stop takes 1 or 0"},
        {"agent 1 0 1\nat 2 set 0 mass 3\n", ":2: unknown agent parameter \"mass\""},
        {"agent 1 0 1\nat 2 remove 0 now\n", ":2: unexpected \"now\""},
        {"jump 1\n", ":1: unknown statement \"jump\""},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.text);
        const std::string text = row.text;
        const std::string scenario = WriteScratchFile("bad.txt", std::vector<uint8_t>(text.begin(), text.end()));
        int code = -1;
        const std::string printed = RunCrowd(data, scenario, "5", "0", code);
        EXPECT_EQ(code, 1);
        EXPECT_NE(printed.find(scenario + row.message), std::string::npos) << printed;
    }
    // Data that is no serialized file, and a scenario that cannot be read.
    const std::string text = "agent 1 0 1\n";
    const std::string scenario = WriteScratchFile("one.txt", std::vector<uint8_t>(text.begin(), text.end()));
    // A bare tile blob is valid navigation data but not a serialized file, so the reader answers
    // -1 and the command names the file as such.
    const std::string tile = WriteScratchFile("floor.tile", CrowdFloorTile());
    int code = -1;
    EXPECT_NE(RunCrowd(tile, scenario, "5", "0", code).find(": not a serialized file"), std::string::npos);
    EXPECT_EQ(code, 1);
    // The scenario is read first, so the good data file plays no part in this failure.
    EXPECT_NE(RunCrowd(data, scenario + ".missing", "5", "0", code).find(": cannot be read"), std::string::npos);
    EXPECT_EQ(code, 1);
}
