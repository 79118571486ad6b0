#pragma once
// The lit scene the three rendering paths draw, shared by the scene harness (which checks each
// path's frame against its own reference) and the render loops' benchmarks (which time each path
// against raw GL with the same passes): a 20 x 20 ground (a flat box whose top is y = 0) and a
// 2-unit cube on it, both "Sample/Lit", seen by one camera, under a directional light, two point
// lights (one reaching past the near plane, one small and inside the view, drawn as its volume), a
// spot light and a flat ambient probe. What every path needs installed first are the settings:
// the deferred built-in shaders named in a graphics settings object of the scene's own, a quality
// level with the scene's shadows and enough pixel lights for all four, the ambient in a render
// settings object, and the stencil-write and combine shaders found by name.
#include <cstdint>
#include <iterator>
#include <string>

#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Tests/ShaderFixtures/GfxSceneCubeObjects.h"

class GraphicsSettings;
class Object;
class QualitySettings;
class RenderSettings;
class ScriptMapper;
class Shader;

constexpr uint32_t kRenderPathsLayer = 0;
constexpr float kRenderPathsNear = 0.3f;
constexpr float kRenderPathsFar = 100.0f;
constexpr float kRenderPathsBackground[4] = {0.1f, 0.2f, 0.3f, 1.0f};
inline constexpr GfxSceneCubeView kRenderPathsView = {{{0.0, 2.5, -7.0}, {1.0, 0.0, 0.0}, 18.0, 1.0}, 60.0f};
constexpr int32_t kRenderPathForward = 1;
constexpr int32_t kRenderPathLegacyDeferred = 2;
constexpr int32_t kRenderPathDeferredShading = 3;
constexpr double kRenderPathsGroundSide = 20.0;
/// The ground's pose is the unit cube's stretched flat (its top at y = 0); the cube's as it stands.
inline constexpr GfxSceneCubePose kRenderPathsPoses[2] = {{{0.0, -0.5, 0.0}, {0.0, 1.0, 0.0}, 0.0, 1.0},
    {{0.0, 1.0, 0.0}, {0.0, 1.0, 0.0}, 30.0, 2.0}};
/// The probe's constant term alone: every normal sees the same ambient (linear light).
constexpr float kRenderPathsAmbient[3] = {0.12f, 0.10f, 0.14f};

constexpr float kRenderPathsShadowDistance = 40.0f;
constexpr int32_t kRenderPathsCascades = 2;
constexpr int32_t kRenderPathsStableFit = 1;
constexpr int32_t kRenderPathsShadowResolution = 3;
constexpr int32_t kRenderPathsHardShadows = 1;

inline constexpr GfxSceneLightEntry kRenderPathsLights[] = {
    {"Sun", kLightDirectional, {0.0, 10.0, 0.0}, {-0.6, -0.7, 0.2}, {0.7f, 0.6f, 0.5f}, 10.0f, 30.0f, kRenderPathsHardShadows},
    {"Lamp", kLightPoint, {2.5, 1.2, 0.0}, {0.0, 0.0, 1.0}, {0.2f, 0.6f, 0.4f}, 10.0f, 30.0f, kRenderPathsHardShadows},
    // Small and wholly inside the view: the deferred path marks its volume in the stencil first.
    {"Glow", kLightPoint, {-1.8, 0.6, -1.0}, {0.0, 0.0, 1.0}, {0.5f, 0.2f, 0.6f}, 2.0f, 30.0f, 0},
    // From above on the left: its cone's edge and the cube's shadow lie on the ground in view.
    {"Spot", kLightSpot, {-4.0, 5.0, 1.0}, {4.0, -5.0, -1.0}, {0.3f, 0.3f, 0.6f}, 20.0f, 50.0f, kRenderPathsHardShadows},
};
constexpr size_t kRenderPathsSpotLight = 3;

/// The built-in resources' shader at `localIdentifier` (the built-in resources started); null when
/// it did not load or is not supported.
Shader* LoadRenderPathsBuiltinShader(int64_t localIdentifier);

/// The shaders the paths draw with and the settings objects the scene installs, with what each
/// global manager slot held before.
struct RenderPathsLitSettings
{
    Shader* deferredShading = nullptr;
    Shader* stencilWrite = nullptr;
    Shader* legacyLighting = nullptr;
    Shader* reflections = nullptr;
    Shader* depthNormals = nullptr;
    Shader* combineDepthNormals = nullptr;
    Shader* collector = nullptr;
    ScriptMapper* shaderNames = nullptr;
    Object* previousShaderNames = nullptr;
    GraphicsSettings* graphics = nullptr;
    Object* previousGraphics = nullptr;
    QualitySettings* quality = nullptr;
    Object* previousQuality = nullptr;
    RenderSettings* renderSettings = nullptr;
    Object* previousRenderSettings = nullptr;
};

/// Loads the shaders and installs the settings; false with `error` set (what was made so far is
/// kept in `settings` for RestoreRenderPathsLitSettings) when a shader did not load supported or a
/// settings object could not be made.
bool InstallRenderPathsLitSettings(RenderPathsLitSettings& settings, std::string& error);

/// Destroys the materials the paths made of the built-in shaders, puts the previous managers back
/// and destroys the shaders and the scene's settings objects; `settings` is reset. After the
/// scene's objects and before the device goes.
void RestoreRenderPathsLitSettings(RenderPathsLitSettings& settings);
