// Scene "static-batch" (GL core and Vulkan): 200 cubes on the shader fixture's
// "Test/UnlitTexturedCull" (back faces culled, so a triangle whose winding batching got wrong
// shows the cube's far side or nothing), each face's uv at the centre of its own texel of a 4 x 4
// palette sampled nearest, so that one material serves all; the cubes are rotated, scaled (some
// non-uniformly, every fifth mirrored in x) and hang under two batch roots. Frame 1 draws them as
// 200 MeshRenderers, each in a draw of its own. Frame 2 emulates the scripts' static batching: per
// root, the renderers' meshes with their root-relative matrices go through the two
// static-batching calls, each MeshFilter then shows the combined mesh and each renderer keeps its
// one-sub-mesh range and its root. Both frames are drawn by a camera (the fixed view and
// projection as its matrices) through the render manager, whose forward loop joins a combined
// mesh's ranges into one draw; the draw calls are counted ("static-batch: batched draws D of M
// combined meshes"), and both frames are read back and compared. Frame 3 draws the cubes that are
// not mirrored with the script's instanced draw (the shader's instancing variant), the mirrored
// ones still from their static batches; it is compared with frame 1 and with the reference. The GL reference draws the cubes' CPU
// clip-space triangles through raw GL with the fixture's program; on Vulkan the harness's own path
// draws the same triangles. "edges.png" marks the pixels within one pixel of a projected cube edge,
// where rasterisation may differ.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/RenderNodes/DeviceIntermediateRenderer.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Textures/GfxTextureSamplerSettings.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Core/GraphicsScriptDraws.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Culling/Tests/RegistryFlattenRun.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Meshes/VertexData.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"
#include "Runtime/Rendering/Renderers/MeshFilter.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Rendering/Shaders/ErrorShader.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneCubeRig.h"
#include "Tests/GfxScene/GfxSceneCubeSceneSteps.h"
#include "Tests/GfxScene/GfxSceneDirectGL.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneRendererObjectModel.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"
#include "Tests/GfxScene/GfxSceneVulkanReference.h"
#include "Tests/GfxScene/Shaders/SampleGameReference.frag.h"
#include "Tests/GfxScene/Shaders/SampleGameReference.vert.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"
#include "Tests/ShaderFixtures/UnlitTexturedFixtureShader.h"

namespace
{
constexpr float kStaticBatchSceneClear[4] = {0.0f, 0.0f, 0.0f, 1.0f};
// The camera's clear flags: the solid background colour.
constexpr uint32_t kStaticBatchSceneSolidColor = 2;
constexpr int32_t kStaticBatchSceneCubes = 200;
constexpr int32_t kStaticBatchSceneColumns = 20;
constexpr int32_t kStaticBatchSceneRoots = 2;
constexpr int32_t kStaticBatchScenePaletteSide = 4;
constexpr uint32_t kStaticBatchSceneCubeVertices = 24;
constexpr int32_t kStaticBatchSceneTexCoord0 = 3;
// The roots' world positions; cubes of the lower five rows hang under the first.
constexpr float kStaticBatchSceneRootPositions[kStaticBatchSceneRoots][3] = {{-0.5f, -0.25f, 0.25f}, {0.5f, 0.25f, -0.25f}};


// Six distinct face colours and ten more texels of the palette.
void StaticBatchSceneTexel(int32_t texel, uint8_t (&rgba)[4])
{
    static const uint8_t kFaces[6][3] = {{230, 40, 40}, {40, 200, 60}, {50, 70, 230}, {240, 220, 40}, {40, 220, 220}, {220, 60, 220}};
    if (texel < 6)
        std::memcpy(rgba, kFaces[texel], 3);
    else
        rgba[0] = rgba[1] = rgba[2] = uint8_t(16 * texel);
    rgba[3] = 255;
}
std::vector<uint8_t> StaticBatchScenePalette()
{
    std::vector<uint8_t> bytes;
    for (int32_t texel = 0; texel < kStaticBatchScenePaletteSide * kStaticBatchScenePaletteSide; ++texel)
    {
        uint8_t rgba[4];
        StaticBatchSceneTexel(texel, rgba);
        bytes.insert(bytes.end(), rgba, rgba + 4);
    }
    return bytes;
}

// The unit cube: four vertices per face, face f's uv at the centre of texel f.
void StaticBatchSceneCubeVertex(uint32_t v, float (&position)[3], float (&uv)[2])
{
    const uint32_t face = v / 4;
    const uint32_t axis = face / 2;
    position[(axis + 1) % 3] = (v & 1) ? 0.5f : -0.5f;
    position[(axis + 2) % 3] = (v & 2) ? 0.5f : -0.5f;
    position[axis] = face % 2 == 0 ? 0.5f : -0.5f;
    uv[0] = (float(face % kStaticBatchScenePaletteSide) + 0.5f) / kStaticBatchScenePaletteSide;
    uv[1] = (float(face / kStaticBatchScenePaletteSide) + 0.5f) / kStaticBatchScenePaletteSide;
}
// Every face clockwise seen from outside, the front face under the culled shader: the corners
// of the faces on the positive side of their axis run the other way round.
std::vector<uint16_t> StaticBatchSceneCubeIndices()
{
    std::vector<uint16_t> indices;
    for (uint16_t face = 0; face < 6; ++face)
    {
        static const uint16_t kPositiveSide[6] = {0, 2, 1, 2, 3, 1}, kNegativeSide[6] = {0, 1, 2, 2, 1, 3};
        for (const uint16_t corner : face % 2 == 0 ? kPositiveSide : kNegativeSide)
            indices.push_back(uint16_t(face * 4 + corner));
    }
    return indices;
}

/// One cube's placement under its root.
struct StaticBatchSceneCube
{
    int32_t root;
    Vector3f localPosition;
    Quaternionf rotation;
    Vector3f scale;
};
StaticBatchSceneCube StaticBatchSceneCubeAt(int32_t index)
{
    StaticBatchSceneCube cube;
    const int32_t column = index % kStaticBatchSceneColumns;
    const int32_t row = index / kStaticBatchSceneColumns;
    cube.root = row < 5 ? 0 : 1;
    const float* root = kStaticBatchSceneRootPositions[cube.root];
    cube.localPosition = Vector3f(-3.8f + 0.4f * float(column) - root[0], -1.8f + 0.4f * float(row) - root[1], -root[2]);
    const Vector3f axis(1.0f + float(index % 3), 1.0f + float(index % 5), 1.0f + float(index % 2));
    cube.rotation = AxisAngleToQuaternion(axis * (1.0f / std::sqrt(Dot(axis, axis))), 0.3f + 0.17f * float(index % 7));
    const float size = 0.14f + 0.01f * float(index % 4);
    cube.scale = Vector3f(index % 5 == 2 ? -size : size, index % 3 == 0 ? 0.8f * size : size, size);
    return cube;
}
Matrix4x4f StaticBatchSceneRootMatrix(int32_t root)
{
    Matrix4x4f matrix = Matrix4x4f::identity;
    for (int axis = 0; axis < 3; ++axis)
        matrix.Get(axis, 3) = kStaticBatchSceneRootPositions[root][axis];
    return matrix;
}
// Object to world, composed here from the placement.
Matrix4x4f StaticBatchSceneWorld(int32_t index)
{
    const StaticBatchSceneCube cube = StaticBatchSceneCubeAt(index);
    Matrix4x4f local;
    local.SetTRS(cube.localPosition, cube.rotation, cube.scale);
    return StaticBatchSceneRootMatrix(cube.root) * local;
}

struct StaticBatchSceneState
{
    SceneShaderData data;
    Shader* shader = nullptr;
    Texture2D* palette = nullptr;
    Mesh* cube = nullptr;
    Mesh* combined[kStaticBatchSceneRoots] = {};
    Material* material = nullptr;
    Material* instancedMaterial = nullptr;
    Camera* camera = nullptr;
    GameObject* roots[kStaticBatchSceneRoots] = {};
    std::vector<GameObject*> cubes;
    RegistryFlattenRun* run = nullptr;
    RenderNodeQueue* queue = nullptr;
    SceneRendererObjectModel objectModel;
    std::vector<uint8_t> frame;
    // The frame as read back, on either device.
    std::vector<uint8_t> captured;
    int32_t drawCallsBefore = 0;
} s_StaticBatchScene;

Transform& StaticBatchSceneTransform(GameObject& gameObject)
{
    return *static_cast<Transform*>(FindComponentOfType(gameObject, *Transform::GetClassTypeRecord()));
}

Mesh* MakeStaticBatchSceneCube()
{
    auto* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    mesh->SetName("StaticBatchCube");
    mesh->ResizeVertices(kStaticBatchSceneCubeVertices, 0x01 | (1u << kStaticBatchSceneTexCoord0));
    VertexData& data = mesh->GetGeometry().m_VertexData;
    for (uint32_t v = 0; v < kStaticBatchSceneCubeVertices; ++v)
    {
        float position[3], uv[2];
        StaticBatchSceneCubeVertex(v, position, uv);
        std::memcpy(data.GetChannelDataPtr(0) + size_t(v) * data.GetChannelStride(0), position, sizeof(position));
        std::memcpy(data.GetChannelDataPtr(kStaticBatchSceneTexCoord0) + size_t(v) * data.GetChannelStride(kStaticBatchSceneTexCoord0),
            uv, sizeof(uv));
    }
    const std::vector<uint16_t> indices = StaticBatchSceneCubeIndices();
    mesh->SetIndices16(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles, true);
    mesh->RecalculateBounds();
    return mesh;
}

GameObject* MakeStaticBatchSceneNode(GfxSceneContext& context, const char* name, bool withRenderer)
{
    auto* gameObject = static_cast<GameObject*>(CreateObjectOfType(GameObject::GetClassTypeRecord()));
    gameObject->Reset();
    gameObject->SetName(name);
    std::vector<const TypeRecord*> types = {Transform::GetClassTypeRecord()};
    if (withRenderer)
        types.insert(types.end(), {MeshFilter::GetClassTypeRecord(), MeshRenderer::GetClassTypeRecord()});
    for (const TypeRecord* type : types)
    {
        core::string error;
        if (gameObject->CreateAndAttachComponent(type, nullptr, nullptr, &error) == nullptr)
        {
            context.Log("static-batch: a component did not attach: %s\n", error.c_str());
            DestroyObjectInstance(gameObject);
            return nullptr;
        }
    }
    return gameObject;
}

bool BuildStaticBatchScene(GfxSceneContext& context)
{
    StaticBatchSceneState& scene = s_StaticBatchScene;
    scene.cube = MakeStaticBatchSceneCube();
    scene.palette = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
    if (!scene.palette->CreatePixelStorage(kStaticBatchScenePaletteSide, kStaticBatchScenePaletteSide, kTexFormatRGBA32, 0, 1, -1, 0))
    {
        context.Log("static-batch: the palette's storage was refused\n");
        return false;
    }
    const std::vector<uint8_t> texels = StaticBatchScenePalette();
    std::memcpy(scene.palette->GetPixelData()->GetBytes(), texels.data(), texels.size());
    scene.palette->SetFilterMode(kTexFilterNearest);
    scene.palette->SetWrapMode(kTexWrapClamp);
    scene.palette->Apply(false, false);
    scene.material = Material::CreateMaterial(scene.shader, 0);
    if (scene.material == nullptr)
        return false;
    scene.material->SetColor(PropertyNameToId("_Color"), Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
    scene.material->SetTexture(PropertyNameToId("_MainTex"), scene.palette);

    for (int32_t root = 0; root < kStaticBatchSceneRoots; ++root)
    {
        scene.roots[root] = MakeStaticBatchSceneNode(context, root == 0 ? "BatchRootA" : "BatchRootB", false);
        if (scene.roots[root] == nullptr)
            return false;
        const float* position = kStaticBatchSceneRootPositions[root];
        StaticBatchSceneTransform(*scene.roots[root]).SetLocalPosition(Vector3f(position[0], position[1], position[2]));
        scene.roots[root]->Activate();
    }
    for (int32_t index = 0; index < kStaticBatchSceneCubes; ++index)
    {
        const StaticBatchSceneCube placement = StaticBatchSceneCubeAt(index);
        GameObject* gameObject = MakeStaticBatchSceneNode(context, "StaticBatchCube", true);
        if (gameObject == nullptr)
            return false;
        scene.cubes.push_back(gameObject);
        auto* filter = static_cast<MeshFilter*>(FindComponentOfType(*gameObject, *MeshFilter::GetClassTypeRecord()));
        auto* renderer = static_cast<MeshRenderer*>(FindComponentOfType(*gameObject, *MeshRenderer::GetClassTypeRecord()));
        filter->SetMesh(scene.cube);
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(scene.material->GetInstanceID(), 0);
        Transform& transform = StaticBatchSceneTransform(*gameObject);
        if (!transform.SetParent(&StaticBatchSceneTransform(*scene.roots[placement.root]), 2))
        {
            context.Log("static-batch: the hierarchy was not built\n");
            return false;
        }
        transform.SetLocalScale(placement.scale);
        transform.SetLocalRotation(placement.rotation);
        transform.SetLocalPosition(placement.localPosition);
        gameObject->Activate();
    }
    return true;
}

// The renderer update and one flatten of every registered renderer; the node count.
uint32_t FlattenStaticBatchScene()
{
    RendererRegistry& registry = GetRendererRegistry();
    RegistryFlattenRun::UpdateRenderers(registry);
    registry.SetBusy(true);
    const uint32_t nodes = s_StaticBatchScene.run->Flatten(registry, *s_StaticBatchScene.queue, 1);
    registry.SetBusy(false);
    registry.ApplyPendingChanges();
    return nodes;
}

// One frame, drawn by the camera through the render manager as a game's frame is. Answers the
// executing device's draw calls of the frame.
bool DrawStaticBatchSceneFrame(GfxSceneContext& context, int32_t& drawCalls)
{
    GfxDevice& device = *context.device;
    RegistryFlattenRun::UpdateRenderers(GetRendererRegistry());
    BeginSceneBackBufferFrame(context, device);
    device.BeginFrameStats();
    GetRenderManager()->RenderCameras(0);
    device.EndFrameStats();
    const bool vulkan = context.deviceName == "vulkan";
    const bool ended = EndSceneFrame(context, device, vulkan, "static-batch", s_StaticBatchScene.frame);
    // A threaded device's worker counts the draws: they are all in once it has finished the frame.
    // The Vulkan back buffer is read after it, for the comparison of the two frames.
    if (vulkan)
    {
        device.FinishRendering();
        s_StaticBatchScene.captured.assign(size_t(context.width) * size_t(context.height) * 4, 0);
        if (!device.CaptureScreenshot(0, 0, context.width, context.height, s_StaticBatchScene.captured.data()))
        {
            context.Log("static-batch: CaptureScreenshot failed\n");
            return false;
        }
    }
    else
        s_StaticBatchScene.captured = s_StaticBatchScene.frame;
    // The counters run on across frames: this frame's draws are what they gained.
    GfxDevice* executing = GetExecutingGfxDevice();
    const int32_t total = (executing != nullptr ? executing : &device)->GetFrameStats().GetCounters().m_DrawCalls;
    drawCalls = total - s_StaticBatchScene.drawCallsBefore;
    s_StaticBatchScene.drawCallsBefore = total;
    return ended;
}

// The scripts' side of static batching, per root: the vertices of its renderers' meshes in the
// root's space, one sub-mesh per renderer, then each renderer shows its range of the result.
bool BatchStaticBatchScene(GfxSceneContext& context)
{
    StaticBatchSceneState& scene = s_StaticBatchScene;
    for (int32_t root = 0; root < kStaticBatchSceneRoots; ++root)
    {
        std::vector<GameObject*> members;
        for (int32_t index = 0; index < kStaticBatchSceneCubes; ++index)
            if (StaticBatchSceneCubeAt(index).root == root)
                members.push_back(scene.cubes[size_t(index)]);
        const std::string name = std::string("Combined Mesh (root: ") + scene.roots[root]->GetName() + ")";
        scene.combined[root] = CombineGfxSceneStaticBatch(StaticBatchSceneTransform(*scene.roots[root]), members, name.c_str());
        if (scene.combined[root] == nullptr)
        {
            context.Log("static-batch: no combined mesh for root %d\n", root);
            return false;
        }
    }
    return true;
}

// Frame 3: the cubes that are not mirrored drawn by the script's instanced draw of the cube mesh
// with their world matrices, on a copy of the material that enables instancing, their renderers
// off; the mirrored ones (an instanced draw has one winding for all its instances) still drawn by
// their renderers from the static batches. The intermediate renderer lives for this frame only.
bool DrawStaticBatchSceneInstancedFrame(GfxSceneContext& context, int32_t& instances, int32_t& drawCalls)
{
    StaticBatchSceneState& scene = s_StaticBatchScene;
    scene.instancedMaterial = Material::CreateMaterial(scene.shader, 0);
    if (scene.instancedMaterial == nullptr)
        return false;
    scene.instancedMaterial->SetColor(PropertyNameToId("_Color"), Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
    scene.instancedMaterial->SetTexture(PropertyNameToId("_MainTex"), scene.palette);
    scene.instancedMaterial->SetEnableInstancing(true);
    std::vector<Matrix4x4f> matrices;
    for (int32_t index = 0; index < kStaticBatchSceneCubes; ++index)
    {
        if (StaticBatchSceneCubeAt(index).scale.x < 0.0f)
            continue;
        GameObject& gameObject = *scene.cubes[size_t(index)];
        matrices.push_back(StaticBatchSceneTransform(gameObject).GetLocalToWorldMatrix());
        static_cast<MeshRenderer*>(FindComponentOfType(gameObject, *MeshRenderer::GetClassTypeRecord()))->SetEnabled(false);
    }
    instances = int32_t(matrices.size());
    ClearFrameIntermediateRenderers();
    if (!Graphics::DrawMeshInstanced(scene.cube, 0, scene.instancedMaterial, matrices.data(), instances, nullptr, 0, false, 0,
            nullptr))
    {
        context.Log("static-batch: the instanced draw made no renderer\n");
        return false;
    }
    const bool drawn = DrawStaticBatchSceneFrame(context, drawCalls);
    ClearFrameIntermediateRenderers();
    return drawn;
}

bool RunStaticBatchScene(GfxSceneContext& context)
{
    StaticBatchSceneState& scene = s_StaticBatchScene;
    const bool vulkan = context.deviceName == "vulkan";
    if (!vulkan && context.deviceName != "glcore")
    {
        context.Log("static-batch: the fixture's programs are desktop GLSL and SPIR-V; run it on glcore or vulkan\n");
        return false;
    }
    if (!scene.data.Start(context))
        return false;
    LoadErrorShader();
    scene.shader = dynamic_cast<Shader*>(scene.data.LoadFixtureObject(kShaderFixtureUnlitTexturedCull));
    if (scene.shader == nullptr || !scene.shader->IsSupported())
    {
        context.Log("static-batch: Test/UnlitTexturedCull did not load as a supported shader from %s\n", kShaderFixtureFileName);
        return false;
    }
    StartGfxSceneRenderer(context, scene.objectModel);
    scene.run = new RegistryFlattenRun();
    scene.queue = new RenderNodeQueue();
    if (!BuildStaticBatchScene(context))
        return false;
    // The camera sees the scene through the fixed view and projection the reference draws with;
    // its own pose and field of view (which only have to make it valid to render) give way to them.
    GfxSceneCubeView view{};
    view.fieldOfView = 60.0f;
    scene.camera = &MakeGfxSceneCubeCamera("StaticBatchCamera", 0.0f, kStaticBatchSceneSolidColor, 0, kStaticBatchSceneClear,
        view, 0.1f, 10.0f);
    scene.camera->GetGameObjectPtr()->Activate();
    scene.camera->SetWorldToCameraMatrix(SceneFixedCameraView());
    scene.camera->SetProjectionMatrix(SceneFixedCameraProjection());

    const uint32_t separateNodes = FlattenStaticBatchScene();
    int32_t separateDraws = 0;
    std::vector<uint8_t> separate;
    if (!DrawStaticBatchSceneFrame(context, separateDraws))
        return false;
    separate = scene.captured;
    context.Log("static-batch: separate nodes %u draws %d\n", separateNodes, separateDraws);

    if (!BatchStaticBatchScene(context))
        return false;
    const uint32_t batchedNodes = FlattenStaticBatchScene();
    int32_t batchedDraws = 0;
    if (!DrawStaticBatchSceneFrame(context, batchedDraws))
        return false;
    context.Log("static-batch: batched nodes %u\n", batchedNodes);
    context.Log("static-batch: batched draws %d of %d combined meshes\n", batchedDraws, kStaticBatchSceneRoots);
    context.Log("static-batch: the batched frame equals the separate one: %d\n", scene.captured == separate ? 1 : 0);

    int32_t instances = 0;
    int32_t instancedDraws = 0;
    if (!DrawStaticBatchSceneInstancedFrame(context, instances, instancedDraws))
        return false;
    context.Log("static-batch: instanced %d cubes, the frame's draws %d\n", instances, instancedDraws);
    context.Log("static-batch: the instanced frame equals the separate one: %d\n", scene.captured == separate ? 1 : 0);
    return true;
}

bool ReadStaticBatchSceneResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_StaticBatchScene.frame, context.width, context.height);
    return true;
}

/// Every cube's triangles in clip space (x, y, z, w, u, v per vertex), as the camera sees them.
std::vector<float> StaticBatchSceneClipTriangles()
{
    const Matrix4x4f viewProjection = SceneFixedCameraProjection() * SceneFixedCameraView();
    const std::vector<uint16_t> indices = StaticBatchSceneCubeIndices();
    std::vector<float> vertices;
    for (int32_t index = 0; index < kStaticBatchSceneCubes; ++index)
    {
        const Matrix4x4f clip = viewProjection * StaticBatchSceneWorld(index);
        for (const uint16_t vertex : indices)
        {
            float position[3], uv[2];
            StaticBatchSceneCubeVertex(vertex, position, uv);
            const Vector3f p = clip.MultiplyPoint3(Vector3f(position[0], position[1], position[2]));
            vertices.insert(vertices.end(), {p.x, p.y, p.z, 1.0f, uv[0], uv[1]});
        }
    }
    return vertices;
}

double StaticBatchSceneSegmentDistance(double px, double py, double ax, double ay, double bx, double by)
{
    const double dx = bx - ax, dy = by - ay;
    const double length = dx * dx + dy * dy;
    const double t = length > 0.0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / length, 0.0, 1.0) : 0.0;
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// "edges.png": opaque white within one pixel of any projected cube edge.
bool WriteStaticBatchSceneEdges(GfxSceneContext& context)
{
    const int32_t width = context.width, height = context.height;
    ComparedImage edges;
    edges.width = uint32_t(width);
    edges.height = uint32_t(height);
    edges.rgba.assign(size_t(width) * size_t(height) * 4, 0);
    const std::vector<float> triangles = StaticBatchSceneClipTriangles();
    const auto toPixel = [&](size_t vertex, double& x, double& y) {
        x = (double(triangles[vertex * 6]) * 0.5 + 0.5) * width;
        y = (0.5 - double(triangles[vertex * 6 + 1]) * 0.5) * height;
    };
    for (size_t first = 0; first + 3 <= triangles.size() / 6; first += 3)
        for (size_t corner = 0; corner < 3; ++corner)
        {
            double ax, ay, bx, by;
            toPixel(first + corner, ax, ay);
            toPixel(first + (corner + 1) % 3, bx, by);
            const int32_t x0 = std::max(0, int32_t(std::floor(std::min(ax, bx))) - 2);
            const int32_t x1 = std::min(width - 1, int32_t(std::ceil(std::max(ax, bx))) + 2);
            const int32_t y0 = std::max(0, int32_t(std::floor(std::min(ay, by))) - 2);
            const int32_t y1 = std::min(height - 1, int32_t(std::ceil(std::max(ay, by))) + 2);
            for (int32_t y = y0; y <= y1; ++y)
                for (int32_t x = x0; x <= x1; ++x)
                    if (StaticBatchSceneSegmentDistance(x + 0.5, y + 0.5, ax, ay, bx, by) <= 1.0)
                        std::fill_n(&edges.rgba[(size_t(y) * size_t(width) + size_t(x)) * 4], 4, uint8_t(255));
        }
    std::string error;
    if (!WritePngImage(context.outFolder + "/edges.png", edges, error))
    {
        context.Log("static-batch: edges.png: %s\n", error.c_str());
        return false;
    }
    return true;
}

// GL: the clip-space triangles through the fixture's program with identity matrices.
bool DrawStaticBatchSceneReference(GfxSceneContext& context, ComparedImage& image)
{
    if (!WriteStaticBatchSceneEdges(context))
        return false;
    GLApiWrapper& gl = *context.gl;
    ReferenceProgram program;
    if (!MakeReferenceProgram(gl, GetUnlitTexturedFixtureGLSL(), context.level, program))
    {
        context.Log("static-batch: the reference program did not build\n");
        return false;
    }
    const GLuint vertexArray = BeginDepthTestedReference(gl, context, kStaticBatchSceneClear);

    const std::vector<uint8_t> texels = StaticBatchScenePalette();
    gl.glActiveTexture(GL_TEXTURE0);
    const GLuint texture = MakeReferenceTextureWithTexels(gl, kStaticBatchScenePaletteSide, kStaticBatchScenePaletteSide,
        texels.data(), false);
    BindReferenceTexture(gl, texture);

    // Positions (x, y, z of the clip position, w being 1) and uvs, as separate arrays.
    const std::vector<float> triangles = StaticBatchSceneClipTriangles();
    const size_t vertexCount = triangles.size() / 6;
    std::vector<float> positions, uvs;
    for (size_t v = 0; v < vertexCount; ++v)
    {
        positions.insert(positions.end(), &triangles[v * 6], &triangles[v * 6] + 3);
        uvs.insert(uvs.end(), &triangles[v * 6 + 4], &triangles[v * 6 + 4] + 2);
    }
    gl.glUseProgram(program.program);
    GLuint buffers[2] = {};
    gl.glGenBuffers(2, buffers);
    const GLint position = gl.glGetAttribLocation(program.program, "in_POSITION0");
    const GLint uv = gl.glGetAttribLocation(program.program, "in_TEXCOORD0");
    gl.glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(positions.size() * 4), positions.data(), GL_STATIC_DRAW);
    gl.glEnableVertexAttribArray(GLuint(position));
    gl.glVertexAttribPointer(GLuint(position), 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    gl.glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
    gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(uvs.size() * 4), uvs.data(), GL_STATIC_DRAW);
    gl.glEnableVertexAttribArray(GLuint(uv));
    gl.glVertexAttribPointer(GLuint(uv), 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    gl.glUniform1i(gl.glGetUniformLocation(program.program, "_MainTex"), 0);
    SetReferenceIdentityMatrix(gl, program.program, "hlslcc_mtx4x4quelt_MatrixVP");
    SetReferenceIdentityMatrix(gl, program.program, "hlslcc_mtx4x4quelt_ObjectToWorld");
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    gl.glUniform4fv(gl.glGetUniformLocation(program.program, "_Color"), 1, white);
    gl.glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertexCount));
    gl.glDisableVertexAttribArray(GLuint(position));
    gl.glDisableVertexAttribArray(GLuint(uv));
    const bool read = ReadFramebufferImage(gl, 0, context.width, context.height, image);
    gl.glDisable(GL_DEPTH_TEST);
    gl.glUseProgram(0);
    gl.glBindVertexArray(0);
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    gl.glDeleteTextures(1, &texture);
    gl.glDeleteBuffers(2, buffers);
    gl.glDeleteVertexArrays(1, &vertexArray);
    gl.glDeleteProgram(program.program);
    return read;
}

// Vulkan: the same triangles through the harness's own path (uvs at texel centres, so its
// bilinear sampling reads exactly the texel).
bool DrawStaticBatchSceneVulkanReference(GfxSceneContext& context, ComparedImage& image)
{
    if (!WriteStaticBatchSceneEdges(context))
        return false;
    const std::vector<float> vertices = StaticBatchSceneClipTriangles();
    const std::vector<uint8_t> texels = StaticBatchScenePalette();
    SceneVulkanTexturedMeshes draw;
    draw.width = context.width;
    draw.height = context.height;
    std::copy(std::begin(kStaticBatchSceneClear), std::end(kStaticBatchSceneClear), draw.clear);
    draw.vertexCode = kSampleGameReference_vert;
    draw.vertexBytes = sizeof(kSampleGameReference_vert);
    draw.fragmentCode = kSampleGameReference_frag;
    draw.fragmentBytes = sizeof(kSampleGameReference_frag);
    draw.vertices = vertices.data();
    draw.vertexCount = uint32_t(vertices.size() / 6);
    draw.textures.push_back({kStaticBatchScenePaletteSide, kStaticBatchScenePaletteSide, texels.data()});
    SceneVulkanTexturedMeshes::Draw all;
    all.firstVertex = 0;
    all.vertexCount = draw.vertexCount;
    draw.draws.push_back(all);
    std::string error;
    if (context.vulkanReference == nullptr || !context.vulkanReference->DrawTexturedMeshes(draw, image, error))
    {
        context.Log("static-batch: the Vulkan reference failed: %s\n", error.c_str());
        return false;
    }
    return true;
}

void FinishStaticBatchScene(GfxSceneContext& context)
{
    StaticBatchSceneState& scene = s_StaticBatchScene;
    if (scene.camera != nullptr)
        DestroyGameObject(*scene.camera->GetGameObjectPtr());
    if (scene.queue != nullptr)
        scene.queue->Cleanup();
    for (GameObject* root : scene.roots)
        if (root != nullptr && StaticBatchSceneTransform(*root).GetHierarchy() != nullptr)
            ReleaseTransformHierarchy(StaticBatchSceneTransform(*root));
    std::vector<GameObject*> gameObjects = scene.cubes;
    gameObjects.insert(gameObjects.end(), std::begin(scene.roots), std::end(scene.roots));
    for (GameObject*& gameObject : gameObjects)
        DestroyGfxSceneCubeObject(gameObject);
    ClearFrameIntermediateRenderers();
    for (Material* material : {scene.material, scene.instancedMaterial})
        if (material != nullptr)
            DestroyObjectInstance(material);
    if (scene.palette != nullptr)
        DestroyObjectInstance(scene.palette);
    for (Mesh* mesh : {scene.cube, scene.combined[0], scene.combined[1]})
    {
        if (mesh == nullptr)
            continue;
        mesh->ReleaseDeviceBuffers(*context.device);
        DestroyObjectInstance(mesh);
    }
    delete scene.queue;
    delete scene.run;
    StopGfxSceneRenderer({}, scene.objectModel, scene.data);
    scene = StaticBatchSceneState();
}
} // namespace

extern const GfxScene kSceneStaticBatch;
const GfxScene kSceneStaticBatch = {"static-batch",
    "200 cubes under two batch roots drawn by a camera as separate mesh renderers, then statically batched into combined "
    "meshes, which the camera's forward loop draws one draw each, then (but for the mirrored ones) by one instanced draw",
    &RunStaticBatchScene, &ReadStaticBatchSceneResult, &DrawStaticBatchSceneReference, &FinishStaticBatchScene,
    &DrawStaticBatchSceneVulkanReference};
