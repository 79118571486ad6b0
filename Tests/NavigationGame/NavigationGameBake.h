#pragma once
// The navigation game's level geometry and its baked navigation data: each box of the level as a
// mesh of its own size around its centre (the floor mapped so that one checker texel is one metre),
// and the data baked from the floor and the wall as mesh sources by the engine's runtime build
// (source preparation, the tile grid, the voxel build of each tile as jobs, the results applied),
// with the project's "Humanoid" settings. The data is placed at the floor's corner, so that the
// whole floor is one tile. Main thread, with the job system running.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

#include "Tests/NavigationGame/NavigationGame.h"

class GameFileObjects;
class Mesh;
class NavMeshData;

/// Where the baked data is placed: the floor's (-x, -z) corner at the floor's top, half a voxel
/// further out, so that the level's faces (all on whole or half metres) fall inside voxel columns
/// rather than on their borders and the baked walls stand symmetric about the level's axes.
constexpr float kNavigationGameDataPosition[3] = {-12.0f - 1.0f / 12.0f, 0.0f, -12.0f - 1.0f / 12.0f};

/// A closed box of `box`'s size centred on its origin: four corners a face, the faces' uv those of
/// the floor's checker at the box's place (one unit the floor's side), 16-bit triangles.
void NavigationGameBoxGeometry(const NavigationGameBox& box, std::vector<Vector3f>& points, std::vector<Vector2f>& uvs,
    std::vector<uint16_t>& triangles);
/// That box as a mesh named `name`.
Mesh& MakeNavigationGameBoxMesh(GameFileObjects& objects, const NavigationGameBox& box, const char* name);

/// Bakes `floor` and `wall` (placed at their boxes' centres) into `data`: false with the reason in
/// `error` (when given) when the build refused the bounds or made anything but one non-empty tile.
bool BakeNavigationGameData(NavMeshData& data, Mesh& floor, Mesh& wall, std::string* error);
