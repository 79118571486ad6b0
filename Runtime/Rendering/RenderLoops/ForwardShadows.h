#pragma once
// The shadows of one forward loop: a record per shadowed light (the main directional light and
// every other shadow-casting light that reaches a receiving object), each light's shadow map found
// in the camera's shadow cache or drawn now (a directional light's then collected into the
// screen-space shadow texture), and the values with which a lit object samples a light's shadow.
// The loop calls AddForwardShadowedLight while it gathers objects, PrepareForwardShadows and
// RenderForwardShadows before it draws, SetupShadowReceiverParams per drawn light, and releases
// the records' screen-space textures and caster culling at its end. Main thread, except that the
// receiver set-up only reads the records and writes the calling thread's device and context.
//
// Names shared with the forward drawing of the other share, as this tree has them:
//   ActiveLight        VisibleLight (Culling/VisibleLightList.h)
//   TextureBindingInfo SheetTextureDescription (the id, dimension, XR usage, texel size and HDR
//                      decode a texture property binds; id 0 is no texture)
//   ShadowMapCache     CameraShadowCache, its record CachedShadowMap (Camera/CameraRecords.h)
//   caster culling     the light's ShadowMapData (Shadows/ShadowMapData.h), counted
//   ShaderPassContext  GlobalShaderState
#include <cstdint>

#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Rendering/Camera/CameraRecords.h"

class Camera;
class GlobalShaderState;
class RenderTexture;
class Texture;
struct ShadowCullingContext;
struct ShadowMapData;
struct SharedLightData;
struct VisibleLight;
struct Vector3f;

/// Set in ForwardShadowState::m_Flags: some light has shadows to render.
constexpr uint8_t kForwardShadowsAnyLight = 1u << 0;
/// Set in ForwardShadowState::m_Flags: soft shadows are allowed.
constexpr uint8_t kForwardShadowsSoftAllowed = 1u << 3;
/// The set-active flags the forward loop draws its shadow maps and collections with.
constexpr uint32_t kForwardShadowSetActiveFlags = 32;

/// One shadowed light of one forward loop.
struct ForwardShadowedLight
{
    const VisibleLight* m_Light = nullptr;
    /// What objects sample: the shadow map, or for a directional light its collected texture.
    SheetTextureDescription m_ShadowTexture;
    /// A collected texture the loop's end gives back to the pool (m_KeepsScreenSpaceTexture).
    RenderTexture* m_ScreenSpaceTexture = nullptr;
    /// The map and the matrices, cascades and splits it was drawn with.
    CachedShadowMap m_ShadowRecord;
    /// Of the objects that receive this light's shadow.
    MinMaxAABB m_ReceiverBounds;
    /// The camera's cached record of the light, or null.
    const CachedShadowMap* m_CachedShadow = nullptr;
    /// The light's caster culling (one counted reference), or null.
    ShadowMapData* m_CasterCulling = nullptr;
    bool m_KeepsScreenSpaceTexture = false;
};

/// Where the forward loop's shadow maps come from: the shadow map code's preparation of a light's
/// caster culling for receivers within `receiverBounds` (kept by the record it returns, so they
/// must outlive it), and the drawing of the map from that record. Either may answer null: the
/// light then has no shadow.
struct ForwardShadowMapRenderer
{
    ShadowMapData* (*prepare)(const VisibleLight& light, const MinMaxAABB& receiverBounds, void* userData) = nullptr;
    RenderTexture* (*render)(ShadowMapData& casterCulling, GlobalShaderState& context, uint32_t setActiveFlags,
        void* userData) = nullptr;
    void* userData = nullptr;
};

/// What the shadow steps read and keep of one forward loop.
struct ForwardShadowState
{
    Camera* m_Camera = nullptr;
    Matrix4x4f m_ViewMatrix = Matrix4x4f::identity;
    CameraShadowCache* m_ShadowCache = nullptr;
    /// The main directional light and its record (receiver bounds gathered by the loop).
    const VisibleLight* m_MainLight = nullptr;
    ForwardShadowedLight m_MainShadow;
    dynamic_array<ForwardShadowedLight> m_OtherShadows{kMemTempJobAlloc};
    uint8_t m_Flags = 0;
    float m_ShadowDistance = 0.0f;
    float m_ShadowCullRadius = 0.0f;
    /// The quality level's shadow projection (the cascade selector).
    int32_t m_ShadowProjection = 0;
    ForwardShadowMapRenderer m_Renderer;
};

/// Appends a record for `light` with the object's box as receiver bounds, unless the light is not
/// directional and its nearest point in front of the camera (the view depth of its position less
/// its range) lies beyond `shadowDistance`.
void AddForwardShadowedLight(const Vector3f& center, const Vector3f& extents, const VisibleLight& light,
    const Matrix4x4f& viewMatrix, dynamic_array<ForwardShadowedLight>& lights, float shadowDistance);

/// Each record's cached map, or its caster culling prepared for its receivers grown by 0.01; the
/// main light when it has either, else null.
const VisibleLight* PrepareForwardShadows(ForwardShadowState& state, const VisibleLight* mainLight,
    const ShadowCullingContext& culling);

/// Renders or takes from the cache every record's shadow, then loads the camera's view and
/// projection again (flags | 4) when a map or a collection was drawn now.
void RenderForwardShadows(ForwardShadowState& state, const VisibleLight* mainLight, uint32_t setupFlags,
    const ShadowCullingContext& culling, GlobalShaderState& context);

/// One record's shadow: the cached one or a map drawn now, collected for a directional light on a
/// tier with cascaded shadow maps, and put into the camera's cache. Unless the camera is
/// single-pass stereo (whose eyes share the cached map and collect it each), the collection stands
/// for the map in the cache and the map goes back to the pool. True when it drew a map or a
/// collection, leaving another target bound.
bool RenderForwardLightShadow(ForwardShadowState& state, ForwardShadowedLight& record, bool softAllowed,
    GlobalShaderState& context);

/// The camera's view and projection, the receiver values and cascades of `record`'s map with the
/// device's single-pass stereo off, then the screen-space collection of the map (which a mono
/// camera gives back to the pool). Null when nothing was collected.
RenderTexture* CollectForwardScreenSpaceShadow(ForwardShadowState& state, ForwardShadowedLight& record,
    SharedLightData& light, GlobalShaderState& context);

/// The values a lit object samples `light`'s shadow with: "quelt_WorldToShadow0", the global
/// "_ShadowMapTexture", a point light's "_LightPositionRange", the fade ("quelt_LightmapFade" and
/// "_LightShadowData") and the four half-texel "_ShadowOffsets". True.
bool SetupShadowReceiverParams(const ForwardShadowState& state, const SharedLightData& light,
    const SheetTextureDescription& shadowTexture, const CachedShadowMap& shadowRecord, GlobalShaderState& context);
/// The same for `texture`; false, setting nothing, without one.
bool SetupShadowReceiverParamsForTexture(const ForwardShadowState& state, const SharedLightData& light,
    const Texture* texture, const CachedShadowMap& shadowRecord, GlobalShaderState& context);
/// The same; false, setting nothing, when `shadowTexture` names no texture.
bool SetupShadowReceiverParamsIfBound(const ForwardShadowState& state, const SharedLightData& light,
    const SheetTextureDescription& shadowTexture, const CachedShadowMap& shadowRecord, GlobalShaderState& context);

/// Gives every record's kept screen-space texture back to the pool (the loop's end).
void ReleaseForwardScreenSpaceShadows(ForwardShadowState& state);
/// Drops every record's caster-culling reference.
void ReleaseForwardShadowCulling(ForwardShadowState& state);
