/*
 * Builds two small scenes, a two-cell room and a four-cell grid, varies their bake input and
 * writes each combination to its own file. A seed is a short prefix of camera byte, portal byte
 * and scene table, followed by the blob that BakeOcclusionData makes of the input. The scene table
 * is written as given and is not checked against the blob, so a seed can pair a valid blob with
 * ranges that do not fit it.
 */
#include "Tests/ShaderFixtures/OcclusionFuzzSeeds.h"

#include <cstdint>
#include <fstream>
#include <vector>

#include "Tests/ShaderFixtures/OcclusionBaker.h"

namespace
{
// The two cells share the plane z = 0, and the door is a thin box across it. Objects 0 and 1 lie
// in the second cell, object 2 in the first. The portal's user index is 3 because the three
// renderers come before it.
OcclusionBakeInput OcclusionSeedRoom()
{
    OcclusionBakeInput input;
    input.cells = {{Vector3f(-10, -10, -10), Vector3f(10, 10, 0)}, {Vector3f(-10, -10, 0), Vector3f(10, 10, 10)}};
    input.objects = {{{Vector3f(-0.5f, -0.5f, 4.5f), Vector3f(0.5f, 0.5f, 5.5f)}, 0},
        {{Vector3f(7.5f, -0.5f, 4.5f), Vector3f(8.5f, 0.5f, 5.5f)}, 1},
        {{Vector3f(2.5f, -0.5f, -2.5f), Vector3f(3.5f, 0.5f, -1.5f)}, 2}};
    input.portals = {{{Vector3f(-1, -1, -0.1f), Vector3f(1, 1, 0.1f)}, 0, 1, 3}};
    return input;
}

OcclusionBakeInput OcclusionSeedGrid()
{
    // Four cells in a row along z, two per cluster, each joined to the next by a wide portal.
    OcclusionBakeInput input;
    // Cell c covers z from -10 + 5c to -5 + 5c, so the four fill -10 to 10 without a gap.
    for (int32_t c = 0; c < 4; ++c)
        input.cells.push_back({Vector3f(-10, -10, -10 + 5.0f * c), Vector3f(10, 10, -5 + 5.0f * c)});
    // Eight columns by five rows: x runs from -7 to 7 in steps of 2, z from -8 to 6 in steps of
    // 3.5. Each box falls inside a single cell, and 40 objects make every cell's bit set two words
    // long.
    for (int32_t i = 0; i < 40; ++i)
    {
        const float x = float(i % 8) * 2.0f - 7.0f;
        const float z = float(i / 8) * 3.5f - 8.0f;
        input.objects.push_back({{Vector3f(x - 0.4f, -0.4f, z - 0.4f), Vector3f(x + 0.4f, 0.4f, z + 0.4f)}, uint32_t(i)});
    }
    for (int32_t c = 0; c < 3; ++c)
    {
        // The plane between cells c and c + 1: z = -5, 0 and 5. The user indices 40 to 42 follow
        // the 40 objects.
        const float z = -5 + 5.0f * c;
        input.portals.push_back({{Vector3f(-3, -3, z - 0.1f), Vector3f(3, 3, z + 0.1f)}, c, c + 1, uint32_t(40 + c)});
    }
    input.cellsPerCluster = 2;
    return input;
}

// One scene's slice of the user indices as start and length, renderers first and then portals.
// {20, 20, 1, 2} means renderers 20 to 39 and portals 1 and 2.
struct OcclusionSeedScene
{
    int32_t indexRenderers, sizeRenderers, indexPortals, sizePortals;
};

bool OcclusionSeedWrite(const std::string& folder, const char* name, uint8_t camera, uint8_t portals,
    const std::vector<OcclusionSeedScene>& scenes, const OcclusionBakeInput& input, std::string& error)
{
    // The scene count takes a single byte, so a table can hold at most 255 entries. Each entry
    // adds 16 bytes: with one scene the blob starts at byte 19, with none at byte 3.
    std::vector<uint8_t> bytes = {camera, portals, static_cast<uint8_t>(scenes.size())};
    for (const OcclusionSeedScene& scene : scenes)
    {
        // These words stay in native order even when the input asks for the other one, as only the
        // blob is swapped.
        const int32_t words[4] = {scene.indexRenderers, scene.sizeRenderers, scene.indexPortals, scene.sizePortals};
        const auto* wordBytes = reinterpret_cast<const uint8_t*>(words);
        bytes.insert(bytes.end(), wordBytes, wordBytes + sizeof(words));
    }
    const std::vector<uint8_t> blob = BakeOcclusionData(input);
    bytes.insert(bytes.end(), blob.begin(), blob.end());
    const std::string path = folder + "/" + name;
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // One test covers both steps, since a stream that failed to open also fails the write.
    if (!file)
    {
        error = "cannot write " + path;
        return false;
    }
    return true;
}
} // namespace

bool WriteOcclusionFuzzSeeds(const std::string& folder, std::string& error)
{
    OcclusionBakeInput swapped = OcclusionSeedRoom();
    swapped.otherByteOrder = true;
    OcclusionBakeInput manyPortals = OcclusionSeedRoom();
    manyPortals.portals.assign(40, manyPortals.portals[0]);
    OcclusionBakeInput noUserIndices = OcclusionSeedGrid();
    noUserIndices.userIndices = false;
    OcclusionBakeInput oldVersion = OcclusionSeedRoom();
    // A nonzero version goes into the header in place of the current one; the layout stays the
    // same.
    oldVersion.version = 3;
    const std::vector<OcclusionSeedScene> room = {{0, 3, 0, 1}};
    const std::vector<OcclusionSeedScene> grid = {{0, 40, 0, 3}};
    const std::vector<OcclusionSeedScene> gridSplit = {{0, 20, 0, 1}, {20, 20, 1, 2}};
    // Renderers 10 to 19 belong to both of the first two scenes, and the third starts at -4.
    const std::vector<OcclusionSeedScene> overlapping = {{0, 20, 0, 1}, {10, 20, 1, 2}, {-4, 2, 0, 0}};
    // The chain stops at the first seed that fails. Those written before it stay in the folder,
    // and `error` names the path that failed.
    return OcclusionSeedWrite(folder, "room-door-open", 0x00, 0xFF, room, OcclusionSeedRoom(), error) &&
           OcclusionSeedWrite(folder, "room-door-closed", 0x00, 0x00, room, OcclusionSeedRoom(), error) &&
           OcclusionSeedWrite(folder, "room-inside", 0x01, 0xFF, room, OcclusionSeedRoom(), error) &&
           OcclusionSeedWrite(folder, "room-other-byte-order", 0x02, 0xAA, room, swapped, error) &&
           OcclusionSeedWrite(folder, "room-forty-portals", 0x48, 0x55, {{0, 3, 0, 40}}, manyPortals, error) &&
           OcclusionSeedWrite(folder, "grid-clusters", 0x04, 0xFF, grid, OcclusionSeedGrid(), error) &&
           OcclusionSeedWrite(folder, "grid-two-scenes", 0x0C, 0xFD, gridSplit, OcclusionSeedGrid(), error) &&
           OcclusionSeedWrite(folder, "grid-untrusted-scenes", 0x04, 0xFF, overlapping, OcclusionSeedGrid(), error) &&
           OcclusionSeedWrite(folder, "grid-no-user-indices", 0x16, 0x0F, {}, noUserIndices, error) &&
           OcclusionSeedWrite(folder, "room-old-version", 0x00, 0xFF, room, oldVersion, error);
}
