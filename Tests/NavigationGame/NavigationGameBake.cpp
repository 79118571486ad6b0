/*
 * Makes the level's boxes as meshes and bakes the navigation data from two of them.
 * NavigationGameBoxGeometry computes the corners, MakeNavigationGameBoxMesh loads them into a Mesh
 * centred on its own origin, and BakeNavigationGameData gives the floor and wall meshes to the
 * runtime builder with the box centres as their transforms. The builder's steps run in a fixed
 * order on one state: prepare, build, apply, free.
 */
#include "Tests/NavigationGame/NavigationGameBake.h"

#include <cstdint>
#include <vector>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Navigation/Building/Runtime/NavMeshBuildSource.h"
#include "Runtime/Navigation/Building/Runtime/RuntimeNavMeshBuilder.h"
#include "Runtime/Navigation/Data/NavMeshData.h"
#include "Runtime/Navigation/Data/NavMeshProjectSettings.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Tests/GameWriting/GameDataFolder.h"
#include "Tests/GameWriting/GameFileObjects.h"

// Points are relative to the box's centre, while the uvs use world positions. The outputs are
// cleared first and end with 24 points and 36 indices: corners are not shared between faces.
void NavigationGameBoxGeometry(const NavigationGameBox& box, std::vector<Vector3f>& points, std::vector<Vector2f>& uvs,
    std::vector<uint16_t>& triangles)
{
    const float hx = 0.5f * box.size[0], hy = 0.5f * box.size[1], hz = 0.5f * box.size[2];
    points.clear();
    uvs.clear();
    triangles.clear();
    // Four corners a face, wound clockwise seen from outside (as the built-in meshes are, and as the
    // navigation build takes a surface facing up), each face's uv the floor checker's at its x and
    // z in the world.
    const auto face = [&](const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& d) {
        // Indices count from the face's first point: the third face starts at 8 and gets the
        // triangles 8, 9, 10 and 8, 10, 11.
        const uint16_t first = uint16_t(points.size());
        for (const Vector3f& corner : {a, b, c, d})
        {
            points.push_back(corner);
            const float side = kNavigationGameFloor.size[0];
            // With the floor 24 wide, world x = -12 maps to 0, x = 0 to 0.5 and x = 12 to 1.
            // Height plays no part, so a side face has the same uv from bottom to top.
            uvs.push_back(Vector2f((corner.x + box.centre[0]) / side + 0.5f, (corner.z + box.centre[2]) / side + 0.5f));
        }
        for (uint16_t index : {0, 1, 2, 0, 2, 3})
            triangles.push_back(uint16_t(first + index));
    };
    face(Vector3f(-hx, hy, -hz), Vector3f(-hx, hy, hz), Vector3f(hx, hy, hz), Vector3f(hx, hy, -hz));     // top
    face(Vector3f(-hx, -hy, -hz), Vector3f(hx, -hy, -hz), Vector3f(hx, -hy, hz), Vector3f(-hx, -hy, hz)); // bottom
    face(Vector3f(-hx, -hy, -hz), Vector3f(-hx, hy, -hz), Vector3f(hx, hy, -hz), Vector3f(hx, -hy, -hz)); // -z
    face(Vector3f(hx, -hy, hz), Vector3f(hx, hy, hz), Vector3f(-hx, hy, hz), Vector3f(-hx, -hy, hz));     // +z
    face(Vector3f(-hx, -hy, hz), Vector3f(-hx, hy, hz), Vector3f(-hx, hy, -hz), Vector3f(-hx, -hy, -hz)); // -x
    face(Vector3f(hx, -hy, -hz), Vector3f(hx, hy, -hz), Vector3f(hx, hy, hz), Vector3f(hx, -hy, hz));     // +x
}

Mesh& MakeNavigationGameBoxMesh(GameFileObjects& objects, const NavigationGameBox& box, const char* name)
{
    std::vector<Vector3f> points;
    std::vector<Vector2f> uvs;
    std::vector<uint16_t> triangles;
    NavigationGameBoxGeometry(box, points, uvs, triangles);
    Mesh& mesh = objects.Make<Mesh>();
    mesh.SetName(name);
    mesh.SetVertices(points.data(), uint32_t(points.size()));
    mesh.SetUVs(0, uvs.data(), uint32_t(uvs.size()));
    mesh.SetIndices16(triangles.data(), uint32_t(triangles.size()), 0, kPrimitiveTriangles, false);
    // Needs the vertices set above, from which the bounds are computed.
    mesh.RecalculateBounds();
    return mesh;
}

namespace
{
// Elements 12 to 14 are the translation of the column-major matrix. It must match the node that
// draws the box: the wall's points from -1 to 1 in y are lifted by 1 to stand from 0 to 2.
NavBuild::NavMeshBuildSource MeshSourceAt(const Mesh& mesh, const NavigationGameBox& box)
{
    NavBuild::NavMeshBuildSource source;
    source.shape = NavBuild::kBuildSourceMesh;
    source.sourceObjectID = mesh.GetInstanceID();
    source.transform.m_Data[12] = box.centre[0];
    source.transform.m_Data[13] = box.centre[1];
    source.transform.m_Data[14] = box.centre[2];
    return source;
}
} // namespace

bool BakeNavigationGameData(NavMeshData& data, Mesh& floor, Mesh& wall, std::string* error)
{
    // The project's default agent type, as a new project has it.
    auto* project = static_cast<NavMeshProjectSettings*>(CreateObjectOfType(NavMeshProjectSettings::GetClassTypeRecord()));
    project->Reset();
    // Copied by value, because the project object that owns these settings is destroyed on the
    // next line.
    const NavMeshBuildSettings settings = *project->GetSettingsByID(0);
    DestroyObjectInstance(project);

    const Vector3f position(kNavigationGameDataPosition[0], kNavigationGameDataPosition[1], kNavigationGameDataPosition[2]);
    const Quaternionf rotation(0.0f, 0.0f, 0.0f, 1.0f);
    data.SetPosition(position);
    data.SetRotation(rotation);
    const NavBuild::NavMeshBuildSource sources[] = {MeshSourceAt(floor, kNavigationGameFloor), MeshSourceAt(wall, kNavigationGameWall)};
    // The whole level in the data's own frame, with room above the wall.
    const float centre[3] = {-kNavigationGameDataPosition[0], 1.0f, -kNavigationGameDataPosition[2]};
    // Half sizes: 13 leaves a margin of 1 around the floor's 12 in x and z, and 3 around the
    // centre's 1 spans heights from -2 to 4 in the data's frame.
    const float extent[3] = {13.0f, 3.0f, 13.0f};
    const AABB bounds(Vector3f(centre[0], centre[1], centre[2]), Vector3f(extent[0], extent[1], extent[2]));

    NavBuild::NavMeshBuildState* state = NavBuild::CreateBuildState();
    // Takes the same position and rotation as were set on the data, so that the sources and the
    // bounds are in one frame. The 2 is the length of the sources array.
    NavBuild::PrepareSources(*state, sources, 2, position, rotation, bounds);
    bool built = NavBuild::BuildNavMeshData(data.GetTiles(), *state, settings, centre, extent);
    if (built)
        NavBuild::ApplyBuildResults(data, *state, bounds, nullptr);
    // Freed after the results are applied, since they are read from the state, and before the
    // failure return, so both outcomes release it.
    NavBuild::FreeBuildState(state);
    if (!built)
        return GameWritingFail(error, "the navigation data's bounds were refused");
    // The count is tested first, so tile 0 is not read when there is none. A single tile with 72
    // or fewer elements of mesh data fails as well.
    if (data.GetTiles().size() != 1 || data.GetTiles()[0].m_MeshData.size() <= 72)
        return GameWritingFail(error, "the navigation data baked into " + std::to_string(data.GetTiles().size()) + " tiles, not one");
    return true;
}
