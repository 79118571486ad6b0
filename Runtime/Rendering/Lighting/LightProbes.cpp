/*
 * Stores a set of light probes and answers lookups into it: the tetrahedron around a position and
 * the place of a probe set by its hash. Changes to positions, coefficients or occlusion end in
 * NotifyLightProbesChanged, which calls the listeners at once on the main thread and otherwise
 * leaves a flag for ApplyPendingLightProbesChanges. Readers work on a LightProbeContext, raw
 * pointers into the arrays that hold only until those arrays change. The tetrahedron walk indexes
 * without range checks on probes, so it depends on ValidateTetrahedralization having run, and the
 * hash lookups depend on sorted arrays.
 */
#include "Runtime/Rendering/Lighting/LightProbes.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Rendering/Lighting/LightProbeOuterCell.h"
#include "Runtime/Rendering/Lighting/LightmapSettings.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(LightProbes, 258)

namespace
{
template<class T>
void LightProbeFreeArray(dynamic_array<T>& array)
{
    array.clear();
    array.shrink_to_fit();
}

template<class T>
void LightProbeCopyArray(dynamic_array<T>& array, const T* source, int32_t count)
{
    // A negative count is taken as 0, which empties the array.
    const size_t n = count > 0 ? size_t(count) : 0;
    // The array handed back its own contents has nothing to copy, and memcpy must not be given
    // overlapping ranges.
    if (source == array.data() && n == array.size())
        return;
    array.resize_uninitialized(n);
    if (n != 0)
        std::memcpy(array.data(), source, n * sizeof(T));
}

/// Hashes order as two unsigned 64-bit halves, the first half first.
bool LightProbeHashLess(const Hash128& left, const Hash128& right)
{
    if (left.hashData.u64[0] != right.hashData.u64[0])
        return left.hashData.u64[0] < right.hashData.u64[0];
    return left.hashData.u64[1] < right.hashData.u64[1];
}

/// Index of the face to cross: neighbour 0 when w.x is below the three others, else 1 when w.y is
/// below w.z and w.w, else 2 when w.z < w.w, else 3.
int LightProbeSmallestWeightFace(const Vector4f& w)
{
    // The comparisons are strict, so a tie goes to the later face: for weights (-1, -1, 2, 1) x is
    // not below y, and face 1 is chosen.
    if (w.x < w.y && w.x < w.z && w.x < w.w)
        return 0;
    if (w.y < w.z && w.y < w.w)
        return 1;
    if (w.z < w.w)
        return 2;
    return 3;
}
} // namespace

void LightProbeTetrahedralization::Clear()
{
    LightProbeFreeArray(m_Tetrahedra);
    LightProbeFreeArray(m_HullRays);
}

void LightProbeData::Clear()
{
    m_Tetrahedralization.Clear();
    LightProbeFreeArray(m_ProbeSets);
    LightProbeFreeArray(m_Positions);
}

LightProbes::LightProbes(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode)
{
}

LightProbes::~LightProbes()
{
    LightProbeFreeArray(m_BakedLightOcclusion);
    LightProbeFreeArray(m_BakedCoefficients);
    LightProbeFreeArray(m_Data.m_NonTetrahedralizedProbeSetIndexMap);
    LightProbeFreeArray(m_Data.m_Positions);
    LightProbeFreeArray(m_Data.m_ProbeSets);
    LightProbeFreeArray(m_Data.m_Tetrahedralization.m_HullRays);
    LightProbeFreeArray(m_Data.m_Tetrahedralization.m_Tetrahedra);
}

namespace
{
// Set by changes made off the main thread, whose listeners (the proxy volumes) live there.
std::atomic<bool> s_LightProbesChangePending {false};
} // namespace

void LightProbes::NotifyLightProbesChanged()
{
    if (!CurrentThread::IsMainThread())
    {
        // The release store pairs with the exchange in ApplyPendingLightProbesChanges, so the
        // thread that sees the flag also sees the probe data written before it. Several changes
        // before that call collapse into one notification.
        s_LightProbesChangePending.store(true, std::memory_order_release);
        return;
    }
    GetCallbackRegistry().lightProbesChanged.Invoke();
}

void ApplyPendingLightProbesChanges()
{
    // Reading and clearing are one step, so a change flagged just afterwards stays pending for the
    // next call instead of being lost.
    if (s_LightProbesChangePending.exchange(false, std::memory_order_acq_rel))
        GetCallbackRegistry().lightProbesChanged.Invoke();
}

bool LightProbes::ValidateProbeSets()
{
    dynamic_array<ProbeSetIndex>& sets = m_Data.m_ProbeSets;
    const int64_t probeCount = int64_t(m_Data.m_Positions.size());
    // New index of every set, -1 for a dropped one.
    dynamic_array<int32_t> renumbered(kMemTempAlloc);
    renumbered.resize_uninitialized(sets.size());
    size_t kept = 0;
    for (size_t i = 0; i < sets.size(); ++i)
    {
        const ProbeSetIndex set = sets[i];
        // The sum is taken in 64 bits because offset and size could overflow 32. With 10 probes,
        // offset 8 and size 2 end at 10 and are kept; size 3 ends at 11 and is dropped.
        const bool inside = set.m_Offset >= 0 && set.m_Size >= 0 && int64_t(set.m_Offset) + set.m_Size <= probeCount;
        // Of three sets with the middle one bad, the new numbers are 0, -1, 1.
        renumbered[i] = inside ? int32_t(kept) : -1;
        // Compacts in place: kept is never ahead of i, so no set is overwritten before it was
        // read.
        if (inside)
            sets[kept++] = set;
    }
    if (kept == sets.size())
        return true;
    sets.resize_uninitialized(kept);
    for (ProbeSetHashIndex& entry : m_Data.m_NonTetrahedralizedProbeSetIndexMap)
    {
        // Entries of dropped sets become -1, which FindNonTetrahedralizedProbeSet treats as not
        // found. Only the index changes, never the hash, so the map stays sorted.
        if (entry.m_Index >= 0 && size_t(entry.m_Index) < renumbered.size())
            entry.m_Index = renumbered[size_t(entry.m_Index)];
    }
    ReportError("Light probe sets reach past the probes of the set; those sets are dropped.");
    return false;
}

void LightProbes::SetBakedProbes(const SphericalHarmonicsL2* coefficients, int32_t count)
{
    // The count is not compared with the number of probes here; HasData and
    // InitLightProbeContextFor do that before the coefficients are used.
    LightProbeCopyArray(m_BakedCoefficients, coefficients, count);
    NotifyLightProbesChanged();
}

void LightProbes::ClearBakedProbes()
{
    // The entries are zeroed but not removed, so the count still matches the probes and HasData
    // keeps its answer.
    for (SphericalHarmonicsL2& sh : m_BakedCoefficients)
        sh.SetZero();
    NotifyLightProbesChanged();
}

void LightProbes::SetBakedOcclusion(const LightProbeOcclusion* records, int32_t count)
{
    LightProbeCopyArray(m_BakedLightOcclusion, records, count);
    NotifyLightProbesChanged();
}

void LightProbes::ResetBakedOcclusion()
{
    for (LightProbeOcclusion& record : m_BakedLightOcclusion)
        record = LightProbeOcclusion();
    NotifyLightProbesChanged();
}

// A buffer whose count differs from the probe count is ignored, and the previous one stays in use.
void LightProbes::SetDynamicProbeData(const LightProbeDynamicData* buffer)
{
    // Letting go is always taken: the buffer's owner may be about to free it.
    if (buffer != nullptr && buffer->m_Count != uint64_t(GetProbeCount()))
        return;
    // The device's background work may still read the buffer being replaced.
    SyncThreadDeviceRenderJobs();
    // Only the pointer is kept. The owner must keep the buffer alive until it has been replaced or
    // let go with null.
    m_DynamicProbeData = buffer;
    NotifyLightProbesChanged();
}

// Makes the indices fit for FindLightProbeTetrahedron, which follows them unchecked into the
// positions. One bad cell clears all cells and hull rays, since the neighbour numbers of the rest
// refer to the whole array; the positions stay.
bool LightProbes::ValidateTetrahedralization()
{
    const int64_t probeCount = int64_t(m_Data.m_Positions.size());
    const int64_t cellCount = int64_t(m_Data.m_Tetrahedralization.m_Tetrahedra.size());
    bool valid = m_Data.m_Tetrahedralization.m_HullRays.empty() ||
        int64_t(m_Data.m_Tetrahedralization.m_HullRays.size()) == probeCount;
    for (const Tetrahedron& cell : m_Data.m_Tetrahedralization.m_Tetrahedra)
    {
        if (!valid)
            break;
        // A negative fourth index marks an outer cell, which has three probes and is solved with
        // hull rays.
        const bool outer = cell.indices[3] < 0;
        for (int k = 0; k < 4 && valid; ++k)
        {
            const int32_t index = cell.indices[k];
            if (k == 3 && outer)
                continue;
            valid = index >= 0 && index < probeCount;
            // -1 is allowed and means that there is no cell across that face.
            valid = valid && cell.neighbors[k] >= -1 && cell.neighbors[k] < cellCount;
        }
        if (outer && valid)
        {
            // The loop skipped slot 3 of an outer cell, so its neighbour is checked here. The hull
            // rays must exist too, and the first test has already matched their count to the
            // probes.
            valid = cell.neighbors[3] >= -1 && cell.neighbors[3] < cellCount &&
                !m_Data.m_Tetrahedralization.m_HullRays.empty();
        }
    }
    if (valid)
        return true;
    ReportError("Light probe tetrahedralization names probes or cells outside the set; it is cleared.");
    m_Data.m_Tetrahedralization.Clear();
    return false;
}

bool LightProbes::SetProbeData(const Vector3f* positions, int32_t probeCount, const Tetrahedron* tetrahedra,
    int32_t tetrahedronCount, const Vector3f* hullRays, int32_t hullRayCount)
{
    LightProbeCopyArray(m_Data.m_Positions, positions, probeCount);
    LightProbeCopyArray(m_Data.m_Tetrahedralization.m_Tetrahedra, tetrahedra, tetrahedronCount);
    LightProbeCopyArray(m_Data.m_Tetrahedralization.m_HullRays, hullRays, hullRayCount);
    // Must follow all three copies, because it checks the new cells against the new probe and hull
    // ray counts.
    const bool valid = ValidateTetrahedralization();
    // Sent even when the cells were refused: the positions have been replaced either way.
    NotifyLightProbesChanged();
    return valid;
}

void LightProbes::SetProbeSets(const ProbeSetIndex* sets, int32_t setCount, const ProbeSetHashIndex* map, int32_t mapCount)
{
    LightProbeCopyArray(m_Data.m_ProbeSets, sets, setCount);
    LightProbeCopyArray(m_Data.m_NonTetrahedralizedProbeSetIndexMap, map, mapCount);
    // Sorted for the binary search in FindNonTetrahedralizedProbeSet. Entries with equal hashes
    // keep their given order, and the search finds the first of them.
    std::stable_sort(m_Data.m_NonTetrahedralizedProbeSetIndexMap.begin(),
        m_Data.m_NonTetrahedralizedProbeSetIndexMap.end(),
        [](const ProbeSetHashIndex& a, const ProbeSetHashIndex& b) { return LightProbeHashLess(a.m_Hash, b.m_Hash); });
}

bool LightProbes::GetProbePosition(int32_t index, const Vector3f*& position) const
{
    if (index < 0 || index >= GetProbeCount())
        return false;
    // Points into the stored array, so it is good only until the positions are replaced. On
    // failure the caller's pointer is left as it was.
    position = &m_Data.m_Positions[size_t(index)];
    return true;
}

bool LightProbes::HasData() const
{
    return GetProbeCount() > 0 && m_BakedCoefficients.size() == m_Data.m_Positions.size();
}

void LightProbes::FindNonTetrahedralizedProbeSet(const Hash128& hash, int32_t& offset, int32_t& size) const
{
    // What the caller gets when nothing is found: offset -1 and size 0.
    offset = -1;
    size = 0;
    const auto& map = m_Data.m_NonTetrahedralizedProbeSetIndexMap;
    const auto found = std::lower_bound(map.begin(), map.end(), hash,
        [](const ProbeSetHashIndex& entry, const Hash128& key) { return LightProbeHashLess(entry.m_Hash, key); });
    // lower_bound gives the first entry not below the hash, which may be a different hash, so
    // equality is tested as well.
    if (found == map.end() || !(found->m_Hash == hash))
        return;
    // A map entry naming a set the asset lacks finds nothing.
    if (found->m_Index < 0 || size_t(found->m_Index) >= m_Data.m_ProbeSets.size())
        return;
    const ProbeSetIndex& set = m_Data.m_ProbeSets[size_t(found->m_Index)];
    offset = set.m_Offset;
    size = set.m_Size;
}

void LightProbes::FindTetrahedron(const Vector3f& position, int32_t& hint, Vector4f& weights, float& t) const
{
    LightProbeContext context;
    // No ambient probe is needed, because the walk uses only positions, cells and hull rays.
    InitLightProbeContextFor(context, this, nullptr);
    FindLightProbeTetrahedron(context, position, hint, weights, t);
}

// The entries are copies sorted by hash, so the index has to be built again after the probe sets
// change.
void BuildProbeSetIndex(const LightProbeData& data, dynamic_array<ProbeSetIndexEntry>& index)
{
    index.clear();
    index.reserve(data.m_ProbeSets.size());
    for (const ProbeSetIndex& set : data.m_ProbeSets)
        index.push_back(ProbeSetIndexEntry{set.m_Hash, set});
    std::stable_sort(index.begin(), index.end(),
        [](const ProbeSetIndexEntry& a, const ProbeSetIndexEntry& b) { return LightProbeHashLess(a.m_Key, b.m_Key); });
}

int32_t FindProbeSetOffset(const dynamic_array<ProbeSetIndexEntry>& index, const Hash128& hash)
{
    const auto found = std::lower_bound(index.begin(), index.end(), hash,
        [](const ProbeSetIndexEntry& entry, const Hash128& key) { return LightProbeHashLess(entry.m_Key, key); });
    if (found == index.end() || !(found->m_Key == hash))
        return -1;
    return found->m_Set.m_Offset;
}

LightProbes* GetCurrentLightProbes()
{
    const LightmapSettings* settings = GetLightmapSettings();
    return settings != nullptr ? settings->GetLightProbes() : nullptr;
}

// Walks from cell to cell towards the position, starting at hint, and leaves the reached cell in
// hint. Without cells, hint becomes 0 and weights and t are not written. A hint near the position
// makes the walk short; one out of range starts at cell 0.
void FindLightProbeTetrahedron(const LightProbeContext& context, const Vector3f& position, int32_t& hint,
    Vector4f& weights, float& t, int32_t* steps)
{
    const int32_t n = context.m_TetrahedronCount;
    if (hint < 0 || hint >= n)
        hint = 0;
    if (steps != nullptr)
        *steps = 0;
    if (n == 0)
        return;
    int32_t previous = -1;
    int32_t beforePrevious = -1;
    // At most n steps, so inconsistent neighbour links cannot make the walk endless.
    for (int32_t step = 0; step < n; ++step)
    {
        if (steps != nullptr)
            *steps = step + 1;
        const Tetrahedron& cell = context.m_Tetrahedra[hint];
        if (cell.indices[3] < 0)
        {
            SolveLightProbeOuterCell(position, context.m_Positions, context.m_HullRays, cell, weights, t);
        }
        else
        {
            // Barycentric weights: the column-wise 3 x 3 matrix turns the offset from the fourth
            // probe into three weights, and the last makes the sum 1. With an identity matrix, an
            // offset of (0.2, 0.3, 0.1) gives a fourth weight of 0.4.
            const Vector3f d = position - context.m_Positions[cell.indices[3]];
            const float* m = cell.matrix;
            weights.x = m[0] * d.x + m[3] * d.y + m[6] * d.z;
            weights.y = m[1] * d.x + m[4] * d.y + m[7] * d.z;
            weights.z = m[2] * d.x + m[5] * d.y + m[8] * d.z;
            weights.w = 1.0f - weights.x - weights.y - weights.z;
            t = 0.0f;
        }
        // Zero counts as inside, so a point on a shared face stays in the cell reached first.
        if (weights.x >= 0.0f && weights.y >= 0.0f && weights.z >= 0.0f && weights.w >= 0.0f)
            return;
        // Stops a walk bouncing between two cells. Going A, B, A, the third step finds hint equal
        // to beforePrevious and ends in A, with weights just computed for A.
        if (hint == beforePrevious)
            return;
        // A negative weight means the point lies beyond the face opposite that probe; the walk
        // crosses the face with the smallest weight.
        const int32_t next = cell.neighbors[LightProbeSmallestWeightFace(weights)];
        // A cell without a neighbour there (or one naming no cell) ends the walk in this cell.
        if (next < 0 || next >= n)
            return;
        beforePrevious = previous;
        previous = hint;
        hint = next;
    }
}

void InitLightProbeContextFor(LightProbeContext& context, const LightProbes* probes, const SphericalHarmonicsL2* ambient)
{
    // Starts from defaults, so an array rejected below leaves no pointer from an earlier use of
    // the context.
    context = LightProbeContext();
    if (ambient != nullptr)
        context.m_AmbientProbe = *ambient;
    if (probes == nullptr)
        return;
    const LightProbeData& data = probes->GetData();
    context.m_ProbeCount = int32_t(data.m_Positions.size());
    context.m_Positions = data.m_Positions.data();
    context.m_TetrahedronCount = int32_t(data.m_Tetrahedralization.m_Tetrahedra.size());
    context.m_Tetrahedra = data.m_Tetrahedralization.m_Tetrahedra.data();
    // Loading keeps outer cells only beside one hull ray per probe.
    if (data.m_Tetrahedralization.m_HullRays.size() == data.m_Positions.size())
        context.m_HullRays = data.m_Tetrahedralization.m_HullRays.data();
    // The buffer was checked against the probe count when it was set; a later read or new probe
    // data may have changed that count, and a shorter buffer must not be read past its end.
    const LightProbeDynamicData* dynamic = probes->GetDynamicProbeData();
    // Dynamic coefficients take precedence over baked ones. When neither has one entry per probe,
    // the pointer keeps its default.
    if (dynamic != nullptr && dynamic->m_Coefficients != nullptr && dynamic->m_Count == uint64_t(context.m_ProbeCount))
        context.m_Coefficients = dynamic->m_Coefficients;
    else if (probes->GetBakedCoefficients().size() == data.m_Positions.size())
        context.m_Coefficients = probes->GetBakedCoefficients().data();
    if (probes->GetBakedOcclusion().size() == data.m_Positions.size())
        context.m_Occlusion = probes->GetBakedOcclusion().data();
}
