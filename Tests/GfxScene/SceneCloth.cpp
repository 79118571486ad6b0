// Scene "cloth" (GL core and Vulkan): a strip of 10 x 40 particles 0.05 apart (its fixed row twice
// in the mesh, a seam), skinned to one bone and simulated by a Cloth with its top row fixed
// (stretching 1) that fades in over 4 s, hangs under the physics gravity and swings for 100 frames, run as the player runs them: the clock, the late update (the cloth's
// fade and accelerations), player-loop entry 114 (the cloth job: the renderer skins its stream,
// the cloth takes it, steps and reads back into it), the renderers' update and skinning step,
// entry 115 (the wait and the upload into the renderer's skinned buffer), then the camera draws the
// renderer on "Test/Color". The frame read back is frame 100. The strip's root stands moved and
// turned, so the cloth frame is not the world. The GL reference takes the particle positions the
// cloth reports for frame 100 (its vertices, in the cloth frame), maps them onto the mesh's
// vertices through the weld's remap and through the root's pose to world space, projects them
// with the camera's pose by the harness's own algebra and draws the triangles by raw GL;
// "edges.png" marks the pixels within a pixel of a triangle edge. Log lines:
// "cloth: 400 particles, 10 fixed, 410 mesh vertices"
// "cloth: frame 100 fade 0.50, the strip hangs below its fixed row"
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/Behaviours/BehaviourManager.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Physics/Cloth/Cloth.h"
#include "Runtime/Physics/Cloth/ClothModule.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Physics/Manager/PhysicsModule.h"
#include "Runtime/Player/Geometry/BoneWeights4.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Culling/Tests/RegistryFlattenRun.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"
#include "Runtime/Rendering/Renderers/Tests/RendererClassesMessageTable.h"
#include "Runtime/Rendering/Shaders/ErrorShader.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderSurfaceRegistry.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTargetBinding.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneCubeRig.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneSkinnedSetUp.h"
#include "Tests/GfxScene/GfxSceneWindowTriangles.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"

namespace
{
constexpr float kClothSceneClear[4] = {0.0f, 0.0f, 0.0f, 1.0f};
constexpr float kClothSceneColor[4] = {0.25f, 0.75f, 0.5f, 1.0f};
constexpr uint32_t kClothSceneColumns = 10;
constexpr uint32_t kClothSceneRows = 40;
constexpr uint32_t kClothSceneParticles = kClothSceneColumns * kClothSceneRows;
// The fixed row a second time right after it, for the first cells' triangles: a seam the weld
// merges, so that every later mesh vertex is one row of particles ahead of its particle.
constexpr uint32_t kClothSceneVertices = kClothSceneParticles + kClothSceneColumns;
// The fade-in of 4 s is half done at frame 100: what is drawn is the midpoint of the skinned and
// the simulated shape.
constexpr float kClothSceneFadeSeconds = 4.0f;
constexpr float kClothSceneSpacing = 0.05f;
constexpr int32_t kClothSceneFrames = 100;
constexpr int32_t kClothSceneCaptureFramerate = 50;
constexpr int32_t kBeginClothFrameEntry = 114;
constexpr int32_t kEndClothFrameEntry = 115;
constexpr float kClothSceneNear = 0.3f;
constexpr float kClothSceneFar = 20.0f;
constexpr uint32_t kClothSceneSolidColor = 2;
// The strip starts level (rows along +z from its fixed row at the root) and swings down; the root
// stands moved and turned about y. The camera looks at it down +z from in front and above.
const Vector3f kClothSceneRootPosition(-0.3f, 0.4f, 0.2f);
constexpr float kClothSceneRootDegrees = 35.0f;
const GfxSceneCubeView kClothSceneView = {{{0.0, -0.6, -2.6}, {0.0, 1.0, 0.0}, 0.0, 1.0}, 60.0f};

struct ClothScene
{
    GfxSceneSkinnedSetUp setUp;
    bool physicsStarted = false;
    bool ownBehaviourManagers = false;
    bool ownClothService = false;
    Material* material = nullptr;
    Mesh* mesh = nullptr;
    PhysicsManager* physics = nullptr;
    TimeManager* time = nullptr;
    GameObject* root = nullptr;
    GameObject* bone = nullptr;
    SkinnedMeshRenderer* renderer = nullptr;
    Cloth* cloth = nullptr;
    Camera* camera = nullptr;
    std::vector<uint8_t> frame;
    // Frame 100's particles as the cloth reports them, the weld's remap and the root's pose.
    std::vector<Vector3f> particles;
    std::vector<uint16_t> remap;
    Vector3f rootPosition;
    Quaternionf rootRotation;
} s_ClothScene;

GameObject* MakeClothSceneNode(const char* name)
{
    auto* gameObject = static_cast<GameObject*>(CreateObjectOfType(GameObject::GetClassTypeRecord()));
    gameObject->Reset();
    gameObject->SetName(name);
    core::string error;
    gameObject->CreateAndAttachComponent(Transform::GetClassTypeRecord(), nullptr, nullptr, &error);
    return gameObject;
}

// The strip's rest shape: vertex (i, j) at (0.05 i, 0, 0.05 j), row 0 the fixed one and then
// its seam copy.
std::vector<Vector3f> ClothSceneRestPositions()
{
    std::vector<Vector3f> positions;
    for (uint32_t j = 0; j < kClothSceneRows; ++j)
        for (uint32_t copies = j == 0 ? 2 : 1; copies > 0; --copies)
            for (uint32_t i = 0; i < kClothSceneColumns; ++i)
                positions.push_back(Vector3f(kClothSceneSpacing * float(i), 0.0f, kClothSceneSpacing * float(j)));
    return positions;
}

// The mesh vertex of column i in row j that the triangles use: row 0's seam copy, then the rows
// after it.
uint16_t ClothSceneVertex(uint32_t i, uint32_t j)
{
    return uint16_t((j + 1) * kClothSceneColumns + i);
}

std::vector<uint16_t> ClothSceneIndices()
{
    std::vector<uint16_t> indices;
    for (uint32_t j = 0; j + 1 < kClothSceneRows; ++j)
        for (uint32_t i = 0; i + 1 < kClothSceneColumns; ++i)
        {
            const uint16_t a = ClothSceneVertex(i, j), b = ClothSceneVertex(i + 1, j), d = ClothSceneVertex(i, j + 1),
                           e = ClothSceneVertex(i + 1, j + 1);
            for (uint16_t index : {a, d, b, b, d, e})
                indices.push_back(index);
        }
    return indices;
}

// Skinned to one bone at the root with the identity bind pose: the skinned stream is the rest shape
// in the root's space until the cloth writes into it.
void MakeClothSceneMesh(Mesh& mesh)
{
    const std::vector<Vector3f> positions = ClothSceneRestPositions();
    std::vector<Vector3f> normals(positions.size(), Vector3f(0.0f, 1.0f, 0.0f));
    std::vector<BoneWeights4> weights(positions.size());
    for (BoneWeights4& weight : weights)
        weight.weight[0] = 1.0f;
    const uint32_t count = uint32_t(positions.size());
    mesh.ResizeVertices(count, 0x01);
    mesh.SetBoneWeights(weights.data(), count);
    mesh.ResizeVertices(count, 0x01 | 0x02);
    mesh.SetVertices(positions.data(), count);
    mesh.SetNormals(normals.data(), count);
    mesh.SetBindposes(&Matrix4x4f::identity, 1);
    const std::vector<uint16_t> indices = ClothSceneIndices();
    mesh.SetIndices16(indices.data(), uint32_t(indices.size()), 0, 0, true);
    mesh.RecalculateBounds();
}

bool StartClothScenePhysics(GfxSceneContext& context)
{
    InitializePhysics();
    s_ClothScene.physicsStarted = true;
    s_ClothScene.physics = static_cast<PhysicsManager*>(CreateObjectOfType(PhysicsManager::GetClassTypeRecord()));
    s_ClothScene.time = static_cast<TimeManager*>(CreateObjectOfType(TimeManager::GetClassTypeRecord()));
    if (s_ClothScene.physics == nullptr || s_ClothScene.time == nullptr ||
        !SetGlobalManagerByIndex(kGlobalManagerPhysicsManager, s_ClothScene.physics) ||
        !SetGlobalManagerByIndex(kGlobalManagerTimeManager, s_ClothScene.time))
    {
        context.Log("cloth: the physics and time managers could not be installed\n");
        return false;
    }
    s_ClothScene.physics->Reset();
    // Every frame steps 1/50 s, whatever the machine's speed.
    s_ClothScene.time->SetCaptureFramerate(kClothSceneCaptureFramerate);
    s_ClothScene.ownClothService = !GetClothModuleInterface().IsModulePresent();
    if (s_ClothScene.ownClothService)
        CreateClothModuleInterface();
    GetClothModuleInterface().StartClothModule();
    return true;
}

bool BuildClothSceneStrip(GfxSceneContext& context)
{
    s_ClothScene.root = MakeClothSceneNode("ClothStrip");
    s_ClothScene.bone = MakeClothSceneNode("StripBone");
    Transform& root = *s_ClothScene.root->GetTransform();
    root.SetPosition(kClothSceneRootPosition);
    root.SetRotation(AxisAngleToQuaternion(Vector3f(0.0f, 1.0f, 0.0f), kClothSceneRootDegrees * 3.14159265358979f / 180.0f));
    s_ClothScene.bone->GetTransform()->SetParent(&root, 0);
    s_ClothScene.bone->GetTransform()->SetLocalPosition(Vector3f());
    s_ClothScene.bone->SetActive(true);
    core::string error;
    s_ClothScene.renderer = static_cast<SkinnedMeshRenderer*>(
        s_ClothScene.root->CreateAndAttachComponent(SkinnedMeshRenderer::GetClassTypeRecord(), nullptr, nullptr, &error));
    if (s_ClothScene.renderer == nullptr)
    {
        context.Log("cloth: the SkinnedMeshRenderer did not attach: %s\n", error.c_str());
        return false;
    }
    SkinnedMeshRenderer& renderer = *s_ClothScene.renderer;
    renderer.SetMesh(s_ClothScene.mesh);
    const int32_t bones[1] = {s_ClothScene.bone->GetTransform()->GetInstanceID()};
    renderer.SetBones(bones, 1);
    renderer.SetRootBone(&root);
    renderer.SetQuality(1);
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(s_ClothScene.material->GetInstanceID(), 0);
    s_ClothScene.cloth = static_cast<Cloth*>(
        s_ClothScene.root->CreateAndAttachComponent(Cloth::GetClassTypeRecord(), nullptr, nullptr, &error));
    if (s_ClothScene.cloth == nullptr)
    {
        context.Log("cloth: the Cloth did not attach: %s\n", error.c_str());
        return false;
    }
    // The top row is held where the skinning puts it; the rest is free.
    Cloth& cloth = *s_ClothScene.cloth;
    std::vector<ClothConstrainCoefficients> coefficients(kClothSceneParticles);
    for (uint32_t i = 0; i < kClothSceneColumns; ++i)
        coefficients[i].maxDistance = 0.0f;
    cloth.ResizeCoefficients(coefficients.size());
    cloth.SetCoefficients(coefficients.data());
    cloth.SetStretchingStiffness(1.0f);
    s_ClothScene.root->Activate();
    cloth.SetEnabledFading(true, kClothSceneFadeSeconds);
    uint32_t fixed = 0;
    for (const ClothConstrainCoefficients& coefficient : cloth.GetCoefficients())
        fixed += coefficient.maxDistance == 0.0f ? 1u : 0u;
    context.Log("cloth: %u particles, %u fixed, %u mesh vertices\n", cloth.GetParticleCount(), fixed, cloth.GetMeshVertexCount());
    if (cloth.GetKitCloth() == nullptr || !cloth.HasFixedParticles())
    {
        context.Log("cloth: the cloth was not built with its fixed row\n");
        return false;
    }
    return true;
}

// One frame as the player runs it.
bool DrawClothSceneFrame(GfxSceneContext& context)
{
    GfxDevice& device = *context.device;
    const bool vulkan = context.deviceName == "vulkan";
    const PlayerLoopSlots& slots = GetPlayerLoopSlots();
    const PlayerLoopFunction begin = slots.entries[kBeginClothFrameEntry];
    const PlayerLoopFunction end = slots.entries[kEndClothFrameEntry];
    const PlayerLoopFunction skinning = slots.entries[kPlayerLoopEntrySkinnedMeshSkinning];
    if (begin == nullptr || end == nullptr || skinning == nullptr)
    {
        context.Log("cloth: the cloth frame or the skinning step is not in the player loop\n");
        return false;
    }
    s_ClothScene.time->Update();
    GetLateUpdateBehaviourManager()->Update();
    begin();
    RegistryFlattenRun::UpdateRenderers(GetRendererRegistry());
    skinning();
    end();
    BeginSceneBackBufferFrame(context, device);
    GetRenderManager()->RenderCameras(0);
    GetRendererRegistry().UpdateEndOfFrameVisibility();
    return EndSceneFrame(context, device, vulkan, "cloth", s_ClothScene.frame);
}

bool RunCloth(GfxSceneContext& context)
{
    // The cloths' late update runs from the late-update list.
    s_ClothScene.ownBehaviourManagers = GetLateUpdateBehaviourManager() == nullptr;
    if (s_ClothScene.ownBehaviourManagers)
        CreateBehaviourManagers();
    if (!s_ClothScene.setUp.Start(context, "cloth"))
        return false;
    if (!StartClothScenePhysics(context))
        return false;

    s_ClothScene.material = Material::CreateMaterial(s_ClothScene.setUp.shader, 0);
    s_ClothScene.material->SetColor(PropertyNameToId("_Color"),
        Vector4f(kClothSceneColor[0], kClothSceneColor[1], kClothSceneColor[2], kClothSceneColor[3]));
    // Both faces of the strip are drawn, as the reference draws them.
    s_ClothScene.material->SetFloat(PropertyNameToId("_Cull"), 0.0f);
    s_ClothScene.mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    MakeClothSceneMesh(*s_ClothScene.mesh);
    s_ClothScene.mesh->UpdateDeviceBuffers(*context.device);
    if (!BuildClothSceneStrip(context))
        return false;
    s_ClothScene.camera = &MakeGfxSceneCubeCamera("ClothCamera", 0.0f, kClothSceneSolidColor, 0, kClothSceneClear, kClothSceneView,
        kClothSceneNear, kClothSceneFar);
    s_ClothScene.camera->GetGameObjectPtr()->Activate();

    for (int32_t frame = 0; frame < kClothSceneFrames; ++frame)
        if (!DrawClothSceneFrame(context))
            return false;

    const Cloth& cloth = *s_ClothScene.cloth;
    s_ClothScene.particles.assign(cloth.GetParticlePositions().begin(), cloth.GetParticlePositions().end());
    s_ClothScene.remap.assign(cloth.GetVertexRemap().begin(), cloth.GetVertexRemap().end());
    const Transform& root = *s_ClothScene.root->GetTransform();
    s_ClothScene.rootPosition = root.GetPosition();
    s_ClothScene.rootRotation = root.GetRotation();
    float lowest = 0.0f;
    for (const Vector3f& particle : s_ClothScene.particles)
        lowest = std::min(lowest, particle.y);
    context.Log("cloth: frame %d fade %.2f, the strip %s its fixed row\n", kClothSceneFrames, cloth.GetFadeCurrent(),
        lowest < -0.3f ? "hangs below" : "does not hang below");
    return true;
}

bool ReadClothResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_ClothScene.frame, context.width, context.height);
    return true;
}

// The particles the cloth reported, on the mesh's vertices, through the root's pose to world space
// in double precision.
GfxSceneWindowTriangles ClothSceneWindowTriangles(const GfxSceneContext& context)
{
    const Quaternionf& q = s_ClothScene.rootRotation;
    const double x = q.x, y = q.y, z = q.z, w = q.w;
    const double rotation[9] = {1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y), 2 * (x * y + w * z),
        1 - 2 * (x * x + z * z), 2 * (y * z - w * x), 2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)};
    const double translation[3] = {s_ClothScene.rootPosition.x, s_ClothScene.rootPosition.y, s_ClothScene.rootPosition.z};
    std::vector<double> world;
    for (const uint16_t particle : s_ClothScene.remap)
    {
        const Vector3f& p = s_ClothScene.particles[particle < s_ClothScene.particles.size() ? particle : 0];
        for (int32_t row = 0; row < 3; ++row)
            world.push_back(rotation[row * 3] * p.x + rotation[row * 3 + 1] * p.y + rotation[row * 3 + 2] * p.z + translation[row]);
    }
    GfxSceneWindowTriangles triangles;
    AppendGfxSceneWindowVertices(context, kClothSceneView, world.data(), s_ClothScene.remap.size(), triangles);
    triangles.indices = ClothSceneIndices();
    return triangles;
}

bool DrawClothReference(GfxSceneContext& context, ComparedImage& image)
{
    if (s_ClothScene.remap.size() != kClothSceneVertices || s_ClothScene.particles.empty())
    {
        context.Log("cloth: no particles were reported to draw the reference from\n");
        return false;
    }
    const GfxSceneWindowTriangles triangles = ClothSceneWindowTriangles(context);
    return WriteGfxSceneWindowTriangleEdges(context, triangles, "cloth") &&
           DrawGfxSceneWindowTriangles(context, triangles, kClothSceneColor, kClothSceneClear, image, "cloth");
}

void FinishCloth(GfxSceneContext&)
{
    if (s_ClothScene.camera != nullptr)
        DestroyGameObject(*s_ClothScene.camera->GetGameObjectPtr());
    s_ClothScene.camera = nullptr;
    if (GfxDevice* device = GetGfxDevice())
        device->SyncAllGeometryJobs();
    // Leaving the scene first, so that the renderer and the cloth drop what they hold; the bone
    // before its parent.
    if (s_ClothScene.root != nullptr)
    {
        s_ClothScene.root->SetActive(false);
        if (s_ClothScene.root->GetTransform() != nullptr && s_ClothScene.root->GetTransform()->GetHierarchy() != nullptr)
            ReleaseTransformHierarchy(*s_ClothScene.root->GetTransform());
    }
    DestroyGfxSceneCubeObject(s_ClothScene.bone);
    DestroyGfxSceneCubeObject(s_ClothScene.root);
    s_ClothScene.renderer = nullptr;
    s_ClothScene.cloth = nullptr;
    if (s_ClothScene.mesh != nullptr)
    {
        if (GfxDevice* device = GetGfxDevice())
            s_ClothScene.mesh->ReleaseDeviceBuffers(*device);
        DestroyObjectInstance(s_ClothScene.mesh);
    }
    if (s_ClothScene.material != nullptr)
        DestroyObjectInstance(s_ClothScene.material);
    s_ClothScene.mesh = nullptr;
    s_ClothScene.material = nullptr;
    if (s_ClothScene.physicsStarted)
    {
        if (s_ClothScene.ownClothService)
            DestroyClothModuleInterface();
        SetGlobalManagerByIndex(kGlobalManagerTimeManager, nullptr);
        SetGlobalManagerByIndex(kGlobalManagerPhysicsManager, nullptr);
        if (s_ClothScene.time != nullptr)
            DestroyObjectInstance(s_ClothScene.time);
        if (s_ClothScene.physics != nullptr)
            DestroyObjectInstance(s_ClothScene.physics);
        s_ClothScene.time = nullptr;
        s_ClothScene.physics = nullptr;
        CleanupPhysics();
        s_ClothScene.physicsStarted = false;
    }
    s_ClothScene.setUp.Stop();
    if (s_ClothScene.ownBehaviourManagers)
        DestroyBehaviourManagers();
    s_ClothScene.ownBehaviourManagers = false;
    s_ClothScene.frame.clear();
}
} // namespace

extern const GfxScene kSceneCloth;
const GfxScene kSceneCloth = {"cloth",
    "a skinned strip simulated by a Cloth with its top row fixed, hanging and swinging for 100 frames through the player's "
    "cloth frame (entries 114 and 115) and drawn by its SkinnedMeshRenderer",
    &RunCloth, &ReadClothResult, &DrawClothReference, &FinishCloth};
