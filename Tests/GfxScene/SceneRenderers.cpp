// Scene "renderers" (GL core and Vulkan): a Transform hierarchy of three GameObjects, each with a
// MeshFilter and a MeshRenderer on an unlit material: a plane at the root and a cube under it on
// the shader fixture's "Test/Color", and a smaller cube under that one on "Test/UnlitTextured"
// with a 4 x 4 checker sampled nearest. The scene stands in for a camera with a
// fixed orthographic view and projection, runs the renderer update, flattens every registered
// renderer of the registry into render nodes and draws each node through its own draw callback
// with its material's pass:
//   frame 1, no workers: the child cube's mesh still has changes to upload, so the job pass defers
//     it and the main-thread pass gives its node ("renderers: frame 1 deferred N");
//   the root moved away for one renderer update: both children's node matrices and world bounds
//     (|M| · e around M · c) equal what the scene composes itself ("renderers: moved parent: K of 3
//     nodes match");
//   the root moved back: frame 2 with no workers and frame 3 with 7, each flattened under the
//     allocation-count hook ("renderers: frame F ... flatten allocations A (job pool J)", the job
//     system's own pooled records apart) and byte for byte the same as frame 1 ("renderers:
//     frame F equals frame 1: B");
//   saved with the shader fixture's shaders into one level file by the project's writer, every
//     object destroyed and the level loaded again as a scene: the loaded renderers give their
//     nodes again ("renderers: reloaded R renderers, nodes N"), and their frame, the last one, is
//     the frame compared with the reference ("renderers: the reloaded frame equals frame 1: B").
// The GL reference draws the same vertex arrays with the fixture's GLSL through raw GL, with object
// and view-projection matrices composed here from the transforms' local values; on Vulkan the
// harness's own Vulkan path draws them from the vertex index with the matrices composed in its
// vertex stage (the Vulkan frames are the window's, so the frame comparisons are GL's). Every
// value is a power of two or a small integer, so all paths reach the same floats.
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/GfxDevice/Textures/GfxTextureSamplerSettings.h"
#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLSLTestVariants.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Player/Loading/PreloadManager.h"
#include "Runtime/Player/Scenes/NativeSceneManager.h"
#include "Runtime/Player/Scenes/SceneLoading.h"
#include "Runtime/Player/Scenes/SceneRecord.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Culling/Tests/ExpectedWorldBounds.h"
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
#include "Tests/GfxScene/GfxSceneDirectGL.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneRendererObjectModel.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"
#include "Tests/GfxScene/GfxSceneVulkanReference.h"
#include "Tests/GfxScene/Shaders/RenderersReference.frag.h"
#include "Tests/GfxScene/Shaders/RenderersReference.vert.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"
#include "Tests/ShaderFixtures/UnlitTexturedFixtureShader.h"

namespace
{
constexpr float kRenderersClear[4] = {0.0f, 0.0f, 0.0f, 1.0f};
constexpr uint32_t kRenderersPositionChannel = 0x01;
constexpr int32_t kRenderersTexCoord0Index = 3;
constexpr uint32_t kRenderersTexCoord0Channel = 1u << kRenderersTexCoord0Index;
// The child cube's texture: 4 x 4 RGBA32, sampled nearest and clamped.
constexpr int32_t kRenderersTextureSide = 4;
constexpr int32_t kRenderersTexturedLevel = 2;
constexpr const char* kRenderersTextureName = "RenderersChecker";
constexpr int32_t kRenderersLevels = 3;
constexpr int32_t kRenderersWorkers = 7;
constexpr int32_t kRenderersMaxWarmFrames = 32;

// One level of the hierarchy: its mesh (0 the plane, 1 the cube), its local position and scale
// and its unlit colour.
struct RenderersLevel
{
    int32_t mesh;
    float position[3];
    float scale[3];
    float color[4];
};
const RenderersLevel kRenderersLevelTable[kRenderersLevels] = {
    {0, {-1.0f, -1.0f, -1.0f}, {4.0f, 4.0f, 1.0f}, {0.25f, 0.5f, 0.75f, 1.0f}},
    {1, {0.25f, 0.25f, 1.0f}, {0.5f, 0.5f, 1.0f}, {1.0f, 0.5f, 0.0f, 1.0f}},
    {1, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {1.0f, 1.0f, 1.0f, 1.0f}},
};
const char* const kRenderersLevelNames[kRenderersLevels] = {"Plane", "Cube", "ChildCube"};
// Where the root goes for the one renderer update whose nodes are checked.
constexpr float kRenderersMovedRoot[3] = {2.0f, 1.0f, 0.0f};


// The plane: a unit quad in the xy plane; the cube: 24 vertices, four per face.
std::vector<float> RenderersPlanePositions()
{
    std::vector<float> positions;
    for (uint32_t corner = 0; corner < 4; ++corner)
        for (const float value : {(corner & 1) ? 0.5f : -0.5f, (corner & 2) ? 0.5f : -0.5f, 0.0f})
            positions.push_back(value);
    return positions;
}
std::vector<float> RenderersCubePositions()
{
    std::vector<float> positions;
    for (uint32_t v = 0; v < 24; ++v)
    {
        const uint32_t face = v / 4;
        const uint32_t axis = face / 2;
        float position[3] = {};
        position[(axis + 1) % 3] = (v & 1) ? 0.5f : -0.5f;
        position[(axis + 2) % 3] = (v & 2) ? 0.5f : -0.5f;
        position[axis] = face % 2 == 0 ? 0.5f : -0.5f;
        positions.insert(positions.end(), position, position + 3);
    }
    return positions;
}
// Each face's corners across its two axes: (0, 0) to (1, 1).
std::vector<float> RenderersCubeUVs()
{
    std::vector<float> uvs;
    for (uint32_t v = 0; v < 24; ++v)
    {
        uvs.push_back((v & 1) ? 1.0f : 0.0f);
        uvs.push_back((v & 2) ? 1.0f : 0.0f);
    }
    return uvs;
}

// Texel (x, y), row y = 0 first: a checker of red 255 and 64, green 85 x, blue 85 y.
void RenderersTexel(int32_t x, int32_t y, uint8_t (&texel)[4])
{
    texel[0] = (x + y) % 2 == 0 ? 255 : 64;
    texel[1] = uint8_t(85 * x);
    texel[2] = uint8_t(85 * y);
    texel[3] = 255;
}
std::vector<uint8_t> RenderersTextureBytes()
{
    std::vector<uint8_t> bytes;
    for (int32_t y = 0; y < kRenderersTextureSide; ++y)
        for (int32_t x = 0; x < kRenderersTextureSide; ++x)
        {
            uint8_t texel[4];
            RenderersTexel(x, y, texel);
            bytes.insert(bytes.end(), texel, texel + 4);
        }
    return bytes;
}

std::vector<uint16_t> RenderersQuadIndices(uint16_t quads)
{
    std::vector<uint16_t> indices;
    for (uint16_t quad = 0; quad < quads; ++quad)
        for (const uint16_t corner : {0, 1, 2, 2, 1, 3})
            indices.push_back(uint16_t(quad * 4 + corner));
    return indices;
}

void WriteRenderersChannel(VertexData& data, int32_t channelIndex, const float* values, uint32_t components, uint32_t count)
{
    const ChannelInfo& channel = data.GetChannel(channelIndex);
    const StreamInfo& stream = data.GetStream(channel.stream);
    for (uint32_t v = 0; v < count; ++v)
        std::memcpy(data.GetDataPtr() + stream.offset + size_t(v) * stream.stride + channel.offset, values + v * components,
            components * 4);
}

// `uvs` empty: positions only.
Mesh* MakeRenderersMesh(const std::vector<float>& positions, const std::vector<float>& uvs, const std::vector<uint16_t>& indices,
    const AABB& bounds)
{
    auto* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    const uint32_t vertexCount = uint32_t(positions.size() / 3);
    mesh->ResizeVertices(vertexCount, kRenderersPositionChannel | (uvs.empty() ? 0u : kRenderersTexCoord0Channel));
    VertexData& data = mesh->GetGeometry().m_VertexData;
    WriteRenderersChannel(data, 0, positions.data(), 3, vertexCount);
    if (!uvs.empty())
        WriteRenderersChannel(data, kRenderersTexCoord0Index, uvs.data(), 2, vertexCount);
    dynamic_array<uint8_t> bytes(kMemVertexData);
    bytes.resize_uninitialized(indices.size() * 2);
    std::memcpy(bytes.data(), indices.data(), bytes.size());
    dynamic_array<SubMesh> subMeshes;
    SubMesh subMesh;
    subMesh.indexCount = uint32_t(indices.size());
    subMesh.vertexCount = vertexCount;
    subMesh.localAABB = bounds;
    subMeshes.push_back(subMesh);
    mesh->SetIndexData(bytes, subMeshes);
    mesh->GetGeometry().m_SubMeshes[0].localAABB = bounds;
    mesh->SetBounds(bounds);
    return mesh;
}

// Local to parent of a level: a translation after a scale.
Matrix4x4f RenderersLocalMatrix(const float (&position)[3], const float (&scale)[3])
{
    Matrix4x4f matrix = Matrix4x4f::identity;
    for (int axis = 0; axis < 3; ++axis)
    {
        matrix.Get(axis, axis) = scale[axis];
        matrix.Get(axis, 3) = position[axis];
    }
    return matrix;
}

// The three object-to-world matrices with the root at `rootPosition`, composed here.
void RenderersWorldMatrices(const float (&rootPosition)[3], Matrix4x4f (&world)[kRenderersLevels])
{
    for (int32_t level = 0; level < kRenderersLevels; ++level)
    {
        const RenderersLevel& entry = kRenderersLevelTable[level];
        const Matrix4x4f local = RenderersLocalMatrix(level == 0 ? rootPosition : entry.position, entry.scale);
        world[level] = level == 0 ? local : world[level - 1] * local;
    }
}

std::atomic<uint64_t> g_RenderersAllocations {0};
std::atomic<uint64_t> g_RenderersJobPoolAllocations {0};
// The hook hears every thread; only the flatten's threads count: this one and the job workers,
// which carry the process's thread name as it does (they set none of their own), not a threaded
// device's worker or the driver's threads, which name themselves and may finish the previous
// frame meanwhile. The job system's own pooled records (label Thread) are counted apart: its pool
// of job groups grows while a worker that claimed from the last group has not let go of it yet,
// which on a busy machine can outlast the next schedule.
char g_RenderersThreadName[16] = {};
void CountRenderersAllocation(size_t, MemLabelIdentifier label)
{
    char name[16] = {};
    if (pthread_getname_np(pthread_self(), name, sizeof(name)) != 0 || std::strcmp(name, g_RenderersThreadName) != 0)
        return;
    if (label == kMemThread)
        g_RenderersJobPoolAllocations.fetch_add(1, std::memory_order_relaxed);
    else
        g_RenderersAllocations.fetch_add(1, std::memory_order_relaxed);
}

struct RenderersScene
{
    SceneShaderData data;
    Shader* shader = nullptr;
    Shader* texturedShader = nullptr;
    Texture2D* texture = nullptr;
    Mesh* meshes[3] = {};  // the plane, the root's cube, the child cube's own cube
    Material* materials[kRenderersLevels] = {};
    GameObject* levels[kRenderersLevels] = {};
    RegistryFlattenRun* run = nullptr;
    RenderNodeQueue* queue = nullptr;
    bool madeJobQueue = false;
    bool madeSceneManager = false;
    std::vector<int32_t> levelShaders;
    SceneRendererObjectModel objectModel;
    std::vector<uint8_t> frame;
} s_Renderers;

Transform& RenderersTransform(GameObject& gameObject)
{
    return *static_cast<Transform*>(FindComponentOfType(gameObject, *Transform::GetClassTypeRecord()));
}

bool BuildRenderersHierarchy(GfxSceneContext& context)
{
    const AABB unit(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f));
    const AABB flat(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.0f));
    s_Renderers.meshes[0] = MakeRenderersMesh(RenderersPlanePositions(), {}, RenderersQuadIndices(1), flat);
    s_Renderers.meshes[1] = MakeRenderersMesh(RenderersCubePositions(), {}, RenderersQuadIndices(6), unit);
    s_Renderers.meshes[2] = MakeRenderersMesh(RenderersCubePositions(), RenderersCubeUVs(), RenderersQuadIndices(6), unit);
    s_Renderers.texture = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
    s_Renderers.texture->SetName(kRenderersTextureName);
    if (!s_Renderers.texture->CreatePixelStorage(kRenderersTextureSide, kRenderersTextureSide, kTexFormatRGBA32, 0, 1, -1, 0))
    {
        context.Log("renderers: the texture's storage was refused\n");
        return false;
    }
    const std::vector<uint8_t> texels = RenderersTextureBytes();
    std::memcpy(s_Renderers.texture->GetPixelData()->GetBytes(), texels.data(), texels.size());
    s_Renderers.texture->SetFilterMode(kTexFilterNearest);
    s_Renderers.texture->SetWrapMode(kTexWrapClamp);
    s_Renderers.texture->Apply(false, false);
    // The child cube's mesh keeps its changes until the main-thread pass uploads it.
    s_Renderers.meshes[0]->UpdateDeviceBuffers(*context.device);
    s_Renderers.meshes[1]->UpdateDeviceBuffers(*context.device);
    const int32_t colorName = PropertyNameToId("_Color");
    GameObject* parent = nullptr;
    for (int32_t level = 0; level < kRenderersLevels; ++level)
    {
        const RenderersLevel& entry = kRenderersLevelTable[level];
        const bool textured = level == kRenderersTexturedLevel;
        Material* material = Material::CreateMaterial(textured ? s_Renderers.texturedShader : s_Renderers.shader, 0);
        if (material == nullptr)
            return false;
        material->SetColor(colorName, Vector4f(entry.color[0], entry.color[1], entry.color[2], entry.color[3]));
        if (textured)
            material->SetTexture(PropertyNameToId("_MainTex"), s_Renderers.texture);
        s_Renderers.materials[level] = material;

        auto* gameObject = static_cast<GameObject*>(CreateObjectOfType(GameObject::GetClassTypeRecord()));
        gameObject->Reset();
        gameObject->SetName(kRenderersLevelNames[level]);
        s_Renderers.levels[level] = gameObject;
        for (const TypeRecord* type :
            {Transform::GetClassTypeRecord(), MeshFilter::GetClassTypeRecord(), MeshRenderer::GetClassTypeRecord()})
        {
            core::string error;
            if (gameObject->CreateAndAttachComponent(type, nullptr, nullptr, &error) == nullptr)
            {
                context.Log("renderers: a component did not attach: %s\n", error.c_str());
                return false;
            }
        }
        auto* filter = static_cast<MeshFilter*>(FindComponentOfType(*gameObject, *MeshFilter::GetClassTypeRecord()));
        auto* renderer = static_cast<MeshRenderer*>(FindComponentOfType(*gameObject, *MeshRenderer::GetClassTypeRecord()));
        filter->SetMesh(s_Renderers.meshes[level == 0 ? 0 : level]);
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(material->GetInstanceID(), 0);
        Transform& transform = RenderersTransform(*gameObject);
        if (parent != nullptr && !transform.SetParent(&RenderersTransform(*parent), 2))
        {
            context.Log("renderers: the hierarchy was not built\n");
            return false;
        }
        transform.SetLocalScale(Vector3f(entry.scale[0], entry.scale[1], entry.scale[2]));
        transform.SetLocalPosition(Vector3f(entry.position[0], entry.position[1], entry.position[2]));
        gameObject->Activate();
        parent = gameObject;
    }
    return true;
}

// The renderer update and the flatten in the registry's busy window; answers the node count.
uint32_t FlattenRenderers(uint64_t* allocations, uint64_t* jobPoolAllocations = nullptr)
{
    RendererRegistry& registry = GetRendererRegistry();
    RegistryFlattenRun::UpdateRenderers(registry);
    registry.SetBusy(true);
    if (allocations != nullptr)
    {
        g_RenderersAllocations = 0;
        g_RenderersJobPoolAllocations = 0;
        pthread_getname_np(pthread_self(), g_RenderersThreadName, sizeof(g_RenderersThreadName));
        SetAllocationCountHook(&CountRenderersAllocation);
    }
    const uint32_t nodes = s_Renderers.run->Flatten(registry, *s_Renderers.queue, 1);
    if (allocations != nullptr)
    {
        SetAllocationCountHook(nullptr);
        *allocations = g_RenderersAllocations.load();
        if (jobPoolAllocations != nullptr)
            *jobPoolAllocations = g_RenderersJobPoolAllocations.load();
    }
    registry.SetBusy(false);
    registry.ApplyPendingChanges();
    return nodes;
}

// One frame: the camera's matrices, then every node with its first material's pass and its own
// draw callback.
bool DrawRenderersFrame(GfxSceneContext& context, std::vector<uint8_t>& frame)
{
    GfxDevice& device = *context.device;
    BeginSceneBackBufferFrame(context, device);
    device.Clear(7, ColorRGBAf(kRenderersClear[0], kRenderersClear[1], kRenderersClear[2], kRenderersClear[3]), 1.0f, 0);
    device.SetViewMatrix(SceneFixedCameraView());
    device.SetProjectionMatrix(SceneFixedCameraProjection());
    device.UpdateViewProjectionMatrix();
    GlobalShaderState& global = GetGlobalShaderState();
    RenderNodeQueue& queue = *s_Renderers.queue;
    for (uint32_t index = 0; index < queue.GetNodeCount(); ++index)
    {
        const RenderNode& node = queue.GetNode(index);
        SceneNodeFirstPass first;
        if (!FindSceneNodeFirstPass(node, first))
            continue;
        SetWorldMatrixAndType(node.GetWorldMatrix(), node.GetTransformType());
        const uint32_t channels = first.state->ApplyPassWithMaterialKeywords(global, first.shader, first.pass, 0, true);
        node.m_DrawCallback(queue.GetNodes(), index, channels, 0);
    }
    return EndSceneFrame(context, device, context.deviceName == "vulkan", "renderers", frame);
}

// The level file the scene is saved into, beside the images.
constexpr const char* kRenderersLevelName = "renderers.level";
// Path IDs in the level file: the shader fixture's shaders first (their own IDs, below these),
// then each GameObject with its components, then the meshes, the texture and the materials.
constexpr int64_t kRenderersFirstPathID = 100;

// Tears the hierarchy down: the queue's references first, components before their GameObjects,
// the hierarchy's block with its root first, then the assets.
void DestroyRenderersObjects(GfxDevice& device)
{
    if (s_Renderers.queue != nullptr)
        s_Renderers.queue->Cleanup();
    if (s_Renderers.levels[0] != nullptr)
    {
        Transform& root = RenderersTransform(*s_Renderers.levels[0]);
        if (root.GetHierarchy() != nullptr)
            ReleaseTransformHierarchy(root);
    }
    for (int32_t level = kRenderersLevels; level-- > 0;)
        DestroyGfxSceneCubeObject(s_Renderers.levels[level]);
    for (Material*& material : s_Renderers.materials)
    {
        if (material != nullptr)
            DestroyObjectInstance(material);
        material = nullptr;
    }
    if (s_Renderers.texture != nullptr)
        DestroyObjectInstance(s_Renderers.texture);
    s_Renderers.texture = nullptr;
    for (Mesh*& mesh : s_Renderers.meshes)
    {
        if (mesh != nullptr)
        {
            mesh->ReleaseDeviceBuffers(device);
            DestroyObjectInstance(mesh);
        }
        mesh = nullptr;
    }
}

// Every object the scene made, in path-ID order, for the writer and for finding them again.
std::vector<Object*> RenderersSavedObjects()
{
    std::vector<Object*> objects;
    for (GameObject* gameObject : s_Renderers.levels)
    {
        objects.push_back(gameObject);
        for (int32_t index = 0; index < gameObject->GetComponentCount(); ++index)
            objects.push_back(gameObject->GetComponentPtrAtIndex(index));
    }
    for (Mesh* mesh : s_Renderers.meshes)
        objects.push_back(mesh);
    objects.push_back(s_Renderers.texture);
    for (Material* material : s_Renderers.materials)
        objects.push_back(material);
    return objects;
}

// The scene written by the project's writer into one level file (the shader fixture's shaders
// beside the objects, so the materials name them within the file), every object destroyed, and
// the level loaded again as the player loads a scene.
bool SaveAndReloadRenderers(GfxSceneContext& context, int32_t& reloaded)
{
    SerializedFileFixture fixture;
    std::string error;
    if (!BuildShaderFixture(fixture, error))
    {
        context.Log("renderers: the shaders were not written: %s\n", error.c_str());
        return false;
    }
    fixture.MapReference(s_Renderers.shader->GetInstanceID(), 0, kShaderFixtureColor);
    fixture.MapReference(s_Renderers.texturedShader->GetInstanceID(), 0, kShaderFixtureUnlitTextured);
    const std::vector<Object*> objects = RenderersSavedObjects();
    for (size_t index = 0; index < objects.size(); ++index)
        fixture.MapReference(objects[index]->GetInstanceID(), 0, kRenderersFirstPathID + int64_t(index));
    for (size_t index = 0; index < objects.size(); ++index)
        fixture.AddObject(*objects[index], kRenderersFirstPathID + int64_t(index));
    const std::string path = context.outFolder + "/" + kRenderersLevelName;
    if (!WriteSerializedFileToPath(fixture, core::string(path.c_str())))
    {
        context.Log("renderers: %s was not written\n", path.c_str());
        return false;
    }
    DestroyRenderersObjects(*context.device);

    if (GetNativeSceneManager() == nullptr)
    {
        CreateNativeSceneManager();
        s_Renderers.madeSceneManager = true;
    }
    // The shaders there were before the load, to tell the level's own copies afterwards.
    std::vector<int32_t> shadersBefore;
    {
        dynamic_array<Object*> shaders(kMemTempAlloc);
        FindObjectsOfType(Shader::GetClassTypeRecord(), shaders);
        for (Object* shader : shaders)
            shadersBefore.push_back(shader->GetInstanceID());
    }
    if (LoadScene(core::string("Assets/Renderers.quelt"), core::string(path.c_str()), core::string(), GUID(), 0,
            kSceneLoadFirstScene) == nullptr)
    {
        context.Log("renderers: the level did not load\n");
        return false;
    }
    // The loaded GameObjects by their names, the assets through their components.
    dynamic_array<Object*> gameObjects(kMemTempAlloc);
    FindObjectsOfType(GameObject::GetClassTypeRecord(), gameObjects);
    reloaded = 0;
    for (int32_t level = 0; level < kRenderersLevels; ++level)
    {
        for (Object* object : gameObjects)
            if (std::strcmp(object->GetName(), kRenderersLevelNames[level]) == 0)
                s_Renderers.levels[level] = static_cast<GameObject*>(object);
        GameObject* gameObject = s_Renderers.levels[level];
        if (gameObject == nullptr)
        {
            context.Log("renderers: the level holds no GameObject \"%s\"\n", kRenderersLevelNames[level]);
            return false;
        }
        auto* filter = static_cast<MeshFilter*>(FindComponentOfType(*gameObject, *MeshFilter::GetClassTypeRecord()));
        auto* renderer = static_cast<MeshRenderer*>(FindComponentOfType(*gameObject, *MeshRenderer::GetClassTypeRecord()));
        if (filter == nullptr || renderer == nullptr || renderer->GetMaterialCount() != 1)
            continue;
        ++reloaded;
        s_Renderers.meshes[level] = dynamic_cast<Mesh*>(FindRegisteredObject(filter->GetSharedMesh()));
        s_Renderers.materials[level] = dynamic_cast<Material*>(FindRegisteredObject(renderer->GetMaterial(0)));
    }
    dynamic_array<Object*> textures(kMemTempAlloc);
    FindObjectsOfType(Texture2D::GetClassTypeRecord(), textures);
    for (Object* texture : textures)
        if (std::strcmp(texture->GetName(), kRenderersTextureName) == 0)
            s_Renderers.texture = static_cast<Texture2D*>(texture);
    dynamic_array<Object*> shaders(kMemTempAlloc);
    FindObjectsOfType(Shader::GetClassTypeRecord(), shaders);
    for (Object* shader : shaders)
        if (std::find(shadersBefore.begin(), shadersBefore.end(), shader->GetInstanceID()) == shadersBefore.end())
            s_Renderers.levelShaders.push_back(shader->GetInstanceID());
    return true;
}

// The nodes after the root moved, against the matrices and bounds composed here.
int32_t CountMatchingMovedNodes()
{
    Matrix4x4f world[kRenderersLevels];
    RenderersWorldMatrices(kRenderersMovedRoot, world);
    int32_t matching = 0;
    const RenderNodeQueue& queue = *s_Renderers.queue;
    for (int32_t level = 0; level < kRenderersLevels; ++level)
    {
        const Renderer* renderer = static_cast<const Renderer*>(
            FindComponentOfType(*s_Renderers.levels[level], *MeshRenderer::GetClassTypeRecord()));
        const AABB expected = ExpectedWorldBounds(world[level], s_Renderers.meshes[level == 0 ? 0 : level]->GetBounds());
        for (uint32_t index = 0; index < queue.GetNodeCount(); ++index)
        {
            const RenderNode& node = queue.GetNode(index);
            if (node.m_ComponentInstanceID != renderer->GetInstanceID())
                continue;
            bool same = true;
            for (int element = 0; element < 16; ++element)
                same = same && std::fabs(node.GetWorldMatrix().m_Data[element] - world[level].m_Data[element]) <= 1e-6f;
            for (int axis = 0; axis < 3; ++axis)
                same = same && std::fabs(node.m_RendererData.m_WorldBounds.m_Center[axis] - expected.m_Center[axis]) <= 1e-6f &&
                       std::fabs(node.m_RendererData.m_WorldBounds.m_Extent[axis] - expected.m_Extent[axis]) <= 1e-6f;
            matching += same ? 1 : 0;
        }
    }
    return matching;
}

void MoveRenderersRoot(const float (&position)[3])
{
    RenderersTransform(*s_Renderers.levels[0]).SetLocalPosition(Vector3f(position[0], position[1], position[2]));
}

bool RunRenderers(GfxSceneContext& context)
{
    const bool vulkan = context.deviceName == "vulkan";
    if (!vulkan && context.deviceName != "glcore")
    {
        context.Log("renderers: the fixture's programs are desktop GLSL and SPIR-V; run it on glcore or vulkan\n");
        return false;
    }
    if (!s_Renderers.data.Start(context))
        return false;
    LoadErrorShader();
    s_Renderers.shader = dynamic_cast<Shader*>(s_Renderers.data.LoadFixtureObject(kShaderFixtureColor));
    s_Renderers.texturedShader = dynamic_cast<Shader*>(s_Renderers.data.LoadFixtureObject(kShaderFixtureUnlitTextured));
    if (s_Renderers.shader == nullptr || !s_Renderers.shader->IsSupported() || s_Renderers.texturedShader == nullptr ||
        !s_Renderers.texturedShader->IsSupported())
    {
        context.Log("renderers: Test/Color and Test/UnlitTextured did not load as supported shaders from %s\n",
            kShaderFixtureFileName);
        return false;
    }
    ResolveStaticVertexLayouts();
    s_Renderers.objectModel.Start();
    s_Renderers.run = new RegistryFlattenRun();
    s_Renderers.queue = new RenderNodeQueue();
    if (!BuildRenderersHierarchy(context))
        return false;

    // Frame 1: the child cube's mesh goes through the main-thread pass.
    const uint32_t firstNodes = FlattenRenderers(nullptr);
    context.Log("renderers: frame 1 nodes %u deferred %u\n", firstNodes, s_Renderers.run->GetLastDeferredCount());
    std::vector<uint8_t> first;
    if (!DrawRenderersFrame(context, first))
        return false;

    MoveRenderersRoot(kRenderersMovedRoot);
    FlattenRenderers(nullptr);
    context.Log("renderers: moved parent: %d of 3 nodes match\n", CountMatchingMovedNodes());
    MoveRenderersRoot(kRenderersLevelTable[0].position);

    for (const int32_t workers : {0, kRenderersWorkers})
    {
        if (workers > 0)
        {
            if (GetJobQueue() != nullptr)
            {
                context.Log("renderers: a job queue exists already\n");
                return false;
            }
            CreateJobQueue("Renderers Scene Jobs", "Renderers Worker", workers);
            s_Renderers.madeJobQueue = true;
            // Whole frames (the flatten then the draws) until two in a row took nothing new, so
            // that the job system's pools have what frames keep in flight.
            int32_t quiet = 0;
            for (int32_t warm = 0; warm < kRenderersMaxWarmFrames && quiet < 2; ++warm)
            {
                uint64_t warmAllocations = 0;
                uint64_t warmPool = 0;
                FlattenRenderers(&warmAllocations, &warmPool);
                if (!DrawRenderersFrame(context, s_Renderers.frame))
                    return false;
                quiet = warmAllocations + warmPool == 0 ? quiet + 1 : 0;
            }
        }
        uint64_t allocations = 0;
        uint64_t jobPool = 0;
        const uint32_t nodes = FlattenRenderers(&allocations, &jobPool);
        const int32_t frameNumber = workers == 0 ? 2 : 3;
        context.Log("renderers: frame %d workers %d nodes %u jobs %d flatten allocations %llu (job pool %llu)\n", frameNumber,
            workers, nodes, s_Renderers.run->GetLastJobCount(), static_cast<unsigned long long>(allocations),
            static_cast<unsigned long long>(jobPool));
        if (!DrawRenderersFrame(context, s_Renderers.frame))
            return false;
        // The Vulkan frames are the window's, read once after the last.
        if (!vulkan)
            context.Log("renderers: frame %d equals frame 1: %d\n", frameNumber, s_Renderers.frame == first ? 1 : 0);
    }

    // Saved, destroyed and loaded again: the loaded renderers' frame is the one compared with the
    // reference.
    int32_t reloaded = 0;
    if (!SaveAndReloadRenderers(context, reloaded))
        return false;
    const uint32_t reloadedNodes = FlattenRenderers(nullptr);
    context.Log("renderers: reloaded %d renderers, nodes %u\n", reloaded, reloadedNodes);
    if (!DrawRenderersFrame(context, s_Renderers.frame))
        return false;
    if (!vulkan)
        context.Log("renderers: the reloaded frame equals frame 1: %d\n", s_Renderers.frame == first ? 1 : 0);
    return true;
}

bool ReadRenderersResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_Renderers.frame, context.width, context.height);
    return true;
}

void SetRenderersReferenceMatrix(GLApiWrapper& gl, uint32_t program, const char* name, const Matrix4x4f& matrix)
{
    gl.glUniform4fv(gl.glGetUniformLocation(program, name), 4, matrix.m_Data);
}

bool DrawRenderersReference(GfxSceneContext& context, ComparedImage& image)
{
    GLApiWrapper& gl = *context.gl;
    ReferenceProgram programs[2];
    if (!MakeReferenceProgram(gl, GetGLSLTestVariant("Test/Unlit", context.level).text, context.level, programs[0]) ||
        !MakeReferenceProgram(gl, GetUnlitTexturedFixtureGLSL(), context.level, programs[1]))
    {
        context.Log("renderers: the reference programs did not build\n");
        return false;
    }
    const GLuint vertexArray = BeginDepthTestedReference(gl, context, kRenderersClear);

    // The checker, sampled nearest and clamped, on unit 0.
    GLuint texture = 0;
    gl.glGenTextures(1, &texture);
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glBindTexture(GL_TEXTURE_2D, texture);
    const std::vector<uint8_t> texels = RenderersTextureBytes();
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kRenderersTextureSide, kRenderersTextureSide, 0, GL_RGBA, GL_UNSIGNED_BYTE,
        texels.data());
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);

    // The view-projection and object matrices composed here.
    const Matrix4x4f viewProjection = SceneFixedCameraProjection() * SceneFixedCameraView();
    Matrix4x4f world[kRenderersLevels];
    RenderersWorldMatrices(kRenderersLevelTable[0].position, world);
    const std::vector<float> plane = RenderersPlanePositions();
    const std::vector<float> cube = RenderersCubePositions();
    const std::vector<float> cubeUVs = RenderersCubeUVs();
    const std::vector<uint16_t> planeIndices = RenderersQuadIndices(1);
    const std::vector<uint16_t> cubeIndices = RenderersQuadIndices(6);
    GLuint buffers[3] = {};
    gl.glGenBuffers(3, buffers);
    for (int32_t level = 0; level < kRenderersLevels; ++level)
    {
        const bool textured = level == kRenderersTexturedLevel;
        const GLuint program = programs[textured ? 1 : 0].program;
        gl.glUseProgram(program);
        const std::vector<float>& positions = level == 0 ? plane : cube;
        const std::vector<uint16_t>& indices = level == 0 ? planeIndices : cubeIndices;
        const GLint position = gl.glGetAttribLocation(program, "in_POSITION0");
        gl.glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(positions.size() * 4), positions.data(), GL_STATIC_DRAW);
        gl.glEnableVertexAttribArray(GLuint(position));
        gl.glVertexAttribPointer(GLuint(position), 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        GLint uv = -1;
        if (textured)
        {
            uv = gl.glGetAttribLocation(program, "in_TEXCOORD0");
            gl.glBindBuffer(GL_ARRAY_BUFFER, buffers[2]);
            gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(cubeUVs.size() * 4), cubeUVs.data(), GL_STATIC_DRAW);
            gl.glEnableVertexAttribArray(GLuint(uv));
            gl.glVertexAttribPointer(GLuint(uv), 2, GL_FLOAT, GL_FALSE, 0, nullptr);
            gl.glUniform1i(gl.glGetUniformLocation(program, "_MainTex"), 0);
        }
        gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
        gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * 2), indices.data(), GL_STATIC_DRAW);
        SetRenderersReferenceMatrix(gl, program, "hlslcc_mtx4x4quelt_MatrixVP", viewProjection);
        SetRenderersReferenceMatrix(gl, program, "hlslcc_mtx4x4quelt_ObjectToWorld", world[level]);
        gl.glUniform4fv(gl.glGetUniformLocation(program, "_Color"), 1, kRenderersLevelTable[level].color);
        gl.glDrawElements(GL_TRIANGLES, GLsizei(indices.size()), GL_UNSIGNED_SHORT, nullptr);
        gl.glDisableVertexAttribArray(GLuint(position));
        if (uv >= 0)
            gl.glDisableVertexAttribArray(GLuint(uv));
    }
    const bool read = ReadFramebufferImage(gl, 0, context.width, context.height, image);
    gl.glDisable(GL_DEPTH_TEST);
    gl.glUseProgram(0);
    gl.glBindVertexArray(0);
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    gl.glDeleteTextures(1, &texture);
    gl.glDeleteBuffers(3, buffers);
    gl.glDeleteVertexArrays(1, &vertexArray);
    for (ReferenceProgram& program : programs)
        gl.glDeleteProgram(program.program);
    return read;
}

// Vulkan: the same vertex arrays and matrices drawn by the harness's own Vulkan path.
bool DrawRenderersVulkanReference(GfxSceneContext& context, ComparedImage& image)
{
    return DrawSceneStages(context, kRenderersClear, kRenderersReference_vert, kRenderersReference_frag, 78, "renderers", image);
}

void FinishRenderers(GfxSceneContext& context)
{
    if (s_Renderers.madeJobQueue)
        DestroyJobQueue();
    if (s_Renderers.madeSceneManager)
    {
        GetPreloadManager().Stop();
        DestroyPreloadManager();
        DestroyNativeSceneManager();
    }
    DestroyRenderersObjects(*context.device);
    // The level's own shaders, after the materials on them.
    for (const int32_t instanceID : s_Renderers.levelShaders)
        if (Object* shader = FindRegisteredObject(instanceID))
            DestroyObjectInstance(shader);
    delete s_Renderers.queue;
    delete s_Renderers.run;
    s_Renderers.objectModel.Stop();
    s_Renderers.data.Stop();
    s_Renderers = RenderersScene();
}
} // namespace

extern const GfxScene kSceneRenderers;
const GfxScene kSceneRenderers = {"renderers",
    "a Transform hierarchy of three mesh renderers flattened from the registry into render nodes and drawn through their "
    "node callbacks",
    &RunRenderers, &ReadRenderersResult, &DrawRenderersReference, &FinishRenderers, &DrawRenderersVulkanReference};
