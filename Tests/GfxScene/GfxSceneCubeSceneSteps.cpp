/*
 * Starts the renderer for the cube scenes, renders their cameras' frame, takes everything down
 * again and draws the expected picture. A scene starts with StartGfxSceneCubeScene, makes its
 * objects, renders, destroys those objects and then calls StopGfxSceneRenderer. The texture pool
 * and the screen-size override are global, so start and stop belong in pairs. The reference side
 * never touches the device: projected hulls feed a per-pixel shade callback that fills the image
 * and the edge mask.
 */
#include "Tests/GfxScene/GfxSceneCubeSceneSteps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/TestSupport/Tests/ImageCompare/ImageCompare.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Culling/Tests/RegistryFlattenRun.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshCombine.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"
#include "Runtime/Rendering/Renderers/MeshFilter.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Rendering/Shaders/ErrorShader.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/BuiltinTextures.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderSurfaceRegistry.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTargetBinding.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneCubeRig.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneRendererObjectModel.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"
#include "Tests/ShaderFixtures/RenderPathsLitScene.h"
#include "Tests/ShaderFixtures/ScreenSpaceShadowsFixtureShader.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"

Shader* StartGfxSceneCubeShader(GfxSceneContext& context, const char* tag, SceneShaderData& data)
{
    if (!data.Start(context))
        return nullptr;
    LoadErrorShader();
    // The cast gives null for a missing object as well as for one of another type, so the test
    // below covers both.
    Shader* shader = dynamic_cast<Shader*>(data.LoadFixtureObject(kShaderFixtureShadowCaster));
    if (shader == nullptr || !shader->IsSupported())
    {
        context.Log("%s: Test/ShadowCaster did not load as a supported shader\n", tag);
        return nullptr;
    }
    return shader;
}

Shader* LoadGfxSceneBuiltinShader(GfxSceneContext& context, const char* tag, int64_t localIdentifier, const char* name)
{
    Shader* shader = LoadRenderPathsBuiltinShader(localIdentifier);
    if (shader == nullptr)
        context.Log("%s: %s did not load supported\n", tag, name);
    return shader;
}

Shader* LoadGfxSceneScreenSpaceShadowCollector(GfxSceneContext& context, const char* tag)
{
    return LoadGfxSceneBuiltinShader(context, tag, kBuiltinScreenSpaceShadowsLocalIdentifier, "the built-in collector");
}

// Walks the registered render textures and returns the first whose name matches; with duplicate
// names, which one comes back depends on the order the search lists them in. Unnamed textures are
// skipped.
RenderTexture* FindGfxScenePoolTexture(const char* name)
{
    dynamic_array<Object*> textures(kMemTempAlloc);
    FindObjectsOfType(RenderTexture::GetClassTypeRecord(), textures, true);
    for (Object* object : textures)
    {
        const char* textureName = static_cast<RenderTexture*>(object)->GetName();
        if (textureName != nullptr && std::strcmp(textureName, name) == 0)
            return static_cast<RenderTexture*>(object);
    }
    return nullptr;
}

bool MakeGfxSceneLitGroundAndCube(GfxSceneContext& context, const char* tag, SceneShaderData& data, uint32_t layer,
    const GfxSceneCubePose& groundPose, double groundSide, const GfxSceneCubePose& cubePose, GfxSceneLitGroundAndCube& out)
{
    out.shader = dynamic_cast<Shader*>(data.LoadFixtureObject(kShaderFixtureSampleLit));
    if (out.shader == nullptr || !out.shader->IsSupported())
    {
        context.Log("%s: Sample/Lit did not load as a supported shader\n", tag);
        return false;
    }
    core::string error;
    if (MakeGfxSceneLitGroundAndCubeObjects(*out.shader, layer, groundPose, groundSide, cubePose, out, error))
        return true;
    context.Log("%s: %s\n", tag, error.c_str());
    return false;
}

Shader* StartGfxSceneCubeScene(GfxSceneContext& context, const char* tag, SceneShaderData& data,
    SceneRendererObjectModel& objectModel)
{
    // Checked before anything has started, so a refusal here leaves nothing to undo.
    if (context.deviceName != "vulkan" && context.deviceName != "glcore")
    {
        context.Log("%s: the fixture's programs are desktop GLSL and SPIR-V; run it on glcore or vulkan\n", tag);
        return nullptr;
    }
    Shader* shader = StartGfxSceneCubeShader(context, tag, data);
    // The renderer starts only once the shader has loaded; a null return means none of its
    // start-up ran.
    if (shader != nullptr)
        StartGfxSceneRenderer(context, objectModel);
    return shader;
}

Material* MakeGfxSceneColorMaterial(Shader& shader, const float color[4])
{
    Material* material = Material::CreateMaterial(&shader, 0);
    if (material != nullptr)
        material->SetColor(PropertyNameToId("_Color"), Vector4f(color[0], color[1], color[2], color[3]));
    return material;
}

bool RenderGfxSceneCamerasFrame(GfxSceneContext& context, const char* tag, std::vector<uint8_t>& frame)
{
    GfxDevice& device = *context.device;
    // Object changes made since the last frame must be in the renderer lists before the cameras
    // draw from them.
    RegistryFlattenRun::UpdateRenderers(GetRendererRegistry());
    BeginSceneBackBufferFrame(context, device);
    RenderManager& manager = *GetRenderManager();
    // Offscreen cameras go first so that display cameras can sample their finished textures.
    manager.RenderOffscreenCameras();
    manager.RenderCameras(0);
    // The cameras can leave a render texture active, so the back buffer and the full viewport are
    // restored before the frame is ended.
    RenderTexture::SetActive(nullptr);
    device.SetViewport(RectInt {0, 0, context.width, context.height});
    return EndSceneFrame(context, device, context.deviceName == "vulkan", tag, frame);
}

void StartGfxSceneRenderer(GfxSceneContext& context, SceneRendererObjectModel& objectModel)
{
    ResolveStaticVertexLayouts();
    CreateRenderSurfaceRegistry();
    CreateTempRenderTexturePool();
    SetRenderTargetScreenSizeOverride(context.width, context.height);
    objectModel.Start();
    CreateRenderManager();
}

// Works in two passes: the first only gathers each member's mesh and transform, the second alters
// the members. Both null returns come before the second pass, which is what leaves the members
// unchanged on failure.
Mesh* CombineGfxSceneStaticBatch(Transform& root, std::span<GameObject* const> members, const char* name)
{
    const Matrix4x4f toRoot = root.GetWorldToLocalMatrix();
    std::vector<StaticBatchMeshInstance> vertexElements;
    std::vector<StaticBatchSubMeshInstance> indexElements;
    int32_t vertexOffset = 0;
    for (GameObject* member : members)
    {
        const auto* transform = static_cast<Transform*>(FindComponentOfType(*member, *Transform::GetClassTypeRecord()));
        const auto* filter = static_cast<MeshFilter*>(FindComponentOfType(*member, *MeshFilter::GetClassTypeRecord()));
        const auto* mesh = static_cast<Mesh*>(FindRegisteredObject(filter->GetSharedMesh()));
        if (mesh == nullptr)
            return nullptr;
        const Matrix4x4f relative = toRoot * transform->GetLocalToWorldMatrix();
        StaticBatchMeshInstance vertex{};
        vertex.meshInstanceID = mesh->GetInstanceID();
        std::memcpy(vertex.transform, relative.m_Data, sizeof(vertex.transform));
        // Scale 1, 1 and offset 0, 0 leave the lightmap coordinates as they are.
        const float identity[4] = {1.0f, 1.0f, 0.0f, 0.0f};
        std::memcpy(vertex.lightmapScaleOffset, identity, sizeof(identity));
        std::memcpy(vertex.realtimeLightmapScaleOffset, identity, sizeof(identity));
        vertexElements.push_back(vertex);
        StaticBatchSubMeshInstance subMesh{};
        subMesh.meshInstanceID = mesh->GetInstanceID();
        // Where this member's vertices begin in the combined mesh. It is a running sum, so both
        // lists must be filled in the same order: three meshes of 24 vertices get 0, 24 and 48.
        subMesh.vertexOffset = vertexOffset;
        std::memcpy(subMesh.transform, relative.m_Data, sizeof(subMesh.transform));
        indexElements.push_back(subMesh);
        vertexOffset += int32_t(mesh->GetVertexCount());
    }
    Mesh* combined = StaticBatchingHelper_InternalCombineVertices(vertexElements, name);
    if (combined == nullptr)
        return nullptr;
    StaticBatchingHelper_InternalCombineIndices(indexElements, *combined);
    for (size_t index = 0; index < members.size(); ++index)
    {
        GameObject& member = *members[index];
        static_cast<MeshFilter*>(FindComponentOfType(member, *MeshFilter::GetClassTypeRecord()))->SetMesh(combined);
        auto* renderer = static_cast<MeshRenderer*>(FindComponentOfType(member, *MeshRenderer::GetClassTypeRecord()));
        // The member's place in the list is also its sub-mesh in the combined mesh, as the
        // sub-mesh entries were added in member order. The index is cast to 16 bits, so it must
        // stay below 65536.
        renderer->SetStaticBatchInfo(uint16_t(index), 1);
        renderer->SetStaticBatchRoot(root.GetInstanceID());
    }
    return combined;
}

// Objects go before the materials and the mesh they refer to. The material span holds const
// pointers, so unlike the objects and the mesh, the caller's material pointers are not nulled and
// must not be used afterwards.
void DestroyGfxSceneCubes(GfxSceneContext& context, std::span<GameObject*> cubes, std::span<Material* const> materials,
    Mesh*& mesh)
{
    for (GameObject*& gameObject : cubes)
        DestroyGfxSceneCubeObject(gameObject);
    for (Material* material : materials)
        if (material != nullptr)
            DestroyObjectInstance(material);
    if (mesh != nullptr)
    {
        // Done first because the destruction below is given no device to release the buffers on.
        mesh->ReleaseDeviceBuffers(*context.device);
        DestroyObjectInstance(mesh);
        mesh = nullptr;
    }
}

// Only the listed kinds are destroyed, while the closing call forgets them all, so the list has to
// name each kind the scene blitted with. Destroying comes first, since the materials can no longer
// be looked up once forgotten.
void DestroyGfxSceneBlitMaterials(std::initializer_list<int32_t> kinds)
{
    for (int32_t kind : kinds)
        if (Material* material = GetBlitMaterial(kind))
            DestroyObjectInstance(material);
    ForgetBlitMaterials();
}

// Expects the scene's own objects to be gone already. Surfaces are released before the targets
// themselves are destroyed, and the fixture data stops last because the scene's shaders come from
// it. A missing pool and null targets are skipped.
void StopGfxSceneRenderer(std::span<RenderTexture* const> targets, SceneRendererObjectModel& objectModel,
    SceneShaderData& data)
{
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->DestroyAll();
    RenderTexture::ReleaseAll();
    for (RenderTexture* target : targets)
        if (target != nullptr)
            DestroyObjectInstance(target);
    ClearRenderTargetScreenSizeOverride();
    objectModel.Stop();
    data.Stop();
}

bool DrawGfxSceneEdgedReference(GfxSceneContext& context, const char* tag, ComparedImage& image,
    const GfxSceneReferencePixel& shade)
{
    const int32_t width = context.width, height = context.height;
    ComparedImage edges;
    image.width = edges.width = uint32_t(width);
    image.height = edges.height = uint32_t(height);
    image.rgba.assign(size_t(width) * size_t(height) * 4, 0);
    edges.rgba.assign(image.rgba.size(), 0);
    for (int32_t row = 0; row < height; ++row)
        for (int32_t x = 0; x < width; ++x)
        {
            uint8_t* pixel = &image.rgba[(size_t(row) * size_t(width) + size_t(x)) * 4];
            // Sampled at pixel centres, with rows stored top first but y counted upward: at height
            // 100, row 0 asks for y 99.5 and row 99 for y 0.5.
            const bool edge = shade(x + 0.5, height - row - 0.5, pixel);
            pixel[3] = 255;
            uint8_t* mask = &edges.rgba[(size_t(row) * size_t(width) + size_t(x)) * 4];
            std::fill(mask, mask + 4, uint8_t(edge ? 255 : 0));
        }
    std::string error;
    if (!WritePngImage(context.outFolder + "/edges.png", edges, error))
    {
        context.Log("%s: edges.png: %s\n", tag, error.c_str());
        return false;
    }
    return true;
}

bool DrawGfxSceneFlatCubesReference(GfxSceneContext& context, const char* tag, ComparedImage& image,
    const GfxSceneCubeView& view, int32_t count, const std::function<GfxSceneCubePose(int32_t)>& poseOf,
    const std::function<const float*(int32_t)>& colorOf, const float background[4], double edgeDistance)
{
    std::vector<std::vector<GfxSceneCubePoint>> hulls;
    for (int32_t i = 0; i < count; ++i)
        hulls.push_back(GfxSceneCubeHull(poseOf(i), view, context.width, context.height));
    return DrawGfxSceneEdgedReference(context, tag, image, [&](double cx, double cy, uint8_t rgb[3]) {
        const float* color = background;
        bool edge = false;
        // No depth is compared: later cubes paint over earlier ones, so the caller must list them
        // from far to near. An outline marks an edge even where a later cube covers it, because
        // the edge test looks at each hull.
        for (int32_t i = 0; i < count; ++i)
        {
            const double distance = GfxSceneCubeSignedDistance(hulls[size_t(i)], cx, cy);
            edge = edge || std::fabs(distance) <= edgeDistance;
            if (distance > 0.0)
                color = colorOf(i);
        }
        // Colours are expected within 0 to 1. 0.5 becomes 127.5 and rounds to 128, while 1.2 would
        // become 306 and wrap to 50.
        for (int channel = 0; channel < 3; ++channel)
            rgb[channel] = uint8_t(std::lround(color[channel] * 255.0f));
        return edge;
    });
}
