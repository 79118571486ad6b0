// Scenes "gi-box" and "gi-disc" (GL core and Vulkan): rooms lit by the converged real-time GI and
// drawn by the camera's forward loop. The room's surfaces are written into a GI data folder by the
// precompute tool's own code (one system, one chart per surface), loaded by a runtime manager of
// its own (the worker count from --job-workers, 1 when 0), whose albedo and emission come from each
// surface's "Test/GILit" Meta pass (the precomputed albedo image is a flat 0.5 and names no
// emission, so a frame of the right colours shows the Meta pass reached the solve); the manager is
// updated in synchronous mode until it reports convergence, and the forward pass then draws
// "_Color" times the real-time lightmap plus "_EmissionColor".
//   gi-box  the camera inside a closed 3 x 2 x 5 box whose six walls have albedo 0.6 and emit 0.2:
//           every wall's radiosity is e / (1 - albedo) = 0.5, so each is drawn at
//           albedo x 0.5 + e = 0.5;
//   gi-disc an emissive disc (radius 0.5, emission 1, albedo 0, facing down) at height 2 over a
//           6 x 6 floor of albedo 0.8, seen from above: a floor point at horizontal distance r
//           receives the disc's emission times the point-to-disc form factor, and is drawn at
//           0.8 times that; the disc itself at its emission.
// The reference is the harness's own: per pixel, the ray through its centre meets a surface, whose
// analytic colour it shows; a pixel whose neighbours meet another surface is an edge ("edges.png").
// Each surface's real-time lightmap rectangle is its chart's cells, one per cluster; the filtered
// lookup at a chart's edge reads the border the precompute repeats the edge clusters into.
// Log lines (checked by the tests), for each scene's tag:
//   "gi-box: system WxH in atlas A, N charts, layout matches 1" (the charts as the scene laid
//     them out for the renderers' lightmap rectangles have the precompute's output size)
//   "gi-box: converged 1 after U updates, G GI workers, output format F"
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/GI/Enlighten/Containers/GuidContainers.h"
#include "Runtime/GI/Enlighten/Debug/GIDebugDraw.h"
#include "Runtime/GI/Enlighten/Debug/GIDebugOverlayLayout.h"
#include "Runtime/GI/Enlighten/Debug/GIDebugTextures.h"
#include "Runtime/GI/Enlighten/Manager/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/SystemTextures/GISystemTextures.h"
#include "Runtime/GI/Enlighten/Module/GIModule.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Loop/FrameScreenServices.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Culling/Tests/RegistryFlattenRun.h"
#include "Runtime/Rendering/Lighting/LightManager.h"
#include "Runtime/Rendering/Lighting/LightmapSettings.h"
#include "Runtime/Rendering/Lighting/Lightmaps/EnlightenSceneMapping.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Runtime/Rendering/Shaders/ScriptMapper.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/TexelAccess.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneCubeRig.h"
#include "Tests/GfxScene/GfxSceneCubeSceneSteps.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneGIConvergence.h"
#include "Tests/GfxScene/GfxSceneGISettings.h"
#include "Tests/GfxScene/GfxSceneRendererObjectModel.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"
#include "Tests/ShaderFixtures/GIDebugFixtureShaders.h"
#include "Tests/ShaderFixtures/GILitFixtureShader.h"
#include "Tools/GIPrecompute/GIPrecompute.h"

namespace
{
constexpr uint32_t kGIRoomLayer = 0;
constexpr int32_t kGIRoomSceneHandle = 1;
constexpr float kGIRoomBackground[4] = {0.0f, 0.0f, 0.0f, 1.0f};
// Synchronous updates before a room that has not converged is reported.
constexpr int32_t kGIRoomMaxUpdates = 2000;
// The material's GI flag: its emission is real-time.
constexpr uint32_t kGIRoomRealtimeEmissive = 1;

using Vec3 = std::array<double, 3>;

Vec3 Add(const Vec3& a, const Vec3& b)
{
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
Vec3 Scale(const Vec3& a, double s)
{
    return {a[0] * s, a[1] * s, a[2] * s};
}
double Dot(const Vec3& a, const Vec3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
double Length(const Vec3& a)
{
    return std::sqrt(Dot(a, a));
}

/// One surface of a room: a rectangle (centre, half-extent axes, facing U x V) or a disc (radius
/// |U| = |V|), its albedo and emission (grey), and its colour as the reference draws it.
struct GIRoomSurface
{
    bool disc = false;
    Vec3 centre;
    Vec3 u;
    Vec3 v;
    float albedo = 0.0f;
    float emission = 0.0f;
};

struct GIRoomDescription
{
    const char* tag;
    std::vector<GIRoomSurface> surfaces;
    float clusterSize;
    uint32_t rays;
    GfxSceneCubeView view;
    float nearPlane;
    float farPlane;
    /// The analytic colour of surface `index` at `point`.
    double (*shade)(const GIRoomDescription& room, int32_t index, const Vec3& point);
};

// gi-box: the box x in [-1.5, 1.5], y in [0, 2], z in [-2.5, 2.5], each wall facing inwards.
constexpr float kBoxAlbedo = 0.6f;
constexpr float kBoxEmission = 0.2f;

double ShadeBoxWall(const GIRoomDescription&, int32_t, const Vec3&)
{
    // Every wall sees only walls of the same radiosity B = e + albedo x B.
    const double radiosity = double(kBoxEmission) / (1.0 - double(kBoxAlbedo));
    return double(kBoxAlbedo) * radiosity + double(kBoxEmission);
}

GIRoomDescription MakeBoxRoom()
{
    const auto wall = [](Vec3 centre, Vec3 u, Vec3 v) {
        GIRoomSurface surface;
        surface.centre = centre;
        surface.u = u;
        surface.v = v;
        surface.albedo = kBoxAlbedo;
        surface.emission = kBoxEmission;
        return surface;
    };
    GIRoomDescription room;
    room.tag = "gi-box";
    room.surfaces = {
        wall({0.0, 0.0, 0.0}, {0.0, 0.0, 2.5}, {1.5, 0.0, 0.0}),   // floor
        wall({0.0, 2.0, 0.0}, {1.5, 0.0, 0.0}, {0.0, 0.0, 2.5}),   // ceiling
        wall({-1.5, 1.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 2.5}),  // left
        wall({1.5, 1.0, 0.0}, {0.0, 0.0, 2.5}, {0.0, 1.0, 0.0}),   // right
        wall({0.0, 1.0, -2.5}, {1.5, 0.0, 0.0}, {0.0, 1.0, 0.0}),  // back
        wall({0.0, 1.0, 2.5}, {0.0, 1.0, 0.0}, {1.5, 0.0, 0.0}),   // front
    };
    room.clusterSize = 0.5f;
    room.rays = 256;
    // Inside, near the back wall, looking down +z: every pixel shows a wall.
    room.view = {{{0.0, 1.0, -1.5}, {1.0, 0.0, 0.0}, 0.0, 1.0}, 60.0f};
    room.nearPlane = 0.05f;
    room.farPlane = 20.0f;
    room.shade = &ShadeBoxWall;
    return room;
}

// gi-disc: a disc facing down at height 2 over a 6 x 6 floor facing up, seen from beside the
// disc's axis, a little below it and pitched down. The disc's emission is strong enough that the
// floor under it reaches about half the range.
constexpr double kDiscHeight = 2.0;
constexpr double kDiscRadius = 0.5;
constexpr float kDiscEmission = 10.0f;
constexpr float kDiscFloorAlbedo = 0.8f;

/// The form factor from a floor point at horizontal distance `r` from the axis of a parallel disc
/// of radius `a` at height `h` that faces it.
double PointToDiscFormFactor(double r, double h, double a)
{
    const double sum = h * h + r * r + a * a;
    return 0.5 * (1.0 - (h * h + r * r - a * a) / std::sqrt(sum * sum - 4.0 * a * a * r * r));
}

double ShadeDiscRoom(const GIRoomDescription&, int32_t index, const Vec3& point)
{
    if (index != 0)
        return double(kDiscEmission);
    const double r = std::hypot(point[0], point[2]);
    return double(kDiscFloorAlbedo) * double(kDiscEmission) * PointToDiscFormFactor(r, kDiscHeight, kDiscRadius);
}

GIRoomDescription MakeDiscRoom()
{
    GIRoomSurface floor;
    floor.centre = {0.0, 0.0, 0.0};
    floor.u = {0.0, 0.0, 3.0};
    floor.v = {3.0, 0.0, 0.0};
    floor.albedo = kDiscFloorAlbedo;
    GIRoomSurface disc;
    disc.disc = true;
    disc.centre = {0.0, kDiscHeight, 0.0};
    disc.u = {kDiscRadius, 0.0, 0.0};
    disc.v = {0.0, 0.0, kDiscRadius};
    disc.emission = kDiscEmission;
    GIRoomDescription room;
    room.tag = "gi-disc";
    room.surfaces = {floor, disc};
    // Small clusters: the floor's lighting peaks under the disc, and a cluster holds its average.
    room.clusterSize = 0.2f;
    room.rays = 16384;
    room.view = {{{0.0, 1.2, -3.5}, {1.0, 0.0, 0.0}, 15.0, 1.0}, 60.0f};
    room.nearPlane = 0.05f;
    room.farPlane = 20.0f;
    room.shade = &ShadeDiscRoom;
    return room;
}

/// A chart of the system's output: its first cell's column (its row is 1) and its size in cells,
/// as the precompute lays the surfaces out (left to right, each inside a border of one texel, a
/// cell no larger than the cluster size).
struct GIRoomChart
{
    int32_t x = 0;
    int32_t width = 0;
    int32_t height = 0;
};

std::vector<GIRoomChart> LayOutCharts(const GIRoomDescription& room, int32_t& systemWidth, int32_t& systemHeight)
{
    std::vector<GIRoomChart> charts;
    systemWidth = 0;
    systemHeight = 0;
    for (const GIRoomSurface& surface : room.surfaces)
    {
        GIRoomChart chart;
        chart.x = systemWidth + 1;
        chart.width = std::max(1, int32_t(std::ceil(2.0 * float(Length(surface.u)) / room.clusterSize)));
        chart.height = std::max(1, int32_t(std::ceil(2.0 * float(Length(surface.v)) / room.clusterSize)));
        systemWidth = chart.x + chart.width + 1;
        systemHeight = std::max(systemHeight, chart.height + 2);
        charts.push_back(chart);
    }
    return charts;
}

std::string RoomPrecomputeText(const GIRoomDescription& room)
{
    // No albedo or emission statements: both come from the Meta pass at run time.
    std::string text = "system room\n";
    char line[256];
    for (const GIRoomSurface& surface : room.surfaces)
    {
        if (surface.disc)
        {
            const Vec3 n = {surface.u[1] * surface.v[2] - surface.u[2] * surface.v[1],
                surface.u[2] * surface.v[0] - surface.u[0] * surface.v[2], surface.u[0] * surface.v[1] - surface.u[1] * surface.v[0]};
            const double length = Length(n);
            std::snprintf(line, sizeof(line), "disc %.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", surface.centre[0], surface.centre[1],
                surface.centre[2], n[0] / length, n[1] / length, n[2] / length, Length(surface.u));
        }
        else
        {
            std::snprintf(line, sizeof(line), "rect %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", surface.centre[0],
                surface.centre[1], surface.centre[2], surface.u[0], surface.u[1], surface.u[2], surface.v[0], surface.v[1],
                surface.v[2]);
        }
        text += line;
    }
    return text;
}

struct GIRoomScene
{
    GIRoomDescription room;
    SceneShaderData data;
    SceneRendererObjectModel objectModel;
    Shader* shader = nullptr;
    std::vector<Mesh*> meshes;
    std::vector<Material*> materials;
    std::vector<GameObject*> objects;
    Camera* camera = nullptr;
    GfxSceneGISettings settings;
    std::unique_ptr<EnlightenRuntimeManager> manager;
    bool ownsLightManager = false;
    bool ownsFileSystem = false;
    std::vector<uint8_t> frame;
    // The debug view's run: its shaders, the names that find them, the screen it lays out on and
    // the texture it showed with that texture's texels.
    std::vector<Shader*> debugShaders;
    ScriptMapper* shaderNames = nullptr;
    GameManager* previousShaderNames = nullptr;
    std::unique_ptr<FrameScreenServices> screen;
    Texture2D* debugTexture = nullptr;
    std::vector<FloatColorRGBA> debugTexels;
    GIDebugOverlayLayout debugLayout;
};
GIRoomScene s_GIRoom;

/// The surface's mesh: two triangles (a rectangle) or a fan of 64 (a disc), uv1 and uv2 the
/// point's place across the surface's square (0 to 1 along U and V).
Mesh* MakeRoomSurfaceMesh(const GIRoomSurface& surface)
{
    auto* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    if (mesh == nullptr)
        return nullptr;
    std::vector<Vector3f> positions;
    std::vector<Vector2f> uvs;
    std::vector<uint16_t> indices;
    const auto add = [&](double a, double b) {
        const Vec3 p = Add(surface.centre, Add(Scale(surface.u, a), Scale(surface.v, b)));
        positions.emplace_back(float(p[0]), float(p[1]), float(p[2]));
        uvs.emplace_back(float(0.5 * (a + 1.0)), float(0.5 * (b + 1.0)));
    };
    if (surface.disc)
    {
        constexpr int32_t kSegments = 64;
        add(0.0, 0.0);
        for (int32_t i = 0; i <= kSegments; ++i)
        {
            const double angle = 2.0 * M_PI * double(i) / double(kSegments);
            add(std::cos(angle), std::sin(angle));
        }
        for (int32_t i = 0; i < kSegments; ++i)
            indices.insert(indices.end(), {0, uint16_t(i + 1), uint16_t(i + 2)});
    }
    else
    {
        add(-1.0, -1.0);
        add(1.0, -1.0);
        add(-1.0, 1.0);
        add(1.0, 1.0);
        indices = {0, 1, 2, 2, 1, 3};
    }
    mesh->SetVertices(positions.data(), uint32_t(positions.size()));
    mesh->SetUVs(1, uvs.data(), uint32_t(uvs.size()));
    mesh->SetUVs(2, uvs.data(), uint32_t(uvs.size()));
    mesh->SetIndices16(indices.data(), uint32_t(indices.size()), 0, 0, true);
    return mesh;
}

bool MakeRoomSettings(GfxSceneContext& context, int32_t workers)
{
    GIRoomScene& scene = s_GIRoom;
    if (!scene.settings.Install())
    {
        context.Log("%s: the settings could not be made\n", scene.room.tag);
        return false;
    }
    scene.manager = std::make_unique<EnlightenRuntimeManager>(workers);
    return true;
}

/// The surfaces' objects, each with a material of its albedo and emission and its real-time
/// lightmap rectangle; the mapping's system, renderers and atlas.
bool MakeRoomObjects(GfxSceneContext& context, const std::vector<GIRoomChart>& charts, int32_t systemWidth,
    int32_t systemHeight, int32_t atlasSize, const Hash128& systemHash)
{
    GIRoomScene& scene = s_GIRoom;
    EnlightenSceneMapping& mapping = scene.settings.lightmaps->GetEnlightenSceneMapping();
    mapping.Clear();
    const double atlas = double(atlasSize);
    for (size_t index = 0; index < scene.room.surfaces.size(); ++index)
    {
        const GIRoomSurface& surface = scene.room.surfaces[index];
        const GIRoomChart& chart = charts[index];
        Mesh* mesh = MakeRoomSurfaceMesh(surface);
        Material* material = Material::CreateMaterial(scene.shader, 0);
        if (mesh == nullptr || material == nullptr)
            return false;
        scene.meshes.push_back(mesh);
        scene.materials.push_back(material);
        material->SetColor(PropertyNameToId("_Color"), Vector4f(surface.albedo, surface.albedo, surface.albedo, 1.0f));
        material->SetColor(
            PropertyNameToId("_EmissionColor"), Vector4f(surface.emission, surface.emission, surface.emission, 1.0f));
        material->SetLightmapFlags(kGIRoomRealtimeEmissive);
        const GfxSceneCubePose pose = {{0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}, 0.0, 1.0};
        core::string error;
        GameObject* object = MakeGfxSceneCubeObject("GI surface", kGIRoomLayer, pose, *mesh, *material, error);
        if (object == nullptr)
        {
            context.Log("%s: a surface's components did not attach: %s\n", scene.room.tag, error.c_str());
            return false;
        }
        scene.objects.push_back(object);
        auto* renderer = static_cast<Renderer*>(FindComponentOfType(*object, *Renderer::GetClassTypeRecord()));
        if (renderer == nullptr)
            return false;
        renderer->SetLightmapIndex(0, 1);
        // The surface covers its chart's cells; the border around them is the precompute's.
        renderer->SetLightmapScaleOffset(
            Vector4f(float(chart.width / atlas), float(chart.height / atlas), float(chart.x / atlas), float(1.0 / atlas)), 1);
        EnlightenRendererInformation information;
        information.renderer = renderer->GetInstanceID();
        information.dynamicLightmapSTInSystem = Vector4f(float(chart.width) / float(systemWidth),
            float(chart.height) / float(systemHeight), float(chart.x) / float(systemWidth), 1.0f / float(systemHeight));
        information.systemId = 0;
        mapping.m_Renderers.push_back(information);
    }
    EnlightenSystemInformation system;
    system.rendererIndex = 0;
    system.rendererSize = uint32_t(scene.room.surfaces.size());
    system.inputSystemHash = systemHash;
    system.radiositySystemHash = systemHash;
    mapping.m_Systems.push_back(system);
    EnlightenSystemAtlasInformation atlasInformation;
    atlasInformation.atlasSize = atlasSize;
    atlasInformation.atlasHash = systemHash;
    mapping.m_SystemAtlases.push_back(atlasInformation);
    mapping.SetSingleSceneRange(kGIRoomSceneHandle);
    mapping.RebuildRendererLookup();
    return true;
}

bool RunGIRoom(GfxSceneContext& context, const GIRoomDescription& room)
{
    GIRoomScene& scene = s_GIRoom;
    scene.room = room;
    const char* tag = room.tag;
    const bool vulkan = context.deviceName == "vulkan";
    if (StartGfxSceneCubeScene(context, tag, scene.data, scene.objectModel) == nullptr)
        return false;
    scene.shader = dynamic_cast<Shader*>(scene.data.LoadFixtureObject(kShaderFixtureGILit));
    if (scene.shader == nullptr || !scene.shader->IsSupported())
    {
        context.Log("%s: Test/GILit did not load as a supported shader\n", tag);
        return false;
    }
    if (GetFileSystem() == nullptr)
    {
        CreateFileSystem();
        scene.ownsFileSystem = true;
    }
    // The kit's allocator comes with the module.
    GIModuleStart();
    UpdateGIOutputTextureFormatForDevice();

    GIPrecomputeScene precompute;
    std::string error;
    if (!ParseGIPrecomputeScene(RoomPrecomputeText(room), precompute, error))
    {
        context.Log("%s: the room's text did not parse: %s\n", tag, error.c_str());
        return false;
    }
    GIPrecomputeOptions options;
    options.m_ClusterSize = room.clusterSize;
    options.m_RayCount = room.rays;
    const core::string folder = (context.outFolder + "/" + tag + "-gi").c_str();
    GIPrecomputeResult precomputed;
    if (!RunGIPrecompute(precompute, options, folder, precomputed, error) || precomputed.m_Systems.size() != 1)
    {
        context.Log("%s: the precompute failed: %s\n", tag, error.c_str());
        return false;
    }
    int32_t systemWidth = 0, systemHeight = 0;
    const std::vector<GIRoomChart> charts = LayOutCharts(room, systemWidth, systemHeight);
    const GIPrecomputeSystemResult& system = precomputed.m_Systems[0];
    int32_t atlasSize = 1;
    while (atlasSize < std::max(systemWidth, systemHeight))
        atlasSize *= 2;
    const bool layoutMatches = int32_t(system.m_OutputWidth) == systemWidth && int32_t(system.m_OutputHeight) == systemHeight;
    context.Log("%s: system %dx%d in atlas %d, %d charts, layout matches %d\n", tag, int32_t(system.m_OutputWidth),
        int32_t(system.m_OutputHeight), atlasSize, int32_t(charts.size()), layoutMatches ? 1 : 0);
    if (!layoutMatches)
        return false;

    const int32_t workers = std::max(1, context.jobWorkers);
    scene.ownsLightManager = GetLightManager() == nullptr;
    CreateLightManager();
    if (!MakeRoomSettings(context, workers) ||
        !MakeRoomObjects(context, charts, systemWidth, systemHeight, atlasSize, system.m_Hash))
        return false;

    GfxDevice& device = *context.device;
    EnlightenRuntimeManager& gi = *scene.manager;
    const GfxSceneGIConvergence solve = ConvergeGfxSceneGI(device, gi, kGIRoomSceneHandle, folder, 1, kGIRoomMaxUpdates);
    const bool converged = solve.converged;
    const int32_t updates = solve.updates;
    context.Log("%s: converged %d after %d updates, %d GI workers, output format %d\n", tag, converged ? 1 : 0, updates,
        gi.GetWorkerThreadCount(), GetGIOutputTextureFormat());

    scene.camera = &MakeGfxSceneCubeCamera("Main", 0.0f, 2, kGIRoomLayer, kGIRoomBackground, room.view, room.nearPlane,
        room.farPlane);
    scene.camera->GetGameObjectPtr()->Activate();
    RegistryFlattenRun::UpdateRenderers(GetRendererRegistry());
    UpdateCullingSceneAndLights();
    BeginSceneBackBufferFrame(context, device);
    GetRenderManager()->RenderCameras(0);
    if (!EndSceneFrame(context, device, vulkan, tag, scene.frame))
        return false;
    device.FinishRendering();
    return true;
}

/// The surface the ray from `origin` along `direction` meets first (-1 for none) and the point.
int32_t TraceRoom(const GIRoomDescription& room, const Vec3& origin, const Vec3& direction, Vec3& point)
{
    int32_t nearest = -1;
    double nearestT = 1e30;
    for (size_t index = 0; index < room.surfaces.size(); ++index)
    {
        const GIRoomSurface& surface = room.surfaces[index];
        const Vec3 n = {surface.u[1] * surface.v[2] - surface.u[2] * surface.v[1],
            surface.u[2] * surface.v[0] - surface.u[0] * surface.v[2], surface.u[0] * surface.v[1] - surface.u[1] * surface.v[0]};
        const double denominator = Dot(n, direction);
        if (std::fabs(denominator) < 1e-12)
            continue;
        const double t = Dot(n, Add(surface.centre, Scale(origin, -1.0))) / denominator;
        if (t <= 1e-9 || t >= nearestT)
            continue;
        const Vec3 hit = Add(origin, Scale(direction, t));
        const Vec3 local = Add(hit, Scale(surface.centre, -1.0));
        const double a = Dot(local, surface.u) / Dot(surface.u, surface.u);
        const double b = Dot(local, surface.v) / Dot(surface.v, surface.v);
        const bool inside = surface.disc ? a * a + b * b <= 1.0 : std::fabs(a) <= 1.0 && std::fabs(b) <= 1.0;
        if (!inside)
            continue;
        nearest = int32_t(index);
        nearestT = t;
        point = hit;
    }
    return nearest;
}

bool ReadGIRoomResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_GIRoom.frame, context.width, context.height);
    return true;
}

bool DrawGIRoomReference(GfxSceneContext& context, ComparedImage& image)
{
    const GIRoomDescription& room = s_GIRoom.room;
    const int32_t width = context.width, height = context.height;
    const double tanHalf = std::tan(double(room.view.fieldOfView) * M_PI / 360.0);
    const double aspect = double(width) / double(height);
    const Vec3 eye = {room.view.pose.position[0], room.view.pose.position[1], room.view.pose.position[2]};
    // The camera looks down +z with y up, pitched about x by the pose's angle (positive: down).
    const double pitch = room.view.pose.degrees * M_PI / 180.0;
    const auto trace = [&](double x, double y, Vec3& point) {
        const double cx = (2.0 * x / width - 1.0) * tanHalf * aspect, cy = (2.0 * y / height - 1.0) * tanHalf;
        const Vec3 direction = {cx, cy * std::cos(pitch) - std::sin(pitch), cy * std::sin(pitch) + std::cos(pitch)};
        return TraceRoom(room, eye, direction, point);
    };
    return DrawGfxSceneEdgedReference(context, room.tag, image, [&](double x, double y, uint8_t rgb[3]) {
        Vec3 point;
        const int32_t surface = trace(x, y, point);
        const double value = surface >= 0 ? room.shade(room, surface, point) : 0.0;
        const uint8_t byte = uint8_t(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
        rgb[0] = rgb[1] = rgb[2] = byte;
        for (const auto& [dx, dy] : {std::pair {-1.0, 0.0}, std::pair {1.0, 0.0}, std::pair {0.0, -1.0}, std::pair {0.0, 1.0}})
        {
            Vec3 other;
            if (trace(x + dx, y + dy, other) != surface)
                return true;
        }
        return false;
    });
}

void FinishGIRoom(GfxSceneContext& context)
{
    GIRoomScene& scene = s_GIRoom;
    // The debug view's materials and texture go before the shaders, the names and the screen.
    ReleaseGIDebugMaterials();
    if (scene.debugTexture != nullptr)
        DestroyObjectInstance(scene.debugTexture);
    for (Shader* shader : scene.debugShaders)
        DestroyObjectInstance(shader);
    if (scene.shaderNames != nullptr)
    {
        SetGlobalManagerByIndex(kGlobalManagerScriptMapper, scene.previousShaderNames);
        DestroyObjectInstance(scene.shaderNames);
    }
    if (scene.screen != nullptr)
        SetFrameScreenServices(nullptr);
    if (scene.camera != nullptr)
        DestroyGameObject(*scene.camera->GetGameObjectPtr());
    // The manager gives its atlas textures back before the settings that list them go.
    scene.manager.reset();
    for (GameObject*& object : scene.objects)
        DestroyGfxSceneCubeObject(object);
    for (Material* material : scene.materials)
        DestroyObjectInstance(material);
    for (Mesh* mesh : scene.meshes)
    {
        mesh->ReleaseDeviceBuffers(*context.device);
        DestroyObjectInstance(mesh);
    }
    scene.settings.Restore();
    if (scene.ownsLightManager)
        DestroyLightManager();
    if (scene.ownsFileSystem)
        DestroyFileSystem();
    StopGfxSceneRenderer({}, scene.objectModel, scene.data);
    s_GIRoom = GIRoomScene();
}

// The harness window as the debug view's screen.
class GIDebugScreen final : public FrameScreenServices
{
public:
    GIDebugScreen(int32_t width, int32_t height) : m_Width(width), m_Height(height) {}
    int32_t GetScreenWidth() const override { return m_Width; }
    int32_t GetScreenHeight() const override { return m_Height; }

private:
    int32_t m_Width;
    int32_t m_Height;
};

// The debug view's shaders from the built-in resources file, under the names the view finds them by.
bool LoadGIDebugShaders(GfxSceneContext& context, const char* tag)
{
    GIRoomScene& scene = s_GIRoom;
    StoredObjectManager* manager = GetStoredObjectManager();
    FillGlobalManagerTableTypes();
    scene.previousShaderNames = GetGlobalManagerByIndex(kGlobalManagerScriptMapper);
    scene.shaderNames = static_cast<ScriptMapper*>(CreateObjectOfType(ScriptMapper::GetClassTypeRecord()));
    if (manager == nullptr || scene.shaderNames == nullptr)
    {
        context.Log("%s: no shader names could be made\n", tag);
        return false;
    }
    SetGlobalManagerByIndex(kGlobalManagerScriptMapper, scene.shaderNames);
    const std::pair<int64_t, const char*> shaders[] = {{kBuiltinGIDebugUnlitColorLocalIdentifier, kGIDebugUnlitColorShaderName},
        {kBuiltinGIDebugUVLayoutLocalIdentifier, kGIDebugUVLayoutShaderName},
        {kBuiltinGIDebugTextureUVLocalIdentifier, kGIDebugTextureUVShaderName}};
    for (const auto& [localIdentifier, name] : shaders)
    {
        const int32_t instanceID =
            manager->GetInstanceIDForPathAndLocalID(core::string(kBuiltinResourcesFilePath), localIdentifier);
        auto* shader = dynamic_cast<Shader*>(LoadObjectForInstanceID(instanceID));
        if (shader == nullptr || !shader->IsSupported())
        {
            context.Log("%s: the built-in shader %s did not load as a supported shader\n", tag, name);
            return false;
        }
        scene.debugShaders.push_back(shader);
        scene.shaderNames->GetShaders().Add(shader->GetInstanceID(), core::string(name));
    }
    return true;
}

// gi-debug: the box room converged as in gi-box, then one frame of the debug view alone: the
// system's irradiance texture fitted to the screen's corner inside its white border, point
// sampled, over black.
bool RunGIDebug(GfxSceneContext& context)
{
    GIRoomDescription room = MakeBoxRoom();
    room.tag = "gi-debug";
    if (!RunGIRoom(context, room) || !LoadGIDebugShaders(context, room.tag))
        return false;
    GIRoomScene& scene = s_GIRoom;
    scene.screen = std::make_unique<GIDebugScreen>(context.width, context.height);
    SetFrameScreenServices(scene.screen.get());
    const EnlightenSceneMapping& mapping = scene.settings.lightmaps->GetEnlightenSceneMapping();
    scene.debugTexture = BuildGIDebugTexture(
        *scene.manager, mapping, GuidFromHash(mapping.m_Systems[0].inputSystemHash), kGITextureIrradiance);
    if (scene.debugTexture == nullptr)
    {
        context.Log("%s: the irradiance debug texture could not be built\n", room.tag);
        return false;
    }
    Texture2D& texture = *scene.debugTexture;
    texture.SetFilterMode(0);
    const int32_t width = texture.GetWidth(), height = texture.GetHeight();
    scene.debugTexels.resize(size_t(width) * size_t(height));
    if (!texture.GetPixels(0, 0, width, height, 0, scene.debugTexels.data(), 0))
    {
        context.Log("%s: the debug texture's texels could not be read\n", room.tag);
        return false;
    }
    scene.debugLayout = ComputeGIDebugOverlayLayout(width, height, context.width, context.height, 1.0f);
    context.Log("%s: a %dx%d irradiance texture shown %dx%d at (%d, %d), colour space %d\n", room.tag, width, height,
        scene.debugLayout.texture.width, scene.debugLayout.texture.height, scene.debugLayout.texture.x,
        scene.debugLayout.texture.y, GetActiveColorSpace());

    GfxDevice& device = *context.device;
    BeginSceneBackBufferFrame(context, device);
    device.Clear(7, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    // No object: the layout over the texture is not drawn.
    DrawGIDebugTextureOverlay(&texture, 1, nullptr, kGITextureIrradiance, 1.0f);
    if (!EndSceneFrame(context, device, context.deviceName == "vulkan", room.tag, scene.frame))
        return false;
    device.FinishRendering();
    return true;
}

// The overlay from the texture's own texels: nearest texel, the first row at the top, encoded
// for a gamma frame as the view does linear data there; the border white; black elsewhere; the
// pixels next to a texel or rectangle boundary left out.
bool DrawGIDebugReference(GfxSceneContext& context, ComparedImage& image)
{
    const GIRoomScene& scene = s_GIRoom;
    const GIDebugPixelRect& inner = scene.debugLayout.texture;
    const GIDebugPixelRect& border = scene.debugLayout.border;
    const int32_t width = scene.debugTexture->GetWidth(), height = scene.debugTexture->GetHeight();
    const bool gammaFrame = GetActiveColorSpace() == 0;
    const auto inside = [](const GIDebugPixelRect& rect, double x, double y) {
        return x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height;
    };
    // The texel under a pixel centre, or -1 outside the texture's rectangle.
    const auto texelAt = [&](double x, double y) -> int64_t {
        if (!inside(inner, x, y))
            return -1;
        const int32_t column = std::min(width - 1, int32_t((x - inner.x) / inner.width * width));
        const int32_t row = std::min(height - 1, int32_t((inner.y + inner.height - y) / inner.height * height));
        return int64_t(row) * width + column;
    };
    const auto region = [&](double x, double y) -> int64_t {
        const int64_t texel = texelAt(x, y);
        if (texel >= 0)
            return texel;
        return inside(border, x, y) ? -2 : -3;
    };
    return DrawGfxSceneEdgedReference(context, "gi-debug", image, [&](double x, double y, uint8_t rgb[3]) {
        const int64_t here = region(x, y);
        if (here == -2)
            rgb[0] = rgb[1] = rgb[2] = 255;
        else if (here == -3)
            rgb[0] = rgb[1] = rgb[2] = 0;
        else
        {
            const FloatColorRGBA& texel = scene.debugTexels[size_t(here)];
            const float channels[3] = {texel.r, texel.g, texel.b};
            for (int32_t c = 0; c < 3; ++c)
            {
                double value = std::max(0.0, double(channels[c]));
                if (gammaFrame)
                    value = std::pow(value, 1.0 / 2.2);
                rgb[c] = uint8_t(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
            }
        }
        for (const auto& [dx, dy] : {std::pair {-1.0, 0.0}, std::pair {1.0, 0.0}, std::pair {0.0, -1.0}, std::pair {0.0, 1.0}})
            if (region(x + dx, y + dy) != here)
                return true;
        return false;
    });
}

bool RunGIBox(GfxSceneContext& context)
{
    return RunGIRoom(context, MakeBoxRoom());
}

bool RunGIDisc(GfxSceneContext& context)
{
    return RunGIRoom(context, MakeDiscRoom());
}
} // namespace

extern const GfxScene kSceneGIBox;
const GfxScene kSceneGIBox = {"gi-box",
    "the camera inside a closed box whose walls' albedo and emission reach the real-time GI through their Meta pass, "
    "drawn by the forward loop from the converged lightmap, against the walls' analytic radiosity",
    &RunGIBox, &ReadGIRoomResult, &DrawGIRoomReference, &FinishGIRoom, &DrawGIRoomReference};

extern const GfxScene kSceneGIDisc;
const GfxScene kSceneGIDisc = {"gi-disc",
    "an emissive disc over a floor lit by the real-time GI through their Meta passes, drawn by the forward loop from the "
    "converged lightmap, against the analytic point-to-disc form factor",
    &RunGIDisc, &ReadGIRoomResult, &DrawGIRoomReference, &FinishGIRoom, &DrawGIRoomReference};

extern const GfxScene kSceneGIDebug;
const GfxScene kSceneGIDebug = {"gi-debug",
    "the GI debug view over the converged box room: the system's irradiance texture point-sampled in the screen's corner "
    "inside its border through the built-in debug shaders, against the texture's own texels",
    &RunGIDebug, &ReadGIRoomResult, &DrawGIDebugReference, &FinishGIRoom, &DrawGIDebugReference};
