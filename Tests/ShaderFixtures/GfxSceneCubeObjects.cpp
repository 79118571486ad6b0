/*
 * Builds the engine objects of a small scene: a 24-vertex cube mesh, GameObjects that draw it, a
 * camera, and lights from table entries. A pose is turned into Transform values in one place,
 * which the cube objects and the camera share. Objects are given their components first, then
 * their settings. Cubes and lights are activated last, while the camera's GameObject is left for
 * the caller to activate. The ground-and-cube builder combines these pieces and collects what it
 * makes in a caller-owned struct, which also tells the caller what there is to clean up.
 */
#include "Tests/ShaderFixtures/GfxSceneCubeObjects.h"

#include <cmath>
#include <cstring>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Lighting/Lights/Light.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Meshes/VertexData.h"
#include "Runtime/Rendering/Renderers/MeshFilter.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/BuiltinTextures.h"

namespace
{
constexpr double kCubeObjectsPi = 3.14159265358979323846;

// The object must already have a Transform, because the lookup's result is dereferenced directly.
Transform& CubeObjectTransform(GameObject& gameObject)
{
    return *static_cast<Transform*>(FindComponentOfType(gameObject, *Transform::GetClassTypeRecord()));
}
} // namespace

// The axis need not be unit length but must not be zero, since its length is a divisor. For 90
// degrees about (0, 2, 0), length is 2 and s is 0.7071 / 2, so y comes out as 0.7071 and w as
// 0.7071. The work is done in doubles and rounded once at the end.
Quaternionf GfxSceneCubeQuaternion(const GfxSceneCubePose& pose)
{
    const double length = std::sqrt(pose.axis[0] * pose.axis[0] + pose.axis[1] * pose.axis[1] + pose.axis[2] * pose.axis[2]);
    // Dividing by 360 instead of 180 gives half the angle in radians, which is what a quaternion's
    // sine and cosine take.
    const double half = pose.degrees * kCubeObjectsPi / 360.0;
    const double s = std::sin(half) / length;
    return Quaternionf(float(pose.axis[0] * s), float(pose.axis[1] * s), float(pose.axis[2] * s), float(std::cos(half)));
}

// Vertices come in runs of four per face and eight per axis. Corners are not shared between faces,
// so each face can have its own normal and its own uv1 square.
Mesh* MakeGfxSceneCubeMesh(bool normals, bool lightmapUVs)
{
    auto* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    // Bits 0, 1 and 4 of the mask enable the channels fetched below as 0, 1 and 4. Channel and
    // stream layout must be read after this call, which decides them.
    mesh->ResizeVertices(24, 0x01u | (normals ? 0x02u : 0u) | (lightmapUVs ? 0x10u : 0u));
    VertexData& data = mesh->GetGeometry().m_VertexData;
    const ChannelInfo& channel = data.GetChannel(0);
    const StreamInfo& stream = data.GetStream(channel.stream);
    dynamic_array<uint8_t> indices(kMemVertexData);
    for (uint32_t v = 0; v < 24; ++v)
    {
        // The vertex number encodes its place: v / 8 is the face's axis, bit 2 the side of the
        // cube, and bits 0 and 1 the corner within the face. For v = 13 the axis is 1 (y) and bits
        // 0 and 2 are set, giving (-0.5, 0.5, 0.5) on the +y face.
        const uint32_t axis = v / 8;
        float position[3] = {};
        position[(axis + 1) % 3] = (v & 1) ? 0.5f : -0.5f;
        position[(axis + 2) % 3] = (v & 2) ? 0.5f : -0.5f;
        position[axis] = (v & 4) ? 0.5f : -0.5f;
        // The 12 bytes are three floats. The address is the stream's start, plus v strides, plus
        // the channel's offset within one vertex, so it holds for interleaved and separate streams
        // alike.
        std::memcpy(data.GetDataPtr() + stream.offset + size_t(v) * stream.stride + channel.offset, position, 12);
        if (normals)
        {
            const ChannelInfo& normal = data.GetChannel(1);
            float outward[3] = {};
            // The face's coordinate is -0.5 or 0.5, so doubling it gives a unit normal of the
            // right sign.
            outward[axis] = position[axis] * 2.0f;
            std::memcpy(data.GetDataPtr() + data.GetStream(normal.stream).offset + size_t(v) * data.GetStream(normal.stream).stride +
                    normal.offset,
                outward, 12);
        }
        if (lightmapUVs)
        {
            const ChannelInfo& uv = data.GetChannel(4);
            // The same two bits that chose the corner choose the uv, so every face covers the
            // whole 0 to 1 square.
            const float corner[2] = {(v & 1) ? 1.0f : 0.0f, (v & 2) ? 1.0f : 0.0f};
            std::memcpy(data.GetDataPtr() + data.GetStream(uv.stream).offset + size_t(v) * data.GetStream(uv.stream).stride +
                    uv.offset,
                corner, 8);
        }
    }
    // Corners 1 and 2 form the diagonal both triangles share. Face 5 starts at vertex 20, so its
    // indices are 20, 21, 22, 22, 21, 23.
    for (uint16_t face = 0; face < 6; ++face)
        for (const uint16_t corner : {0, 1, 2, 2, 1, 3})
        {
            const uint16_t index = uint16_t(face * 4 + corner);
            // The index buffer is raw bytes holding 16-bit indices, low byte first.
            indices.push_back(uint8_t(index & 0xFF));
            indices.push_back(uint8_t(index >> 8));
        }
    // Centre and half-size, not minimum and maximum. The sub-mesh and the mesh get the same box.
    const AABB bounds(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f));
    dynamic_array<SubMesh> subMeshes;
    SubMesh subMesh;
    // Six faces of six indices each.
    subMesh.indexCount = 36;
    subMesh.vertexCount = 24;
    subMesh.localAABB = bounds;
    subMeshes.push_back(subMesh);
    mesh->SetIndexData(indices, subMeshes);
    mesh->SetBounds(bounds);
    return mesh;
}

// Replaces all three local values, so an earlier scale or rotation does not survive. The object
// needs a Transform already.
void PlaceGfxSceneCubeObject(GameObject& gameObject, const GfxSceneCubePose& pose)
{
    Transform& transform = CubeObjectTransform(gameObject);
    transform.SetLocalScale(Vector3f(float(pose.scale), float(pose.scale), float(pose.scale)));
    transform.SetLocalRotation(GfxSceneCubeQuaternion(pose));
    transform.SetLocalPosition(Vector3f(float(pose.position[0]), float(pose.position[1]), float(pose.position[2])));
}

// The mesh and material are only referred to and stay the caller's; destroying the object later
// leaves them alone.
GameObject* MakeGfxSceneCubeObject(const char* name, uint32_t layer, const GfxSceneCubePose& pose, Mesh& mesh,
    Material& material, core::string& error)
{
    auto* gameObject = static_cast<GameObject*>(CreateObjectOfType(GameObject::GetClassTypeRecord()));
    gameObject->Reset();
    gameObject->SetName(name);
    for (const TypeRecord* type : {Transform::GetClassTypeRecord(), MeshFilter::GetClassTypeRecord(), MeshRenderer::GetClassTypeRecord()})
    {
        if (gameObject->CreateAndAttachComponent(type, nullptr, nullptr, &error) == nullptr)
        {
            // The object may hold none, one or two of its components here. The destroy loop goes
            // by the actual count, so it copes with each case.
            DestroyGfxSceneCubeObject(gameObject);
            return nullptr;
        }
    }
    static_cast<MeshFilter*>(FindComponentOfType(*gameObject, *MeshFilter::GetClassTypeRecord()))->SetMesh(&mesh);
    auto* renderer = static_cast<MeshRenderer*>(FindComponentOfType(*gameObject, *MeshRenderer::GetClassTypeRecord()));
    // The slot must exist before material 0 is assigned, and the material is handed over by
    // instance ID rather than by pointer.
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(material.GetInstanceID(), 0);
    gameObject->SetLayer(layer);
    PlaceGfxSceneCubeObject(*gameObject, pose);
    // Activation comes last, once mesh, material, layer and pose are all in place.
    gameObject->Activate();
    return gameObject;
}

// Null is accepted, and because the caller's pointer is nulled a second call does nothing.
void DestroyGfxSceneCubeObject(GameObject*& gameObject)
{
    if (gameObject == nullptr)
        return;
    // Runs from the last component to the first, so a removal never shifts one still to be
    // visited. With three components the indices are 2, 1, 0, and with none the body is skipped.
    for (int32_t index = gameObject->GetComponentCount(); index-- > 0;)
    {
        Component* component = gameObject->GetComponentPtrAtIndex(index);
        // The pointer is fetched first because the component is detached before it is destroyed,
        // so the GameObject never lists a dead one.
        gameObject->RemoveComponentAtIndex(index);
        DestroyObjectInstance(component);
    }
    DestroyObjectInstance(gameObject);
    gameObject = nullptr;
}

Camera& MakeGfxSceneCubeCamera(const char* name, float depth, uint32_t clearFlags, uint32_t layer,
    const float background[4], const GfxSceneCubeView& view, float nearPlane, float farPlane)
{
    GameObject& gameObject = CreateGameObjectWithHideFlags(name, false, 0, {"Transform", "Camera"});
    auto* camera = static_cast<Camera*>(FindComponentOfType(gameObject, *Camera::GetClassTypeRecord()));
    camera->Reset();
    camera->SetClearFlags(clearFlags);
    camera->SetBackgroundColor(ColorRGBAf(background[0], background[1], background[2], background[3]));
    camera->SetFieldOfView(view.fieldOfView);
    camera->SetNear(nearPlane);
    camera->SetFar(farPlane);
    // The camera sees its own layer and nothing else: layer 5 gives mask 32. The layer must be
    // below 32 for the shift to be defined.
    camera->SetCullingMask(1u << layer);
    camera->SetHDR(false);
    camera->SetAllowMSAA(false);
    camera->SetDepth(depth);
    camera->SetEnabled(true);
    PlaceGfxSceneCubeObject(gameObject, view.pose);
    return *camera;
}

GameObject* MakeGfxSceneLight(const GfxSceneLightEntry& entry, uint32_t layer, core::string& error)
{
    GameObject& gameObject = CreateGameObjectWithHideFlags(entry.name, false, 0, {"Transform", "Light"});
    auto* light = static_cast<Light*>(FindComponentOfType(gameObject, *Light::GetClassTypeRecord()));
    if (light == nullptr)
    {
        error = core::string("the Light of ") + entry.name + " did not attach";
        return &gameObject;
    }
    light->Reset();
    light->SetType(entry.type);
    light->SetColor(ColorRGBAf(entry.color[0], entry.color[1], entry.color[2], 1.0f));
    light->SetIntensity(1.0f);
    light->SetRange(entry.range);
    light->SetSpotAngle(entry.spotAngle);
    light->SetShadows(entry.shadows);
    gameObject.SetLayer(layer);
    const double* f = entry.forward;
    // The direction may have any length except zero.
    const double length = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    const Vector3f forward(float(f[0] / length), float(f[1] / length), float(f[2] / length));
    Quaternionf rotation;
    // A look rotation needs an up vector that is not parallel to forward. Within about 8 degrees
    // of vertical, z takes over from y, so a light pointing along (0, -1, 0) still gets a defined
    // rotation.
    const Vector3f up = std::fabs(forward.y) > 0.99f ? Vector3f(0.0f, 0.0f, 1.0f) : Vector3f(0.0f, 1.0f, 0.0f);
    LookRotationToQuaternion(forward, up, rotation);
    Transform* transform = static_cast<Transform*>(FindComponentOfType(gameObject, *Transform::GetClassTypeRecord()));
    transform->SetLocalRotation(rotation);
    transform->SetLocalPosition(Vector3f(float(entry.position[0]), float(entry.position[1]), float(entry.position[2])));
    light->SetEnabled(true);
    gameObject.Activate();
    return &gameObject;
}

// When this returns false, `out` still holds whatever was made up to that point, so the caller
// must clean up after failure as well as success.
bool MakeGfxSceneLitGroundAndCubeObjects(Shader& sampleLit, uint32_t layer, const GfxSceneCubePose& groundPose, double groundSide,
    const GfxSceneCubePose& cubePose, GfxSceneLitGroundAndCube& out, core::string& error)
{
    out.shader = &sampleLit;
    out.cube = MakeGfxSceneCubeMesh(true);
    out.material = Material::CreateMaterial(&sampleLit, 0);
    if (out.cube == nullptr || out.material == nullptr)
    {
        error = "the cube mesh or the material could not be made";
        return false;
    }
    // White, as the sample game's own texture would be sampled.
    if (GetBuiltinWhiteTexture() == nullptr)
    {
        CreateBuiltinTextures();
        // Recorded so that the caller can tell textures made here from ones that already existed.
        out.madeBuiltinTextures = true;
    }
    int32_t mainTexture = -1;
    ResolvePropertyName(mainTexture, "_MainTex");
    out.material->SetTexture(mainTexture, GetBuiltinWhiteTexture());
    const GfxSceneCubePose poses[2] = {groundPose, cubePose};
    const char* const names[2] = {"Ground", "Cube"};
    for (int32_t i = 0; i < 2; ++i)
    {
        core::string reason;
        out.objects[i] = MakeGfxSceneCubeObject(names[i], layer, poses[i], *out.cube, *out.material, reason);
        if (out.objects[i] == nullptr)
        {
            error = "a component did not attach: " + reason;
            return false;
        }
    }
    // Overrides the uniform scale that the pose set, so groundPose.scale has no effect on the
    // ground. A side of 20 gives a slab of 20 x 1 x 20.
    static_cast<Transform*>(FindComponentOfType(*out.objects[0], *Transform::GetClassTypeRecord()))->SetLocalScale(
        Vector3f(float(groundSide), 1.0f, float(groundSide)));
    return true;
}
