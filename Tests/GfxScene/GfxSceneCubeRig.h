#pragma once
// The cube scenes' common rig: unit cubes posed by position, rotation (an angle about an axis) and
// uniform scale, seen by a perspective camera with a pose of its own. The engine side (the poses,
// the cube mesh, cube GameObjects with a MeshFilter and MeshRenderer, cameras and lights) is
// Tests/ShaderFixtures/GfxSceneCubeObjects.h, which the benchmark programs share; this side
// projects a cube's corners with its own double-precision algebra (its window-space hull, the
// signed distance of a pixel centre to it, the eye depth of a ray through a pixel), so that a
// scene's reference is computed apart from the engine.
#include <array>
#include <cstdint>
#include <vector>

#include "Runtime/Math/Matrix4x4.h"
#include "Tests/ShaderFixtures/GfxSceneCubeObjects.h"

struct GfxSceneCubePoint
{
    double x, y;
};

/// Row-major 4 x 4 doubles, column vectors.
using GfxSceneCubeMatrix = std::array<double, 16>;

/// Object to world: translation, rotation (from the float quaternion), scale.
GfxSceneCubeMatrix GfxSceneCubeModelMatrix(const GfxSceneCubePose& pose);
/// World to eye for a rigid pose; the eye looks down +z with y up.
GfxSceneCubeMatrix GfxSceneCubeViewMatrix(const GfxSceneCubePose& pose);
/// The cube's corners projected to pixels of a `width` x `height` view (x right, y up from the
/// bottom edge), and their convex hull, counter-clockwise.
std::vector<GfxSceneCubePoint> GfxSceneCubeHull(const GfxSceneCubePose& cube, const GfxSceneCubeView& view, int32_t width,
    int32_t height);
/// Positive inside the hull: the distance to its nearest edge.
double GfxSceneCubeSignedDistance(const std::vector<GfxSceneCubePoint>& hull, double x, double y);
/// The eye depth where the ray through the view point (x, y up) first meets the cube; 0 on a miss.
double GfxSceneCubeRayDepth(const GfxSceneCubePose& cube, const GfxSceneCubeView& view, double x, double y, int32_t width,
    int32_t height);

/// The matrix rounded to the engine's floats.
Matrix4x4f GfxSceneCubeEngineMatrix(const GfxSceneCubeMatrix& matrix);

/// A quad of one sub-mesh, made through the object registry: the corners bottom left, bottom right,
/// top left, top right with uv (0, 0), (1, 0), (0, 1), (1, 1); two triangles, wound both ways too
/// when `bothWindings`, so that either side faces the camera whatever it culls.
Mesh* MakeGfxSceneQuadMesh(const float corners[4][3], bool bothWindings);

