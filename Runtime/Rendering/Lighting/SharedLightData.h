#pragma once
// The render-side record of one light's settings and the values derived from them, shared by
// every view that found the light visible and by the render passes that draw those views. The
// light serializes its settings straight into it. Counts change atomically: any thread may add or
// drop a reference; the last drop frees the record under its own label. Every other field is
// written only by the holder of the only reference (the light makes the record its own first), so
// a counted reference reads a record that no longer changes.
#include <atomic>
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/MemoryLabels.h"

class RenderEventCommandBuffers;
class Texture;
class Transform;
struct LightFalloffTable;

/// Light types (`m_Type`).
enum LightType : int32_t
{
    kLightSpot = 0,
    kLightDirectional = 1,
    kLightPoint = 2,
    kLightArea = 3,
};

/// Bake mode words (`m_Lightmapping`).
enum LightmappingMode : int32_t
{
    kLightmappingMixed = 1,
    kLightmappingBaked = 2,
    kLightmappingRealtime = 4,
};

/// The result of light baking.
struct LightBakingOutput
{
    int32_t probeOcclusionLightIndex = -1;
    int32_t occlusionMaskChannel = -1;
    int32_t lightmappingMask = 0;
};

struct ShadowSettings
{
    /// 0: the light casts no shadows.
    int32_t m_Type = 0;
    /// -1 defers to the current quality level.
    int32_t m_Resolution = -1;
    int32_t m_CustomResolution = -1;
    float m_Strength = 1.0f;
    float m_Bias = 0.05f;
    float m_NormalBias = 0.4f;
    float m_NearPlane = 0.2f;
};

/// The light as the shaders see it: four 4-component rows.
struct LightShaderRecord
{
    Vector4f position{0.0f, 0.0f, 0.0f, 1.0f};
    Vector4f spotDirection{0.0f, 0.0f, 1.0f, 1.0f};
    ColorRGBAf color{0.0f, 0.0f, 0.0f, 1.0f};
    float range = 0.0f;
    float attenuation = 0.0f;
    float spotAngle = 0.0f;
    int32_t type = 1;
};

/// Attenuation samples of a light and a counted reference to the shared table they came from.
constexpr int32_t kLightFalloffSampleCount = 13;
struct LightFalloff
{
    float samples[kLightFalloffSampleCount] = {};
    LightFalloffTable* table = nullptr;
};

/// The bake type word of an area light and of a light without a baking result.
constexpr uint32_t kLightBakeTypeArea = 0x20002u;
constexpr uint32_t kLightBakeTypeDefault = 0x10001u;

struct alignas(16) SharedLightData
{
    /// A new record with one reference under `label`: the constructor's values (no cookie, default
    /// shadow settings and shader record, identity matrices, zero falloff without a table, empty
    /// command buffer lists for 6 events). The settings stay unset until Reset or a read fills them.
    static SharedLightData* Create(MemLabelIdentifier label);
    /// A new record with one reference under `source`'s label and every other field of `source`:
    /// owner included, the falloff samples copied and the falloff table one reference more. The
    /// copy is the private side of a copy-on-write: it takes the command buffers themselves, and
    /// `source`'s lists are left holding copies of them. The one copy path of a record; null when
    /// no memory can be had.
    static SharedLightData* CreateCopy(const SharedLightData& source);
    /// The same copy under `label`, for a copy another subsystem owns and frees.
    static SharedLightData* CreateCopy(const SharedLightData& source, MemLabelIdentifier label);

    void AddReference() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    /// Drops one reference; the last releases the falloff table, destroys the command-buffer lists
    /// and frees the record. Any thread.
    void Release();
    int32_t GetReferenceCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    /// The settings a new light starts with, and the derived values they give.
    void Reset();
    /// Drops an unusable cookie (reporting a non-square spot cookie) and clamps the settings.
    void CheckConsistency();
    /// The transform's world position and rotation, without scale, and its inverse.
    void UpdateMatrices(const Transform& transform);
    /// Stores the texture's instance ID (0 for null), then UpdateCookieData.
    void SetCookie(Texture* cookie);
    /// Refreshes the derived cookie fields from the texture `m_Cookie` resolves to.
    void UpdateCookieData();
    /// Recomputes `finalColor`, the spot values, the shader record and `areaRange`.
    void PrecalcDerivedValues();
    /// Fills `shaderRecord` from the derived values.
    void UpdateShaderRecord();
    /// World to the light's texture space: a spot light's projection of its cone, a point light's
    /// unit-range space, a cookie directional light's cookie tile. Leaves `out` as it is for a
    /// directional light without a cookie and for an area light.
    void ComputeLightMatrix(Matrix4x4f& out) const;
    /// The shadow resolution, the current quality level's when `m_Shadows.m_Resolution` is -1.
    int32_t GetShadowResolution() const;
    /// kLightBakeTypeArea for area lights, else the baking output's mask or kLightBakeTypeDefault.
    uint32_t GetLightmapBakeType() const;
    /// Detaches every command buffer of every light event.
    void RemoveAllCommandBuffers();

    MemLabelIdentifier m_MemLabel = kMemDefault;
    std::atomic<int32_t> m_RefCount{1};
    /// The owning light: the context object of its messages.
    int32_t ownerInstanceID = 0;

    ColorRGBAf m_Color{1.0f, 1.0f, 1.0f, 1.0f};
    uint32_t m_CullingMask = 0xFFFFFFFFu;
    int32_t m_Type = kLightPoint;
    float m_Intensity = 1.0f;
    float m_Range = 10.0f;
    Vector2f m_AreaSize{1.0f, 1.0f};
    /// Full cone angle in degrees.
    float m_SpotAngle = 30.0f;
    float m_CookieSize = 10.0f;
    /// cot and 1 / cos of half the spot angle.
    float spotCotangent = 3.7320507f;
    float spotInverseCosine = 1.0352762f;
    int32_t m_RenderMode = 0;
    LightBakingOutput m_BakingOutput;
    int32_t m_Lightmapping = kLightmappingRealtime;
    /// The cookie resolved when the light last recomputed its derived values.
    uint8_t hasCookie = 0;
    uint8_t m_DrawHalo = 0;
    /// Instance ID of the cookie texture; 0 for none.
    int32_t m_Cookie = 0;
    uint32_t cookieTextureID = 0;
    int32_t cookieDimension = 0;
    int32_t cookieVRUsage = 0;
    Vector2f cookieTexelSize{0.0f, 0.0f};
    float cookieWidth = 0.0f;
    float cookieHeight = 0.0f;
    Vector4f cookieHDRDecodeValues{0.0f, 0.0f, 0.0f, 0.0f};
    float m_ColorTemperature = 6570.0f;
    uint8_t m_UseColorTemperature = 0;
    ShadowSettings m_Shadows;
    LightShaderRecord shaderRecord;
    /// Colour times intensity, in linear space whatever the active colour space.
    ColorRGBAf finalColor{1.0f, 1.0f, 1.0f, 1.0f};
    /// The effective range of an area light.
    float areaRange = 7.053368f;
    /// The buffers attached to the light's events; null only when the lists could not be made.
    RenderEventCommandBuffers* m_CommandBuffers = nullptr;
    Matrix4x4f localToWorld = Matrix4x4f::identity;
    Matrix4x4f worldToLocal = Matrix4x4f::identity;
    float m_BounceIntensity = 1.0f;
    LightFalloff falloff;
};

/// The falloff-table reference the record holds, released and left null.
void ReleaseLightFalloffReference(SharedLightData& data);
