#pragma once
// The engine side of the scene harness's cube rig, below the harness so that the benchmark
// programs make the same scenes: unit cubes posed by position, rotation (an angle about an axis)
// and uniform scale, the cube mesh, cube GameObjects with a MeshFilter and MeshRenderer, cameras
// and lights from a table entry. The harness's own projection of these poses stays in
// Tests/GfxScene/GfxSceneCubeRig.h. Test programs and benchmarks only; main thread.
#include <cstdint>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/Containers/String.h"

class Camera;
class GameObject;
class Material;
class Mesh;
class Shader;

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

/// The rotation as the engine is given it: the unit quaternion rounded to floats.
Quaternionf GfxSceneCubeQuaternion(const GfxSceneCubePose& pose);

/// A unit cube of one sub-mesh (24 positions, two triangles per face), with each face's outward
/// normal when `normals` and uv1 at each face's corners (0 or 1 each way) when `lightmapUVs`, made
/// through the object registry.
Mesh* MakeGfxSceneCubeMesh(bool normals = false, bool lightmapUVs = false);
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

/// A ground and a cube drawn by "Sample/Lit" in white: the objects (ground first), their material,
/// mesh and shader, and whether the built-in textures were made for them.
struct GfxSceneLitGroundAndCube
{
    Shader* shader = nullptr;
    Material* material = nullptr;
    Mesh* cube = nullptr;
    GameObject* objects[2] = {};
    bool madeBuiltinTextures = false;
};
/// Makes them of `sampleLit` on `layer`: the ground the unit cube at `groundPose` stretched to
/// `groundSide` x 1 x `groundSide`, the cube at `cubePose`, the material's "_MainTex" the built-in
/// white texture (made when missing); false (with `error` set) when an object could not be made.
bool MakeGfxSceneLitGroundAndCubeObjects(Shader& sampleLit, uint32_t layer, const GfxSceneCubePose& groundPose, double groundSide,
    const GfxSceneCubePose& cubePose, GfxSceneLitGroundAndCube& out, core::string& error);
