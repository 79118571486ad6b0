#pragma once
// What every path that renders or samples shadows shares: whether shadows are rendered at all and
// whether soft shadows are allowed, the shadow keywords of a pass context, the cascade values the
// shaders read from the device's built-ins, the size limits of a light's shadow map, and the
// hand-over of a light's visible casters to the renderer types that prepare them before they are
// drawn into a shadow map. The keyword and built-in operations act on the calling thread's device
// and pass context; PrepareShadowCasterRenderers runs on the main thread.
#include <cstdint>

class GlobalShaderState;
class Matrix4x4f;
struct Vector4f;
struct CullResults;
struct SharedLightData;
struct ShadowCullingData;

/// The shadow keywords' indices, fixed by the built-in keyword registration order. Keywords from
/// 11 on are never touched by the operations below.
constexpr int32_t kShadowsDepthKeyword = 5;
constexpr int32_t kShadowsScreenKeyword = 6;
constexpr int32_t kShadowsCubeKeyword = 7;
constexpr int32_t kShadowsSoftKeyword = 8;
constexpr int32_t kShadowsSplitSpheresKeyword = 9;
constexpr int32_t kShadowsSingleCascadeKeyword = 10;

/// A light's shadow type (`ShadowSettings::m_Type`).
constexpr int32_t kLightShadowsNone = 0;
constexpr int32_t kLightShadowsHard = 1;
constexpr int32_t kLightShadowsSoft = 2;
/// The cascade selector (the quality level's shadow projection) that fits cascades to spheres.
constexpr int32_t kShadowCascadeSelectorSplitSpheres = 1;

/// Graphics memory from which a device counts as having plenty for shadow maps.
constexpr float kShadowMapBigMemoryMB = 480.0f;
/// The largest shadow map of any light.
constexpr int32_t kShadowMapAbsoluteMaxSize = 8192;

/// The device answers the shadow capabilities: shadow maps, depth textures that can be sampled and
/// a render-texture format to draw them into (native shadow map or depth). The device layer's
/// `SupportsShadows` gives this answer once the rendering services are installed. Any thread.
bool DeviceSupportsShadows();

/// `SupportsShadows` and the current quality level's shadows above 0; with `checkDistance` its
/// shadow distance above 0 as well. False without quality settings. Main thread.
bool ShadowsEnabled(bool checkDistance);
/// The device does not rule soft shadows out, `qualityShadows` is above 1 and `shadowDistance`
/// above 0.
bool SoftShadowsEnabled(int32_t qualityShadows, float shadowDistance);

/// "SHADOWS_SOFT" for a soft shadow type when soft shadows are allowed; "SHADOWS_SPLIT_SPHERES"
/// for any shadow type with selector 1; then "SHADOWS_SCREEN" alone when screen-space, else
/// "SHADOWS_DEPTH" alone (of it, "SHADOWS_SCREEN" and "SHADOWS_CUBE"). Every other keyword stays.
void SetShadowKeywords(GlobalShaderState& context, int32_t shadowType, int32_t cascadeSelector, bool screenSpace,
    bool softAllowed);
/// As SetShadowKeywords for a light of `lightType`: split spheres only for a directional light,
/// and without screen space a point light samples "SHADOWS_CUBE".
void SetLightShadowKeywords(GlobalShaderState& context, int32_t lightType, int32_t shadowType,
    int32_t cascadeSelector, bool screenSpace, bool softAllowed);
/// Clears keywords 5 to 10.
void ClearShadowKeywords(GlobalShaderState& context);

/// The cascade built-ins of the calling thread's device: "quelt_WorldToShadow1".."3" from
/// matrices 1-3 (matrix 0 is the light pass's own), "_LightSplitsNear" from split values 0-3,
/// "_LightSplitsFar" from 1-4, the split spheres and their squared radii, and each cascade's scale
/// against cascade 0; "SHADOWS_SINGLE_CASCADE" in `context` below two cascades.
void SetCascadedShadowParameters(const Matrix4x4f worldToShadow[4], int32_t cascadeCount, const float splitDistances[5],
    const Vector4f splitSpheres[4], GlobalShaderState& context);

/// The largest shadow map a light of `lightType` gets on this device: the render-texture limit
/// (cube-map limit for point lights), at most 8192, with a custom resolution; without, at most
/// 4096 for directional lights (2048 at a resolution shift on a device below 480 MB), 2048 for
/// spot (1024 below 480 MB) and 1024 for point lights (512). 8192 for any other type.
int32_t GetShadowMapMaxSize(int32_t lightType, int32_t customResolution, int32_t resolutionShift);
/// A light's shadow map size for a view of `viewWidth` x `viewHeight` pixels, where the light
/// covers `rectWidth` x `rectHeight` of it (fractions): the next power of two of the custom
/// resolution, else of the covered pixels (twice that for spot lights, 3.8 times the view's
/// longer side for directional lights) shifted right by `resolutionShift`; at least 32 for
/// directional and 16 for spot and point lights, at most GetShadowMapMaxSize. 128 for any other
/// type. Values that are not numbers or below 0 count as 0.
int32_t CalculateShadowMapSize(int32_t viewWidth, int32_t viewHeight, int32_t lightType, float rectWidth,
    float rectHeight, int32_t resolutionShift, int32_t customResolution);

/// Hands `light`'s visible casters (the five per-list node index arrays of `casters`, nodes of
/// `results`' scene node lists) to each renderer type with shadow-caster preparation callbacks,
/// in the culling's order: every callback of the type's list gets its casters, their count,
/// `results`' culling parameters and the light's world-to-light matrix; the list lives for the
/// call only (a callback that starts jobs copies what they read). A type without callbacks gets
/// nothing. Main thread, after the light's caster culling has finished.
void PrepareShadowCasterRenderers(const ShadowCullingData& casters, const CullResults& results,
    const SharedLightData& light);
