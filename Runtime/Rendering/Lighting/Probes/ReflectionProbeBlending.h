#pragma once
// Which reflection probes reach a renderer and with which weights. The manager keeps a box and an
// entry per enabled cube probe and the default reflection's blend data; a camera copies them as a
// snapshot, and per-object setup computes each renderer's two-slot blend record from that copy
// alone (any thread). The probe order: higher importance first, then the larger overlap with the
// renderer's box, then the box centre nearer the renderer's centre.
#include <cstdint>

#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class ReflectionProbe;
class Transform;

/// A renderer's m_ReflectionProbeUsage.
enum ReflectionProbeUsage : int32_t
{
    kReflectionProbeUsageOff = 0,
    kReflectionProbeUsageBlend = 1,
    kReflectionProbeUsageBlendWithDefault = 2,
    kReflectionProbeUsageSingle = 3,
};

/// What the manager keeps of one enabled cube probe.
struct ReflectionProbeEntry
{
    TextureID textureID = 0;
    Vector4f decode;
    Vector3f boxOffset;
    float blendDistance = 0.0f;
    Matrix4x4f localToWorld = Matrix4x4f::identity;
    int32_t importance = 0;
    int32_t textureInstanceID = 0;
    uint8_t boxProjection = 0;
    int32_t probeInstanceID = 0;
    uint8_t valid = 0;
    const Transform* transform = nullptr;
};

/// One of a renderer's two reflection sources.
struct ReflectionProbeSlot
{
    AABB box;
    int32_t textureID = 0;
    Vector4f decode;
    Vector3f position;
    /// 1 when the probe samples box-projected, else 0.
    float boxProjection = 0.0f;
};

/// A renderer's reflection: two slots, then slot 0's weight (slot 1 gets the rest). Render loops
/// compare it byte for byte, so it has no padding.
struct ReflectionProbeBlendData
{
    ReflectionProbeSlot slots[2];
    float blendFactor = 0.0f;
};
static_assert(sizeof(ReflectionProbeSlot) == 60, "a reflection slot is fifteen words without padding");
static_assert(sizeof(ReflectionProbeBlendData) == 124, "a reflection blend record is two slots and a float");

/// Every byte zero.
void ClearReflectionProbeBlendData(ReflectionProbeBlendData& data);

/// A probe reaching a renderer, with its weight.
struct ReflectionProbeBlendInfo
{
    ReflectionProbe* probe = nullptr;
    float weight = 0.0f;
};

/// The overlap volume of the two boxes (at least 0.00001), -1 when they are disjoint.
float ReflectionProbeWeight(const AABB& reference, const AABB& probe);
/// Slot 0's weight of candidates A and B over the reference box (B's weight 0 or less: none).
float ReflectionProbeBlendFactor(int32_t importanceA, const AABB& boxA, int32_t importanceB, const AABB& boxB,
    const AABB& reference, int32_t usage, float weightA, float weightB);

/// The manager's boxes, entries and default blend data as a camera copies them. Box i and entry i
/// belong to the probe of entry index i.
struct ReflectionProbeSnapshot
{
    dynamic_array<AABB> boxes {kMemRenderer};
    dynamic_array<ReflectionProbeEntry> entries {kMemRenderer};
    ReflectionProbeBlendData defaultBlendData;

    void Assign(const ReflectionProbeSnapshot& other);
    /// The blend record of a renderer of box `reference`: its anchor probe alone (`anchorIndex`
    /// not -1), else its two best probes; the default reflection where none reaches it.
    ReflectionProbeBlendData ComputeBlendData(const AABB& reference, int32_t anchorIndex, int32_t anchorImportance,
        int32_t usage) const;
};
