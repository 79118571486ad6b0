// Scene "gi-level" (GL core and Vulkan, 640 x 480): the sample game's real-time GI level, written
// by the game's writer and loaded as the player loads it (GfxSceneSampleGameLevel.h), its lightmap
// and render settings made the scene's and its lights scene lights, the room's GI data loaded from
// where the player finds it into a runtime manager on the device and updated in synchronous mode
// until it converges; its irradiance is read, then the "GI Panel" is lit through SetEmissive with
// the emission the level's script gives it and the GI converged again. One frame of the lit room is
// drawn by the level's camera at the pose the script takes for its screenshots
// (kSampleGameGICameraPosition, kSampleGameGICameraEuler).
// The reference is the frame path worked out on the CPU from the converged output: the system's
// irradiance texels read back through the output texture's own format; per pixel the ray through
// its centre meets a surface of the room (the loaded meshes), whose uv2 through its renderer's
// real-time lightmap scale-offset is the atlas coordinate, filtered bilinearly among the texels,
// times the material's "_Color" plus its "_EmissionColor" (the room's shader has no direct-light
// term: what the Sun gives the floor reaches the frame only through the GI output). Pixels that
// meet nothing of the room (the window) or whose neighbours meet another surface are edges.
// checks.txt names 5 x 5 pixels near the projections of two points, for the dark and the lit panel
// ("dark panel GI Floor sunlit", "lit panel GI Back Wall", ...): where the Sun falls through the
// window onto the floor, and on the back wall beside the panel; each block the nearest whose pixels
// all blend texels of one exponent (see DrawGILevelReference).
// Log lines: "gi-level: converged C after U updates, output format F",
//   "gi-level: irradiance WxH at (X, Y) in atlas A, brightest red V, colour space S" (each state),
//   "gi-level: lit panel converged C after U updates",
//   "gi-level: <state> <region> about (X, Y), D pixels from the point" (rows top first).
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/GI/Enlighten/Containers/GuidContainers.h"
#include "Runtime/GI/Enlighten/Debug/GIDebugTextures.h"
#include "Runtime/GI/Enlighten/Manager/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/Module/GIModule.h"
#include "Runtime/GI/Enlighten/SystemTextures/GISystemTextures.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Culling/Tests/RegistryFlattenRun.h"
#include "Runtime/Rendering/Lighting/LightManager.h"
#include "Runtime/Rendering/Lighting/Lights/Light.h"
#include "Runtime/Rendering/Lighting/LightmapSettings.h"
#include "Runtime/Rendering/Lighting/Lightmaps/EnlightenSceneMapping.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/RenderSettings/RenderSettings.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Runtime/Rendering/Shaders/ErrorShader.h"
#include "Runtime/Rendering/Shadows/ScreenSpaceShadowMap.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/TexelAccess.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneCubeSceneSteps.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneGIConvergence.h"
#include "Tests/GfxScene/GfxSceneRendererObjectModel.h"
#include "Tests/GfxScene/GfxSceneSampleGameDraws.h"
#include "Tests/GfxScene/GfxSceneSampleGameLevel.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"
#include "Tests/SampleGame/SampleGame.h"

namespace
{
constexpr const char* kTag = "gi-level";
constexpr int32_t kGILevelWidth = 640;
constexpr int32_t kGILevelHeight = 480;
constexpr int32_t kGILevelSceneHandle = 1;
constexpr int32_t kGILevelMaxUpdates = 2000;
constexpr double kDegrees = M_PI / 180.0;
/// The checked regions: 5 x 5 pixels about each point's projection.
constexpr int32_t kRegionHalf = 2;
/// How far from a point's projection its block may lie.
constexpr int32_t kRegionSearch = 40;
struct GILevelRegion
{
    const char* name;
    double point[3];
};
// The Sun (pitched down 50 degrees, turned -30) falls through the window's slot (y 1.5 to 2.25 in
// the +x wall) onto the floor between x 1.06 and 1.37.
const GILevelRegion kRegions[] = {
    {"GI Floor sunlit", {1.2, 0.0, 30.0}},
    // Beside the panel, which stands in front of the wall's middle.
    {"GI Back Wall", {-1.3, 1.2, kSampleGameGIRoomMin[2]}},
};

using Vec3 = std::array<double, 3>;
Vec3 Sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 Cross(const Vec3& a, const Vec3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// A surface of the room as its renderer draws it: the quad's corner and edges (uv2 runs 0 to 1
// along them), its lightmap scale-offset and its material's colours.
struct GILevelSurface
{
    std::string name;
    Vec3 origin {};
    Vec3 edgeU {};
    Vec3 edgeV {};
    Vector4f lightmapST;
    Vector4f color;
    Vector4f emission;
};

struct GILevelState
{
    SceneShaderData data;
    SceneRendererObjectModel objectModel;
    GfxSceneSampleGameLevel level;
    GameManager* defaultLightmaps = nullptr;
    GameManager* defaultRenderSettings = nullptr;
    std::unique_ptr<EnlightenRuntimeManager> manager;
    bool ownsLightManager = false;
    bool ownsFileSystem = false;
    Camera* camera = nullptr;
    std::vector<GILevelSurface> surfaces;
    // The system's converged irradiance, rows from v = 0, before and after the panel is lit, and
    // its place in its atlas.
    std::vector<FloatColorRGBA> texels[2];
    int32_t texelsWidth = 0, texelsHeight = 0, atlasX = 0, atlasY = 0, atlasSize = 0;
    std::vector<uint8_t> frame;
} s_GILevel;

// The level's object of `type` from its scene file (the managers' loading may make defaults).
Object* FindLevelObject(const TypeRecord& type, const std::string& folder)
{
    dynamic_array<Object*> found(kMemTempAlloc);
    FindObjectsOfType(&type, found);
    const std::string level = folder + "/level0";
    for (Object* object : found)
        if (std::string(GetStoredObjectManager()->GetPathOfInstanceID(object->GetInstanceID()).c_str()) == level)
            return object;
    return nullptr;
}

// The room's surfaces from the loaded renderers the mapping lists.
bool CollectSurfaces(const EnlightenSceneMapping& mapping)
{
    GILevelState& scene = s_GILevel;
    const int32_t colorID = PropertyNameToId("_Color"), emissionID = PropertyNameToId("_EmissionColor");
    for (const EnlightenRendererInformation& information : mapping.m_Renderers)
    {
        auto* renderer = dynamic_cast<MeshRenderer*>(LoadObjectForInstanceID(information.renderer));
        Mesh* mesh = renderer != nullptr ? renderer->GetCachedMesh() : nullptr;
        auto* material = renderer != nullptr ? dynamic_cast<Material*>(LoadObjectForInstanceID(renderer->GetMaterial(0))) : nullptr;
        if (mesh == nullptr || material == nullptr || mesh->GetVertexCount() != 4)
            return false;
        Vector3f positions[4];
        mesh->GetVertices(positions);
        float uvs[8];
        mesh->GetUVs(2, uvs, 2);
        // The writer's quads: corners in the order (0, 0), (1, 0), (0, 1), (1, 1) of uv2, in world
        // space (the GameObjects stand at the origin unturned).
        if (uvs[0] != 0.0f || uvs[1] != 0.0f || uvs[2] != 1.0f || uvs[5] != 1.0f)
            return false;
        GILevelSurface surface;
        surface.name = renderer->GetGameObjectPtr()->GetName();
        const auto vec = [](const Vector3f& v) { return Vec3 {v.x, v.y, v.z}; };
        surface.origin = vec(positions[0]);
        surface.edgeU = Sub(vec(positions[1]), surface.origin);
        surface.edgeV = Sub(vec(positions[2]), surface.origin);
        surface.lightmapST = renderer->GetLightmapScaleOffset(1);
        surface.color = material->GetVector(colorID);
        surface.emission = material->GetVector(emissionID);
        scene.surfaces.push_back(surface);
    }
    return !scene.surfaces.empty();
}

// The system's irradiance as the GI last wrote it, decoded through the output's own format.
bool ReadIrradiance(GfxSceneContext& context, EnlightenRuntimeManager& gi, const EnlightenSceneMapping& mapping,
    std::vector<FloatColorRGBA>& texels)
{
    GILevelState& scene = s_GILevel;
    const EnlightenSystemInformation& system = mapping.m_Systems[0];
    Texture2D* irradiance = BuildGIDebugTexture(gi, mapping, GuidFromHash(system.inputSystemHash), kGITextureIrradiance);
    if (irradiance == nullptr)
    {
        context.Log("%s: the irradiance could not be read back\n", kTag);
        return false;
    }
    scene.texelsWidth = irradiance->GetWidth();
    scene.texelsHeight = irradiance->GetHeight();
    texels.resize(size_t(scene.texelsWidth) * size_t(scene.texelsHeight));
    const bool read = irradiance->GetPixels(0, 0, scene.texelsWidth, scene.texelsHeight, 0, texels.data(), 0);
    DestroyObjectInstance(irradiance);
    scene.atlasX = system.atlasOffsetX;
    scene.atlasY = system.atlasOffsetY;
    scene.atlasSize = mapping.m_SystemAtlases.empty() ? 0 : mapping.m_SystemAtlases[0].atlasSize;
    float brightest = 0.0f;
    for (const FloatColorRGBA& texel : texels)
        brightest = std::max(brightest, texel.r);
    context.Log("%s: irradiance %dx%d at (%d, %d) in atlas %d, brightest red %.4f, colour space %d\n", kTag,
        scene.texelsWidth, scene.texelsHeight, scene.atlasX, scene.atlasY, scene.atlasSize, double(brightest),
        GetActiveColorSpace());
    // The reference writes the frame's bytes as the shader's sum: a gamma frame.
    return read && scene.atlasSize > 0 && GetActiveColorSpace() == 0;
}

bool RunGILevel(GfxSceneContext& context)
{
    GILevelState& scene = s_GILevel;
    const bool vulkan = context.deviceName == "vulkan";
    if (!vulkan && context.deviceName != "glcore")
    {
        context.Log("%s: the level's shaders are desktop GLSL and SPIR-V; run it on glcore or vulkan\n", kTag);
        return false;
    }
    if (context.width != kGILevelWidth || context.height != kGILevelHeight)
    {
        context.Log("%s: the level's screenshot is %dx%d (--size)\n", kTag, kGILevelWidth, kGILevelHeight);
        return false;
    }
    if (!scene.data.Start(context))
        return false;
    LoadErrorShader();
    StartGfxSceneRenderer(context, scene.objectModel);
    if (GetFileSystem() == nullptr)
    {
        CreateFileSystem();
        scene.ownsFileSystem = true;
    }
    // The Sun joins the light manager as its component is applied.
    scene.ownsLightManager = GetLightManager() == nullptr;
    CreateLightManager();
    SampleGameOptions options;
    options.withGI = true;
    options.withManagedRuntime = false;
    if (!LoadGfxSceneSampleGameLevel(context, kTag, options, scene.level))
        return false;
    // The GI takes only the scene's lights, not stored ones: the level's are scene objects, as its
    // GameObjects are.
    dynamic_array<Object*> lights(kMemTempAlloc);
    FindObjectsOfType(Light::GetClassTypeRecord(), lights);
    for (Object* light : lights)
        light->SetIsPersistent(false);
    // The scene's settings in place of the defaults, as the player's active scene has them.
    auto* lightmaps = static_cast<LightmapSettings*>(FindLevelObject(*LightmapSettings::GetClassTypeRecord(), scene.level.folder));
    Object* renderSettings = FindLevelObject(*RenderSettings::GetClassTypeRecord(), scene.level.folder);
    if (lightmaps == nullptr || renderSettings == nullptr || lightmaps->GetEnlightenSceneMapping().m_Systems.size() != 1)
    {
        context.Log("%s: the level holds no lightmap settings with the room's system, or no render settings\n", kTag);
        return false;
    }
    scene.defaultLightmaps = GetGlobalManagerByIndex(kGlobalManagerLightmapSettings);
    scene.defaultRenderSettings = GetGlobalManagerByIndex(kGlobalManagerRenderSettings);
    SetGlobalManagerByIndex(kGlobalManagerLightmapSettings, lightmaps);
    SetGlobalManagerByIndex(kGlobalManagerRenderSettings, renderSettings);
    EnlightenSceneMapping& mapping = lightmaps->GetEnlightenSceneMapping();
    mapping.SetSingleSceneRange(kGILevelSceneHandle);
    mapping.RebuildRendererLookup();
    if (!CollectSurfaces(mapping))
    {
        context.Log("%s: the mapping's renderers are not the room's quads\n", kTag);
        return false;
    }

    GIModuleStart();
    UpdateGIOutputTextureFormatForDevice();
    scene.manager = std::make_unique<EnlightenRuntimeManager>(1);
    RegistryFlattenRun::UpdateRenderers(GetRendererRegistry());
    UpdateCullingSceneAndLights();
    GfxDevice& device = *context.device;
    EnlightenRuntimeManager& gi = *scene.manager;
    const GfxSceneGIConvergence solve = ConvergeGfxSceneGI(device, gi, kGILevelSceneHandle,
        core::string(SampleGameGIDataFolder(scene.level.folder).c_str()), 1, kGILevelMaxUpdates);
    context.Log("%s: converged %d after %d updates, output format %d\n", kTag, solve.converged ? 1 : 0, solve.updates,
        GetGIOutputTextureFormat());
    if (!solve.converged)
        return false;

    if (!ReadIrradiance(context, gi, mapping, scene.texels[0]))
        return false;
    // The panel lit as the level's script lights it, and the GI converged again.
    Renderer* panel = nullptr;
    for (const EnlightenRendererInformation& information : mapping.m_Renderers)
    {
        auto* renderer = dynamic_cast<Renderer*>(LoadObjectForInstanceID(information.renderer));
        if (renderer != nullptr && renderer->GetGameObjectPtr()->GetName() == core::string("GI Panel"))
            panel = renderer;
    }
    if (panel == nullptr)
    {
        context.Log("%s: the level has no GI Panel\n", kTag);
        return false;
    }
    const float emission = kSampleGameGIPanelEmission;
    gi.SetEmissive(panel, ColorRGBAf(emission, emission, emission, 1.0f));
    const GfxSceneGIConvergence lit = ReconvergeGfxSceneGI(device, gi, 1, kGILevelMaxUpdates);
    context.Log("%s: lit panel converged %d after %d updates\n", kTag, lit.converged ? 1 : 0, lit.updates);
    if (!lit.converged || !ReadIrradiance(context, gi, mapping, scene.texels[1]))
        return false;

    dynamic_array<Object*> cameras(kMemTempAlloc);
    FindObjectsOfType(Camera::GetClassTypeRecord(), cameras);
    if (cameras.size() != 1)
    {
        context.Log("%s: the level has %zu cameras, not one\n", kTag, cameras.size());
        return false;
    }
    scene.camera = static_cast<Camera*>(cameras[0]);
    Transform& view = *scene.camera->GetGameObjectPtr()->GetTransform();
    view.SetPositionAndRotation(
        Vector3f(kSampleGameGICameraPosition[0], kSampleGameGICameraPosition[1], kSampleGameGICameraPosition[2]),
        EulerToQuaternion(Vector3f(float(kSampleGameGICameraEuler[0] * kDegrees), float(kSampleGameGICameraEuler[1] * kDegrees),
            float(kSampleGameGICameraEuler[2] * kDegrees))));
    RegistryFlattenRun::UpdateRenderers(GetRendererRegistry());
    UpdateCullingSceneAndLights();
    BeginSceneBackBufferFrame(context, device);
    GetRenderManager()->RenderCameras(0);
    device.SetViewport(RectInt {0, 0, context.width, context.height});
    if (!EndSceneFrame(context, device, vulkan, kTag, scene.frame))
        return false;
    device.FinishRendering();
    return true;
}

bool ReadGILevelResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_GILevel.frame, context.width, context.height);
    return !s_GILevel.frame.empty();
}

// The camera's eye and axes in world space.
struct GILevelView
{
    Vec3 eye, right, up, forward;
    double tanHalf, aspect;
};

GILevelView LevelView(const GfxSceneContext& context)
{
    GILevelView view;
    const Transform& transform = *s_GILevel.camera->GetGameObjectPtr()->GetTransform();
    const Vector3f eye = transform.GetPosition();
    const Quaternionf rotation = transform.GetRotation();
    const auto axis = [&](float x, float y, float z) {
        const Vector3f v = RotateVectorByQuat(rotation, Vector3f(x, y, z));
        return Vec3 {v.x, v.y, v.z};
    };
    view.eye = {eye.x, eye.y, eye.z};
    view.right = axis(1, 0, 0);
    view.up = axis(0, 1, 0);
    view.forward = axis(0, 0, 1);
    view.tanHalf = std::tan(double(s_GILevel.camera->GetFieldOfView()) * kDegrees * 0.5);
    view.aspect = double(context.width) / double(context.height);
    return view;
}

// The surface the ray from the eye through (x, y) (right, up from the bottom edge) meets first
// (-1 for none) and its uv2 there.
int32_t TraceLevel(const GfxSceneContext& context, const GILevelView& view, double x, double y, double uv[2])
{
    const double cx = (2.0 * x / context.width - 1.0) * view.tanHalf * view.aspect;
    const double cy = (2.0 * y / context.height - 1.0) * view.tanHalf;
    const Vec3 direction = {view.forward[0] + cx * view.right[0] + cy * view.up[0],
        view.forward[1] + cx * view.right[1] + cy * view.up[1], view.forward[2] + cx * view.right[2] + cy * view.up[2]};
    int32_t nearest = -1;
    double nearestT = 1e30;
    const std::vector<GILevelSurface>& surfaces = s_GILevel.surfaces;
    for (size_t index = 0; index < surfaces.size(); ++index)
    {
        const GILevelSurface& surface = surfaces[index];
        const Vec3 n = Cross(surface.edgeU, surface.edgeV);
        const double denominator = Dot(n, direction);
        if (std::fabs(denominator) < 1e-12)
            continue;
        const double t = Dot(n, Sub(surface.origin, view.eye)) / denominator;
        if (t <= 1e-9 || t >= nearestT)
            continue;
        const Vec3 local = Sub({view.eye[0] + t * direction[0], view.eye[1] + t * direction[1], view.eye[2] + t * direction[2]},
            surface.origin);
        const double a = Dot(local, surface.edgeU) / Dot(surface.edgeU, surface.edgeU);
        const double b = Dot(local, surface.edgeV) / Dot(surface.edgeV, surface.edgeV);
        if (a < 0.0 || a > 1.0 || b < 0.0 || b > 1.0)
            continue;
        nearest = int32_t(index);
        nearestT = t;
        uv[0] = a;
        uv[1] = b;
    }
    return nearest;
}

// The irradiance as the bilinear sampler returns it at atlas coordinate (s, t), the edge texels
// repeated past the system's rectangle.
std::array<double, 3> SampleIrradiance(const std::vector<FloatColorRGBA>& texels, double s, double t)
{
    const GILevelState& scene = s_GILevel;
    const double x = s * scene.atlasSize - 0.5 - scene.atlasX, y = t * scene.atlasSize - 0.5 - scene.atlasY;
    const double x0 = std::floor(x), y0 = std::floor(y);
    const double fx = x - x0, fy = y - y0;
    const auto texel = [&](double column, double row) -> const FloatColorRGBA& {
        const int32_t c = std::clamp(int32_t(column), 0, scene.texelsWidth - 1);
        const int32_t r = std::clamp(int32_t(row), 0, scene.texelsHeight - 1);
        return texels[size_t(r) * size_t(scene.texelsWidth) + size_t(c)];
    };
    const FloatColorRGBA* corners[4] = {&texel(x0, y0), &texel(x0 + 1, y0), &texel(x0, y0 + 1), &texel(x0 + 1, y0 + 1)};
    const double weights[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
    std::array<double, 3> sum {};
    for (int32_t corner = 0; corner < 4; ++corner)
    {
        sum[0] += weights[corner] * corners[corner]->r;
        sum[1] += weights[corner] * corners[corner]->g;
        sum[2] += weights[corner] * corners[corner]->b;
    }
    return sum;
}

// Whether the four texels the sampler blends at (s, t) share their binary exponent (of the largest
// channel, as the output format's shared exponent is).
bool FootprintSharesExponent(const std::vector<FloatColorRGBA>& texels, double s, double t)
{
    const GILevelState& scene = s_GILevel;
    const double x = std::floor(s * scene.atlasSize - 0.5 - scene.atlasX), y = std::floor(t * scene.atlasSize - 0.5 - scene.atlasY);
    int32_t first = 0;
    for (int32_t corner = 0; corner < 4; ++corner)
    {
        const int32_t c = std::clamp(int32_t(x) + (corner & 1), 0, scene.texelsWidth - 1);
        const int32_t r = std::clamp(int32_t(y) + (corner >> 1), 0, scene.texelsHeight - 1);
        const FloatColorRGBA& texel = texels[size_t(r) * size_t(scene.texelsWidth) + size_t(c)];
        int32_t exponent = 0;
        std::frexp(std::max({double(texel.r), double(texel.g), double(texel.b)}), &exponent);
        if (corner == 0)
            first = exponent;
        else if (exponent != first)
            return false;
    }
    return true;
}

// The frame's bytes at a pixel centre: "_Color" times the lightmap plus "_EmissionColor".
void ShadeSurface(const std::vector<FloatColorRGBA>& texels, const GILevelSurface& surface, const double uv[2], uint8_t rgb[3])
{
    const double s = uv[0] * surface.lightmapST.x + surface.lightmapST.z;
    const double t = uv[1] * surface.lightmapST.y + surface.lightmapST.w;
    const std::array<double, 3> irradiance = SampleIrradiance(texels, s, t);
    const double color[3] = {surface.color.x, surface.color.y, surface.color.z};
    const double emission[3] = {surface.emission.x, surface.emission.y, surface.emission.z};
    for (int32_t c = 0; c < 3; ++c)
        rgb[c] = uint8_t(std::lround(std::clamp(color[c] * irradiance[c] + emission[c], 0.0, 1.0) * 255.0));
}

bool DrawGILevelReference(GfxSceneContext& context, ComparedImage& image)
{
    const GILevelView view = LevelView(context);
    if (!DrawGfxSceneEdgedReference(context, kTag, image, [&](double x, double y, uint8_t rgb[3]) {
            double uv[2];
            const int32_t surface = TraceLevel(context, view, x, y, uv);
            if (surface < 0)
            {
                rgb[0] = rgb[1] = rgb[2] = 0;
                return true;
            }
            ShadeSurface(s_GILevel.texels[1], s_GILevel.surfaces[size_t(surface)], uv, rgb);
            for (const auto& [dx, dy] : {std::pair {-1.0, 0.0}, std::pair {1.0, 0.0}, std::pair {0.0, -1.0}, std::pair {0.0, 1.0}})
            {
                double other[2];
                if (TraceLevel(context, view, x + dx, y + dy, other) != surface)
                    return true;
            }
            return false;
        }))
        return false;
    // The regions' pixels (rows top first) with the colours the frame path gives them before
    // ("dark panel") and after ("lit panel") the panel is lit. The rasterisers' filtering of the
    // shared-exponent output departs from the blend of the decoded texels where the texels it
    // blends differ in exponent, so each region is the block nearest its point's projection whose
    // pixels all blend texels of one exponent and all show the region's surface.
    std::vector<SampleGameCheckPixel> checks;
    const char* const states[2] = {"dark panel", "lit panel"};
    for (int32_t state = 0; state < 2; ++state)
        for (const GILevelRegion& region : kRegions)
        {
            const Vec3 relative = Sub({region.point[0], region.point[1], region.point[2]}, view.eye);
            const double depth = Dot(relative, view.forward);
            const double px = (Dot(relative, view.right) / depth / (view.tanHalf * view.aspect) + 1.0) * 0.5 * context.width;
            const double py = (Dot(relative, view.up) / depth / view.tanHalf + 1.0) * 0.5 * context.height;
            const int32_t column = int32_t(std::floor(px)), row = int32_t(std::floor(py));
            // The block about (x, y) (right, up from the bottom), empty when a pixel is unfit.
            const auto block = [&](int32_t centreX, int32_t centreY) {
                std::vector<SampleGameCheckPixel> pixels;
                for (int32_t dy = -kRegionHalf; dy <= kRegionHalf; ++dy)
                    for (int32_t dx = -kRegionHalf; dx <= kRegionHalf; ++dx)
                    {
                        const int32_t x = centreX + dx, y = centreY + dy;
                        double uv[2];
                        const int32_t surface = TraceLevel(context, view, x + 0.5, y + 0.5, uv);
                        if (x < 0 || y < 0 || x >= context.width || y >= context.height || surface < 0)
                            return std::vector<SampleGameCheckPixel>();
                        const GILevelSurface& hit = s_GILevel.surfaces[size_t(surface)];
                        if (std::string(region.name).rfind(hit.name, 0) != 0 ||
                            !FootprintSharesExponent(s_GILevel.texels[state], uv[0] * hit.lightmapST.x + hit.lightmapST.z,
                                uv[1] * hit.lightmapST.y + hit.lightmapST.w))
                            return std::vector<SampleGameCheckPixel>();
                        SampleGameCheckPixel check;
                        check.node = std::string(states[state]) + " " + region.name;
                        check.x = uint32_t(x);
                        check.y = uint32_t(context.height - 1 - y);
                        ShadeSurface(s_GILevel.texels[state], hit, uv, check.rgba);
                        check.rgba[3] = 255;
                        pixels.push_back(check);
                    }
                return pixels;
            };
            std::vector<SampleGameCheckPixel> found;
            int32_t distance = 0;
            for (; distance <= kRegionSearch && found.empty(); ++distance)
                for (int32_t dy = -distance; dy <= distance && found.empty(); ++dy)
                    for (int32_t dx = -distance; dx <= distance && found.empty(); ++dx)
                        if (std::max(std::abs(dx), std::abs(dy)) == distance)
                            found = block(column + dx, row + dy);
            if (found.empty())
            {
                context.Log("%s: no block of one exponent's texels on %s within %d pixels of (%d, %d)\n", kTag, region.name,
                    kRegionSearch, column, context.height - 1 - row);
                return false;
            }
            context.Log("%s: %s %s about (%u, %u), %d pixels from the point\n", kTag, states[state], region.name,
                found[found.size() / 2].x, found[found.size() / 2].y, distance - 1);
            checks.insert(checks.end(), found.begin(), found.end());
        }
    return WriteSampleGameChecks(context.outFolder + "/checks.txt", checks, context, kTag);
}

void FinishGILevel(GfxSceneContext& context)
{
    (void)context;
    GILevelState& scene = s_GILevel;
    // The manager gives its atlas textures back before the settings that list them go.
    scene.manager.reset();
    if (scene.level.managersSaved)
    {
        // The defaults the loading made go with the level's objects.
        SetGlobalManagerByIndex(kGlobalManagerLightmapSettings, scene.defaultLightmaps);
        SetGlobalManagerByIndex(kGlobalManagerRenderSettings, scene.defaultRenderSettings);
    }
    // The Sun's screen-space shadows made their collector from the level's graphics settings,
    // which go with the level.
    if (scene.camera != nullptr)
    {
        if (Material* collector = GetScreenSpaceShadowMaterial())
            DestroyObjectInstance(collector);
        ForgetScreenSpaceShadowMaterial();
    }
    FinishGfxSceneSampleGameLevel(scene.level, {});
    DestroyGfxSceneBlitMaterials({kBlitMaterialCopy, kBlitMaterialCopyDepth});
    if (scene.ownsLightManager)
        DestroyLightManager();
    if (scene.ownsFileSystem)
        DestroyFileSystem();
    StopGfxSceneRenderer({}, scene.objectModel, scene.data);
    s_GILevel = GILevelState();
}
} // namespace

extern const GfxScene kSceneGILevel;
const GfxScene kSceneGILevel = {"gi-level",
    "the sample game's real-time GI level loaded as the player loads it, its room converged by a runtime manager and drawn "
    "from the level's screenshot pose, against the frame worked out on the CPU from the converged irradiance texels",
    &RunGILevel, &ReadGILevelResult, &DrawGILevelReference, &FinishGILevel, &DrawGILevelReference};
