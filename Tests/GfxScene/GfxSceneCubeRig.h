#pragma once
// The cube scenes' common rig: unit cubes posed by position, rotation (an angle about an axis) and
// uniform scale, seen by a perspective camera with a pose of its own. The engine side makes the
// cube mesh, cube GameObjects with a MeshFilter and MeshRenderer, and cameras; the harness side
// projects a cube's corners with its own double-precision algebra (its window-space hull, the
// signed distance of a pixel centre to it, the eye depth of a ray through a pixel), so that a
// scene's reference is computed apart from the engine.
#include <array>
#include <cstdint>
#include <vector>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/Containers/String.h"

class Camera;
class GameObject;
class Material;
class Mesh;

/// Position, rotation as `degrees` about `axis`, uniform scale.
struct GfxSceneCubePose
{
    double position[3];
    double axis[3];
    double degrees;
    double scale;
};

/// What the harness's projection needs of the camera.
struct GfxSceneCubeView
{
    GfxSceneCubePose pose;
    float fieldOfView;
};

struct GfxSceneCubePoint
{
    double x, y;
};

/// Row-major 4 x 4 doubles, column vectors.
using GfxSceneCubeMatrix = std::array<double, 16>;

/// The rotation as the engine is given it: the unit quaternion rounded to floats.
Quaternionf GfxSceneCubeQuaternion(const GfxSceneCubePose& pose);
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

/// A unit cube of one sub-mesh (24 positions, two triangles per face), with each face's outward
/// normal when `normals` and uv1 at each face's corners (0 or 1 each way) when `lightmapUVs`, made
/// through the object registry.
Mesh* MakeGfxSceneCubeMesh(bool normals = false, bool lightmapUVs = false);
/// A quad of one sub-mesh, made through the object registry: the corners bottom left, bottom right,
/// top left, top right with uv (0, 0), (1, 0), (0, 1), (1, 1); two triangles, wound both ways too
/// when `bothWindings`, so that either side faces the camera whatever it culls.
Mesh* MakeGfxSceneQuadMesh(const float corners[4][3], bool bothWindings);
/// Sets the Transform of `gameObject` to the pose.
void PlaceGfxSceneCubeObject(GameObject& gameObject, const GfxSceneCubePose& pose);
/// An active GameObject `name` on `layer` with a Transform, a MeshFilter showing `mesh` and a
/// MeshRenderer drawing `material`, posed; null (with `error` set and nothing left behind) when a
/// component did not attach.
GameObject* MakeGfxSceneCubeObject(const char* name, uint32_t layer, const GfxSceneCubePose& pose, Mesh& mesh,
    Material& material, core::string& error);
/// Destroys the components of `gameObject`, then the GameObject itself, and nulls the pointer.
void DestroyGfxSceneCubeObject(GameObject*& gameObject);
/// What a scene's light is: its type, where it stands, where it points (normalised here), its
/// colour (intensity 1), range, spot angle and shadows.
struct GfxSceneLightEntry
{
    const char* name;
    int32_t type;
    double position[3];
    double forward[3];
    float color[3];
    float range;
    float spotAngle;
    int32_t shadows;
};
/// An active GameObject `entry.name` on `layer` with a Transform and an enabled Light set up as the
/// entry says; null (with `error` set) when the Light did not attach. The light manager must exist.
GameObject* MakeGfxSceneLight(const GfxSceneLightEntry& entry, uint32_t layer, core::string& error);
/// A reset, enabled camera on a GameObject of its own (not yet active) at the view's pose: clear
/// flags, background, field of view, near and far, culling mask `1 << layer`, no HDR or MSAA.
Camera& MakeGfxSceneCubeCamera(const char* name, float depth, uint32_t clearFlags, uint32_t layer,
    const float background[4], const GfxSceneCubeView& view, float nearPlane, float farPlane);
