// Scene "shadow-atlas" (GL core and Vulkan): a directional light's two-cascade shadow map of three
// cube casters, drawn by the engine's shadow map rendering into a 256 x 128 atlas (two tiles side
// by side) with the casters flattened from the renderer registry, the set-up job's stable-fit
// cascades and the caster jobs on the device. The atlas is read back through "Test/DepthPackBlit"
// (its depth packed into colour). The harness checks it against the record's own matrices: in each
// cascade's tile, a texel whose centre lies inside the projected hull of a caster drawn into that
// cascade (its cascade mask) holds a depth nearer than the cleared far value, and every other
// texel the far value; texels within 1.5 of a hull edge or the tile's border are left out.
// The frame is that verdict as a picture: white where a caster was drawn, black where not, grey
// where left out; the reference is the same from the hulls alone. Log lines (checked by the
// tests):
//   "shadow-atlas: map WxH, N cascade(s), parts P"
//   "shadow-atlas: tile T: C texels covered, W wrong"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Math/Geometry/Frustum.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Culling/Lights/ShadowCullingContext.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Culling/Tests/RegistryFlattenRun.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shadows/ShadowMapData.h"
#include "Runtime/Rendering/Shadows/ShadowMapRendering.h"
#include "Runtime/Rendering/Shadows/ShadowMapSetupJob.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneCubeRig.h"
#include "Tests/GfxScene/GfxSceneCubeSceneSteps.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneRendererObjectModel.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"

namespace
{
constexpr int32_t kShadowAtlasWidth = 256;
constexpr int32_t kShadowAtlasHeight = 128;
constexpr int32_t kShadowAtlasCubes = 3;
constexpr double kShadowAtlasEdge = 1.5;
constexpr double kShadowAtlasDepthTolerance = 1e-3;
constexpr float kShadowAtlasColor[4] = {0.8f, 0.8f, 0.8f, 1.0f};
// Two cubes near the camera, one farther off: the first cascade holds the near ones, the second
// the far one and what reaches past the first.
const GfxSceneCubePose kShadowAtlasCubePoses[kShadowAtlasCubes] = {
    {{-1.0, 0.5, 5.0}, {0.0, 1.0, 0.0}, 20.0, 1.0},
    {{1.5, 1.0, 7.0}, {1.0, 0.0, 0.0}, 30.0, 1.5},
    {{0.0, 1.0, 22.0}, {0.0, 1.0, 0.0}, 45.0, 3.0},
};

struct ShadowAtlasScene
{
    SceneShaderData data;
    SceneRendererObjectModel objectModel;
    Shader* cubeShader = nullptr;
    Material* pack = nullptr;
    Mesh* cube = nullptr;
    Material* materials[1] = {};
    GameObject* cubes[kShadowAtlasCubes] = {};
    std::vector<RenderTexture*> targets;
    Texture2D* read = nullptr;
    // The verdict per texel, rows bottom first: 0 not drawn, 255 drawn, 128 left out.
    std::vector<uint8_t> verdict;
    std::vector<uint8_t> expected;
    std::vector<uint8_t> frame;
} s_ShadowAtlas;

struct ShadowAtlasPoint
{
    double x, y;
};

double ShadowAtlasCross(const ShadowAtlasPoint& o, const ShadowAtlasPoint& a, const ShadowAtlasPoint& b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

/// The convex hull, counter-clockwise.
std::vector<ShadowAtlasPoint> ShadowAtlasHull(std::vector<ShadowAtlasPoint> points)
{
    std::sort(points.begin(), points.end(),
        [](const ShadowAtlasPoint& a, const ShadowAtlasPoint& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    std::vector<ShadowAtlasPoint> hull(2 * points.size());
    size_t k = 0;
    for (size_t i = 0; i < points.size(); ++i)
    {
        while (k >= 2 && ShadowAtlasCross(hull[k - 2], hull[k - 1], points[i]) <= 0.0)
            --k;
        hull[k++] = points[i];
    }
    for (size_t i = points.size() - 1, t = k + 1; i > 0; --i)
    {
        while (k >= t && ShadowAtlasCross(hull[k - 2], hull[k - 1], points[i - 1]) <= 0.0)
            --k;
        hull[k++] = points[i - 1];
    }
    hull.resize(k > 0 ? k - 1 : 0);
    return hull;
}

/// Positive inside, the distance to the nearest edge.
double ShadowAtlasSignedDistance(const std::vector<ShadowAtlasPoint>& hull, double x, double y)
{
    double inside = 1e30;
    for (size_t i = 0; i < hull.size(); ++i)
    {
        const ShadowAtlasPoint& a = hull[i];
        const ShadowAtlasPoint& b = hull[(i + 1) % hull.size()];
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        if (length <= 0.0)
            continue;
        inside = std::min(inside, ((b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x)) / length);
    }
    return hull.size() < 3 ? -1e30 : inside;
}

/// The world corners of a cube pose.
void ShadowAtlasCubeCorners(const GfxSceneCubePose& pose, Vector3f out[8])
{
    const GfxSceneCubeMatrix model = GfxSceneCubeModelMatrix(pose);
    for (int32_t i = 0; i < 8; ++i)
    {
        const double local[3] = {(i & 1) ? 0.5 : -0.5, (i & 2) ? 0.5 : -0.5, (i & 4) ? 0.5 : -0.5};
        double world[3];
        for (int32_t r = 0; r < 3; ++r)
            world[r] = model[size_t(r * 4)] * local[0] + model[size_t(r * 4 + 1)] * local[1] + model[size_t(r * 4 + 2)] * local[2]
                + model[size_t(r * 4 + 3)];
        out[i] = Vector3f(float(world[0]), float(world[1]), float(world[2]));
    }
}

/// The cube a caster part draws: the one whose centre its node's bounds are centred on.
int32_t ShadowAtlasCubeOf(const ShadowMapData& data, const ShadowCasterPart& part)
{
    const Vector3f centre = data.m_CasterQueue.GetNode(part.m_NodeIndex).m_RendererData.m_WorldBounds.m_Center;
    for (int32_t i = 0; i < kShadowAtlasCubes; ++i)
    {
        const double* p = kShadowAtlasCubePoses[i].position;
        if (std::fabs(centre.x - p[0]) < 1e-3 && std::fabs(centre.y - p[1]) < 1e-3 && std::fabs(centre.z - p[2]) < 1e-3)
            return i;
    }
    return -1;
}

ShadowCullingContext MakeShadowAtlasCamera()
{
    ShadowCullingContext camera;
    Matrix4x4f flip;
    flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    camera.m_CameraToWorld = flip;
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.5f, 0.3f, 100.0f);
    camera.m_WorldToClip = projection * flip;
    camera.m_WorldToClip.Invert(camera.m_ClipToWorld);
    ExtractProjectionPlanes(camera.m_WorldToClip, camera.m_FrustumPlanes);
    camera.m_ShadowDistance = 30.0f;
    camera.m_ProjectionNear = camera.m_NearClip = 0.3f;
    camera.m_ProjectionFar = camera.m_FarClip = 100.0f;
    camera.m_FieldOfView = 60.0f;
    camera.m_Aspect = 1.5f;
    camera.m_ViewportWidth = float(kShadowAtlasWidth);
    camera.m_ViewportHeight = float(kShadowAtlasHeight);
    return camera;
}

/// The verdict and the expectation of every texel, from the read atlas and the record.
void JudgeShadowAtlas(GfxSceneContext& context, const ShadowMapData& data, const uint8_t* texels)
{
    const int32_t width = kShadowAtlasWidth, height = kShadowAtlasHeight;
    s_ShadowAtlas.verdict.assign(size_t(width * height), 0);
    s_ShadowAtlas.expected.assign(size_t(width * height), 0);
    // A depth buffer cleared to its far value: 1, or 0 when reversed.
    const double far = data.m_ReversedZ ? 0.0 : 1.0;
    for (int32_t tile = 0; tile < data.m_ProducedCascades; ++tile)
    {
        const int32_t x0 = (tile % data.m_TilesX) * data.m_TileWidth;
        const int32_t y0 = (tile / data.m_TilesX) * data.m_TileHeight;
        std::vector<std::vector<ShadowAtlasPoint>> hulls;
        for (const ShadowCasterPart& part : data.m_Parts)
        {
            if (!data.m_Cascades[tile].m_Enabled || (part.m_CascadeMask & (1u << tile)) == 0)
                continue;
            const int32_t cube = ShadowAtlasCubeOf(data, part);
            if (cube < 0)
                continue;
            Vector3f corners[8];
            ShadowAtlasCubeCorners(kShadowAtlasCubePoses[cube], corners);
            std::vector<ShadowAtlasPoint> points;
            for (const Vector3f& corner : corners)
            {
                const Vector3f uv = data.m_WorldToShadow[tile].MultiplyPoint3(corner);
                points.push_back({double(uv.x) * width, double(uv.y) * height});
            }
            hulls.push_back(ShadowAtlasHull(points));
        }
        int64_t covered = 0, wrong = 0;
        for (int32_t y = y0; y < y0 + data.m_TileHeight; ++y)
            for (int32_t x = x0; x < x0 + data.m_TileWidth; ++x)
            {
                const double cx = x + 0.5, cy = y + 0.5;
                const size_t index = size_t(y * width + x);
                bool inside = false;
                bool edge = cx - x0 < kShadowAtlasEdge || cy - y0 < kShadowAtlasEdge ||
                    x0 + data.m_TileWidth - cx < kShadowAtlasEdge || y0 + data.m_TileHeight - cy < kShadowAtlasEdge;
                for (const std::vector<ShadowAtlasPoint>& hull : hulls)
                {
                    const double distance = ShadowAtlasSignedDistance(hull, cx, cy);
                    edge = edge || std::fabs(distance) <= kShadowAtlasEdge;
                    inside = inside || distance > 0.0;
                }
                const uint8_t* texel = texels + index * 4;
                const double depth = double(texel[0] * 65536 + texel[1] * 256 + texel[2]) / 16777215.0;
                const bool drawn = std::fabs(depth - far) > kShadowAtlasDepthTolerance;
                if (edge)
                {
                    s_ShadowAtlas.verdict[index] = s_ShadowAtlas.expected[index] = 128;
                    continue;
                }
                s_ShadowAtlas.verdict[index] = drawn ? 255 : 0;
                s_ShadowAtlas.expected[index] = inside ? 255 : 0;
                covered += drawn ? 1 : 0;
                wrong += drawn != inside ? 1 : 0;
            }
        context.Log("shadow-atlas: tile %d: %lld texels covered, %lld wrong\n", tile, (long long)covered, (long long)wrong);
    }
}

ComparedImage ShadowAtlasImage(const std::vector<uint8_t>& values)
{
    std::vector<uint8_t> rgba;
    for (const uint8_t value : values)
        rgba.insert(rgba.end(), {value, value, value, 255});
    return ImageFromBottomUpRows(rgba, kShadowAtlasWidth, kShadowAtlasHeight);
}

bool MakeShadowAtlasObjects(GfxSceneContext& context)
{
    ShadowAtlasScene& scene = s_ShadowAtlas;
    auto* packShader = dynamic_cast<Shader*>(scene.data.LoadFixtureObject(kShaderFixtureDepthPackBlit));
    scene.pack = packShader != nullptr && packShader->IsSupported() ? Material::CreateMaterial(packShader, 0) : nullptr;
    scene.cube = MakeGfxSceneCubeMesh();
    scene.materials[0] = MakeGfxSceneColorMaterial(*scene.cubeShader, kShadowAtlasColor);
    scene.read = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
    if (scene.pack == nullptr || scene.materials[0] == nullptr || scene.read == nullptr ||
        !scene.read->CreatePixelStorage(kShadowAtlasWidth, kShadowAtlasHeight, 4, 0, 1, -1, 0))
    {
        context.Log("shadow-atlas: the materials or the read-back texture could not be made\n");
        return false;
    }
    for (int32_t i = 0; i < kShadowAtlasCubes; ++i)
    {
        core::string error;
        scene.cubes[i] = MakeGfxSceneCubeObject("caster", 0, kShadowAtlasCubePoses[i], *scene.cube, *scene.materials[0], error);
        if (scene.cubes[i] == nullptr)
        {
            context.Log("shadow-atlas: a component did not attach: %s\n", error.c_str());
            return false;
        }
    }
    return true;
}

bool RunShadowAtlas(GfxSceneContext& context)
{
    ShadowAtlasScene& scene = s_ShadowAtlas;
    scene.cubeShader = StartGfxSceneCubeScene(context, "shadow-atlas", scene.data, scene.objectModel);
    if (scene.cubeShader == nullptr || !MakeShadowAtlasObjects(context))
        return false;
    GfxDevice& device = *context.device;
    BeginSceneBackBufferFrame(context, device);
    RegistryFlattenRun::UpdateRenderers(GetRendererRegistry());

    SharedLightData* light = SharedLightData::Create(kMemDefault);
    light->m_Type = kLightDirectional;
    light->m_Shadows.m_Type = 1;
    const Vector3f forward = Normalize(Vector3f(0.3f, -1.0f, 0.5f));
    const Vector3f right = Normalize(Cross(Vector3f(0.0f, 1.0f, 0.0f), forward));
    light->localToWorld.SetAxesAndPosition(Vector3f(0.0f, 10.0f, 0.0f), right, Cross(forward, right), forward);
    light->localToWorld.InvertAffine(light->worldToLocal);
    const MinMaxAABB bounds(Vector3f(-10.0f, -10.0f, -10.0f), Vector3f(10.0f, 10.0f, 30.0f));
    ShadowMapData* data = ShadowMapData::Create(MakeShadowAtlasCamera(), *light, &bounds);
    light->Release();
    if (data == nullptr)
        return false;
    data->m_ShadowProjection = 1;
    data->m_NearPlaneOffset = 3.0f;
    data->m_CascadeCount = 2;
    data->m_SplitFractions[1] = 0.3f;
    data->m_SplitFractions[2] = 1.0f;
    data->m_Width = kShadowAtlasWidth;
    data->m_Height = kShadowAtlasHeight;
    // A plain depth map, so that the blit samples its depth rather than a comparison.
    data->m_ColorFormat = kRTFormatDepth;
    data->m_ReversedZ = GetGpuCapabilities().usesReversedZBuffer;
    data->CopyStableFitMatrices();
    RegistryFlattenRun flatten;
    flatten.Flatten(GetRendererRegistry(), data->m_CasterQueue);
    ShadowMapSetupJob(data);
    context.Log("shadow-atlas: map %dx%d, %d cascade(s), parts %zu\n", data->m_Width, data->m_Height, data->m_ProducedCascades,
        data->m_Parts.size());

    GlobalShaderState& state = GetGlobalShaderState();
    RenderTexture* map = RenderShadowMap(*data, state, 0);
    RenderTexture* packed = MakeSceneColorTarget(kShadowAtlasWidth, kShadowAtlasHeight, 0, scene.targets);
    bool judged = false;
    if (map != nullptr && packed != nullptr)
    {
        BlitMaterial(state, map, packed, 0, *scene.pack, 0, kBlitFlagSetRenderTarget, -1);
        RenderTexture::SetActive(packed);
        scene.read->ReadPixels(0, 0, 0, kShadowAtlasWidth, kShadowAtlasHeight, 0, 0, false, false);
        RenderTexture::SetActive(nullptr);
        if (const SharedPixelData* pixels = scene.read->GetPixelData())
        {
            JudgeShadowAtlas(context, *data, pixels->GetBytes());
            judged = true;
        }
    }
    if (map != nullptr)
        GetTempRenderTexturePool()->ReleaseTempBuffer(map);
    data->Release();
    if (!judged)
        context.Log("shadow-atlas: the map was not drawn or not read back\n");
    device.SetViewport(RectInt {0, 0, context.width, context.height});
    return EndSceneFrame(context, device, context.deviceName == "vulkan", "shadow-atlas", scene.frame) && judged;
}

bool ReadShadowAtlasResult(GfxSceneContext&, ComparedImage& image)
{
    image = ShadowAtlasImage(s_ShadowAtlas.verdict);
    return !s_ShadowAtlas.verdict.empty();
}

bool DrawShadowAtlasReference(GfxSceneContext&, ComparedImage& image)
{
    image = ShadowAtlasImage(s_ShadowAtlas.expected);
    return !s_ShadowAtlas.expected.empty();
}

void FinishShadowAtlas(GfxSceneContext& context)
{
    ShadowAtlasScene& scene = s_ShadowAtlas;
    if (scene.read != nullptr)
        DestroyObjectInstance(scene.read);
    if (scene.pack != nullptr)
        DestroyObjectInstance(scene.pack);
    DestroyGfxSceneCubes(context, scene.cubes, scene.materials, scene.cube);
    DestroyGfxSceneBlitMaterials({kBlitMaterialCopy, kBlitMaterialCopyDepth});
    StopGfxSceneRenderer(scene.targets, scene.objectModel, scene.data);
    // The verdict stays for the reference, which the harness asks for after the finish.
    std::vector<uint8_t> verdict = std::move(scene.verdict);
    std::vector<uint8_t> expected = std::move(scene.expected);
    s_ShadowAtlas = ShadowAtlasScene();
    s_ShadowAtlas.verdict = std::move(verdict);
    s_ShadowAtlas.expected = std::move(expected);
}
} // namespace

extern const GfxScene kSceneShadowAtlas;
const GfxScene kSceneShadowAtlas = {"shadow-atlas",
    "a directional light's two-cascade shadow atlas of three cube casters drawn by the engine's shadow map rendering "
    "and read back: every caster lies in the tiles of its cascades where the record's matrices put it",
    &RunShadowAtlas, &ReadShadowAtlasResult, &DrawShadowAtlasReference, &FinishShadowAtlas, &DrawShadowAtlasReference,
    false, false, &ReadShadowAtlasResult};
