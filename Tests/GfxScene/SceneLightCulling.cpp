// Scene "light-culling" (GL core and Vulkan): twelve Light components of every type, their
// positions jittered from a fixed seed, culled by the camera's own culling (the light manager's
// list through the scene culling's light step) for a camera at the origin looking down +z
// (60 degrees, near 0.3, far 50) that sees layer 0 only. The frame clears, in culling order, each
// visible light's screen rectangle from the culling output in the light's colour: the three
// directional lights cover the whole view (the main light first), then the spot and point lights
// on screen. Not drawn: the area light (baked only), two lights whose culling mask holds only
// layer 5, which the camera leaves out, and three off screen (one just outside the left plane,
// kept as an off-screen entry with a fade, one behind the camera and one far above it).
//
// The main light is the shadowed one ("Sun"): "Fill" is brighter without shadows, which the
// shadowed light beats up to 16 times over, and "Glow", brighter still, is marked not important.
//
// The harness's reference clears by raw GL, with the scissor box, the rectangles its own
// double-precision culling gives: the sphere test against the view's six planes, the fade band,
// the spot pyramid's or point box's corners and near-plane crossings projected and clamped, and
// the main-light rule. "edges.png" marks the pixels within one pixel of a rectangle's border.
// Log lines, each a comma-separated list of light names:
//   "light-culling: main light NAME" (and "light-culling: harness main light NAME"),
//   "light-culling: drawn ..." and "light-culling: off screen ..." (and their "harness" twins).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Core/GraphicsClear.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Lighting/LightManager.h"
#include "Runtime/Rendering/Lighting/Lights/Light.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/Shaders/ErrorShader.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneCubeRig.h"
#include "Tests/GfxScene/GfxSceneCubeSceneSteps.h"
#include "Tests/GfxScene/GfxSceneDirectGL.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneRendererObjectModel.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"

namespace
{
constexpr const char* kLightCullingTag = "light-culling";
constexpr double kLightCullingPi = 3.14159265358979323846;
constexpr float kLightCullingFieldOfView = 60.0f;
constexpr float kLightCullingNear = 0.3f;
constexpr float kLightCullingFar = 50.0f;
constexpr uint32_t kLightCullingCameraLayer = 0;
constexpr uint32_t kLightCullingExcludedLayer = 5;
constexpr uint32_t kLightCullingSeed = 0x2C1F6A97u;
constexpr double kLightCullingJitter = 0.25;
constexpr double kLightCullingEdgeDistance = 1.0;
constexpr float kLightCullingBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
const GfxSceneCubeView kLightCullingView = {{{0.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, 0.0, 1.0}, kLightCullingFieldOfView};

/// One light of the scene. Spot lights point along their pose's +z; colours are whole steps of
/// 1/255, so both clears store exactly the same bytes.
struct LightCullingSetup
{
    const char* name;
    int32_t type;
    GfxSceneCubePose pose;
    float range;
    float spotAngle;
    uint8_t color[3];
    float intensity;
    int32_t shadows;
    int32_t renderMode;
    bool excluded;
};

constexpr int32_t kLightCullingLightCount = 12;
// In the light manager's order: the group order of the culling output differs from it.
const LightCullingSetup kLightCullingLights[kLightCullingLightCount] = {
    {"Sun", kLightDirectional, {{0, 0, 0}, {1, 0, 0}, 50, 1}, 10, 30, {255, 128, 0}, 0.5f, 1, 0, false},
    {"Fill", kLightDirectional, {{0, 0, 0}, {1, 0, 0}, 30, 1}, 10, 30, {255, 255, 128}, 1.0f, 0, 0, false},
    {"PointA", kLightPoint, {{-3.0, 1.5, 12.0}, {0, 1, 0}, 0, 1}, 2.5f, 30, {255, 0, 0}, 1.0f, 0, 0, false},
    {"SpotA", kLightSpot, {{2.0, -1.0, 6.0}, {0, 1, 0}, -15, 1}, 8.0f, 40, {0, 255, 0}, 1.0f, 0, 0, false},
    {"Glow", kLightDirectional, {{0, 0, 0}, {1, 0, 0}, 70, 1}, 10, 30, {64, 64, 96}, 20.0f, 0, 2, false},
    {"AreaLight", kLightArea, {{0.0, 0.0, 10.0}, {0, 1, 0}, 0, 1}, 10, 30, {255, 255, 255}, 1.0f, 0, 0, false},
    {"NearPoint", kLightPoint, {{0.4, -0.3, 0.6}, {0, 1, 0}, 0, 1}, 0.4f, 30, {255, 255, 0}, 1.0f, 0, 0, false},
    {"HiddenPoint", kLightPoint, {{0.5, -0.5, 7.0}, {0, 1, 0}, 0, 1}, 2.0f, 30, {255, 0, 255}, 1.0f, 0, 0, true},
    {"HiddenSpot", kLightSpot, {{-2.0, -1.0, 5.0}, {0, 1, 0}, 0, 1}, 6.0f, 50, {0, 255, 255}, 1.0f, 0, 0, true},
    {"OutsidePoint", kLightPoint, {{-11.5, 0.0, 10.0}, {0, 1, 0}, 0, 1}, 2.0f, 30, {255, 255, 255}, 1.0f, 0, 0, false},
    {"BehindSpot", kLightSpot, {{0.0, 0.0, -6.0}, {0, 1, 0}, 180, 1}, 2.5f, 30, {128, 128, 255}, 1.0f, 0, 0, false},
    {"AbovePoint", kLightPoint, {{0.0, 30.0, 10.0}, {0, 1, 0}, 0, 1}, 2.0f, 30, {128, 255, 128}, 1.0f, 0, 0, false},
};

/// The poses with the seeded jitter on the local lights' positions.
std::vector<GfxSceneCubePose> LightCullingPoses()
{
    uint32_t state = kLightCullingSeed;
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return double(state) / 4294967295.0;
    };
    std::vector<GfxSceneCubePose> poses;
    for (const LightCullingSetup& light : kLightCullingLights)
    {
        GfxSceneCubePose pose = light.pose;
        if (light.type != kLightDirectional)
            for (double& coordinate : pose.position)
                coordinate = double(float(coordinate + (next() * 2.0 - 1.0) * kLightCullingJitter));
        poses.push_back(pose);
    }
    return poses;
}

float LightCullingChannel(uint8_t value) { return float(value) / 255.0f; }

std::string LightCullingNames(const std::vector<int32_t>& indices)
{
    std::string text;
    for (int32_t index : indices)
    {
        if (!text.empty())
            text += ',';
        text += kLightCullingLights[index].name;
    }
    return text.empty() ? "(none)" : text;
}

/// A light's rectangle in pixels of the view: x, y from the bottom left, width, height.
struct LightCullingPixels
{
    int32_t x, y, width, height;
};

LightCullingPixels LightCullingRectPixels(double x0, double y0, double x1, double y1, int32_t width, int32_t height)
{
    const int32_t left = int32_t(std::lround(x0 * width)), right = int32_t(std::lround(x1 * width));
    const int32_t bottom = int32_t(std::lround(y0 * height)), top = int32_t(std::lround(y1 * height));
    return {left, bottom, right - left, top - bottom};
}

// ---- The harness's own culling, in doubles ----

using LightCullingVector = std::array<double, 3>;

LightCullingVector LightCullingTransform(const GfxSceneCubeMatrix& m, const LightCullingVector& p)
{
    LightCullingVector out{};
    for (int row = 0; row < 3; ++row)
        out[size_t(row)] = m[row * 4] * p[0] + m[row * 4 + 1] * p[1] + m[row * 4 + 2] * p[2] + m[row * 4 + 3];
    return out;
}

struct LightCullingPrediction
{
    int32_t main = -1;
    /// Drawn in this order; each with its rectangle in viewport units (x0, y0, x1, y1).
    std::vector<int32_t> drawn;
    std::vector<std::array<double, 4>> rects;
    std::vector<int32_t> offScreen;
};

/// The light's volume in eye space: its corners and the edges between them (index pairs).
void LightCullingVolume(const LightCullingSetup& light, const GfxSceneCubePose& pose, const GfxSceneCubeMatrix& view,
    std::vector<LightCullingVector>& corners, std::vector<std::array<int, 2>>& edges)
{
    const GfxSceneCubeMatrix model = GfxSceneCubeModelMatrix(pose);
    const double range = light.range;
    if (light.type == kLightSpot)
    {
        const double half = range * std::tan(double(light.spotAngle) * kLightCullingPi / 360.0);
        corners.push_back(LightCullingTransform(view, LightCullingTransform(model, {0.0, 0.0, 0.0})));
        const double base[4][2] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
        for (const auto& b : base)
            corners.push_back(LightCullingTransform(view, LightCullingTransform(model, {b[0], b[1], range})));
        edges = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2}, {2, 3}, {3, 4}, {4, 1}};
        return;
    }
    // A point light's box is axis-aligned in the world.
    for (int corner = 0; corner < 8; ++corner)
    {
        const LightCullingVector world = {pose.position[0] + ((corner & 1) ? range : -range),
            pose.position[1] + ((corner & 2) ? range : -range), pose.position[2] + ((corner & 4) ? range : -range)};
        corners.push_back(LightCullingTransform(view, world));
    }
    for (int a = 0; a < 8; ++a)
        for (int bit : {1, 2, 4})
            if ((a & bit) == 0)
                edges.push_back({a, a | bit});
}

/// The projected bounds of what lies in front of the near plane, clamped to [-1, 1]; false when
/// nothing of the volume shows.
bool LightCullingProjectedRect(const std::vector<LightCullingVector>& corners, const std::vector<std::array<int, 2>>& edges,
    double focal, double aspect, double rect[4])
{
    const double nearClip = kLightCullingNear;
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    const auto add = [&](const LightCullingVector& p) {
        const double x = p[0] * focal / aspect / p[2], y = p[1] * focal / p[2];
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    };
    for (const LightCullingVector& corner : corners)
        if (corner[2] >= nearClip)
            add(corner);
    for (const auto& edge : edges)
    {
        const LightCullingVector& a = corners[size_t(edge[0])];
        const LightCullingVector& b = corners[size_t(edge[1])];
        if ((a[2] < nearClip) == (b[2] < nearClip))
            continue;
        const double t = (nearClip - a[2]) / (b[2] - a[2]);
        add({a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, nearClip});
    }
    minX = std::clamp(minX, -1.0, 1.0);
    maxX = std::clamp(maxX, -1.0, 1.0);
    minY = std::clamp(minY, -1.0, 1.0);
    maxY = std::clamp(maxY, -1.0, 1.0);
    if (!(minX < maxX) || !(minY < maxY))
        return false;
    rect[0] = (1.0 + minX) * 0.5;
    rect[1] = (1.0 + minY) * 0.5;
    rect[2] = (1.0 + maxX) * 0.5;
    rect[3] = (1.0 + maxY) * 0.5;
    return true;
}

LightCullingPrediction PredictLightCulling(int32_t width, int32_t height)
{
    LightCullingPrediction prediction;
    const std::vector<GfxSceneCubePose> poses = LightCullingPoses();
    const GfxSceneCubeMatrix view = GfxSceneCubeViewMatrix(kLightCullingView.pose);
    const double focal = 1.0 / std::tan(double(kLightCullingFieldOfView) * kLightCullingPi / 360.0);
    const double aspect = double(width) / double(height);
    // The side planes through the eye: inside where |x| * focal / aspect <= z and |y| * focal <= z,
    // each distance divided by the length of its plane's normal.
    const double sideX = std::sqrt(1.0 + (focal / aspect) * (focal / aspect));
    const double sideY = std::sqrt(1.0 + focal * focal);

    // A useful light: real-time (an area light is baked), bright enough, seen by the camera's layer.
    std::vector<int32_t> directional, spots, points, nearSpots, nearPoints;
    std::vector<std::array<double, 4>> rects(kLightCullingLightCount);
    for (int32_t i = 0; i < kLightCullingLightCount; ++i)
    {
        const LightCullingSetup& light = kLightCullingLights[i];
        if (light.type == kLightArea || light.excluded || light.intensity < 0.001f)
            continue;
        if (light.type == kLightDirectional)
        {
            directional.push_back(i);
            continue;
        }
        const double radius = light.type == kLightSpot
            ? light.range / std::cos(double(light.spotAngle) * kLightCullingPi / 360.0)
            : double(light.range);
        const LightCullingVector centre = LightCullingTransform(view, {poses[i].position[0], poses[i].position[1],
            poses[i].position[2]});
        const double inside[6] = {(centre[2] - centre[0] * focal / aspect) / sideX, (centre[2] + centre[0] * focal / aspect) / sideX,
            (centre[2] - centre[1] * focal) / sideY, (centre[2] + centre[1] * focal) / sideY, centre[2] - kLightCullingNear,
            kLightCullingFar - centre[2]};
        double outside = 0.0;
        for (double distance : inside)
            outside = std::max(outside, -distance);
        std::vector<int32_t>& visible = light.type == kLightSpot ? spots : points;
        std::vector<int32_t>& nearList = light.type == kLightSpot ? nearSpots : nearPoints;
        if (outside >= 2.0 * radius)
            continue;
        if (outside >= radius)
        {
            nearList.push_back(i);
            continue;
        }
        std::vector<LightCullingVector> corners;
        std::vector<std::array<int, 2>> edges;
        LightCullingVolume(light, poses[i], view, corners, edges);
        double rect[4];
        bool shown = LightCullingProjectedRect(corners, edges, focal, aspect, rect);
        if (shown && light.type == kLightSpot)
        {
            // A spot light whose nearest depth lies past the far plane is off screen.
            double nearest = 1e300;
            for (const LightCullingVector& corner : corners)
                nearest = std::min(nearest, corner[2]);
            shown = std::max(centre[2] - radius, nearest) <= kLightCullingFar;
        }
        if (!shown)
        {
            nearList.push_back(i);
            continue;
        }
        visible.push_back(i);
        rects[size_t(i)] = {rect[0], rect[1], rect[2], rect[3]};
    }

    // The main light: the strictly highest luminance, sixteen times over with shadows, of the
    // directional lights not marked not important; the earlier one on ties.
    double best = -1.0;
    for (int32_t i : directional)
    {
        const LightCullingSetup& light = kLightCullingLights[i];
        if (light.renderMode == 2)
            continue;
        const double luminance = (0.3 * LightCullingChannel(light.color[0]) + 0.59 * LightCullingChannel(light.color[1]) +
                                     0.11 * LightCullingChannel(light.color[2])) *
                                 light.intensity * (light.shadows != 0 ? 16.0 : 1.0);
        if (luminance > best)
        {
            best = luminance;
            prediction.main = i;
        }
    }
    if (prediction.main >= 0)
        prediction.drawn.push_back(prediction.main);
    for (int32_t i : directional)
        if (i != prediction.main)
            prediction.drawn.push_back(i);
    for (size_t k = 0; k < prediction.drawn.size(); ++k)
        prediction.rects.push_back({0.0, 0.0, 1.0, 1.0});
    for (const std::vector<int32_t>* group : {&spots, &points})
        for (int32_t i : *group)
        {
            prediction.drawn.push_back(i);
            prediction.rects.push_back(rects[size_t(i)]);
        }
    prediction.offScreen = nearSpots;
    prediction.offScreen.insert(prediction.offScreen.end(), nearPoints.begin(), nearPoints.end());
    return prediction;
}

// ---- The engine side ----

struct LightCullingState
{
    SceneShaderData data;
    SceneRendererObjectModel objectModel;
    Camera* camera = nullptr;
    GameObject* lights[kLightCullingLightCount] = {};
    bool ownsLightManager = false;
    std::vector<uint8_t> frame;
} s_LightCulling;

/// The scene light an entry of the culling output belongs to; -1 for none.
int32_t FindLightCullingLight(const SharedLightData* data)
{
    for (int32_t i = 0; i < kLightCullingLightCount; ++i)
    {
        GameObject* gameObject = s_LightCulling.lights[i];
        const auto* light = gameObject != nullptr
            ? static_cast<Light*>(FindComponentOfType(*gameObject, *Light::GetClassTypeRecord()))
            : nullptr;
        if (light != nullptr && &light->GetLightData() == data)
            return i;
    }
    return -1;
}

bool MakeLightCullingLights(GfxSceneContext& context)
{
    const std::vector<GfxSceneCubePose> poses = LightCullingPoses();
    for (int32_t i = 0; i < kLightCullingLightCount; ++i)
    {
        const LightCullingSetup& setup = kLightCullingLights[i];
        GameObject& gameObject = CreateGameObjectWithHideFlags(setup.name, false, 0, {"Transform", "Light"});
        s_LightCulling.lights[i] = &gameObject;
        auto* light = static_cast<Light*>(FindComponentOfType(gameObject, *Light::GetClassTypeRecord()));
        if (light == nullptr)
        {
            context.Log("%s: the Light of %s did not attach\n", kLightCullingTag, setup.name);
            return false;
        }
        light->Reset();
        light->SetType(setup.type);
        light->SetColor(ColorRGBAf(LightCullingChannel(setup.color[0]), LightCullingChannel(setup.color[1]),
            LightCullingChannel(setup.color[2]), 1.0f));
        light->SetIntensity(setup.intensity);
        light->SetRange(setup.range);
        light->SetSpotAngle(setup.spotAngle);
        light->SetShadows(setup.shadows);
        SharedLightData& data = light->EnsureUniqueLightData();
        data.m_RenderMode = setup.renderMode;
        const uint32_t layer = setup.excluded ? kLightCullingExcludedLayer : kLightCullingCameraLayer;
        data.m_CullingMask = setup.excluded ? 1u << kLightCullingExcludedLayer : 0xFFFFFFFFu;
        gameObject.SetLayer(layer);
        PlaceGfxSceneCubeObject(gameObject, poses[size_t(i)]);
        light->SetEnabled(true);
        gameObject.Activate();
    }
    return true;
}

bool RunLightCulling(GfxSceneContext& context)
{
    LightCullingState& scene = s_LightCulling;
    GfxDevice& device = *context.device;
    const bool vulkan = context.deviceName == "vulkan";
    if (!vulkan && context.deviceName != "glcore")
    {
        context.Log("%s: the clear shader's programs are desktop GLSL and SPIR-V; run it on glcore or vulkan\n",
            kLightCullingTag);
        return false;
    }
    if (!scene.data.Start(context))
        return false;
    if (GetClearShader() == nullptr)
    {
        context.Log("%s: the built-in clear shader did not load\n", kLightCullingTag);
        return false;
    }
    StartGfxSceneRenderer(context, scene.objectModel);
    scene.ownsLightManager = GetLightManager() == nullptr;
    CreateLightManager();
    scene.camera = &MakeGfxSceneCubeCamera("Main", 0.0f, 2, kLightCullingCameraLayer, kLightCullingBlack,
        kLightCullingView, kLightCullingNear, kLightCullingFar);
    scene.camera->GetGameObjectPtr()->Activate();
    if (!MakeLightCullingLights(context))
        return false;
    context.Log("%s: seed %u, %d lights\n", kLightCullingTag, kLightCullingSeed, kLightCullingLightCount);

    std::vector<int32_t> drawn, offScreen;
    std::vector<ColorRGBAf> colors;
    std::vector<LightCullingPixels> pixels;
    int32_t main = -1;
    {
        CullResults results;
        scene.camera->Cull(results);
        results.SyncAllJobs();
        const VisibleLightList& list = results.m_VisibleLights;
        for (size_t k = 0; k < list.m_Lights.size(); ++k)
        {
            const VisibleLight& light = list.m_Lights[k];
            const int32_t index = FindLightCullingLight(light.m_LightData);
            if (index < 0)
            {
                context.Log("%s: entry %zu is no light of the scene\n", kLightCullingTag, k);
                return false;
            }
            if (k == 0 && list.m_Flag != 0)
                main = index;
            const float* rect = light.m_ScreenRects[0];
            if (light.m_OnScreen == 0 || !(rect[2] > 0.0f) || !(rect[3] > 0.0f))
            {
                offScreen.push_back(index);
                continue;
            }
            drawn.push_back(index);
            colors.push_back(light.m_LightData->m_Color);
            pixels.push_back(LightCullingRectPixels(rect[0], rect[1], double(rect[0]) + rect[2], double(rect[1]) + rect[3],
                context.width, context.height));
        }
    }
    context.Log("%s: main light %s\n", kLightCullingTag, main >= 0 ? kLightCullingLights[main].name : "(none)");
    context.Log("%s: drawn %s\n", kLightCullingTag, LightCullingNames(drawn).c_str());
    context.Log("%s: off screen %s\n", kLightCullingTag, LightCullingNames(offScreen).c_str());
    const LightCullingPrediction prediction = PredictLightCulling(context.width, context.height);
    context.Log("%s: harness main light %s\n", kLightCullingTag,
        prediction.main >= 0 ? kLightCullingLights[prediction.main].name : "(none)");
    context.Log("%s: harness drawn %s\n", kLightCullingTag, LightCullingNames(prediction.drawn).c_str());
    context.Log("%s: harness off screen %s\n", kLightCullingTag, LightCullingNames(prediction.offScreen).c_str());

    BeginSceneBackBufferFrame(context, device);
    GlobalShaderState& state = GetGlobalShaderState();
    const ColorRGBAf black(kLightCullingBlack[0], kLightCullingBlack[1], kLightCullingBlack[2], kLightCullingBlack[3]);
    GraphicsClear(kGraphicsClearColor | kGraphicsClearDepth, black, 0, state, 1.0f);
    for (size_t k = 0; k < drawn.size(); ++k)
    {
        const LightCullingPixels& rect = pixels[k];
        context.Log("%s: clear %s %d %d %d %d\n", kLightCullingTag, kLightCullingLights[drawn[k]].name, rect.x, rect.y,
            rect.width, rect.height);
        if (rect.width <= 0 || rect.height <= 0)
            continue;
        device.SetViewport(RectInt{rect.x, rect.y, rect.width, rect.height});
        GraphicsClear(kGraphicsClearColor | kGraphicsClearDepth, colors[k], 0, state, 1.0f);
    }
    device.SetViewport(RectInt{0, 0, context.width, context.height});
    return EndSceneFrame(context, device, vulkan, kLightCullingTag, scene.frame);
}

bool ReadLightCullingResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_LightCulling.frame, context.width, context.height);
    return true;
}

// The rectangles the harness's own culling gives, cleared by raw GL in the same order, and
// "edges.png" beside the images.
bool DrawLightCullingReference(GfxSceneContext& context, ComparedImage& image)
{
    const int32_t width = context.width, height = context.height;
    const LightCullingPrediction prediction = PredictLightCulling(width, height);
    GLApiWrapper& gl = *context.gl;
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    ClearReferenceTarget(gl, context, kLightCullingBlack);
    gl.glEnable(GL_SCISSOR_TEST);
    ComparedImage edges;
    edges.width = uint32_t(width);
    edges.height = uint32_t(height);
    edges.rgba.assign(size_t(width) * size_t(height) * 4, 0);
    for (size_t k = 0; k < prediction.drawn.size(); ++k)
    {
        const LightCullingSetup& light = kLightCullingLights[prediction.drawn[k]];
        const std::array<double, 4>& rect = prediction.rects[k];
        const LightCullingPixels pixels = LightCullingRectPixels(rect[0], rect[1], rect[2], rect[3], width, height);
        context.Log("%s: harness clear %s %d %d %d %d\n", kLightCullingTag, light.name, pixels.x, pixels.y, pixels.width,
            pixels.height);
        if (pixels.width > 0 && pixels.height > 0)
        {
            gl.glScissor(pixels.x, pixels.y, pixels.width, pixels.height);
            gl.glClearColor(LightCullingChannel(light.color[0]), LightCullingChannel(light.color[1]),
                LightCullingChannel(light.color[2]), 1.0f);
            gl.glClear(GL_COLOR_BUFFER_BIT);
        }
        // Pixel centres within a pixel of the exact border are left to either rounding.
        const double left = rect[0] * width, right = rect[2] * width, bottom = rect[1] * height, top = rect[3] * height;
        for (int32_t row = 0; row < height; ++row)
            for (int32_t x = 0; x < width; ++x)
            {
                const double cx = x + 0.5, cy = height - row - 0.5;
                const bool nearX = cx >= left - kLightCullingEdgeDistance && cx <= right + kLightCullingEdgeDistance;
                const bool nearY = cy >= bottom - kLightCullingEdgeDistance && cy <= top + kLightCullingEdgeDistance;
                const bool edge = (nearY && (std::fabs(cx - left) <= kLightCullingEdgeDistance ||
                                                std::fabs(cx - right) <= kLightCullingEdgeDistance)) ||
                                  (nearX && (std::fabs(cy - bottom) <= kLightCullingEdgeDistance ||
                                                std::fabs(cy - top) <= kLightCullingEdgeDistance));
                if (edge)
                    std::fill_n(&edges.rgba[(size_t(row) * size_t(width) + size_t(x)) * 4], 4, uint8_t(255));
            }
    }
    gl.glDisable(GL_SCISSOR_TEST);
    std::string error;
    if (!WritePngImage(context.outFolder + "/edges.png", edges, error))
    {
        context.Log("%s: edges.png: %s\n", kLightCullingTag, error.c_str());
        return false;
    }
    return ReadFramebufferImage(gl, 0, width, height, image);
}

void FinishLightCulling(GfxSceneContext&)
{
    LightCullingState& scene = s_LightCulling;
    for (GameObject*& light : scene.lights)
    {
        if (light != nullptr)
            DestroyGameObject(*light);
        light = nullptr;
    }
    if (scene.camera != nullptr)
        DestroyGameObject(*scene.camera->GetGameObjectPtr());
    if (scene.ownsLightManager)
        DestroyLightManager();
    StopGfxSceneRenderer({}, scene.objectModel, scene.data);
    s_LightCulling = LightCullingState();
}
} // namespace

extern const GfxScene kSceneLightCulling;
const GfxScene kSceneLightCulling = {"light-culling",
    "twelve lights of every type culled for the camera: each visible light's screen rectangle cleared in its colour, "
    "in culling order, against the harness's own culling and projection",
    &RunLightCulling, &ReadLightCullingResult, &DrawLightCullingReference, &FinishLightCulling};
