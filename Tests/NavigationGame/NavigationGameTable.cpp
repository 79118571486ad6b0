#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "Runtime/Navigation/Data/NavMeshData.h"
#include "Runtime/Navigation/Tiles/NavMeshTileFormat.h"
#include "Runtime/Navigation/Tiles/NavStatus.h"
#include "Tests/GameWriting/GameDataFolder.h"
#include "Tests/GameWriting/GameFileObjects.h"
#include "Tests/GameWriting/GameScripts.h"
#include "Tests/NavigationGame/NavigationGame.h"
#include "Tests/NavigationGame/NavigationGameBake.h"
#include "Tests/NavigationGame/NavigationGameLooks.h"
#include "Tests/ShaderFixtures/BuiltinPrimitiveMeshes.h"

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
constexpr const char* kCheckerFile = "NavigationGameChecker.raw";
constexpr const char* kWhiteFile = "NavigationGameWhite.raw";

bool WriteBytes(const std::filesystem::path& path, const uint8_t* bytes, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes), std::streamsize(size));
    out.close();
    return !out.fail();
}

std::string Colour(const uint8_t (&rgba)[4])
{
    const float colour[4] = {rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f, rgba[3] / 255.0f};
    return Numbers(colour, 4);
}

void WriteNavigationGameFrameRecords(std::ostream& out)
{
    const float pitch = 0.5f * kNavigationGameCameraPitchDegrees * 3.14159265358979f / 180.0f;
    const float cameraRotation[4] = {std::sin(pitch), 0.0f, 0.0f, std::cos(pitch)};
    const float identity[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const float camera[3] = {kNavigationGameCameraFieldOfView, kNavigationGameCameraNear, kNavigationGameCameraFar};
    out << "frame camera" << Numbers(camera, 3) << Numbers(kNavigationGameBackground, 4) << " 0\n";
    out << "frame node 0 Camera -1" << Numbers(kNavigationGameCameraPosition, 3) << Numbers(cameraRotation, 4) << "\n";
    out << "frame texture checker " << NavigationGameCheckerSide() << " " << NavigationGameCheckerSide() << " " << kCheckerFile << "\n";
    out << "frame texture white 1 1 " << kWhiteFile << "\n";
    int node = 1;
    const auto box = [&](const char* name, const NavigationGameBox& value, const char* texture, const std::string& colour) {
        out << "frame node " << node << " " << name << " -1" << Numbers(value.centre, 3) << Numbers(identity, 4) << "\n";
        std::vector<Vector3f> points;
        std::vector<Vector2f> uvs;
        std::vector<uint16_t> triangles;
        NavigationGameBoxGeometry(value, points, uvs, triangles);
        // The mesh record names a kind, which the vertices and triangles that follow replace.
        out << "frame mesh " << node << " cube 1\n";
        for (size_t i = 0; i < points.size(); ++i)
        {
            const float vertex[5] = {points[i].x, points[i].y, points[i].z, uvs[i].x, uvs[i].y};
            out << "frame vertex " << node << Numbers(vertex, 5) << "\n";
        }
        for (size_t i = 0; i + 2 < triangles.size(); i += 3)
            out << "frame triangle " << node << " " << triangles[i] << " " << triangles[i + 1] << " " << triangles[i + 2] << "\n";
        out << "frame material " << node << " " << texture << colour << "\n";
        ++node;
    };
    const uint8_t white[4] = {255, 255, 255, 255};
    box("Floor", kNavigationGameFloor, "checker", Colour(white));
    box("Wall", kNavigationGameWall, "white", Colour(kNavigationGameWallColor));
    box("Gate", kNavigationGameGate, "white", Colour(kNavigationGameGateColor));
    const BuiltinPrimitiveGeometry capsule = MakeBuiltinPrimitiveGeometry("New-Capsule.fbx");
    for (const NavigationGameAgent& agent : kNavigationGameAgents)
    {
        out << "frame node " << node << " " << agent.name << " -1" << Numbers(agent.start, 3) << Numbers(identity, 4) << "\n";
        const float body[3] = {0.0f, 0.5f * kNavigationGameAgentHeight, 0.0f};
        out << "frame node " << node + 1 << " " << agent.name << " Body " << node << Numbers(body, 3) << Numbers(identity, 4) << "\n";
        out << "frame mesh " << node + 1 << " cube 1\n";
        for (size_t i = 0; i + 2 < capsule.positions.size(); i += 3)
        {
            const float vertex[5] = {capsule.positions[i], capsule.positions[i + 1], capsule.positions[i + 2], capsule.uvs[2 * (i / 3)],
                capsule.uvs[2 * (i / 3) + 1]};
            out << "frame vertex " << node + 1 << Numbers(vertex, 5) << "\n";
        }
        for (size_t i = 0; i + 2 < capsule.indices.size(); i += 3)
            out << "frame triangle " << node + 1 << " " << capsule.indices[i] << " " << capsule.indices[i + 1] << " "
                << capsule.indices[i + 2] << "\n";
        out << "frame material " << node + 1 << " white" << Colour(kNavigationGameAgentColor) << "\n";
        node += 2;
    }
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
//   frame RECORD                         the drawn level as the scene harness's table of the
//                                        sample game holds it (Tests/GfxScene/GfxSceneSampleGameTable.h):
//                                        the camera, the floor, the wall and the gate with their
//                                        meshes and colours, each agent's node at its start with
//                                        its capsule's node below, the textures "checker" (its
//                                        texels NavigationGameCheckerTexels) and "white" (one white
//                                        texel) in the files "NavigationGameChecker.raw" and
//                                        "NavigationGameWhite.raw" written beside the table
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
    WriteNavigationGameFrameRecords(out);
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
    const std::filesystem::path folder = std::filesystem::path(file).parent_path();
    const std::vector<uint8_t> checker = NavigationGameCheckerTexels();
    const uint8_t white[4] = {255, 255, 255, 255};
    if (!WriteBytes(folder / kCheckerFile, checker.data(), checker.size()) || !WriteBytes(folder / kWhiteFile, white, 4))
        return GameWritingFail(error, "cannot write the table's textures beside " + file);
    return true;
}
