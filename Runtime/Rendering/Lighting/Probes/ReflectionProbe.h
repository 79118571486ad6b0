#pragma once
// The reflection probe (class 215, a Behaviour): a box whose contents are captured as a cubemap
// (or, for a probe type other than 0, a flat texture) and used as the reflection of the renderers
// inside it. It holds the box, the capture settings and the texture references, and sits in the
// reflection-probe manager's list while it is enabled on an active GameObject.
//
// Stored form (version 2, ReflectionProbeTransfer.cpp): the Behaviour's fields, then the settings
// in their stored order, the four flags and the 16-bit importance padded to 4, and the custom and
// baked textures. Its real-time refreshes (RenderProbe) are queued and run by the manager
// (ReflectionProbeRefresh.cpp). Main thread only.
#include <cstdint>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"
#include "Runtime/Rendering/Lighting/ReflectionProbeScriptOperations.h"

/// m_Mode.
enum ReflectionProbeMode : int32_t
{
    kReflectionProbeBaked = 0,
    kReflectionProbeRealtime = 1,
    kReflectionProbeCustom = 2,
};

/// m_RefreshMode.
enum ReflectionProbeRefreshMode : int32_t
{
    kReflectionProbeRefreshOnLoad = 0,
    kReflectionProbeRefreshEveryFrame = 1,
    kReflectionProbeRefreshScriptOnly = 2,
};

/// m_TimeSlicingMode: how a real-time refresh spreads over frames.
enum ReflectionProbeTimeSlicing : int32_t
{
    /// All six faces in one frame, then the two filtering steps in the next two.
    kReflectionProbeFacesTogether = 0,
    /// One face a frame, then the two filtering steps: eight frames.
    kReflectionProbeFacePerStep = 1,
    /// The whole refresh in the frame it is processed.
    kReflectionProbeNoSlicing = 2,
};

struct ReflectionProbeCaptureRecord;
class RenderTexture;
class Texture;

class ReflectionProbe : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(ReflectionProbe, Behaviour)

public:
    static constexpr int32_t kStoredVersion = 2;

    /// Enabled, the settings of Reset, not listed.
    ReflectionProbe(MemLabelIdentifier label, ObjectCreationMode mode);
    /// Leaves the manager's list when still in it.
    ~ReflectionProbe() override;

    /// The Behaviour fields, then the settings in stored order (see the header's opening).
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// The settings' defaults: a 128-texel baked cube probe of a 10-unit box.
    void Reset() override;
    /// Clamps the resolution, the clip planes, the shadow distance, the importance, the update
    /// frequency, the intensity and the blend distance into their ranges.
    void CheckConsistency() override;
    /// Marks the entry for a rewrite; outside play mode the real-time texture goes and the entry
    /// takes the mode's texture again. A real-time HDR probe on a device that cannot render its
    /// default HDR format loses HDR with a warning.
    void ApplyLoadedState(int32_t mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    ReflectionProbeSettings& GetSettings() { return m_Settings; }
    const ReflectionProbeSettings& GetSettings() const { return m_Settings; }

    /// The texture the mode chooses, by instance ID (0: none); an unknown mode is reported.
    int32_t GetTexture() const;
    /// The box in world space: the Transform's position plus the offset, half the size (made
    /// positive) as extent.
    AABB GetWorldBounds() const;
    Vector3f GetBoxCenter() const;
    Vector3f GetBoxExtents() const;
    /// The decode vector of GetTexture's texture with the intensity multiplier; kind 0 without one.
    Vector4f GetTextureHDRDecodeValues() const;
    /// The same for `texture` (null: kind 0).
    Vector4f GetTextureHDRDecodeValues(const Texture* texture) const;
    /// Real-time and refreshed every frame.
    bool IsRealtimeEveryFrame() const;

    void SetResolution(int32_t resolution) { m_Settings.m_Resolution = resolution; }
    void SetTimeSlicingMode(int32_t mode) { m_Settings.m_TimeSlicingMode = mode; }
    /// A negative importance is logged against the probe and stored as 0.
    void SetImportance(int16_t importance);
    /// An unchanged value is ignored; a change marks the probe's entry for a rewrite (a texture
    /// change rewrites a listed probe's entry at once).
    void SetMode(int32_t mode);
    void SetRefreshMode(int32_t mode);
    void SetBakedTexture(int32_t textureID);
    void SetCustomBakedTexture(int32_t textureID);

    bool IsDirty() const { return m_Dirty; }
    void ClearDirty() { m_Dirty = false; }
    /// The probe's position in the manager's list, -1 while not listed.
    int64_t GetEntryIndex() const { return m_EntryIndex; }
    void SetEntryIndex(int64_t index) { m_EntryIndex = index; }

    // Real-time refresh (ReflectionProbeRefresh.cpp).

    /// Queues a refresh with `timeSlicing` into the render texture `targetTextureID` (0: the
    /// probe's own real-time texture) and answers its render ID, the frame count of the request.
    /// While a refresh is pending a request without `force` answers the pending one's ID. A probe
    /// outside the manager's list is warned about and gets no steps (its ID never finishes).
    int32_t RenderProbe(int32_t timeSlicing, int32_t targetTextureID, bool force);
    /// Whether the refresh that answered `renderID` (or a later one) has finished.
    bool IsFinishedRendering(int32_t renderID) const { return m_LastFinishedFrame >= renderID; }
    /// Copies the rendered faces of `targets` into the target texture when it resolves (the
    /// real-time texture goes), else into the real-time texture (made when missing); the refresh
    /// is then finished at this frame.
    void CopyToProbeTexture(ReflectionProbeCaptureRecord& targets);
    /// A hidden render texture of the probe's size and format (a cube for type 0), with mips when
    /// `withMips`; sizes outside 16..2048 are clamped with a warning naming the probe. Null when
    /// the texture cannot be made.
    RenderTexture* CreateProbeTexture(bool withMips) const;
    /// A refresh that renders nothing (no reflection bounces) still ends: nothing pending, the
    /// frame stamped.
    void FinishEmptyRefresh();
    /// The render texture refreshes write to when the request named a live one, else null.
    RenderTexture* ResolveTargetTexture() const;

    bool IsRefreshPending() const { return m_RefreshPending; }
    void SetRefreshPending(bool pending) { m_RefreshPending = pending; }
    int32_t GetPendingRenderID() const { return m_PendingRenderID; }
    int32_t GetLastFinishedFrame() const { return m_LastFinishedFrame; }
    /// The pool record an unfinished refresh renders into (null: none rented).
    ReflectionProbeCaptureRecord* GetRentedTargets() const { return m_RentedTargets; }
    void SetRentedTargets(ReflectionProbeCaptureRecord* targets) { m_RentedTargets = targets; }
    int32_t GetRealtimeTextureID() const { return m_RealtimeTexture; }
    bool IsRealtimeTextureValid() const { return m_RealtimeTextureValid; }

private:
    /// Destroys the real-time texture and forgets the rented targets (the manager frees them).
    void DropRealtimeTexture();
    /// Queues a whole refresh of every face when listed (real-time every-frame probes on setters).
    void QueueRefreshIfRealtimeEveryFrame();

    /// A listed probe's entry again from its settings.
    void RewriteEntry();

    ReflectionProbeSettings m_Settings;
    int32_t m_RealtimeTexture = 0;
    int32_t m_TargetTexture = 0;
    int64_t m_EntryIndex = -1;
    ReflectionProbeCaptureRecord* m_RentedTargets = nullptr;
    int32_t m_PendingRenderID = -1;
    int32_t m_LastFinishedFrame = -9999;
    bool m_Dirty = true;
    bool m_RealtimeTextureValid = false;
    bool m_RefreshPending = false;
};

/// Whether `a`'s box is larger than `b`'s by its half size's squared length (a null probe counts as
/// no box): the deferred reflections order probes by it.
bool IsReflectionProbeLarger(const ReflectionProbe* a, const ReflectionProbe* b);

/// The operations of the reflection probe bindings over the real component; installed with the
/// rendering services at start-up.
ReflectionProbeScriptOperations& GetReflectionProbeComponentOperations();
