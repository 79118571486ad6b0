#pragma once
// One shadow-casting light's shadow record for one camera and frame: what the light's shadow map
// is (size, formats, cascades and their splits), the camera values it was made for, the light's
// casters (one part per caster render node, one entry per drawn sub-mesh) and the matrices the
// set-up job computes and the light passes read. Allocated under "TempJobAlloc" with an atomic
// count: the set-up and caster-drawing jobs hold references, and whoever drops the last one (any
// thread) destroys it, which also drops its reference on the light.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Rendering/Culling/Lights/ShadowCullingContext.h"
#include "Runtime/Rendering/Lighting/PerObject/PassSelection.h" // ShaderReplacement

class MaterialSharedState;
class Shader;
class ShaderPass;
struct SharedLightData;

/// The most cascades a directional light's shadow map has.
constexpr int32_t kShadowMapMaxCascades = 4;
/// Cube faces of a point light's shadow map.
constexpr int32_t kShadowMapCubeFaces = 6;

/// One render node that casts shadows into the map.
struct ShadowCasterPart
{
    const AABB* m_WorldBounds = nullptr;
    uint32_t m_NodeIndex = 0;
    /// Bit n: the node casts into cascade n.
    uint32_t m_CascadeMask = 1;
    /// The node's run in the record's entries: [m_FirstEntry, m_EndEntry).
    uint64_t m_FirstEntry = 0;
    uint64_t m_EndEntry = 0;
};

/// One sub-mesh of a caster drawn with its material's shadow-caster pass.
struct ShadowCasterEntry
{
    /// The node's first sub-set plus the material slot, at most the node's last sub-set.
    int32_t m_SubsetIndex = 0;
    /// The shadow-caster pass and its index in its sub-shader.
    int32_t m_PassIndex = -1;
    ShaderPass* m_Pass = nullptr;
    /// The camera's replacement shader when it has one, else the material's.
    Shader* m_Shader = nullptr;
    /// The slot's material as the node holds it (the node keeps the reference).
    MaterialSharedState* m_Material = nullptr;
};

/// One cascade's light camera, filled by the set-up job.
struct ShadowCascadeData
{
    bool m_Enabled = false;
    Matrix4x4f m_LightToWorld;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
    Matrix4x4f m_ViewProjection;
    /// Texture space before the cascade's atlas tile is placed.
    Matrix4x4f m_ShadowMatrix;
    Vector3f m_SphereCenter;
    /// -1e9 until computed.
    float m_SphereRadius = -1e9f;
    /// World units per shadow-map texel.
    float m_TexelSizeX = 0.0f;
    float m_TexelSizeY = 0.0f;
    float m_SplitNear = 0.0f;
    float m_SplitFar = 0.0f;
    float m_NearPlane = 0.0f;
    float m_FarPlane = 0.0f;
};

// At least 16-byte aligned through its matrices; the caster queue's per-job cursors make it 64.
struct ShadowMapData
{
    /// A record with one reference under "TempJobAlloc" (at the record's own alignment) for `light`, on which it
    /// takes a reference, made for the camera values `camera` (copied); `casterBounds` (kept, not
    /// copied) are the bounds its casters were culled with. Starts with no caster, an empty caster
    /// box, resolution shift 3, one cascade, a native shadow-map colour format over a 16-bit depth
    /// buffer, zero matrices (those of the missing cascades cleared as ClearWorldToShadowFrom
    /// makes them) and split spheres (0, 0, 0, -infinity), and the settings snapshot of the
    /// current graphics tier, device and quality level. Main thread.
    static ShadowMapData* Create(const ShadowCullingContext& camera, SharedLightData& light, const MinMaxAABB* casterBounds);

    ShadowMapData(const ShadowMapData&) = delete;
    ShadowMapData& operator=(const ShadowMapData&) = delete;

    void AddReference() { m_ReferenceCount.fetch_add(1, std::memory_order_relaxed); }
    /// Drops one reference; the last waits for the set-up job, drops the light's reference (freeing
    /// the light's record when that was its last), cleans the caster queue up, frees the caster records and entries and then the
    /// record under its label. Any thread that holds a reference.
    void Release();
    int32_t GetReferenceCount() const { return m_ReferenceCount.load(std::memory_order_relaxed); }
    /// Makes the world-to-shadow matrices of cascades `first` to 3 those of cascades that do not
    /// exist: all zero, with element (2, 3) 1 on a reversed depth buffer (`m_ReversedZ`), so that a
    /// shader sampling one compares against the far plane.
    void ClearWorldToShadowFrom(int32_t first);
    /// The stable fit's two camera matrices from the camera copy: its projection (world-to-clip
    /// times camera-to-world) and its camera-to-world matrix.
    void CopyStableFitMatrices();

    MemLabelIdentifier m_MemoryLabel = kMemTempJobAlloc;
    std::atomic<int32_t> m_ReferenceCount{1};
    SharedLightData* m_Light = nullptr;
    const MinMaxAABB* m_CasterBounds = nullptr;
    /// The quality level's shadow projection: 0 close fit, 1 stable fit.
    int32_t m_ShadowProjection = 0;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    bool m_IsCube = false;
    /// 3 minus the light's effective shadow resolution level.
    int32_t m_ResolutionShift = 3;
    /// The light's custom shadow resolution; 0 or less: none.
    int32_t m_CustomResolution = 0;
    float m_NearPlaneOffset = 0.0f;
    /// Render-texture colour format and depth-buffer format (1 16-bit, 2 24-bit).
    int32_t m_ColorFormat = 0;
    int32_t m_DepthFormat = 1;
    /// With stable fit, the camera's projection and camera-to-world matrix (CopyStableFitMatrices).
    Matrix4x4f m_StableFitMatrices[2];
    /// The casters' world bounds, filled by the set-up job.
    MinMaxAABB m_CasterWorldBounds;
    /// The camera as it was when the record was made; the set-up job reads the camera only here.
    ShadowCullingContext m_CameraParameters;
    /// The camera's replacement shader and its tag; casters draw that shader's shadow-caster pass.
    ShaderReplacement m_Replacement;
    dynamic_array<ShadowCasterPart> m_Parts{kMemTempJobAlloc};
    dynamic_array<ShadowCasterEntry> m_Entries{kMemTempJobAlloc};
    // Copied from the light by the set-up job.
    int32_t m_LightType = 0;
    /// The area size for area lights.
    float m_Range = 0.0f;
    int32_t m_LightShadows = 0;
    float m_Bias = 0.0f;
    float m_NormalBias = 0.0f;
    Vector3f m_Position;
    Vector3f m_Direction;
    /// Every caster render node of the map.
    RenderNodeQueue m_CasterQueue{kMemTempJobAlloc};
    /// Per cascade (spot lights use the first); all zero past the cascade count, except element
    /// (2, 3), 1 on a reversed depth buffer.
    Matrix4x4f m_WorldToShadow[kShadowMapMaxCascades];
    JobFence m_SetupFence;
    ShadowCascadeData m_Cascades[kShadowMapMaxCascades];
    /// Centre and squared radius per cascade.
    Vector4f m_SplitSpheres[kShadowMapMaxCascades];
    /// The near distance, the cascade boundaries and the shadow distance.
    float m_SplitDistances[kShadowMapMaxCascades + 1] = {};
    /// 0, the boundaries as fractions of the shadowed range, 1.
    float m_SplitFractions[kShadowMapMaxCascades + 1] = {};
    int32_t m_TilesX = 0;
    int32_t m_TilesY = 0;
    int32_t m_TileWidth = 0;
    int32_t m_TileHeight = 0;
    int32_t m_ProducedCascades = 0;
    /// 1, 2 or 4.
    int32_t m_CascadeCount = 1;
    Matrix4x4f m_FaceView[kShadowMapCubeFaces];
    Matrix4x4f m_FaceProjection[kShadowMapCubeFaces];
    Vector3f m_FaceDirection[kShadowMapCubeFaces];
    Matrix4x4f m_SpotView;
    Matrix4x4f m_SpotProjection;
    // The settings the record was made under.
    bool m_UseCascadedShadowMaps = false;
    bool m_ReversedZ = false;
    /// The quality level's shadows: 0 none, 1 hard only, 2 all.
    int32_t m_QualityShadows = 0;
    float m_ShadowDistance = 0.0f;

private:
    ShadowMapData() = default;
    ~ShadowMapData();
};
