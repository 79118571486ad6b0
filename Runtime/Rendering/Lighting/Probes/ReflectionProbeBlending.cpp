/*
 * Turns a snapshot's probe boxes and entries into the two reflection slots and the blend factor of
 * one renderer. ComputeBlendData gathers candidates, either the anchor probe or the boxes that
 * overlap the renderer's, sorts them, and copies the best one or two into slots. The overlap
 * volumes that served as sort weights then go to ReflectionProbeBlendFactor, which turns them into
 * slot 0's share. When no candidate is found, the snapshot's default record is the answer. Nothing
 * shared is written here: the work happens in locals and the result is returned by value.
 */
#include "Runtime/Rendering/Lighting/Probes/ReflectionProbeBlending.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr float kReflectionProbeMinimumWeight = 0.00001f;
// Compared with the squared difference of two weights, so overlaps less than about 0.0032 apart
// count as equal and the distance to the centre decides.
constexpr float kReflectionProbeWeightTie = 0.00001f;

/// A candidate of the per-object blend: an entry index, its weight and importance.
struct ReflectionProbeCandidate
{
    int32_t index;
    float weight;
    int32_t importance;
    Vector3f center;
};

/// The candidates of one blend: kept on the stack up to the count a renderer's box meets in a
/// scene, so that per-object setup allocates nothing every frame; more spill to the heap.
class ReflectionProbeCandidateList
{
public:
    void push_back(const ReflectionProbeCandidate& candidate)
    {
        if (m_Spilled.empty() && m_Count < kInlineCount)
        {
            m_Inline[m_Count++] = candidate;
            return;
        }
        // The 33rd candidate moves the 32 inline ones to the heap first. From then on m_Spilled is
        // not empty, which is also how begin() tells which storage is in use.
        if (m_Spilled.empty())
        {
            m_Spilled.resize_uninitialized(m_Count);
            std::memcpy(m_Spilled.data(), m_Inline, m_Count * sizeof(ReflectionProbeCandidate));
        }
        m_Spilled.push_back(candidate);
        ++m_Count;
    }
    bool empty() const { return m_Count == 0; }
    size_t size() const { return m_Count; }
    ReflectionProbeCandidate* begin() { return m_Spilled.empty() ? m_Inline : m_Spilled.data(); }
    ReflectionProbeCandidate* end() { return begin() + m_Count; }
    ReflectionProbeCandidate& operator[](size_t i) { return begin()[i]; }

private:
    static constexpr size_t kInlineCount = 32;
    ReflectionProbeCandidate m_Inline[kInlineCount];
    dynamic_array<ReflectionProbeCandidate> m_Spilled {kMemTempAlloc};
    size_t m_Count = 0;
};

float SquaredDistance(const Vector3f& a, const Vector3f& b)
{
    const Vector3f d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

// Touching faces count as inside, so two equal boxes are inside each other and the caller's first
// test decides.
bool ReflectionProbeBoxInside(const AABB& inner, const AABB& outer)
{
    const Vector3f innerMin = inner.GetMin();
    const Vector3f innerMax = inner.GetMax();
    const Vector3f outerMin = outer.GetMin();
    const Vector3f outerMax = outer.GetMax();
    return innerMin.x >= outerMin.x && innerMin.y >= outerMin.y && innerMin.z >= outerMin.z &&
        innerMax.x <= outerMax.x && innerMax.y <= outerMax.y && innerMax.z <= outerMax.z;
}

ReflectionProbeSlot SlotOfEntry(const AABB& box, const ReflectionProbeEntry& entry)
{
    ReflectionProbeSlot slot;
    slot.box = box;
    slot.textureID = int32_t(entry.textureID);
    slot.decode = entry.decode;
    slot.position = Vector3f(entry.localToWorld.m_Data[12], entry.localToWorld.m_Data[13], entry.localToWorld.m_Data[14]);
    slot.boxProjection = entry.boxProjection != 0 ? 1.0f : 0.0f;
    return slot;
}
} // namespace

void ClearReflectionProbeBlendData(ReflectionProbeBlendData& data)
{
    // Clearing the whole record as raw bytes gives the byte-for-byte comparison of records a
    // defined start.
    std::memset(static_cast<void*>(&data), 0, sizeof(data));
}

float ReflectionProbeWeight(const AABB& reference, const AABB& probe)
{
    const Vector3f low = Max(reference.GetMin(), probe.GetMin());
    const Vector3f high = Min(reference.GetMax(), probe.GetMax());
    // Strict comparisons keep boxes that only touch: their zero volume is raised to the minimum
    // weight, so they remain candidates. Boxes 0..2 and 1..3 on x, both 0..2 on y and z, weigh 1 *
    // 2 * 2 = 4.
    if (low.x > high.x || low.y > high.y || low.z > high.z)
        return -1.0f;
    return std::max((high.x - low.x) * (high.y - low.y) * (high.z - low.z), kReflectionProbeMinimumWeight);
}

float ReflectionProbeBlendFactor(int32_t importanceA, const AABB& boxA, int32_t importanceB, const AABB& boxB,
    const AABB& reference, int32_t usage, float weightA, float weightB)
{
    // Extents are half sizes, hence the 8. The minimum keeps a flat renderer box from dividing by
    // zero.
    const float volume =
        std::max(8.0f * reference.m_Extent.x * reference.m_Extent.y * reference.m_Extent.z, kReflectionProbeMinimumWeight);
    if (weightB > 0.0f)
    {
        // The more important probe takes the share of the renderer it covers and the other gets
        // the rest: an overlap of 6 in a volume of 8 gives A 0.75.
        if (importanceA > importanceB)
            return weightA / volume;
        if (importanceA < importanceB)
            return 1.0f - weightB / volume;
        // At equal importance the inner box wins where it reaches, so a small probe inside a large
        // one shows fully on a renderer it covers completely.
        if (ReflectionProbeBoxInside(boxA, boxB))
            return weightA / volume;
        if (ReflectionProbeBoxInside(boxB, boxA))
            return 1.0f - weightB / volume;
        // Neither box holds the other, so the overlaps share in proportion: 6 and 2 give A 0.75.
        return weightA / (weightA + weightB);
    }
    if (usage != kReflectionProbeUsageBlendWithDefault)
        return 1.0f;
    // A lone probe fades into the default reflection: covering 2 of a volume of 8 it gets 0.25.
    return std::clamp(weightA / volume, 0.0f, 1.0f);
}

void ReflectionProbeSnapshot::Assign(const ReflectionProbeSnapshot& other)
{
    boxes = other.boxes;
    entries = other.entries;
    defaultBlendData = other.defaultBlendData;
}

ReflectionProbeBlendData ReflectionProbeSnapshot::ComputeBlendData(const AABB& reference, int32_t anchorIndex,
    int32_t anchorImportance, int32_t usage) const
{
    if (boxes.empty())
        return defaultBlendData;
    ReflectionProbeCandidateList candidates;
    if (anchorIndex != -1)
    {
        // An anchor index from a render node names an entry of this snapshot or none.
        if (anchorIndex < 0 || size_t(anchorIndex) >= boxes.size())
            return defaultBlendData;
        candidates.push_back(ReflectionProbeCandidate {anchorIndex, 1.0f, anchorImportance, boxes[size_t(anchorIndex)].m_Center});
        // Single usage fixes the blend factor at 1, so the anchor's placeholder weight of 1 never
        // enters a volume ratio.
        usage = kReflectionProbeUsageSingle;
    }
    else
    {
        for (size_t i = 0; i < boxes.size(); ++i)
        {
            const float weight = ReflectionProbeWeight(reference, boxes[i]);
            if (weight > 0.0f)
                candidates.push_back(ReflectionProbeCandidate {int32_t(i), weight, entries[i].importance, boxes[i].m_Center});
        }
        if (candidates.empty())
            return defaultBlendData;
    }
    const Vector3f center = reference.m_Center;
    std::sort(candidates.begin(), candidates.end(), [&center](const ReflectionProbeCandidate& a, const ReflectionProbeCandidate& b) {
        if (a.importance != b.importance)
            return a.importance > b.importance;
        const float difference = a.weight - b.weight;
        if (difference * difference > kReflectionProbeWeightTie)
            return a.weight > b.weight;
        return SquaredDistance(a.center, center) < SquaredDistance(b.center, center);
    });

    ReflectionProbeBlendData out;
    ClearReflectionProbeBlendData(out);
    const ReflectionProbeCandidate& first = candidates[0];
    out.slots[0] = SlotOfEntry(boxes[size_t(first.index)], entries[size_t(first.index)]);
    const bool hasSecond = candidates.size() > 1;
    // Without a second candidate, slot 1 shows the default reflection, which is what a factor
    // below 1 then blends towards.
    if (hasSecond)
        out.slots[1] = SlotOfEntry(boxes[size_t(candidates[1].index)], entries[size_t(candidates[1].index)]);
    else
        out.slots[1] = defaultBlendData.slots[1];
    if (usage == kReflectionProbeUsageSingle)
        out.blendFactor = 1.0f;
    else
    {
        const AABB none(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
        // With no second candidate the weight 0 makes the function skip importance -1 and the
        // empty box.
        out.blendFactor = ReflectionProbeBlendFactor(first.importance, boxes[size_t(first.index)],
            hasSecond ? candidates[1].importance : -1, hasSecond ? boxes[size_t(candidates[1].index)] : none, reference,
            usage, first.weight, hasSecond ? candidates[1].weight : 0.0f);
    }
    for (ReflectionProbeSlot& slot : out.slots)
    {
        if (!(slot.boxProjection > 0.0f))
            continue;
        // A box-projected slot must hold the whole renderer.
        MinMaxAABB grown(slot.box);
        grown.Encapsulate(reference.GetMin());
        grown.Encapsulate(reference.GetMax());
        slot.box = AABB(grown.GetCenter(), grown.GetExtent());
    }
    return out;
}
