// Scene "skinning" (GL core and Vulkan): two SkinnedMeshRenderers draw the two-bone test cylinder
// on the shader fixture's "Test/Color", seen by a perspective Camera. The left one has its blend
// shape "Bulge" at 50, so it is always skinned on the CPU; the right one has no blend shape
// active, so with --skin gpu it is skinned by the device where the device can (GL's transform
// feedback), else on the CPU too. Two frames run as the player's do: the renderer update (the
// skinned bounds reach the culling from there), the skinned renderers' player-loop step, the
// cameras' render (culling, then the forward loop drawing the render nodes) and the end-of-frame
// visibility. In frame 1 the cylinders are bent by 20 degrees; they become visible in its culling
// and are skinned at their first render node. Before frame 2 the joints bend to 40 degrees, and
// only the player-loop step skins them again: the render nodes of visible renderers draw what it
// wrote. A third cylinder stands 14 units to the right, outside the view: its bounds keep it out
// of the culling's visible set, so nothing skins it. The frame read back is frame 2. The GL
// reference skins the cylinder's source data at 40 degrees in double precision itself, projects
// it with the camera's pose by the harness's own algebra and draws the triangles by raw GL with
// the same program; "edges.png" marks the pixels within a pixel of a triangle edge, where
// rasterisation may differ. Log lines (the path each
// renderer's vertices took in that frame, and whether the off-camera one was skinned):
// "skinning: frame 1 left cpu, right gpu"
// "skinning: frame 1 off-camera renderer not skinned"
// "skinning: frame 2 left cpu, right gpu"
// "skinning: frame 2 off-camera renderer not skinned"
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Geometry/GfxBuffer.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Culling/Tests/RegistryFlattenRun.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshDrawData.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"
#include "Runtime/Rendering/Renderers/Tests/RendererClassesMessageTable.h"
#include "Runtime/Rendering/Shaders/ErrorShader.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Rendering/Skinning/Tests/SkinnedCylinderFixture.h"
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
constexpr float kSkinningSceneClear[4] = {0.0f, 0.0f, 0.0f, 1.0f};
constexpr float kSkinningSceneColor[4] = {0.875f, 0.625f, 0.25f, 1.0f};
// Frame 1's bend, then frame 2's (the reference's).
constexpr float kSkinningSceneFirstBendDegrees = 20.0f;
constexpr float kSkinningSceneBendDegrees = 40.0f;
constexpr float kSkinningSceneNear = 1.0f;
constexpr float kSkinningSceneFar = 20.0f;
constexpr uint32_t kSkinningSceneSolidColor = 2;
// The camera 8 units in front of the cylinders, looking at them down +z.
const GfxSceneCubeView kSkinningSceneView = {{{0.0, 0.0, -8.0}, {0.0, 1.0, 0.0}, 0.0, 1.0}, 60.0f};
constexpr float kSkinningSceneScale = 1.5f;
// The drawn cylinders; a third one stands outside the camera's view.
constexpr int32_t kSkinningSceneRenderers = 2;
constexpr int32_t kSkinningSceneRigCount = 3;
constexpr int32_t kSkinningSceneOffCameraRig = 2;

// Where each cylinder's root and lower bone stand and its "Bulge" weight.
struct SkinningScenePlacement
{
    float x;
    float y;
    float bulge;
    float rootX;
};
constexpr SkinningScenePlacement kSkinningScenePlacements[kSkinningSceneRigCount] = {{-2.0f, -3.0f, 50.0f, 0.0f},
    {1.0f, -3.0f, 0.0f, 0.0f}, {0.0f, -3.0f, 0.0f, 14.0f}};
constexpr const char* kSkinningSceneRigNames[kSkinningSceneRigCount] = {"SkinnedLeft", "SkinnedRight", "SkinnedOffCamera"};

struct SkinningSceneRig
{
    GameObject* root = nullptr;
    GameObject* lower = nullptr;
    GameObject* upper = nullptr;
    SkinnedMeshRenderer* renderer = nullptr;
};

struct SkinningScene
{
    GfxSceneSkinnedSetUp setUp;
    bool savedGpuSkinning = false;
    Material* material = nullptr;
    Mesh* mesh = nullptr;
    SkinningSceneRig rigs[kSkinningSceneRigCount];
    Camera* camera = nullptr;
    std::vector<uint8_t> frame;
} s_SkinningScene;

GameObject* MakeSkinningSceneNode(const char* name, GameObject* parent)
{
    auto* gameObject = static_cast<GameObject*>(CreateObjectOfType(GameObject::GetClassTypeRecord()));
    gameObject->Reset();
    gameObject->SetName(name);
    core::string error;
    auto* transform = static_cast<Transform*>(
        gameObject->CreateAndAttachComponent(Transform::GetClassTypeRecord(), nullptr, nullptr, &error));
    if (transform != nullptr && parent != nullptr)
    {
        transform->SetParent(parent->GetTransform(), 0);
        gameObject->SetActive(true);
    }
    return gameObject;
}

// The lower bone's world matrix and the upper bone's, as the harness computes them.
void SkinningSceneBoneMatrices(const SkinningScenePlacement& placement, Matrix4x4f out[2])
{
    Matrix4x4f bent[2];
    MakeSkinnedCylinderBentMatrices(kSkinningSceneBendDegrees, bent);
    // Lower bone: translate, then scale uniformly; the skin matrices are lower x bent (relative to
    // the lower bone, whose bind pose is the identity).
    double lower[16] = {};
    lower[0] = lower[5] = lower[10] = kSkinningSceneScale;
    lower[12] = placement.x;
    lower[13] = placement.y;
    lower[15] = 1.0;
    for (int32_t bone = 0; bone < 2; ++bone)
    {
        for (int32_t column = 0; column < 4; ++column)
            for (int32_t row = 0; row < 4; ++row)
            {
                double sum = 0.0;
                for (int32_t k = 0; k < 4; ++k)
                    sum += lower[row + 4 * k] * double(bent[bone].m_Data[k + 4 * column]);
                out[bone].m_Data[row + 4 * column] = float(sum);
            }
    }
}

void BendSkinningSceneRig(SkinningSceneRig& rig, float degrees)
{
    rig.upper->GetTransform()->SetLocalRotation(
        AxisAngleToQuaternion(Vector3f(0.0f, 0.0f, 1.0f), degrees * 3.14159265358979f / 180.0f));
}

bool BuildSkinningSceneRig(GfxSceneContext& context, int32_t index)
{
    SkinningSceneRig& rig = s_SkinningScene.rigs[index];
    const SkinningScenePlacement& placement = kSkinningScenePlacements[index];
    rig.root = MakeSkinningSceneNode(kSkinningSceneRigNames[index], nullptr);
    rig.root->GetTransform()->SetLocalPosition(Vector3f(placement.rootX, 0.0f, 0.0f));
    rig.lower = MakeSkinningSceneNode(kSkinnedCylinderBoneNames[0], rig.root);
    rig.upper = MakeSkinningSceneNode(kSkinnedCylinderBoneNames[1], rig.lower);
    rig.lower->GetTransform()->SetLocalPosition(Vector3f(placement.x, placement.y, 0.0f));
    rig.lower->GetTransform()->SetLocalScale(Vector3f(kSkinningSceneScale, kSkinningSceneScale, kSkinningSceneScale));
    rig.upper->GetTransform()->SetLocalPosition(Vector3f(0.0f, 1.0f, 0.0f));
    BendSkinningSceneRig(rig, kSkinningSceneFirstBendDegrees);
    core::string error;
    rig.renderer = static_cast<SkinnedMeshRenderer*>(
        rig.root->CreateAndAttachComponent(SkinnedMeshRenderer::GetClassTypeRecord(), nullptr, nullptr, &error));
    if (rig.renderer == nullptr)
    {
        context.Log("skinning: the SkinnedMeshRenderer did not attach: %s\n", error.c_str());
        return false;
    }
    rig.renderer->SetMesh(s_SkinningScene.mesh);
    const int32_t bones[2] = {rig.lower->GetTransform()->GetInstanceID(), rig.upper->GetTransform()->GetInstanceID()};
    rig.renderer->SetBones(bones, 2);
    rig.renderer->SetQuality(4);
    rig.renderer->SetBlendShapeWeight(0, placement.bulge);
    rig.renderer->SetMaterialCount(1);
    rig.renderer->SetMaterial(s_SkinningScene.material->GetInstanceID(), 0);
    rig.root->Activate();
    return true;
}

const char* SkinningScenePath(const SkinnedMeshRenderer& renderer)
{
    const SharedVertexBuffer* buffer = renderer.GetSkinnedVertexBuffer();
    // Transform-feedback skinning writes a buffer of the device's own usage code.
    return buffer != nullptr && buffer->m_Buffer != nullptr && buffer->m_Buffer->m_Desc.m_Mode == 3 ? "gpu" : "cpu";
}

// One frame as the player runs it: the renderer update before culling, the skinned renderers'
// player-loop step, the cameras, then the end-of-frame visibility.
bool DrawSkinningSceneFrame(GfxSceneContext& context, int32_t frameNumber)
{
    GfxDevice& device = *context.device;
    const bool vulkan = context.deviceName == "vulkan";
    RegistryFlattenRun::UpdateRenderers(GetRendererRegistry());
    const PlayerLoopFunction skinningStep = GetPlayerLoopSlots().entries[kPlayerLoopEntrySkinnedMeshSkinning];
    if (skinningStep == nullptr)
    {
        context.Log("skinning: the skinned renderers' player-loop step is not installed\n");
        return false;
    }
    skinningStep();
    BeginSceneBackBufferFrame(context, device);
    GetRenderManager()->RenderCameras(0);
    GetRendererRegistry().UpdateEndOfFrameVisibility();
    context.Log("skinning: frame %d left %s, right %s\n", frameNumber, SkinningScenePath(*s_SkinningScene.rigs[0].renderer),
        SkinningScenePath(*s_SkinningScene.rigs[1].renderer));
    // Culled by its bounds, it is neither skinned by the step nor given a render node.
    context.Log("skinning: frame %d off-camera renderer %s\n", frameNumber,
        s_SkinningScene.rigs[kSkinningSceneOffCameraRig].renderer->GetSkinnedVertexBuffer() == nullptr ? "not skinned" : "skinned");
    return EndSceneFrame(context, device, vulkan, "skinning", s_SkinningScene.frame);
}

bool RunSkinning(GfxSceneContext& context)
{
    if (!s_SkinningScene.setUp.Start(context, "skinning"))
        return false;
    PlayerSettings& settings = GetPlayerSettings();
    s_SkinningScene.savedGpuSkinning = settings.m_GpuSkinning;
    settings.m_GpuSkinning = context.skinMode == "gpu";

    s_SkinningScene.material = Material::CreateMaterial(s_SkinningScene.setUp.shader, 0);
    s_SkinningScene.material->SetColor(PropertyNameToId("_Color"),
        Vector4f(kSkinningSceneColor[0], kSkinningSceneColor[1], kSkinningSceneColor[2], kSkinningSceneColor[3]));
    s_SkinningScene.mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    MakeSkinnedCylinderMesh(*s_SkinningScene.mesh);
    s_SkinningScene.mesh->UpdateDeviceBuffers(*context.device);
    for (int32_t index = 0; index < kSkinningSceneRigCount; ++index)
        if (!BuildSkinningSceneRig(context, index))
            return false;
    s_SkinningScene.camera = &MakeGfxSceneCubeCamera("SkinningCamera", 0.0f, kSkinningSceneSolidColor, 0, kSkinningSceneClear,
        kSkinningSceneView, kSkinningSceneNear, kSkinningSceneFar);
    s_SkinningScene.camera->GetGameObjectPtr()->Activate();

    if (!DrawSkinningSceneFrame(context, 1))
        return false;
    for (SkinningSceneRig& rig : s_SkinningScene.rigs)
        BendSkinningSceneRig(rig, kSkinningSceneBendDegrees);
    return DrawSkinningSceneFrame(context, 2);
}

bool ReadSkinningResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_SkinningScene.frame, context.width, context.height);
    return true;
}

// The cylinders' triangles in window pixels from the harness's own skinning and projection.
GfxSceneWindowTriangles SkinningSceneWindowTriangles(const GfxSceneContext& context)
{
    const SkinnedCylinderData data = MakeSkinnedCylinderData();
    GfxSceneWindowTriangles triangles;
    for (int32_t index = 0; index < kSkinningSceneRenderers; ++index)
    {
        Matrix4x4f matrices[2];
        SkinningSceneBoneMatrices(kSkinningScenePlacements[index], matrices);
        const std::vector<SkinnedCylinderReferenceVertex> skinned =
            SkinCylinderReference(data, matrices, 4, kSkinningScenePlacements[index].bulge);
        const uint16_t first = uint16_t(triangles.positions.size() / 2);
        std::vector<double> world;
        for (const SkinnedCylinderReferenceVertex& vertex : skinned)
            world.insert(world.end(), vertex.position, vertex.position + 3);
        AppendGfxSceneWindowVertices(context, kSkinningSceneView, world.data(), skinned.size(), triangles);
        for (const uint16_t vertex : data.indices)
            triangles.indices.push_back(uint16_t(vertex + first));
    }
    return triangles;
}

bool DrawSkinningReference(GfxSceneContext& context, ComparedImage& image)
{
    const GfxSceneWindowTriangles triangles = SkinningSceneWindowTriangles(context);
    return WriteGfxSceneWindowTriangleEdges(context, triangles, "skinning") &&
           DrawGfxSceneWindowTriangles(context, triangles, kSkinningSceneColor, kSkinningSceneClear, image, "skinning");
}

void FinishSkinning(GfxSceneContext&)
{
    if (s_SkinningScene.camera != nullptr)
        DestroyGameObject(*s_SkinningScene.camera->GetGameObjectPtr());
    s_SkinningScene.camera = nullptr;
    if (GfxDevice* device = GetGfxDevice())
        device->SyncAllGeometryJobs();
    // Leaving the scene first, so that renderers drop what they hold; children before their parents.
    for (SkinningSceneRig& rig : s_SkinningScene.rigs)
    {
        if (rig.root == nullptr)
            continue;
        rig.root->SetActive(false);
        if (rig.root->GetTransform() != nullptr && rig.root->GetTransform()->GetHierarchy() != nullptr)
            ReleaseTransformHierarchy(*rig.root->GetTransform());
        for (GameObject** gameObject : {&rig.upper, &rig.lower, &rig.root})
            DestroyGfxSceneCubeObject(*gameObject);
        rig = SkinningSceneRig();
    }
    if (s_SkinningScene.mesh != nullptr)
    {
        if (GfxDevice* device = GetGfxDevice())
            s_SkinningScene.mesh->ReleaseDeviceBuffers(*device);
        DestroyObjectInstance(s_SkinningScene.mesh);
    }
    if (s_SkinningScene.material != nullptr)
        DestroyObjectInstance(s_SkinningScene.material);
    s_SkinningScene.mesh = nullptr;
    s_SkinningScene.material = nullptr;
    if (s_SkinningScene.setUp.objectModelStarted)
        GetPlayerSettings().m_GpuSkinning = s_SkinningScene.savedGpuSkinning;
    s_SkinningScene.setUp.Stop();
    s_SkinningScene.frame.clear();
}
} // namespace

extern const GfxScene kSceneSkinning;
const GfxScene kSceneSkinning = {"skinning",
    "two bent two-bone cylinders of skinned renderers, one with a blend shape (CPU) and one without (the device's skinning "
    "with --skin gpu), culled by a camera, skinned in the player-loop step and drawn by the camera's forward loop",
    &RunSkinning, &ReadSkinningResult, &DrawSkinningReference, &FinishSkinning};
