#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "Runtime/Navigation/Data/NavMeshData.h"
#include "Runtime/Navigation/Tiles/NavMeshTileFormat.h"
#include "Runtime/Navigation/Tiles/NavStatus.h"
#include "Tests/GameWriting/GameDataFolder.h"
#include "Tests/GameWriting/GameFileObjects.h"
#include "Tests/GameWriting/GameScripts.h"
#include "Tests/NavigationGame/NavigationGame.h"
#include "Tests/NavigationGame/NavigationGameBake.h"
#include "Tests/NavigationGame/NavigationGameLooks.h"

namespace
{
std::string Numbers(const float* values, int count)
{
    std::string text;
    char number[32];
    for (int i = 0; i < count; ++i)
    {
        std::snprintf(number, sizeof(number), " %.9g", double(values[i]));
        text += number;
    }
    return text;
}
} // namespace

// One record a line, numbers in full float precision:
//   box NAME CX CY CZ SX SY SZ           floor, wall and gate
//   link SX SY SZ EX EY EZ
//   agent NAME SX SY SZ TX TY TZ RADIUS HEIGHT SPEED
//   camera PX PY PZ PITCH FOV NEAR FAR
//   vertex X Y Z                         the baked tile's vertices, in world space
//   poly AREA N V0 .. VN-1 L0 .. LN-1    a polygon's vertex indices and, for each edge (from
//                                        vertex i to i + 1), the neighbour polygon across it or -1
//   data X Y Z CELL HEIGHT CLIMB         where the data is placed, its voxel size and the climb
//   tile HEX                             the baked tile's blob, in the data's own frame
bool WriteNavigationGameTable(const std::string& file, std::string* error)
{
    // The data is baked anew exactly as the writer bakes the level's.
    SerializedFileFixture fixture = GameFileFixture();
    GameFileObjects objects(fixture);
    Mesh& floor = MakeNavigationGameBoxMesh(objects, kNavigationGameFloor, "Floor");
    Mesh& wall = MakeNavigationGameBoxMesh(objects, kNavigationGameWall, "Wall");
    NavMeshData& data = objects.Make<NavMeshData>();
    if (!BakeNavigationGameData(data, floor, wall, error))
        return false;
    const dynamic_array<uint8_t>& blob = data.GetTiles()[0].m_MeshData;
    TileArrays arrays;
    if (NavFailed(ValidateTileBlob(blob.data(), blob.size(), &arrays)))
        return GameWritingFail(error, "the baked tile does not read back");
    TileHeader header;
    std::memcpy(&header, blob.data(), sizeof(header));

    std::ofstream out(file, std::ios::trunc);
    const auto box = [&](const char* name, const NavigationGameBox& value) {
        out << "box " << name << Numbers(value.centre, 3) << Numbers(value.size, 3) << "\n";
    };
    box("floor", kNavigationGameFloor);
    box("wall", kNavigationGameWall);
    box("gate", kNavigationGameGate);
    out << "link" << Numbers(kNavigationGameLinkStart, 3) << Numbers(kNavigationGameLinkEnd, 3) << "\n";
    for (const NavigationGameAgent& agent : kNavigationGameAgents)
    {
        const float size[3] = {kNavigationGameAgentRadius, kNavigationGameAgentHeight, kNavigationGameAgentSpeed};
        out << "agent " << agent.name << Numbers(agent.start, 3) << Numbers(agent.target, 3) << Numbers(size, 3) << "\n";
    }
    const float camera[4] = {kNavigationGameCameraPitchDegrees, kNavigationGameCameraFieldOfView, kNavigationGameCameraNear,
        kNavigationGameCameraFar};
    out << "camera" << Numbers(kNavigationGameCameraPosition, 3) << Numbers(camera, 4) << "\n";
    for (int32_t i = 0; i < header.vertexCount; ++i)
    {
        float world[3];
        for (int axis = 0; axis < 3; ++axis)
            world[axis] = arrays.vertices[3 * i + axis] + kNavigationGameDataPosition[axis];
        out << "vertex" << Numbers(world, 3) << "\n";
    }
    for (int32_t i = 0; i < header.polygonCount; ++i)
    {
        const TilePolygon& polygon = arrays.polygons[i];
        out << "poly " << int(polygon.area) << " " << int(polygon.vertexCount);
        for (int j = 0; j < polygon.vertexCount; ++j)
            out << " " << polygon.vertexIndices[j];
        for (int j = 0; j < polygon.vertexCount; ++j)
        {
            const uint16_t link = polygon.edgeLinks[j];
            out << " " << ((link & kNavEdgeOnBorder) != 0 || link == 0 ? -1 : int(link) - 1);
        }
        out << "\n";
    }
    const NavMeshBuildSettings& settings = data.GetBuildSettings();
    const float voxels[3] = {settings.cellSize, 0.5f * settings.cellSize, settings.agentClimb};
    out << "data" << Numbers(kNavigationGameDataPosition, 3) << Numbers(voxels, 3) << "\n";
    out << "tile ";
    static const char kHex[] = "0123456789abcdef";
    for (uint8_t byte : blob)
        out << kHex[byte >> 4] << kHex[byte & 15];
    out << "\n";
    out.close();
    if (out.fail())
        return GameWritingFail(error, "cannot write " + file);
    return true;
}
