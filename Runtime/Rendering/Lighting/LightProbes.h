#pragma once
// The scene's baked light probes (class 258, "LightProbes", a NamedObject) and the queries that
// render-node flattening and proxy volumes make of them. The asset holds probe positions, the
// tetrahedralization that connects them (inner cells with their barycentric matrices, outer cells
// open towards infinity along the hull rays), one set of spherical-harmonic coefficients and one
// occlusion record per probe, and probe sets keyed by hash. Renderers find their lighting by
// walking the tetrahedra from a hint to the cell that holds them and blending its probes.
//
// The asset changes on the main thread only, and every change is announced on the
// light-probes-changed list; the walk and the interpolation only read and run on job threads while
// the asset is left alone.
#include <cstdint>

#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Hashing/Hash128.h"
#include "Runtime/Objects/BaseLevels/NamedObject.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"

class Light;
class LightmapSettings;
class RenderSettings;
struct LightProbeSample;

/// One cell of the tetrahedralization. indices[3] < 0 marks an outer cell: the hull face
/// (indices 0-2) extruded along its vertices' hull rays, -1 when its equation of t is a cubic and
/// any other negative value when a quadratic. Neighbour k lies across the face opposite vertex k
/// (-1: none). `matrix` is 3 rows by 4 columns held column by column: for inner cells its left
/// 3 x 3 part maps (p - position of vertex 3) to the first three barycentric weights; for outer
/// cells row r applied to (p, 1) gives coefficient r of the equation of t.
struct Tetrahedron
{
    int32_t indices[4] = {0, 0, 0, 0};
    int32_t neighbors[4] = {-1, -1, -1, -1};
    float matrix[12] = {};
};
static_assert(sizeof(Tetrahedron) == 80, "a tetrahedron is 80 bytes");

/// A probe set: probes [m_Offset, m_Offset + m_Size) belong to the set of hash m_Hash.
struct ProbeSetIndex
{
    Hash128 m_Hash;
    int32_t m_Offset = 0;
    int32_t m_Size = 0;
};
static_assert(sizeof(ProbeSetIndex) == 24, "a probe set index is 24 bytes");

/// The probe-set map entry of sets kept out of the tetrahedralization: (hash, probe set index).
struct ProbeSetHashIndex
{
    Hash128 m_Hash;
    int32_t m_Index = 0;
    int32_t m_Padding = 0;
};
static_assert(sizeof(ProbeSetHashIndex) == 24, "a probe-set map entry is 24 bytes");

/// An entry of a caller-owned probe-set index (BuildProbeSetIndex): the key, then the whole set.
struct ProbeSetIndexEntry
{
    Hash128 m_Key;
    ProbeSetIndex m_Set;
};
static_assert(sizeof(ProbeSetIndexEntry) == 40, "a probe-set index entry is 40 bytes");

/// Per-probe shadow occlusion of up to four lights; -1 light indices and mask channels: none.
struct LightProbeOcclusion
{
    int32_t m_ProbeOcclusionLightIndex[4] = {-1, -1, -1, -1};
    float m_Occlusion[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    int8_t m_OcclusionMaskChannel[4] = {-1, -1, -1, -1};
};
static_assert(sizeof(LightProbeOcclusion) == 36, "a probe occlusion record is 36 bytes");

/// The tetrahedralization: cells and the outward rays of the hull's probes (one per probe, zero
/// for probes off the hull).
struct LightProbeTetrahedralization
{
    dynamic_array<Tetrahedron> m_Tetrahedra{kMemDynamicArray};
    dynamic_array<Vector3f> m_HullRays{kMemDynamicArray};

    /// Both arrays emptied and freed.
    void Clear();
};

/// The geometric part of the asset.
struct LightProbeData
{
    LightProbeTetrahedralization m_Tetrahedralization;
    dynamic_array<ProbeSetIndex> m_ProbeSets{kMemGI};
    dynamic_array<Vector3f> m_Positions{kMemGI};
    /// Sorted by hash (two unsigned 64-bit halves, first half first).
    dynamic_array<ProbeSetHashIndex> m_NonTetrahedralizedProbeSetIndexMap{kMemGI};

    /// The tetrahedralization cleared, then the probe sets and positions freed.
    void Clear();
};

/// A run-time coefficient buffer used instead of the baked coefficients: a 64-bit element count,
/// then that many coefficient sets. Not owned by the asset.
///
/// The real-time GI runtime attaches its probe output here (SetDynamicProbeData) and detaches it
/// before the records move or go.
struct LightProbeDynamicData
{
    uint64_t m_Count = 0;
    const SphericalHarmonicsL2* m_Coefficients = nullptr;
};

class LightProbes : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(LightProbes, NamedObject)

public:
    /// Every array empty, no dynamic data.
    LightProbes(MemLabelIdentifier label, ObjectCreationMode mode);
    ~LightProbes() override;

    void ApplyLoadedState(int32_t) override {}
    /// "m_Name", "m_Data" ("LightProbeData": "m_Tetrahedralization" with "m_Tetrahedra" and
    /// "m_HullRays", "m_ProbeSets", "m_Positions", "m_NonTetrahedralizedProbeSetIndexMap"),
    /// "m_BakedCoefficients", "m_BakedLightOcclusion". A read whose cells name probes or cells
    /// outside the set clears the tetrahedralization with an error. The remap announces a change.
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// Replaces the baked coefficients with `count` sets (0 empties them); notifies.
    void SetBakedProbes(const SphericalHarmonicsL2* coefficients, int32_t count);
    /// Every baked coefficient zero, the count kept; notifies.
    void ClearBakedProbes();
    /// Replaces the occlusion records; notifies.
    void SetBakedOcclusion(const LightProbeOcclusion* records, int32_t count);
    /// Every record back to no light, occlusion 1; notifies.
    void ResetBakedOcclusion();
    /// Accepted when the buffer's count equals the probe count, and always for null (detaching):
    /// lets the device finish its background work, stores the pointer and notifies. Otherwise
    /// ignored.
    void SetDynamicProbeData(const LightProbeDynamicData* buffer);
    const LightProbeDynamicData* GetDynamicProbeData() const { return m_DynamicProbeData; }

    /// Replaces positions and tetrahedralization; false (and the tetrahedralization cleared, with
    /// an error) when a cell names a probe or cell outside the set. Notifies.
    bool SetProbeData(const Vector3f* positions, int32_t probeCount, const Tetrahedron* tetrahedra,
        int32_t tetrahedronCount, const Vector3f* hullRays, int32_t hullRayCount);
    /// Replaces the probe sets and the sorted map of sets kept out of the tetrahedralization.
    void SetProbeSets(const ProbeSetIndex* sets, int32_t setCount, const ProbeSetHashIndex* map, int32_t mapCount);

    int32_t GetProbeCount() const { return int32_t(m_Data.m_Positions.size()); }
    /// False when `index` is not below the probe count.
    bool GetProbePosition(int32_t index, const Vector3f*& position) const;
    int32_t GetTetrahedronCount() const { return int32_t(m_Data.m_Tetrahedralization.m_Tetrahedra.size()); }

    /// (offset, size) of the set of `hash` in the map; (-1, 0) when absent.
    void FindNonTetrahedralizedProbeSet(const Hash128& hash, int32_t& offset, int32_t& size) const;

    /// Walks from `hint` (-1 or past the end: 0) to the cell holding `position`; on return `hint`
    /// is that cell (or where the walk stopped), `weights` its weights and `t` the outer-cell
    /// parameter (0 for inner cells). No tetrahedra: hint 0, outputs untouched.
    void FindTetrahedron(const Vector3f& position, int32_t& hint, Vector4f& weights, float& t) const;

    const LightProbeData& GetData() const { return m_Data; }
    const dynamic_array<SphericalHarmonicsL2>& GetBakedCoefficients() const { return m_BakedCoefficients; }
    const dynamic_array<LightProbeOcclusion>& GetBakedOcclusion() const { return m_BakedLightOcclusion; }
    /// True when the asset holds probes and their coefficients.
    bool HasData() const;

private:
    /// Calls every entry of the light-probes-changed list on the main thread; from any other
    /// thread (a read on the preload thread) it only flags the change, which the main thread's
    /// ApplyPendingLightProbesChanges announces.
    void NotifyLightProbesChanged();
    /// Clears the tetrahedralization with an error when a cell is out of range; true when valid.
    bool ValidateTetrahedralization();
    /// Drops, with one error, the probe sets whose range leaves the probes; the map's entries
    /// follow the sets that stay (an entry of a dropped set names none). True when all were kept.
    bool ValidateProbeSets();

    LightProbeData m_Data;
    dynamic_array<SphericalHarmonicsL2> m_BakedCoefficients{kMemDynamicArray};
    dynamic_array<LightProbeOcclusion> m_BakedLightOcclusion{kMemDynamicArray};
    const LightProbeDynamicData* m_DynamicProbeData = nullptr;
};

/// Announces on the light-probes-changed list the changes flagged off the main thread since the
/// last call (at most one announcement). Main thread, once a frame.
void ApplyPendingLightProbesChanges();

/// Empties `index` and fills it with one entry per probe set of `data`, sorted by hash.
void BuildProbeSetIndex(const LightProbeData& data, dynamic_array<ProbeSetIndexEntry>& index);
/// The offset of the set of `hash` in such an index; -1 when absent.
int32_t FindProbeSetOffset(const dynamic_array<ProbeSetIndexEntry>& index, const Hash128& hash);

/// The light probes the active scene's lightmap settings refer to; null without settings or probes.
LightProbes* GetCurrentLightProbes();

/// What one building job shares for sampling light probes: views into the current probe set, valid
/// while the set is not changed (a frame's jobs).
struct LightProbeContext
{
    /// Tetrahedra of the scene's probe set; 0 without light probes.
    int32_t m_TetrahedronCount = 0;
    const Tetrahedron* m_Tetrahedra = nullptr;
    int32_t m_ProbeCount = 0;
    const Vector3f* m_Positions = nullptr;
    /// One per probe (m_ProbeCount of them), or null.
    const Vector3f* m_HullRays = nullptr;
    /// One per probe, or null when the set has no coefficients.
    const SphericalHarmonicsL2* m_Coefficients = nullptr;
    /// One per probe, or null when the set has no occlusion.
    const LightProbeOcclusion* m_Occlusion = nullptr;
    /// The ambient probe in use (zero without render settings).
    SphericalHarmonicsL2 m_AmbientProbe = {};
};

/// Fills the context from the scene's lightmap and render settings (either may be null).
void InitLightProbeContext(LightProbeContext& context, const LightmapSettings* lightmaps, const RenderSettings* settings);
/// The context of one probe set (null: none) and ambient probe, for callers holding their own set.
void InitLightProbeContextFor(LightProbeContext& context, const LightProbes* probes, const SphericalHarmonicsL2* ambient);
/// The walk over the context's cells (see LightProbes::FindTetrahedron). `steps`, when given,
/// receives the number of cells the walk weighed (0 without cells).
void FindLightProbeTetrahedron(const LightProbeContext& context, const Vector3f& position, int32_t& hint,
    Vector4f& weights, float& t, int32_t* steps = nullptr);
/// Interpolates the probes at `position`, searching from tetrahedron `hint`; the sample's
/// tetrahedron index is -1 without light probes. Returns that index (the renderer's next hint).
int32_t InterpolateLightProbes(const LightProbeContext& context, const Vector3f& position, int32_t hint,
    LightProbeSample& out);
/// The coefficients of probe `probeIndex` (27 floats); zeros for an index outside the set or a set
/// without coefficients.
void GetProbeSH(const LightProbeContext& context, int32_t probeIndex, float out[27]);
/// Zeroes `out` (27 floats: nine red, nine green, nine blue) and adds the sample's weighted probes.
void GetInterpolatedLightProbeSH(const LightProbeContext& context, const LightProbeSample& sample, float out[27]);
/// The occlusion of the light of probe-occlusion index `lightIndex` at one probe: the first of the
/// probe's four slots naming the light, else 1; 1 for a negative index, an index outside the set or
/// a set without occlusion.
float GetProbeLightOcclusion(const LightProbeContext& context, int32_t probeIndex, int32_t lightIndex);
/// The shadow-mask occlusion of one probe: zeros to which every slot with a mask channel adds its
/// occlusion in that channel; (1, 1, 1, 1) for an index outside the set or a set without occlusion.
void GetProbeOcclusionMask(const LightProbeContext& context, int32_t probeIndex, float out[4]);
/// The two occlusion lookups for a light by its baked probe-occlusion index; 1 for no light.
float GetProbeLightOcclusion(const LightProbeContext& context, int32_t probeIndex, const Light* light);
float GetInterpolatedLightOcclusion(const LightProbeContext& context, const LightProbeSample& sample, const Light* light);
/// The sample's shadow-mask occlusion: every slot of the cell's probes with a mask channel adds its
/// weighted occlusion into that channel; channels no slot names keep the value given in `out`.
/// Without occlusion data or a cell, all four are 1.
void GetInterpolatedProbeOcclusion(const LightProbeContext& context, const LightProbeSample& sample, float out[4]);
/// The sample's occlusion of the light of probe-occlusion index `lightIndex`: the weighted
/// occlusion of the first slot of each probe naming it (1 for a probe none names); 1 for a
/// negative index, without occlusion data or without a cell.
float GetInterpolatedLightOcclusion(const LightProbeContext& context, const LightProbeSample& sample, int32_t lightIndex);
/// The proxy-volume index of a renderer with light-probe usage `usage`, its GameObject and its
/// volume override (instance IDs, 0 for none); -1 when none applies or this frame uses no volumes.
int32_t FindLightProbeProxyVolumeIndex(uint32_t usage, int32_t gameObjectInstanceID, int32_t volumeOverrideInstanceID);
