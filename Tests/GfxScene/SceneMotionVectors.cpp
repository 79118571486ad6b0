// Scene "motion-vectors" (GL core and Vulkan): a wide ground (a flat box whose top is y = 0) and a
// 2-unit cube on it, both "Sample/Lit", seen from above by a forward camera that asks for motion
// vectors (depth-texture mode depth | motion vectors) and draws into a render texture. Two frames:
// between them the camera moves and turns by a known step, and the cube moves and turns too, the
// frame step (the renderers' update stamp, the cameras' previous view-projections) taken as the
// player loop takes it. After the second frame "_CameraMotionVectorsTexture" (two half floats a
// pixel) is read back, by raw GL or by the harness's own Vulkan read-back, and compared with the
// motion the harness works out alone: for each pixel centre the surface the ray meets (the moved
// cube, else the ground), that point's position a frame ago (the cube's through its previous
// pose), both projected by the camera of their frame, the motion half the difference of the two
// normalised device positions. The ground's motion is the camera's alone (the full-screen pass
// over the depth texture), the cube's its own (its object pass). Beside them a skinned two-bone
// cylinder stands on a renderer that does not move: between the frames its lower bone moves and
// its joint bends further, so only last frame's skinned vertices give its motion. The harness
// skins the cylinder's source data for both frames itself; a pixel on it moves from the same
// point of its triangle a frame ago.
//
// The frame is the read-back motion drawn as colour (red and green 128 + 1024 motion, clamped), the
// reference the harness's motion drawn alike; "edges.png" masks the cube's outline, now and a frame
// ago, and the cylinder's (within 1.5 pixels), where a pixel may show either surface. Log line:
// "motion-vectors: N pixels compared (C on the cube, K on the skinned mesh), largest difference D,
// largest motion M".
//
// Scene "motion-vectors-explicit" is the same with the camera given the render texture's colour and
// depth as explicit target buffers in place of the texture itself: the pass draws over the depth
// the camera was given, and the frame after it goes on into those buffers. Scene
// "motion-vectors-screen" has the camera draw into the back buffer: the motion texture has a depth
// of its own, which the camera's quad fills from the depth texture for the objects to test against.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Core/RendererUpdateManager.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Culling/Tests/RegistryFlattenRun.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/RenderLoops/MotionVectors.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Rendering/Skinning/Tests/SkinnedCylinderFixture.h"
#include "Runtime/Rendering/Textures/BuiltinTextures.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTargetArgumentChecks.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneCubeRig.h"
#include "Tests/GfxScene/GfxSceneCubeSceneSteps.h"
#include "Tests/GfxScene/GfxSceneDeviceImageReader.h"
#include "Tests/GfxScene/GfxSceneDirectGL.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneHarness.h"
#include "Tests/GfxScene/GfxSceneRendererObjectModel.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"
#include "Tests/ShaderFixtures/MotionVectorsFixtureShader.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"

namespace
{
constexpr const char* kMotionTag = "motion-vectors";
constexpr uint32_t kMotionLayer = 0;
constexpr float kMotionNear = 0.3f;
constexpr float kMotionFar = 100.0f;
constexpr float kMotionBackground[4] = {0.0f, 0.0f, 0.0f, 1.0f};
constexpr int32_t kMotionForwardPath = 1;
constexpr int32_t kMotionDepthAndMotionVectors = 1 | 4;
constexpr double kMotionGroundSide = 200.0;
/// The camera looks down at the ground, which fills its view; a frame later it has moved and turned.
const GfxSceneCubeView kMotionViews[2] = {{{{0.0, 6.0, -6.0}, {1.0, 0.0, 0.0}, 50.0, 1.0}, 60.0f},
    {{{0.4, 6.2, -5.7}, {1.0, 0.2, 0.0}, 48.0, 1.0}, 60.0f}};
const GfxSceneCubePose kMotionGround = {{0.0, -0.5, 0.0}, {0.0, 1.0, 0.0}, 0.0, 1.0};
/// The cube a frame ago and now.
const GfxSceneCubePose kMotionCubes[2] = {{{0.0, 1.0, 0.0}, {0.0, 1.0, 0.0}, 30.0, 2.0}, {{0.5, 1.0, 0.3}, {0.0, 1.0, 0.0}, 40.0, 2.0}};
/// The skinned cylinder's lower bone (scaled by kMotionSkinScale) and its joint's bend, a frame ago
/// and now; its renderer stands still at the origin.
struct MotionSkinPose
{
    double lower[3];
    float bendDegrees;
};
const MotionSkinPose kMotionSkins[2] = {{{-2.5, 0.25, -2.0}, 20.0f}, {{-2.3, 0.25, -1.8}, 40.0f}};
constexpr double kMotionSkinScale = 2.0;
/// Pixels this close to the cube's outline, now or a frame ago, may show either surface.
constexpr double kMotionEdgeDistance = 1.5;
constexpr double kMotionColorScale = 1024.0;

/// The skinned cylinder: its bones under a still root, and its triangles as the harness skins them
/// (world space, a frame ago and now).
struct MotionSkin
{
    GameObject* root = nullptr;
    GameObject* lower = nullptr;
    GameObject* upper = nullptr;
    SkinnedMeshRenderer* renderer = nullptr;
    Mesh* mesh = nullptr;
    std::vector<std::array<double, 3>> vertices[2];
    std::vector<uint16_t> indices;
};

struct MotionScene
{
    SceneShaderData data;
    SceneRendererObjectModel objectModel;
    GfxSceneLitGroundAndCube objects;
    Shader* motionShader = nullptr;
    Camera* camera = nullptr;
    GraphicsSettings* graphics = nullptr;
    Object* previousGraphics = nullptr;
    MotionSkin skin;
    bool savedGpuSkinning = false;
    bool changedGpuSkinning = false;
    std::vector<RenderTexture*> madeTargets;
    /// The motion texture after the second frame, by instance id.
    int32_t motionTexture = 0;
    /// The camera draws into the render texture's buffers given explicitly, or into the back buffer.
    bool explicitBuffers = false;
    bool screen = false;
} s_Motion;

bool MakeMotionSceneObjects(GfxSceneContext& context)
{
    MotionScene& scene = s_Motion;
    scene.motionShader = LoadGfxSceneBuiltinShader(context, kMotionTag, kBuiltinMotionVectorsLocalIdentifier, kMotionVectorsShaderName);
    if (scene.motionShader == nullptr)
        return false;
    FillGlobalManagerTableTypes();
    scene.graphics = static_cast<GraphicsSettings*>(CreateObjectOfType(GraphicsSettings::GetClassTypeRecord()));
    if (scene.graphics == nullptr)
        return false;
    scene.graphics->PostReset();
    scene.graphics->GetBuiltinShaderSettings(kBuiltinShaderMotionVectors).shader.m_InstanceID = scene.motionShader->GetInstanceID();
    scene.previousGraphics = GetGlobalManagerByIndex(kGlobalManagerGraphicsSettings);
    SetGlobalManagerByIndex(kGlobalManagerGraphicsSettings, scene.graphics);
    if (!MotionVectorPassSupported())
    {
        context.Log("%s: the device offers no motion vectors\n", kMotionTag);
        return false;
    }

    return MakeGfxSceneLitGroundAndCube(context, kMotionTag, scene.data, kMotionLayer, kMotionGround, kMotionGroundSide, kMotionCubes[0],
        scene.objects);
}

GameObject* MakeMotionSkinNode(const char* name, GameObject* parent)
{
    auto* gameObject = static_cast<GameObject*>(CreateObjectOfType(GameObject::GetClassTypeRecord()));
    gameObject->Reset();
    gameObject->SetName(name);
    core::string error;
    auto* transform = static_cast<Transform*>(gameObject->CreateAndAttachComponent(Transform::GetClassTypeRecord(), nullptr, nullptr, &error));
    if (transform != nullptr && parent != nullptr)
    {
        transform->SetParent(parent->GetTransform(), 0);
        gameObject->SetActive(true);
    }
    return gameObject;
}

void PoseMotionSkin(MotionSkin& skin, const MotionSkinPose& pose)
{
    skin.lower->GetTransform()->SetLocalPosition(Vector3f(float(pose.lower[0]), float(pose.lower[1]), float(pose.lower[2])));
    skin.upper->GetTransform()->SetLocalRotation(
        AxisAngleToQuaternion(Vector3f(0.0f, 0.0f, 1.0f), pose.bendDegrees * 3.14159265358979f / 180.0f));
}

/// The cylinder's world vertices in `pose`, skinned by the harness in double precision: the lower
/// bone's translation and scale times each bone's bent skin matrix.
std::vector<std::array<double, 3>> SkinMotionCylinder(const SkinnedCylinderData& data, const MotionSkinPose& pose)
{
    Matrix4x4f bent[2];
    MakeSkinnedCylinderBentMatrices(pose.bendDegrees, bent);
    Matrix4x4f matrices[2];
    for (int32_t bone = 0; bone < 2; ++bone)
        for (int32_t column = 0; column < 4; ++column)
            for (int32_t row = 0; row < 4; ++row)
            {
                double value = row < 3 ? kMotionSkinScale * double(bent[bone].m_Data[row + 4 * column]) : double(bent[bone].m_Data[row + 4 * column]);
                if (row < 3)
                    value += pose.lower[row] * double(bent[bone].m_Data[3 + 4 * column]);
                matrices[bone].m_Data[row + 4 * column] = float(value);
            }
    std::vector<std::array<double, 3>> out;
    for (const SkinnedCylinderReferenceVertex& vertex : SkinCylinderReference(data, matrices, 4, 0.0f))
        out.push_back({vertex.position[0], vertex.position[1], vertex.position[2]});
    return out;
}

bool MakeMotionSkin(GfxSceneContext& context, MotionScene& scene)
{
    MotionSkin& skin = scene.skin;
    PlayerSettings& settings = GetPlayerSettings();
    scene.savedGpuSkinning = settings.m_GpuSkinning;
    scene.changedGpuSkinning = true;
    settings.m_GpuSkinning = context.skinMode == "gpu";
    skin.mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    const SkinnedCylinderData data = MakeSkinnedCylinderMesh(*skin.mesh);
    skin.mesh->UpdateDeviceBuffers(*context.device);
    for (int32_t frame = 0; frame < 2; ++frame)
        skin.vertices[frame] = SkinMotionCylinder(data, kMotionSkins[frame]);
    skin.indices = data.indices;

    skin.root = MakeMotionSkinNode("MotionSkin", nullptr);
    skin.lower = MakeMotionSkinNode(kSkinnedCylinderBoneNames[0], skin.root);
    skin.upper = MakeMotionSkinNode(kSkinnedCylinderBoneNames[1], skin.lower);
    const float scale = float(kMotionSkinScale);
    skin.lower->GetTransform()->SetLocalScale(Vector3f(scale, scale, scale));
    skin.upper->GetTransform()->SetLocalPosition(Vector3f(0.0f, 1.0f, 0.0f));
    PoseMotionSkin(skin, kMotionSkins[0]);
    core::string error;
    skin.renderer = static_cast<SkinnedMeshRenderer*>(
        skin.root->CreateAndAttachComponent(SkinnedMeshRenderer::GetClassTypeRecord(), nullptr, nullptr, &error));
    if (skin.renderer == nullptr)
    {
        context.Log("%s: the SkinnedMeshRenderer did not attach: %s\n", kMotionTag, error.c_str());
        return false;
    }
    skin.renderer->SetMesh(skin.mesh);
    const int32_t bones[2] = {skin.lower->GetTransform()->GetInstanceID(), skin.upper->GetTransform()->GetInstanceID()};
    skin.renderer->SetBones(bones, 2);
    skin.renderer->SetQuality(4);
    skin.renderer->SetMaterialCount(1);
    skin.renderer->SetMaterial(scene.objects.material->GetInstanceID(), 0);
    skin.root->Activate();
    return true;
}

void DestroyMotionSkin(MotionScene& scene)
{
    MotionSkin& skin = scene.skin;
    if (GfxDevice* device = GetGfxDevice())
        device->SyncAllGeometryJobs();
    if (skin.root != nullptr)
    {
        // Leaving the scene first, so that the renderer drops its buffers; children before parents.
        skin.root->SetActive(false);
        if (skin.root->GetTransform() != nullptr && skin.root->GetTransform()->GetHierarchy() != nullptr)
            ReleaseTransformHierarchy(*skin.root->GetTransform());
        for (GameObject** gameObject : {&skin.upper, &skin.lower, &skin.root})
            DestroyGfxSceneCubeObject(*gameObject);
    }
    if (skin.mesh != nullptr)
    {
        if (GfxDevice* device = GetGfxDevice())
            skin.mesh->ReleaseDeviceBuffers(*device);
        DestroyObjectInstance(skin.mesh);
    }
    if (scene.changedGpuSkinning)
        GetPlayerSettings().m_GpuSkinning = scene.savedGpuSkinning;
    skin = MotionSkin();
}

/// One frame of the camera into `target`, shown in the back buffer by a copy.
bool DrawMotionFrame(GfxSceneContext& context, RenderTexture& target)
{
    GfxDevice& device = *context.device;
    RegistryFlattenRun::UpdateRenderers(GetRendererRegistry());
    // The skinned renderers' step of the player loop: this frame's vertices.
    if (const PlayerLoopFunction skinning = GetPlayerLoopSlots().entries[kPlayerLoopEntrySkinnedMeshSkinning])
        skinning();
    UpdateCullingSceneAndLights();
    BeginSceneBackBufferFrame(context, device);
    // A camera given explicit buffers is listed with the screen's cameras, whatever they belong to.
    if (s_Motion.explicitBuffers || s_Motion.screen)
        GetRenderManager()->RenderCameras(0);
    else
        GetRenderManager()->RenderOffscreenCameras();
    GetRendererRegistry().UpdateEndOfFrameVisibility();
    if (!s_Motion.screen)
        Blit(GetGlobalShaderState(), &target, nullptr, 0);
    std::vector<uint8_t> frame;
    if (!EndSceneFrame(context, device, false, kMotionTag, frame))
        return false;
    device.FinishRendering();
    return true;
}

bool RunMotionVectors(GfxSceneContext& context)
{
    MotionScene& scene = s_Motion;
    scene.objectModel.IncludeSkinnedRenderers();
    if (StartGfxSceneCubeScene(context, kMotionTag, scene.data, scene.objectModel) == nullptr || !MakeMotionSceneObjects(context) ||
        !MakeMotionSkin(context, scene))
        return false;
    scene.camera = &MakeGfxSceneCubeCamera("Main", 0.0f, 2, kMotionLayer, kMotionBackground, kMotionViews[0], kMotionNear, kMotionFar);
    scene.camera->GetGameObjectPtr()->Activate();
    scene.camera->SetRenderingPath(kMotionForwardPath);
    scene.camera->SetDepthTextureMode(kMotionDepthAndMotionVectors);
    RenderTexture* target = MakeSceneColorTarget(context.width, context.height, kDepthFormat24, scene.madeTargets);
    if (target == nullptr)
    {
        context.Log("%s: the camera's render texture could not be made\n", kMotionTag);
        return false;
    }
    if (scene.explicitBuffers)
    {
        const RenderBuffer color {target->GetInstanceID(), target->GetColorSurface()};
        scene.camera->SetTargetBuffers(1, &color, RenderBuffer {target->GetInstanceID(), target->GetDepthSurface()});
        if (!scene.camera->GetKeepExplicitTargetBuffers())
        {
            context.Log("%s: the camera refused the render texture's buffers\n", kMotionTag);
            return false;
        }
    }
    else if (!scene.screen)
        scene.camera->SetTargetTexture(target);
    if (!DrawMotionFrame(context, *target))
        return false;
    // The player loop's frame step: the renderers' next update keeps this frame's matrices as
    // their previous ones, the camera its recorded view-projection.
    if (RendererUpdateManager* updates = GetRendererUpdateManager())
        updates->IncrementStamp();
    GetRenderManager()->StorePreviousFrameMatrices();
    PlaceGfxSceneCubeObject(*scene.camera->GetGameObjectPtr(), kMotionViews[1].pose);
    PlaceGfxSceneCubeObject(*scene.objects.objects[1], kMotionCubes[1]);
    PoseMotionSkin(scene.skin, kMotionSkins[1]);
    if (!DrawMotionFrame(context, *target))
        return false;
    RenderTexture* motion = FindGfxScenePoolTexture("_CameraMotionVectorsTexture");
    if (motion == nullptr || motion->GetWidth() != context.width || motion->GetHeight() != context.height)
    {
        context.Log("%s: the frame left no motion texture of the camera's size\n", kMotionTag);
        return false;
    }
    scene.motionTexture = motion->GetInstanceID();
    return true;
}

bool RunMotionVectorsExplicit(GfxSceneContext& context)
{
    s_Motion.explicitBuffers = true;
    return RunMotionVectors(context);
}

bool RunMotionVectorsScreen(GfxSceneContext& context)
{
    s_Motion.screen = true;
    return RunMotionVectors(context);
}

using MotionMatrix = GfxSceneCubeMatrix;

MotionMatrix MultiplyMotion(const MotionMatrix& a, const MotionMatrix& b)
{
    MotionMatrix m {};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            for (int k = 0; k < 4; ++k)
                m[row * 4 + column] += a[row * 4 + k] * b[k * 4 + column];
    return m;
}

std::array<double, 3> TransformMotionPoint(const MotionMatrix& m, const std::array<double, 3>& p)
{
    std::array<double, 3> out {};
    for (int row = 0; row < 3; ++row)
        out[size_t(row)] = m[row * 4 + 0] * p[0] + m[row * 4 + 1] * p[1] + m[row * 4 + 2] * p[2] + m[row * 4 + 3];
    return out;
}

/// World to the cube's own space: its rotation transposed, its scale divided out.
MotionMatrix InverseCubeModel(const GfxSceneCubePose& pose)
{
    const MotionMatrix model = GfxSceneCubeModelMatrix(pose);
    const double scale2 = pose.scale * pose.scale;
    MotionMatrix inverse {};
    for (int row = 0; row < 3; ++row)
    {
        double translation = 0.0;
        for (int column = 0; column < 3; ++column)
        {
            inverse[row * 4 + column] = model[column * 4 + row] / scale2;
            translation -= inverse[row * 4 + column] * model[column * 4 + 3];
        }
        inverse[row * 4 + 3] = translation;
    }
    inverse[15] = 1.0;
    return inverse;
}

/// The normalised device position of a world point seen from `view`.
std::array<double, 2> ProjectMotionPoint(const GfxSceneCubeView& view, const std::array<double, 3>& world, int32_t width,
    int32_t height)
{
    const std::array<double, 3> eye = TransformMotionPoint(GfxSceneCubeViewMatrix(view.pose), world);
    const double tanHalf = std::tan(double(view.fieldOfView) * M_PI / 360.0);
    const double aspect = double(width) / double(height);
    return {eye[0] / (eye[2] * tanHalf * aspect), eye[1] / (eye[2] * tanHalf)};
}

/// What a pixel centre's ray meets first.
enum MotionSurface
{
    kMotionSurfaceNone,
    kMotionSurfaceGround,
    kMotionSurfaceCube,
    kMotionSurfaceSkin,
    /// The inside of the open cylinder: culled where the camera draws, not where the motion pass does.
    kMotionSurfaceSkinInside,
};

using MotionPoint = std::array<double, 3>;

MotionPoint MotionDifference(const MotionPoint& a, const MotionPoint& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
MotionPoint MotionCross(const MotionPoint& a, const MotionPoint& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double MotionDot(const MotionPoint& a, const MotionPoint& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

/// The nearest triangle of the skinned cylinder (now) along the ray, by its parameter; the point
/// it meets a frame ago in `before` (the same barycentric weights of last frame's triangle),
/// `inside` when the ray meets the triangle's back. A parameter of 0: no hit.
double TraceMotionSkin(const MotionPoint& origin, const MotionPoint& direction, MotionPoint& before, bool& inside)
{
    const MotionSkin& skin = s_Motion.skin;
    double nearest = 0.0;
    for (size_t i = 0; i + 2 < skin.indices.size(); i += 3)
    {
        const MotionPoint& p0 = skin.vertices[1][skin.indices[i]];
        const MotionPoint edge1 = MotionDifference(skin.vertices[1][skin.indices[i + 1]], p0);
        const MotionPoint edge2 = MotionDifference(skin.vertices[1][skin.indices[i + 2]], p0);
        const MotionPoint p = MotionCross(direction, edge2);
        const double determinant = MotionDot(edge1, p);
        if (std::fabs(determinant) < 1e-14)
            continue;
        const MotionPoint t = MotionDifference(origin, p0);
        const double u = MotionDot(t, p) / determinant;
        const MotionPoint q = MotionCross(t, edge1);
        const double v = MotionDot(direction, q) / determinant;
        const double distance = MotionDot(edge2, q) / determinant;
        if (u < 0.0 || v < 0.0 || u + v > 1.0 || distance <= 0.0 || (nearest > 0.0 && distance >= nearest))
            continue;
        nearest = distance;
        // The triangles wind outwards: (p1 - p0) x (p2 - p0) points out of the cylinder.
        inside = MotionDot(MotionCross(edge1, edge2), direction) > 0.0;
        for (int axis = 0; axis < 3; ++axis)
            before[size_t(axis)] = (1.0 - u - v) * skin.vertices[0][skin.indices[i]][size_t(axis)] +
                u * skin.vertices[0][skin.indices[i + 1]][size_t(axis)] + v * skin.vertices[0][skin.indices[i + 2]][size_t(axis)];
    }
    return nearest;
}

/// The surface at the pixel centre (x, y up) with its point now and a frame ago.
MotionSurface TraceMotionPixel(double x, double y, int32_t width, int32_t height, MotionPoint& now, MotionPoint& before)
{
    const GfxSceneCubeView& view = kMotionViews[1];
    const double tanHalf = std::tan(double(view.fieldOfView) * M_PI / 360.0);
    const double aspect = double(width) / double(height);
    const MotionPoint eyeDirection = {(2.0 * x / width - 1.0) * tanHalf * aspect, (2.0 * y / height - 1.0) * tanHalf, 1.0};
    const MotionMatrix cameraModel = GfxSceneCubeModelMatrix(view.pose);
    const MotionPoint origin = {cameraModel[3], cameraModel[7], cameraModel[11]};
    MotionPoint direction {};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            direction[size_t(row)] += cameraModel[row * 4 + column] * eyeDirection[size_t(column)];
    // The ray's parameter is the eye depth: the nearest of the cube, the cylinder and the ground's top.
    const double cubeDepth = GfxSceneCubeRayDepth(kMotionCubes[1], view, x, y, width, height);
    const double groundDepth = direction[1] < 0.0 ? -origin[1] / direction[1] : 0.0;
    MotionPoint skinBefore {};
    bool inside = false;
    const double skinDepth = TraceMotionSkin(origin, direction, skinBefore, inside);
    MotionSurface surface = groundDepth > 0.0 ? kMotionSurfaceGround : kMotionSurfaceNone;
    double depth = groundDepth;
    if (cubeDepth > 0.0 && (depth <= 0.0 || cubeDepth < depth))
    {
        surface = kMotionSurfaceCube;
        depth = cubeDepth;
    }
    if (skinDepth > 0.0 && (depth <= 0.0 || skinDepth < depth))
    {
        surface = inside ? kMotionSurfaceSkinInside : kMotionSurfaceSkin;
        depth = skinDepth;
    }
    if (depth <= 0.0 || depth >= kMotionFar)
        return kMotionSurfaceNone;
    now = {origin[0] + direction[0] * depth, origin[1] + direction[1] * depth, origin[2] + direction[2] * depth};
    if (surface == kMotionSurfaceCube)
        before = TransformMotionPoint(MultiplyMotion(GfxSceneCubeModelMatrix(kMotionCubes[0]), InverseCubeModel(kMotionCubes[1])), now);
    else if (surface == kMotionSurfaceSkin || surface == kMotionSurfaceSkinInside)
        before = skinBefore;
    else
        before = now;
    return surface;
}

/// The harness's motion at the pixel centre (x, y up), false when the ray meets nothing; `surface`
/// says what holds it.
bool ExpectedMotion(double x, double y, int32_t width, int32_t height, double motion[2], MotionSurface& surface)
{
    MotionPoint now {}, before {};
    surface = TraceMotionPixel(x, y, width, height, now, before);
    if (surface == kMotionSurfaceNone)
        return false;
    const std::array<double, 2> current = ProjectMotionPoint(kMotionViews[1], now, width, height);
    const std::array<double, 2> previous = ProjectMotionPoint(kMotionViews[0], before, width, height);
    motion[0] = (current[0] - previous[0]) * 0.5;
    motion[1] = (current[1] - previous[1]) * 0.5;
    return true;
}

/// Within kMotionEdgeDistance of the cylinder's outline now: the ring around the pixel centre
/// meets the cylinder in part.
bool NearMotionSkinEdge(double x, double y, int32_t width, int32_t height)
{
    MotionPoint now {}, before {};
    const bool centre = TraceMotionPixel(x, y, width, height, now, before) >= kMotionSurfaceSkin;
    for (int32_t step = 0; step < 8; ++step)
    {
        const double angle = step * M_PI / 4.0;
        const MotionSurface around = TraceMotionPixel(x + kMotionEdgeDistance * std::cos(angle),
            y + kMotionEdgeDistance * std::sin(angle), width, height, now, before);
        if ((around >= kMotionSurfaceSkin) != centre)
            return true;
    }
    return false;
}

bool NearMotionEdge(double x, double y, int32_t width, int32_t height)
{
    for (int32_t frame = 0; frame < 2; ++frame)
    {
        const std::vector<GfxSceneCubePoint> hull = GfxSceneCubeHull(kMotionCubes[frame], kMotionViews[1], width, height);
        if (std::fabs(GfxSceneCubeSignedDistance(hull, x, y)) < kMotionEdgeDistance)
            return true;
    }
    return NearMotionSkinEdge(x, y, width, height);
}

uint8_t MotionColor(double value)
{
    return uint8_t(std::clamp(std::lround(128.0 + value * kMotionColorScale), 0L, 255L));
}

/// The read-back motion (two floats a texel, rows bottom first) against the harness's, logged, and
/// drawn as the frame.
bool CompareMotion(GfxSceneContext& context, const std::vector<float>& texels, ComparedImage& image)
{
    const int32_t width = context.width, height = context.height;
    image = ComparedImage::Filled(uint32_t(width), uint32_t(height), 0, 0, 0);
    size_t compared = 0, onCubeCount = 0, onSkinCount = 0;
    double largest = 0.0, largestMotion = 0.0;
    for (int32_t row = 0; row < height; ++row)
        for (int32_t column = 0; column < width; ++column)
        {
            const float* texel = texels.data() + (size_t(row) * size_t(width) + size_t(column)) * 2;
            uint8_t* pixel = image.Pixel(uint32_t(column), uint32_t(height - 1 - row));
            pixel[0] = MotionColor(texel[0]);
            pixel[1] = MotionColor(texel[1]);
            const double x = column + 0.5, y = row + 0.5;
            double expected[2];
            MotionSurface surface = kMotionSurfaceNone;
            if (!ExpectedMotion(x, y, width, height, expected, surface) || surface == kMotionSurfaceSkinInside ||
                NearMotionEdge(x, y, width, height))
                continue;
            ++compared;
            onCubeCount += surface == kMotionSurfaceCube ? 1 : 0;
            onSkinCount += surface == kMotionSurfaceSkin ? 1 : 0;
            largest = std::max({largest, std::fabs(texel[0] - expected[0]), std::fabs(texel[1] - expected[1])});
            largestMotion = std::max({largestMotion, std::fabs(expected[0]), std::fabs(expected[1])});
        }
    context.Log("%s: %zu pixels compared (%zu on the cube, %zu on the skinned mesh), largest difference %g, largest motion %g\n",
        kMotionTag, compared, onCubeCount, onSkinCount, largest, largestMotion);
    return true;
}

bool ReadMotionVectors(GfxSceneContext& context, ComparedImage& image)
{
    auto* texture = dynamic_cast<RenderTexture*>(FindRegisteredObject(s_Motion.motionTexture));
    const uint32_t name = texture != nullptr ? FindDeviceGLTexture(texture->GetTextureID()) : 0;
    if (name == 0)
    {
        context.Log("%s: the motion texture has no GL texture\n", kMotionTag);
        return false;
    }
    std::vector<float> texels(size_t(context.width) * size_t(context.height) * 2);
    GLApiWrapper& api = *context.gl;
    api.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    api.glBindTexture(GL_TEXTURE_2D, name);
    api.glGetTexImage(GL_TEXTURE_2D, 0, GL_RG, GL_FLOAT, texels.data());
    api.glBindTexture(GL_TEXTURE_2D, 0);
    return CompareMotion(context, texels, image);
}

/// The half float's value.
float MotionHalfToFloat(uint16_t half)
{
    const uint32_t sign = (half >> 15) & 1u, exponent = (half >> 10) & 0x1Fu, mantissa = half & 0x3FFu;
    float value = exponent == 0 ? std::ldexp(float(mantissa), -24) : std::ldexp(float(mantissa | 0x400u), int(exponent) - 25);
    if (exponent == 31)
        value = INFINITY;
    return sign != 0 ? -value : value;
}

bool ReadMotionVectorsVulkan(GfxSceneContext& context, ComparedImage& image)
{
    auto* texture = dynamic_cast<RenderTexture*>(FindRegisteredObject(s_Motion.motionTexture));
    if (texture == nullptr)
        return false;
    DeviceImageReader reader(*context.device);
    std::vector<uint8_t> bytes;
    std::string error;
    const size_t count = size_t(context.width) * size_t(context.height) * 2;
    if (!reader.Read(texture->GetTextureID(), 0, 0, bytes, error) || bytes.size() != count * 2)
    {
        context.Log("%s: the motion texture could not be read back: %s\n", kMotionTag, error.c_str());
        return false;
    }
    std::vector<float> texels(count);
    for (size_t i = 0; i < count; ++i)
    {
        uint16_t half = 0;
        std::memcpy(&half, bytes.data() + i * 2, 2);
        texels[i] = MotionHalfToFloat(half);
    }
    return CompareMotion(context, texels, image);
}

bool DrawMotionReference(GfxSceneContext& context, ComparedImage& image)
{
    const int32_t width = context.width, height = context.height;
    return DrawGfxSceneEdgedReference(context, kMotionTag, image, [&](double x, double y, uint8_t rgb[3]) {
        double motion[2] = {0.0, 0.0};
        MotionSurface surface = kMotionSurfaceNone;
        const bool hit = ExpectedMotion(x, y, width, height, motion, surface);
        rgb[0] = hit ? MotionColor(motion[0]) : 0;
        rgb[1] = hit ? MotionColor(motion[1]) : 0;
        rgb[2] = 0;
        return !hit || surface == kMotionSurfaceSkinInside || NearMotionEdge(x, y, width, height);
    });
}

void FinishMotionVectors(GfxSceneContext& context)
{
    MotionScene& scene = s_Motion;
    if (scene.camera != nullptr)
        DestroyGameObject(*scene.camera->GetGameObjectPtr());
    DestroyMotionSkin(scene);
    DestroyGfxSceneCubes(context, scene.objects.objects, {&scene.objects.material, 1}, scene.objects.cube);
    if (scene.objects.madeBuiltinTextures)
        DestroyBuiltinTextures();
    ReleaseMotionVectorMaterial();
    if (scene.motionShader != nullptr)
        DestroyObjectInstance(scene.motionShader);
    if (scene.graphics != nullptr)
    {
        SetGlobalManagerByIndex(kGlobalManagerGraphicsSettings, scene.previousGraphics);
        DestroyObjectInstance(scene.graphics);
    }
    DestroyGfxSceneBlitMaterials({kBlitMaterialCopy, kBlitMaterialCopyDepth});
    StopGfxSceneRenderer(scene.madeTargets, scene.objectModel, scene.data);
    s_Motion = MotionScene();
}
} // namespace

extern const GfxScene kSceneMotionVectors;
const GfxScene kSceneMotionVectors = {kMotionTag,
    "a forward camera over a ground and a cube, both moved between two frames: the motion-vector texture read back against the "
    "harness's own reprojection of each pixel's surface",
    &RunMotionVectors, &ReadMotionVectors, &DrawMotionReference, &FinishMotionVectors, &DrawMotionReference, false, false,
    &ReadMotionVectorsVulkan};

extern const GfxScene kSceneMotionVectorsExplicit;
const GfxScene kSceneMotionVectorsExplicit = {"motion-vectors-explicit",
    "the motion-vectors scene with the camera drawing into the render texture's colour and depth given as explicit target "
    "buffers",
    &RunMotionVectorsExplicit, &ReadMotionVectors, &DrawMotionReference, &FinishMotionVectors, &DrawMotionReference, false, false,
    &ReadMotionVectorsVulkan};

extern const GfxScene kSceneMotionVectorsScreen;
const GfxScene kSceneMotionVectorsScreen = {"motion-vectors-screen",
    "the motion-vectors scene with the camera drawing into the back buffer, its motion texture over a depth of its own",
    &RunMotionVectorsScreen, &ReadMotionVectors, &DrawMotionReference, &FinishMotionVectors, &DrawMotionReference, false, false,
    &ReadMotionVectorsVulkan};
