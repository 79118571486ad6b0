#pragma once
// The reflection-probe manager: the default reflection that every renderer samples where no
// probe reaches (a cubemap's instance ID and its intensity). Created and destroyed by the render
// settings' class hooks (GetReflectionProbes is null outside them).
//
// It holds the default reflection, the hidden camera that probe captures render with, the list
// of enabled probes and, per enabled cube probe, a box and an entry (the snapshot cameras copy),
// and answers which probes reach a box (GetClosestProbes). It queues and runs the probes' real-time
// refreshes (ScheduleStep, Update; Probes/ReflectionProbeRefresh.cpp) into a pool of capture
// records keyed by their textures' description, which refreshes rent and give back when they
// publish. Render node flattening resolves each node's anchor probe and box here
// (QueryRenderNodeReflectionProbes).
//
// Main thread only, except QueryRenderNodeReflectionProbes, which the render node flattening jobs
// call while the main thread waits for them.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Rendering/Lighting/Probes/ReflectionProbeBlending.h"
#include "Runtime/Rendering/Lighting/Probes/ReflectionProbeRefresh.h"

struct AABB;
struct Vector3f;
struct Vector4f;
class Camera;
class ReflectionProbe;
class SceneRecord;
class Texture;
struct ReflectionProbeCaptureRecord;
class Transform;

/// The sizes a baked reflection cubemap may have (a face's edge in texels).
inline constexpr int32_t kMinBakedCubemapResolution = 16;
inline constexpr int32_t kMaxBakedCubemapResolution = 2048;

class ReflectionProbes
{
public:
    ReflectionProbes() = default;
    /// Destroys the capture camera's GameObject when it is still there, and the pool with the
    /// textures it made (listed probes forget their rented targets).
    ~ReflectionProbes();
    ReflectionProbes(const ReflectionProbes&) = delete;
    ReflectionProbes& operator=(const ReflectionProbes&) = delete;

    /// The default reflection: a cubemap's instance ID (0: none) and its intensity.
    void SetDefaultTexture(int32_t textureInstanceID, float intensity);
    int32_t GetDefaultTextureID() const { return m_DefaultTextureID; }
    float GetDefaultIntensity() const { return m_DefaultIntensity; }
    /// The default reflection's cubemap when its ID resolves to a texture, else the built-in black
    /// cube (null only while the built-in textures do not exist).
    Texture* GetDefaultReflectionTexture() const;
    /// The decode values of `texture` scaled by the default intensity; those of an unencoded
    /// texture without a texture.
    Vector4f GetTextureHDRDecodeValues(const Texture* texture) const;

    /// The camera captures render with: a disabled camera on the hidden GameObject "Reflection
    /// Probes Camera", made on first use (and again when a script destroyed it). It keeps the
    /// settings of the last capture.
    Camera* GetCaptureCamera();

    /// Appends an enabled probe (once); a cube probe gets the next entry.
    void AddProbe(ReflectionProbe& probe);
    /// The last probe takes the removed one's place; the removed one's entry index becomes -1, its
    /// queued steps go (the others keep their order), its rented targets return to the pool and
    /// the entries are rebuilt.
    void RemoveProbe(ReflectionProbe& probe);
    const dynamic_array<ReflectionProbe*>& GetProbes() const { return m_Probes; }
    bool IsListed(const ReflectionProbe& probe) const;

    /// The default blend data and one box and entry per enabled cube probe, in list order (a
    /// non-cube probe gets entry index 0 and nothing else). Run once a frame, and when the default
    /// reflection changes.
    void RebuildEntries();
    /// Writes box and entry `index` of a cube probe and gives the probe that index.
    void UpdateProbeEntry(ReflectionProbe& probe, int64_t index);
    /// Rewrites only the texture and decode of a listed cube probe's entry: `texture`'s, or the
    /// black cube's and the unencoded decode for null.
    void UpdateProbeEntryTexture(const ReflectionProbe& probe, const Texture* texture);
    const ReflectionProbeSnapshot& GetSnapshot() const { return m_Snapshot; }
    /// The box a renderer's probes are chosen by, and its anchor probe when the anchor carries a
    /// listed cube probe (index and importance -1 otherwise). The box: the bounds without an anchor
    /// or with an anchor probe, a terrain anchor's world box (by the terrain module), else the
    /// bounds moved to the anchor's position.
    ReflectionProbe* ResolveProbeAnchor(const Transform* anchor, const AABB& bounds, AABB& referenceBox,
        int16_t& anchorIndex, int16_t& anchorImportance) const;
    /// The probes reaching `bounds` with their weights, best first; usage Off leaves `out` as it is.
    void GetClosestProbes(const AABB& bounds, const Transform* anchor, int32_t usage,
        dynamic_array<ReflectionProbeBlendInfo>& out) const;

    // Real-time refresh (Probes/ReflectionProbeRefresh.cpp).

    /// Queues a step of `probe` (a ProbeRefreshStepKind); false when refused: the probe is not
    /// listed, the queue is being processed (a recursive request, warned about), or a whole
    /// refresh of the probe already waits. A queued whole refresh marks the probe pending.
    bool ScheduleStep(int32_t kind, ReflectionProbe& probe, int32_t faceMask);
    /// Once a frame after the cameras: every-frame real-time probes request their refresh, the
    /// entries are rebuilt, the queue is processed.
    void Update();
    /// Runs the whole refreshes that may run (an on-load probe waits for the global illumination to
    /// converge) and the first time-sliced step; nothing while the quality level has real-time
    /// probes off. True when a finishing step was among those visited.
    bool ProcessRefreshQueue();
    /// The pooled targets the probe renders into: its rented ones, else a free record of the
    /// probe's key, else a new one with two new textures. Null when the textures cannot be made.
    ReflectionProbeCaptureRecord* AcquireTargets(ReflectionProbe& probe);
    /// Returns the probe's rented targets to the pool.
    void ReleaseTargets(ReflectionProbe& probe);
    /// Drops the free records of the pool, destroying the textures of those that made theirs.
    void ReleaseFreeTargets(bool destroyTextures);
    /// A new active scene: the free targets go.
    void OnActiveSceneChanged();
    /// A new screen size: every listed probe refreshes at once, forced.
    void OnScreenResolutionChanged();

    size_t GetImmediateStepCount() const { return m_ImmediateSteps.size(); }
    size_t GetSlicedStepCount() const { return m_SlicedSteps.size() - m_SlicedHead; }
    const dynamic_array<ReflectionProbeCaptureRecord*>& GetTargetPool() const { return m_TargetPool; }

private:
    void BuildDefaultBlendData();
    void ExecuteStep(const ProbeRefreshStep& step);
    /// Renders the masked faces; with one bounce no probe shows in another's capture.
    void RenderProbeFaces(ReflectionProbe& probe, int32_t faceMask);
    /// The filtering passes over the probe's targets (renting them first when needed).
    void FilterProbeTargets(ReflectionProbe& probe, bool finalPass);
    /// The refresh's result becomes the probe's texture and its targets go back to the pool.
    void FinishProbe(ReflectionProbe& probe);
    /// Whether a queued step's probe is still listed as the object it was queued as.
    bool IsStepLive(const ProbeRefreshStep& step) const;

    dynamic_array<ReflectionProbe*> m_Probes {kMemDynamicArray};
    dynamic_array<ProbeRefreshStep> m_ImmediateSteps {kMemDynamicArray};
    /// The immediate steps being walked: a probe removed meanwhile drops out of the list, not of
    /// the walk, so each is checked before it runs.
    dynamic_array<ProbeRefreshStep> m_ProcessingSteps {kMemDynamicArray};
    /// First in, first out: the front is m_SlicedHead.
    dynamic_array<ProbeRefreshStep> m_SlicedSteps {kMemDynamicArray};
    size_t m_SlicedHead = 0;
    dynamic_array<ReflectionProbeCaptureRecord*> m_TargetPool {kMemDynamicArray};
    ReflectionProbeSnapshot m_Snapshot;
    bool m_MaySchedule = true;
    int32_t m_CaptureCameraObject = 0;
    int32_t m_DefaultTextureID = 0;
    float m_DefaultIntensity = 1.0f;
};

/// The manager, or null before CreateReflectionProbes and after DestroyReflectionProbes.
ReflectionProbes* GetReflectionProbes();
/// Makes the manager unless it exists, and has it hear active-scene and screen-size changes.
void CreateReflectionProbes();
/// Frees the manager (nothing when there is none) and its two callbacks.
void DestroyReflectionProbes();

/// Where a render node samples reflection probes (ReflectionProbes::ResolveProbeAnchor): the box its
/// probes are chosen by, and its anchor probe's entry index and importance (-1 each: none). Without
/// the manager an anchor only moves the box to its position.
void QueryRenderNodeReflectionProbes(const Transform* anchor, const AABB& worldBounds, AABB& outSamplingBounds,
    int16_t outAnchorProbe[2]);
