#pragma once
// Which of the scene's lights matter to one view, written into the view's visible light list in
// groups: the directional lights with the main light first, the spot and point lights on screen,
// then the spot and point lights just outside the view with a fade. Spot and point lights are
// tested as spheres against the view's planes in jobs of at least 16 lights; a completion step
// builds their entries, screen rectangles and shadow visibility in a fixed order, so the result
// does not depend on the worker count.
#include <cstdint>

#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

struct CullResults;
struct CullingParameters;
struct ScriptableCullingParameters;
struct SharedLightData;
template <class T> class dynamic_array;

/// Fewest lights a light culling job takes.
constexpr int64_t kMinLightsPerCullingJob = 16;

/// What light culling needs to know of the camera.
struct LightCullingCamera
{
    /// Normal: the view direction; distance: minus its dot product with the camera position.
    Plane m_DepthPlane;
    float m_NearClip = 0.0f;
    float m_FarClip = 0.0f;
    float m_ShadowDistance = 0.0f;
    /// The shadow distance lies beyond the near clip distance.
    uint8_t m_ShadowsPossible = 0;
    uint8_t m_Stereo = 0;
    uint32_t m_CullingMask = 0xFFFFFFFFu;
    /// World to clip space, per eye (the second in stereo only).
    Matrix4x4f m_WorldToClip[2];
};

/// The camera block of a view; `shadowDistance` is the quality level's.
void GetLightCullingCameraParams(const ScriptableCullingParameters& camera, float shadowDistance,
    LightCullingCamera& out);

/// The scene mask of the light's game object; every bit for a record no component owns.
uint64_t GetLightSceneMask(const SharedLightData& light);

/// 0 real-time, 1 mixed, 2 baked: area lights are baked; else bit 0 of the bake type word gives
/// real-time, bit 1 baked, bit 2 mixed.
int32_t GetLightBakeKind(const SharedLightData& light);
/// Spot lights need a range and angle of at least 0.001, point lights a range of at least 1e-8;
/// a non-finite range or spot angle is never valid.
bool IsLightValidForRendering(const SharedLightData& light);
/// Not baked, sharing a bit of `layerMask`, an intensity of at least 0.001 and valid.
bool IsLightUsefulForLayer(const SharedLightData& light, uint32_t layerMask);
/// (0.3 r + 0.59 g + 0.11 b) of the light's colour, times its intensity.
float GetLightLuminance(const SharedLightData& light);
/// Among `count` directional lights, the index of the main one: the strictly highest luminance,
/// times 16 with shadows, of the lights not marked "not important" (render mode 2); -1 for none.
int32_t FindMainDirectionalLightIndex(const SharedLightData* const* lights, int32_t count);
/// How far `point` lies outside the planes: the largest distance behind any of them, 0 inside.
float DistanceOutsidePlanes(const Vector3f& point, const Plane* planes, int32_t planeCount);
/// The screen rectangle (x, y, width, height in viewport units) of a spot light's pyramid or a
/// point light's box, cut by the near plane and projected per eye; returns the mask of the eyes
/// with a non-empty rectangle (empty ones are zeroed).
uint32_t CalculateLightScreenRect(const LightCullingCamera& camera, const SharedLightData& light, float outRects[2][4]);

/// Culls `lights` (the light manager's records) for the view into `results`: its visible light
/// list, the per-light visible flags and index map, and a shadow culling record per shadowed
/// light, all complete after `results.m_LightCullingFence`. A light of a type outside 0 to 3
/// reports "Unsupported light type" and takes no part. Main thread.
void CullLights(const LightCullingCamera& camera, const CullingParameters& parameters,
    const dynamic_array<SharedLightData*>& lights, CullResults& results);

// Lights that no manager lists (the instances a particle system places on its particles) join a
// view after CullLights has finished: each is checked and culled alone and its entry appended to
// the end of its kind's group, so the list keeps the group order its readers rely on.

/// Whether `light` may light a view whose culling mask is `cameraCullingMask`: not baked only (an
/// area light always is), sharing a bit of the mask, an intensity of at least 0.001 and valid.
bool IsLightActiveForCamera(const SharedLightData& light, uint32_t cameraCullingMask);

/// Where one light culled alone stands in a view: what AppendVisibleLight writes into its entry.
struct CulledLight
{
    /// Centre and radius the light was culled with (a directional light's are zero).
    Vector4f m_Sphere{0.0f, 0.0f, 0.0f, 0.0f};
    float m_ScreenRects[2][4] = {{0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};
    /// 1 inside the view with a screen rectangle; 0 just outside (faded) or with an empty one.
    uint8_t m_OnScreen = 0;
    float m_Fade = 1.0f;
};

/// Culls one directional, spot or point light against the view's planes as CullLights does
/// (occlusion aside): true when it is visible or just outside, with its sphere, rectangles and
/// fade in `out`. False for another type, a light outside the view or one with no finite place.
bool CullLightForCamera(const LightCullingCamera& camera, const CullingParameters& parameters,
    const SharedLightData& light, CulledLight& out);

/// Appends the entry of a light CullLightForCamera found visible to the view's list once the
/// view's light culling is complete (after `results.m_LightCullingFence`): at the end of its
/// kind's group, holding one reference to `light` (dropped by the list's Release), with no shadow
/// and no manager index. Main thread.
void AppendVisibleLight(const LightCullingCamera& camera, SharedLightData& light, const CulledLight& culled,
    CullResults& results);

/// What joins a view's lights after CullLights: installed by the layer that places lights of its
/// own, asked while the callback registry lists a light-culling consumer. Called on the main
/// thread once the view's light culling is complete.
using AddedLightCullingHook = void (*)(const LightCullingCamera& camera, const CullingParameters& parameters,
    CullResults& results);
/// Installs the hook; null puts back the default, which adds nothing.
void SetAddedLightCullingHook(AddedLightCullingHook hook);
/// The installed hook, or null.
AddedLightCullingHook GetAddedLightCullingHook();
