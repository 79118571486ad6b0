#pragma once
// The reflection-probe manager: the default reflection that every renderer samples where no
// probe reaches (a cubemap's instance ID and its intensity). Created and destroyed by the render
// settings' class hooks (GetReflectionProbes is null outside them).
//
// It holds the default reflection, the hidden camera that probe captures render with, the list
// of enabled probes and, per enabled cube probe, a box and an entry (the snapshot cameras copy),
// and answers which probes reach a box (GetClosestProbes). The pool of capture records and the
// refresh steps are yet to come. Render node flattening resolves each node's anchor probe and box
// here (QueryRenderNodeReflectionProbes).
//
// Main thread only, except QueryRenderNodeReflectionProbes, which the render node flattening jobs
// call while the main thread waits for them.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Rendering/Lighting/Probes/ReflectionProbeBlending.h"

struct AABB;
struct Vector3f;
struct Vector4f;
class Camera;
class ReflectionProbe;
class Texture;
class Transform;

/// The sizes a baked reflection cubemap may have (a face's edge in texels).
inline constexpr int32_t kMinBakedCubemapResolution = 16;
inline constexpr int32_t kMaxBakedCubemapResolution = 2048;

class ReflectionProbes
{
public:
    ReflectionProbes() = default;
    /// Destroys the capture camera's GameObject when it is still there.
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
    /// The last probe takes the removed one's place; the removed one's entry index becomes -1 and
    /// the entries are rebuilt.
    void RemoveProbe(ReflectionProbe& probe);
    const dynamic_array<ReflectionProbe*>& GetProbes() const { return m_Probes; }

    /// The default blend data and one box and entry per enabled cube probe, in list order (a
    /// non-cube probe gets entry index 0 and nothing else). Run once a frame, and when the default
    /// reflection changes.
    void RebuildEntries();
    /// Writes box and entry `index` of a cube probe and gives the probe that index.
    void UpdateProbeEntry(ReflectionProbe& probe, int64_t index);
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

private:
    void BuildDefaultBlendData();

    dynamic_array<ReflectionProbe*> m_Probes {kMemDynamicArray};
    ReflectionProbeSnapshot m_Snapshot;
    int32_t m_CaptureCameraObject = 0;
    int32_t m_DefaultTextureID = 0;
    float m_DefaultIntensity = 1.0f;
};

/// The manager, or null before CreateReflectionProbes and after DestroyReflectionProbes.
ReflectionProbes* GetReflectionProbes();
/// Makes the manager unless it exists.
void CreateReflectionProbes();
/// Frees the manager (nothing when there is none).
void DestroyReflectionProbes();

/// Where a render node samples reflection probes (ReflectionProbes::ResolveProbeAnchor): the box its
/// probes are chosen by, and its anchor probe's entry index and importance (-1 each: none). Without
/// the manager an anchor only moves the box to its position.
void QueryRenderNodeReflectionProbes(const Transform* anchor, const AABB& worldBounds, AABB& outSamplingBounds,
    int16_t outAnchorProbe[2]);
