#pragma once
// Level-of-detail selection. The manager keeps one flat record of world-space thresholds per
// registered LOD group and, per camera, the active level mask and fade of every group. A camera's
// culling evaluates every manager and hands the culling jobs one LODDataArray per LOD data index;
// the global manager owns index 0, the index every LOD group's renderers carry in their nodes.
// Main thread, except the position updates the transform change dispatch runs in jobs.
#include <cstdint>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Rendering/Culling/LODDataArray.h"

class LODGroup;
struct LODParameters;

/// Levels a group can hold; the masks are 8 bits.
constexpr int32_t kMaximumLODLevels = 8;
/// Fade parameter bit patterns (the other values are plain floats, 0 or a band width).
/// Position fade: only this level is active, the fade reports the position inside its band.
constexpr uint32_t kLODFadePositionBits = 0x80000000u;
/// Animated cross-fade into the next level.
constexpr uint32_t kLODFadeAnimatedBits = 0x80000001u;
/// Animated cross-fade that may also be entered from the level above by an animated fade.
constexpr uint32_t kLODFadeAnimatedFromAboveBits = 0x80000003u;
/// Entries of a manager's group array, the dummy entry 0 included (a node stores 28 bits).
constexpr uint32_t kMaximumLODGroupEntries = 0x10000000u;

/// One registered group as the evaluation reads it.
struct LODGroupData
{
    Vector3f worldReferencePoint;
    float worldSize;
    /// The largest of lodDistance; a relative distance at or past it culls the group.
    float maxDistance;
    int32_t lodCount;
    /// worldSize / screen relative height of each level; entries at lodCount and past are unused.
    float lodDistance[kMaximumLODLevels];
    /// A float (std::bit_cast) or one of the kLODFade*Bits patterns.
    uint32_t lodFade[kMaximumLODLevels];
    LODGroup* lodGroup;
    /// 0: select by distance; otherwise the active mask to use.
    uint8_t forcedLODMask;
};

/// What a group record is built from: the component's levels and fade settings. Levels past
/// kMaximumLODLevels are never read.
struct LODGroupRecordSource
{
    int32_t lodCount = 0;
    float screenRelativeHeight[kMaximumLODLevels] = {};
    float fadeTransitionWidth[kMaximumLODLevels] = {};
    bool hasRenderers[kMaximumLODLevels] = {};
    /// 0 none, 1 cross-fade, 2 position fade with a final cross-fade (the first fading level sits near the end).
    int32_t fadeMode = 0;
    bool animateCrossFading = false;
    /// The last level is one billboard renderer.
    bool endsInBillboard = false;
    /// Context object of the warnings.
    int32_t instanceID = 0;
};

/// The levels and fade settings of a component: what its record is built from, and what the
/// groups of terrain trees built from a prefab's component are registered with.
LODGroupRecordSource MakeLODGroupRecordSource(const LODGroup& group);

/// Writes the thresholds and fade parameters of one group into `record` (its forced mask is kept).
void BuildLODGroupRecord(LODGroupData& record, const LODGroupRecordSource& source, LODGroup* group,
    const Vector3f& worldReferencePoint, float worldSize);

/// One camera's evaluation state for one manager; both arrays have the manager's group count.
struct CameraLODData
{
    explicit CameraLODData(MemLabelIdentifier label) : activeLODMask(label), lodFade(label) {}

    int32_t cameraInstanceID = 0;
    /// Seconds on the time-since-startup clock; 0 until the first evaluation.
    double lastUpdateTime = 0.0;
    dynamic_array<uint8_t> activeLODMask;
    dynamic_array<float> lodFade;

    /// Appends mask 0 and fade 0.
    void AddGroup();
    /// Moves the last entry into index and shortens both arrays.
    void RemoveGroup(uint32_t index);
    /// True (and the time stored) when more than a millisecond passed since the last evaluation.
    bool BeginUpdate(double now);
};

/// What a camera hands the managers besides its id; the terrain module reads the rest.
struct LODCameraContext
{
    int32_t cameraInstanceID;
    bool skipTerrain;
};

class LODGroupManager
{
public:
    /// Takes a LOD data index; both arrays live under `label`.
    explicit LODGroupManager(MemLabelIdentifier label);
    ~LODGroupManager();

    LODGroupManager(const LODGroupManager&) = delete;
    LODGroupManager& operator=(const LODGroupManager&) = delete;

    /// The new group's index, 0 when the table is full (warned).
    uint32_t AddLODGroup(LODGroup& group, const Vector3f& worldReferencePoint, bool registerTransformInterest,
        float worldSize);
    /// A group built from a plain source rather than a component (tree instances): its index, 0 when full.
    uint32_t AddLODGroupRecord(const LODGroupRecordSource& source, const Vector3f& worldReferencePoint,
        float worldSize);
    /// Rebuilds a record that has no component from its source.
    void UpdateLODGroupRecord(uint32_t index, const LODGroupRecordSource& source, const Vector3f& worldReferencePoint,
        float worldSize);
    /// Moves the last record and its camera entries into index, without telling any component.
    void RemoveLODGroupRecord(uint32_t index);
    /// Moves the last group into index (telling its component) and shortens every array. A group
    /// whose Transform may already be gone (its component is being destroyed) leaves its transform
    /// interest alone.
    void RemoveLODGroup(uint32_t index, bool clearTransformInterest = true);
    /// Rebuilds the record at index from the component.
    void UpdateLODGroupParameters(uint32_t index, LODGroup& group, const Vector3f& worldReferencePoint,
        float worldSize);
    void Reserve(size_t count);
    /// Drops every group but the dummy entry.
    void Clear();
    /// Global manager only: applies the moved and scaled transforms of registered groups.
    void UpdateChangedTransforms();

    /// The camera's arrays, evaluated when due (once per millisecond at most).
    LODDataArray GetCameraLODData(int32_t cameraInstanceID, const LODParameters& parameters, float deltaTime);
    /// Drops camera records not evaluated for longer than the cross-fade duration.
    void RemoveStaleCameraLODData();
    void RemoveCameraLODData(int32_t cameraInstanceID);
    /// Evaluates every group into masks and fades (entry 0: fade 0, mask untouched).
    void CalculateLODMasks(const LODParameters& parameters, uint8_t* masks, float* fades, float deltaTime) const;

    void SetForcedLODMask(uint32_t index, uint8_t mask);
    /// A bias at or below 0 would cull everything: it is replaced by a small positive one, with a warning.
    void SetLODBias(float bias);
    float GetLODBias() const { return m_LODBias; }
    void SetMaximumLODLevel(int32_t level) { m_MaximumLODLevel = level; }
    int32_t GetMaximumLODLevel() const { return m_MaximumLODLevel; }
    float GetCrossFadeAnimationDuration() const { return m_CrossFadeAnimationDuration; }
    /// False (and unchanged) for a duration at or below 0.
    bool SetCrossFadeAnimationDuration(float seconds);

    int32_t GetLODDataIndex() const { return m_LODDataIndex; }
    /// Entries of the group array, the dummy entry 0 included.
    uint32_t GetGroupCount() const { return static_cast<uint32_t>(m_Groups.size()); }
    const LODGroupData& GetGroup(uint32_t index) const { return m_Groups[index]; }
    size_t GetCameraRecordCount() const { return m_CameraLODData.size(); }

private:
    /// Appends a zeroed record and its camera entries; 0 (warned) when the table is full.
    uint32_t AppendGroup(int32_t contextInstanceID);
    void DestroyCameraRecord(size_t index);

    int32_t m_LODDataIndex;
    dynamic_array<LODGroupData> m_Groups;
    float m_LODBias;
    int32_t m_MaximumLODLevel;
    float m_CrossFadeAnimationDuration;
    dynamic_array<CameraLODData*> m_CameraLODData;
};

/// The global manager; null before runtime initialisation and after clean-up.
LODGroupManager* GetLODGroupManager();
/// Fills `out` by LOD data index, sized for every index in use: the global manager at 0 and, unless
/// terrain is skipped, every other listed manager (the terrain trees') at its index.
void CollectLODGroupManagers(const LODCameraContext& context, dynamic_array<LODGroupManager*>& out, bool skipTerrain);

/// Selects one group's mask and fade from its relative distance; mask and fade hold the previous values.
void CalculateLODMask(const LODGroupData& group, int32_t maximumLODLevel, uint8_t startBit, uint8_t& mask, float& fade,
    float relativeDistance, float fadeStep);
/// One step of an animated transition at `bit`; false when none applies.
bool AnimateCrossFade(uint32_t fadeParameter, uint8_t bit, uint8_t& mask, float& fade, float fadeStep);
/// The shader LOD fade of a renderer with `rendererMask` under a group's active mask and fade.
float CalculateLODFade(uint8_t rendererMask, uint8_t activeMask, float fade);
