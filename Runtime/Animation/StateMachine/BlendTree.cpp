/*
 * Turns parameter values into a list of weighted clips by walking a flat array of blend nodes, and
 * builds and frees those nodes in blob memory. EvaluateBlendTree gives the root weight 1 and
 * passes weights down in index order, so a child has to sit at a higher index than its parent. The
 * freeform weight functions read pair tables and neighbour lists that CreateBlend2DNodeConstant
 * prepares, using the same functions in their neighbour-search mode. Scratch arrays live in a
 * BlendTreeWorkspace and are reused from node to node. GetMaxBlendedClipCount tells how many
 * entries an output needs.
 */
#include "Runtime/Animation/StateMachine/BlendTree.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Animation/Blobs/ClipMuscleConstant.h"
#include "Runtime/Animation/ClipEvaluation/AnimationSet.h"
#include "Runtime/Animation/Values/ValueArray.h"

namespace
{
// Maps an angle of 0 to π onto 0 to 1.
constexpr float kInversePi = 0.31830987f;

// The bytes are zeroed but no constructor runs, so this suits types whose all-zero state is valid.
// Returns null on failure, which callers test.
template<typename T>
T* AllocateZeroed(BlobAllocator& allocator, size_t count, size_t alignment)
{
    void* memory = allocator.Allocate(sizeof(T) * count, alignment);
    if (memory != nullptr)
        std::memset(memory, 0, sizeof(T) * count);
    return static_cast<T*>(memory);
}

// Compares exactly: callers use it to treat a point without a direction apart, before dividing by
// its length.
bool IsAtOrigin(const BlendPoint& point)
{
    return point.x == 0.0f && point.y == 0.0f;
}

float Length(const BlendPoint& point)
{
    return std::sqrt(point.x * point.x + point.y * point.y);
}

float Dot(const BlendPoint& a, const BlendPoint& b)
{
    return a.x * b.x + a.y * b.y;
}

// The id finds the layout entry, whose m_Index then points into m_Floats. On false, value is left
// untouched.
bool ReadFloatParameter(const BlendTreeInput& input, uint32_t id, float& value)
{
    const int32_t entry = FindValueIndex(input.m_ValueConstant, id);
    if (entry < 0 || input.m_Values == nullptr)
        return false;
    const uint32_t index = input.m_ValueConstant->m_ValueArray[static_cast<uint32_t>(entry)].m_Index;
    if (index >= input.m_Values->m_Floats.size())
        return false;
    value = input.m_Values->m_Floats[index];
    return true;
}

// Influence of child j on child i in the directional plane (angle, relative radius).
float DirectionalInfluence(const Blend2dDataConstant& data, const BlendPoint* workPoints, const BlendPoint& blend,
    uint32_t i, uint32_t j)
{
    const uint32_t n = data.m_ChildPositionArray.size();
    // Pair m holds what PrecomputePairs stored for the step from i to j: x is the signed angle, y
    // the radius difference over the mean radius. Both places have to use the same index formula.
    const uint32_t m = i + j * n;
    float c = data.m_ChildPairVectorArray[m].x;
    const float d = data.m_ChildPairVectorArray[m].y;
    const float k = data.m_ChildPairAvgMagInvArray[m];
    float e = workPoints[i].x;
    const float yi = workPoints[i].y;
    // A point at the origin has no angle, so the stored one can't serve there. With either child
    // at the origin, the blend's angle from the other child stands in for c. With c = 0 the
    // children share a direction and the angle is left out. With the blend at the origin, e = c
    // treats it as lying in j's direction, so the radius decides the rest.
    if (IsAtOrigin(data.m_ChildPositionArray[i]))
        c = workPoints[j].x;
    else if (IsAtOrigin(data.m_ChildPositionArray[j]))
        c = e;
    else if (c == 0.0f)
        e = 0.0f;
    else if (IsAtOrigin(blend))
        e = c;
    // One minus the projection of the blend's offset from i onto the step to j: 1 at i, 0 at j.
    // For i = (1, 0), j = (2, 0) and blend (1.5, 0), c and e are 0, d and k are 2/3 and yi is 0.5,
    // giving 1 − (2/9) / (4/9) = 0.5.
    return 1.0f - (e * c + yi * k * d) / (c * c + d * d);
}

// Upper bound on the leaves weighted at once below a node. With distinct thresholds a 1D node
// weights at most two neighbouring children, so it takes the largest sum of adjacent counts:
// children with 1, 3 and 2 clips give max(1, 4, 5) = 5. Other types can weight all children at
// once and add them up, here 6.
uint32_t CountMaxBlendedClips(const BlendTreeConstant& tree, uint32_t nodeIndex, uint32_t depth)
{
    const BlendTreeNodeConstant* node = tree.GetNode(nodeIndex);
    // A path without a cycle can't be deeper than the node count, so the depth test ends the
    // recursion on node data that loops back on itself.
    if (node == nullptr || depth > tree.m_NodeCount)
        return 0;
    uint32_t count = node->IsLeaf() ? 1 : 0;
    uint32_t previous = 0;
    for (uint32_t k = 0; k < node->m_ChildCount; ++k)
    {
        const uint32_t child = node->m_ChildIndices[k];
        const uint32_t childCount = child < tree.m_NodeCount ? CountMaxBlendedClips(tree, child, depth + 1) : 0;
        if (node->m_BlendType == kBlendTree1D)
        {
            count = std::max(count, previous + childCount);
            previous = childCount;
        }
        else
            count += childCount;
    }
    return count;
}

// Keeps first-met order and drops repeats. Once the array is full, further ids are dropped without
// a sign to the caller.
void AppendParameter(uint32_t id, uint32_t* ids, uint32_t& count, uint32_t capacity)
{
    if (id == kBlendTreeNoParameter)
        return;
    for (uint32_t i = 0; i < count; ++i)
        if (ids[i] == id)
            return;
    if (count < capacity)
        ids[count++] = id;
}

// Visits a node before its children, so ids come out in depth-first order. A direct node names one
// parameter per child, a 1D node one in all, and the 2D types a pair. The depth test ends cyclic
// data as in CountMaxBlendedClips.
void CollectNodeParameters(const BlendTreeConstant& tree, uint32_t nodeIndex, uint32_t depth, uint32_t* ids, uint32_t& count,
    uint32_t capacity)
{
    const BlendTreeNodeConstant* node = tree.GetNode(nodeIndex);
    if (node == nullptr || depth > tree.m_NodeCount)
        return;
    if (node->m_BlendType == kBlendTreeDirect)
    {
        if (const BlendDirectDataConstant* direct = node->m_BlendDirectData.Get())
            for (uint32_t id : direct->m_ChildBlendEventIDArray)
                AppendParameter(id, ids, count, capacity);
    }
    else
    {
        AppendParameter(node->m_BlendEventID, ids, count, capacity);
        if (node->m_BlendType != kBlendTree1D)
            AppendParameter(node->m_BlendEventYID, ids, count, capacity);
    }
    for (uint32_t k = 0; k < node->m_ChildCount; ++k)
        if (node->m_ChildIndices[k] < tree.m_NodeCount)
            CollectNodeParameters(tree, node->m_ChildIndices[k], depth + 1, ids, count, capacity);
}

BlendTreeNodeConstant* CreateNode(BlobAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(BlendTreeNodeConstant), 8);
    return memory == nullptr ? nullptr : new (memory) BlendTreeNodeConstant();
}

// The count is set after the copy exists, so a failed allocation leaves the node as constructed
// and no loop over m_ChildCount reads a missing array.
void CopyChildIndices(BlendTreeNodeConstant& node, uint32_t count, const uint32_t* childIndices, BlobAllocator& allocator)
{
    if (count == 0)
        return;
    uint32_t* indices = AllocateZeroed<uint32_t>(allocator, count, 4);
    if (indices == nullptr)
        return;
    std::memcpy(indices, childIndices, sizeof(uint32_t) * count);
    node.m_ChildIndices.Set(indices);
    node.m_ChildCount = count;
}

// Leaves the array empty when count is 0 or the allocation fails. Nothing is returned: callers
// find a failure by comparing size() with the count they asked for.
template<typename T>
void AllocateArray(BlobArray<T>& array, uint32_t count, size_t alignment, BlobAllocator& allocator)
{
    array.m_Count = 0;
    array.m_Data.Set(nullptr);
    if (count == 0)
        return;
    T* data = AllocateZeroed<T>(allocator, count, alignment);
    if (data == nullptr)
        return;
    array.m_Data.Set(data);
    array.m_Count = count;
}

// Frees the array's own block and nothing its elements own, so nested arrays have to be freed
// first. The array is left empty, and a second call does nothing.
template<typename T>
void FreeArray(BlobArray<T>& array, BlobAllocator& allocator)
{
    if (!array.m_Data.IsNull())
        allocator.Deallocate(array.data());
    array.m_Data.Set(nullptr);
    array.m_Count = 0;
}

// The pair arrays give freeform weights their meaning: relative vectors and inverse squared
// lengths for the cartesian form, angles and average-magnitude inverses for the directional one.
void PrecomputePairs(Blend2dDataConstant& data, uint32_t type)
{
    // Entry i + j * n describes the step from child i to child j, so both orders of a pair are
    // stored, with opposite vectors.
    const uint32_t n = data.m_ChildPositionArray.size();
    for (uint32_t i = 0; i < n; ++i)
    {
        const BlendPoint pi = data.m_ChildPositionArray[i];
        if (type == kBlendTreeFreeformDirectional2D)
            data.m_ChildMagnitudeArray[i] = Length(pi);
        for (uint32_t j = 0; j < n; ++j)
        {
            const BlendPoint pj = data.m_ChildPositionArray[j];
            const uint32_t m = i + j * n;
            if (type == kBlendTreeFreeformDirectional2D)
            {
                const float ri = Length(pi), rj = Length(pj);
                // The inverse of the mean radius makes the radius term relative: for radii 1 and 3
                // it is 0.5, and the stored difference is (3 − 1) · 0.5 = 1.
                const float inverse = 2.0f / (ri + rj);
                float angle = 0.0f;
                if (ri != 0.0f && rj != 0.0f)
                {
                    // Rounding can push the cosine of two parallel vectors just past 1, where acos
                    // returns NaN; the clamp prevents that.
                    const float cosine = std::clamp(Dot(pi, pj) / (ri * rj), -1.0f, 1.0f);
                    angle = std::acos(cosine);
                    // acos gives no direction, so the cross product supplies the sign: from (1, 0)
                    // to (0, 1) the angle is +π/2, the other way round −π/2.
                    if (pi.x * pj.y - pi.y * pj.x < 0.0f)
                        angle = -angle;
                }
                data.m_ChildPairAvgMagInvArray[m] = inverse;
                data.m_ChildPairVectorArray[m] = BlendPoint{angle, (rj - ri) * inverse};
            }
            else
            {
                const BlendPoint vector{pj.x - pi.x, pj.y - pi.y};
                data.m_ChildPairVectorArray[m] = vector;
                // For i = (0, 0) and j = (2, 0) this stores (2, 0) and 1/4, so a blend at (1, 0)
                // projects to 2 · 1/4 = 0.5. On the diagonal it divides by zero, which is why the
                // weight functions have to skip j == i.
                data.m_ChildPairAvgMagInvArray[m] = 1.0f / Dot(vector, vector);
            }
        }
    }
}

// Samples the widened bounding box of the positions on a 101 × 101 grid with the weight
// function's neighbour search and keeps, per child, every child that limited it somewhere.
void BuildNeighborLists(Blend2dDataConstant& data, uint32_t type, BlobAllocator& allocator)
{
    const uint32_t n = data.m_ChildPositionArray.size();
    AllocateArray(data.m_ChildNeighborListArray, n, 8, allocator);
    if (data.m_ChildNeighborListArray.size() != n || n == 0)
        return;
    float minX = 10000.0f, minY = 10000.0f, maxX = -10000.0f, maxY = -10000.0f;
    for (const BlendPoint& p : data.m_ChildPositionArray)
    {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // Half the box's size is added on each side, so that points outside the children are sampled
    // too: positions from −1 to 1 are sampled from −2 to 2 in steps of 0.04.
    const float halfWidth = (maxX - minX) * 0.5f, halfHeight = (maxY - minY) * 0.5f;
    // flags[i * n + j] is set when j limited i at some sample. The relation need not hold the
    // other way round, so rows are kept per i. These vectors are temporary and live on the heap,
    // outside the blob.
    std::vector<uint8_t> flags(static_cast<size_t>(n) * n, 0);
    std::vector<float> weights(n);
    std::vector<int32_t> neighbors(n);
    std::vector<BlendPoint> work(n);
    for (int s = 0; s <= 100; ++s)
        for (int t = 0; t <= 100; ++t)
        {
            const float fs = 0.01f * static_cast<float>(s), ft = 0.01f * static_cast<float>(t);
            const float x = (1.0f - fs) * (minX - halfWidth) + fs * (maxX + halfWidth);
            const float y = ft * (maxY + halfHeight) + (1.0f - ft) * (minY - halfHeight);
            // In search mode the functions fill neighbors and leave weights alone. The positions
            // and pair tables have to be complete by now, as these calls read them.
            if (type == kBlendTreeFreeformDirectional2D)
                ComputeFreeformDirectional2DWeights(data, weights.data(), neighbors.data(), work.data(), true, x, y);
            else
                ComputeFreeformCartesian2DWeights(data, weights.data(), neighbors.data(), work.data(), true, x, y);
            for (uint32_t i = 0; i < n; ++i)
                if (neighbors[i] >= 0)
                    flags[i * n + static_cast<uint32_t>(neighbors[i])] = 1;
        }
    // Flags are counted first so that each list can be allocated at its exact length; j then runs
    // upwards, which leaves the list sorted.
    for (uint32_t i = 0; i < n; ++i)
    {
        uint32_t count = 0;
        for (uint32_t j = 0; j < n; ++j)
            count += flags[i * n + j];
        BlobArray<uint32_t>& list = data.m_ChildNeighborListArray[i].m_NeighborArray;
        AllocateArray(list, count, 4, allocator);
        uint32_t written = 0;
        // The bound on list.size() matters when the allocation failed: the list is then empty and
        // nothing is written.
        for (uint32_t j = 0; j < n && written < list.size(); ++j)
            if (flags[i * n + j] != 0)
                list[written++] = j;
    }
}
}

// Creates just the struct. The caller points m_ValueConstant and m_Values at its own arrays, and
// DestroyBlendTreeInput leaves those alone.
BlendTreeInput* CreateBlendTreeInput(BlobAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(BlendTreeInput), 8);
    return memory == nullptr ? nullptr : new (memory) BlendTreeInput();
}

void DestroyBlendTreeInput(BlendTreeInput* input, BlobAllocator& allocator)
{
    if (input != nullptr)
        allocator.Deallocate(input);
}

// m_ClipCount is the capacity, not the number of clips in use: EvaluateBlendTree reads it as its
// limit and marks spare entries with clip index −1. GetMaxBlendedClipCount gives a fitting
// capacity. If the clip array can't be allocated, the output is still returned, without entries.
BlendTreeOutput* CreateBlendTreeOutput(uint32_t capacity, BlobAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(BlendTreeOutput), 8);
    if (memory == nullptr)
        return nullptr;
    BlendTreeOutput* output = new (memory) BlendTreeOutput();
    if (capacity > 0)
    {
        void* clips = allocator.Allocate(sizeof(BlendTreeOutputClip) * capacity, 4);
        if (clips != nullptr)
        {
            output->m_Clips = static_cast<BlendTreeOutputClip*>(clips);
            for (uint32_t i = 0; i < capacity; ++i)
                new (&output->m_Clips[i]) BlendTreeOutputClip();
            output->m_ClipCount = capacity;
        }
    }
    return output;
}

void DestroyBlendTreeOutput(BlendTreeOutput* output, BlobAllocator& allocator)
{
    if (output == nullptr)
        return;
    if (output->m_Clips != nullptr)
        allocator.Deallocate(output->m_Clips);
    allocator.Deallocate(output);
}

// Pass at least the tree's node count. m_NodeWeights is indexed by node; the other arrays are
// indexed by child within one node and reused for the next, which fits as long as no node lists
// more children than the tree has nodes.
BlendTreeWorkspace* CreateBlendTreeWorkspace(uint32_t nodeCount, BlobAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(BlendTreeWorkspace), 8);
    if (memory == nullptr)
        return nullptr;
    BlendTreeWorkspace* workspace = new (memory) BlendTreeWorkspace();
    if (nodeCount > 0)
    {
        workspace->m_NodeWeights = AllocateZeroed<float>(allocator, nodeCount, 4);
        workspace->m_ChildWeights = AllocateZeroed<float>(allocator, nodeCount, 4);
        workspace->m_NeighborIndices = AllocateZeroed<int32_t>(allocator, nodeCount, 4);
        workspace->m_WorkPoints = AllocateZeroed<BlendPoint>(allocator, nodeCount, 4);
    }
    return workspace;
}

// The arrays go before the struct, since their addresses are read from it.
void DestroyBlendTreeWorkspace(BlendTreeWorkspace* workspace, BlobAllocator& allocator)
{
    if (workspace == nullptr)
        return;
    allocator.Deallocate(workspace->m_NodeWeights);
    allocator.Deallocate(workspace->m_ChildWeights);
    allocator.Deallocate(workspace->m_NeighborIndices);
    allocator.Deallocate(workspace->m_WorkPoints);
    allocator.Deallocate(workspace);
}

// A tent around the child's threshold: 1 there, falling to 0 at the neighbour on the value's side.
// Thresholds have to ascend and value has to lie within them. With thresholds 0, 1, 3 and value 2,
// child 0 returns 0 because 2 is past its edge at 1, child 1 gives (2 − 3) / (1 − 3) = 0.5 and
// child 2 gives (2 − 1) / (3 − 1) = 0.5.
float Blend1DChildWeight(const float* thresholds, uint32_t count, uint32_t child, float value)
{
    float edge;
    if (value >= thresholds[child])
    {
        if (child + 1 == count)
            return 1.0f;
        edge = thresholds[child + 1];
        if (value > edge)
            return 0.0f;
    }
    else
    {
        if (child == 0)
            return 1.0f;
        edge = thresholds[child - 1];
        if (edge > value)
            return 0.0f;
    }
    const float span = thresholds[child] - edge;
    // Equal neighbouring thresholds would give 0 / 0. Returning 1 means both children can have
    // full weight: thresholds 0.5, 0.5, 1 at value 0.5 give 1, 1, 0.
    if (span == 0.0f)
        return 1.0f;
    return (value - edge) / span;
}

void ComputeBlend1DWeights(const Blend1dDataConstant& data, float* weights, float value)
{
    const uint32_t count = data.m_ChildThresholdArray.size();
    if (count == 0)
        return;
    const float* thresholds = data.m_ChildThresholdArray.data();
    float v = value;
    // Comparisons with NaN are false, so without its own test a NaN would pass both clamps and
    // reach the weights. It counts as the lowest threshold.
    if (std::isnan(v) || v < thresholds[0])
        v = thresholds[0];
    else if (v > thresholds[count - 1])
        v = thresholds[count - 1];
    for (uint32_t i = 0; i < count; ++i)
        weights[i] = Blend1DChildWeight(thresholds, count, i, v);
}

void ComputeSimpleDirectional2DWeights(const Blend2dDataConstant& data, float* weights, int32_t*, BlendPoint*, bool,
    float x, float y)
{
    const uint32_t n = data.m_ChildPositionArray.size();
    if (n == 0 || weights == nullptr || data.m_ChildPositionArray.data() == nullptr)
        return;
    // Cleared first because later steps write just the two chosen children and the centre, or add
    // to what is here.
    std::fill(weights, weights + n, 0.0f);
    if (n == 1)
    {
        weights[0] = 1.0f;
        return;
    }
    const BlendPoint* positions = data.m_ChildPositionArray.data();
    const BlendPoint blend{x, y};
    // The centre of the plane has no direction to pick children by: a child placed there takes
    // everything, otherwise all share evenly.
    if (IsAtOrigin(blend))
    {
        for (uint32_t i = 0; i < n; ++i)
            if (IsAtOrigin(positions[i]))
            {
                weights[i] = 1.0f;
                return;
            }
        std::fill(weights, weights + n, 1.0f / static_cast<float>(n));
        return;
    }
    // Looks for the child best aligned with the blend on either side of its direction. cross is
    // positive when the blend lies counter-clockwise of the child, and dot uses the child's unit
    // vector, so a child's distance has no say in the choice. A child exactly in line has cross 0
    // and falls on the negative side.
    int32_t centre = -1, positive = -1, negative = -1;
    float bestPositive = -100000.0f, bestNegative = -100000.0f;
    for (uint32_t i = 0; i < n; ++i)
    {
        const BlendPoint p = positions[i];
        if (IsAtOrigin(p))
        {
            if (centre >= 0)
                return;
            centre = static_cast<int32_t>(i);
            continue;
        }
        const float length = Length(p);
        const BlendPoint u{p.x / length, p.y / length};
        const float dot = Dot(blend, u);
        const float cross = u.x * blend.y - u.y * blend.x;
        if (cross > 0.0f)
        {
            if (dot > bestPositive)
            {
                bestPositive = dot;
                positive = static_cast<int32_t>(i);
            }
        }
        else if (dot > bestNegative)
        {
            bestNegative = dot;
            negative = static_cast<int32_t>(i);
        }
    }
    float remainder = 1.0f;
    if (positive >= 0 && negative >= 0)
    {
        const BlendPoint a = positions[positive], b = positions[negative];
        // Solves wa · a + wb · b = (x, y) by Cramer's rule; what is missing to 1 belongs to the
        // centre. With a = (1, 0), b = (0, 1) and blend (0.25, 0.5), det is 1, wa 0.25, wb 0.5 and
        // the remainder 0.25.
        const float det = a.x * b.y - a.y * b.x;
        float wa = (x * b.y - y * b.x) / det;
        float wb = (a.x * y - a.y * x) / det;
        remainder = 1.0f - wa - wb;
        // The blend lies beyond the line through a and b, so the two are scaled to sum to 1. For
        // blend (1, 1) in the example above both weights are 1 and the remainder −1; they become
        // 0.5 each.
        if (remainder < 0.0f)
        {
            const float sum = wa + wb;
            wa /= sum;
            wb /= sum;
            remainder = 0.0f;
        }
        else if (remainder > 1.0f)
        {
            wa = wb = 0.0f;
            remainder = 1.0f;
        }
        weights[positive] = wa;
        weights[negative] = wb;
    }
    // When one side had no child, the remainder is still 1. It goes to the child at the centre or,
    // without one, evenly to all on top of the weights they have.
    if (centre >= 0)
        weights[centre] = remainder;
    else
        for (uint32_t i = 0; i < n; ++i)
            weights[i] += remainder / static_cast<float>(n);
}

void ComputeFreeformDirectional2DWeights(const Blend2dDataConstant& data, float* weights, int32_t* neighbors,
    BlendPoint* workPoints, bool neighborSearch, float x, float y)
{
    const uint32_t n = data.m_ChildPositionArray.size();
    // Tables that don't match the child count would be indexed past their end, so the function
    // returns and leaves its outputs as they were.
    if (n == 0 || data.m_ChildMagnitudeArray.size() != n || data.m_ChildPairVectorArray.size() != n * n ||
        data.m_ChildPairAvgMagInvArray.size() != n * n)
        return;
    const BlendPoint blend{x, y};
    const float l = Length(blend);
    const bool blendAtOrigin = IsAtOrigin(blend);
    for (uint32_t i = 0; i < n; ++i)
    {
        const BlendPoint p = data.m_ChildPositionArray[i];
        // The work point is the blend as seen from child i: signed angle in x, radius difference
        // in y. DirectionalInfluence reads both. Without a direction on either side the angle is
        // set to 0.
        const float y_i = l - data.m_ChildMagnitudeArray[i];
        if (blendAtOrigin || IsAtOrigin(p))
        {
            workPoints[i] = BlendPoint{0.0f, y_i};
            continue;
        }
        float angle = std::acos(std::clamp(Dot(p, blend) / (Length(p) * l), -1.0f, 1.0f));
        if (blend.y * p.x - blend.x * p.y < 0.0f)
            angle = -angle;
        workPoints[i] = BlendPoint{angle, y_i};
    }
    if (neighborSearch)
    {
        for (uint32_t i = 0; i < n; ++i)
        {
            // −1 means that no other child limits i here, either because i has no weight at this
            // point or because its angle falloff is already the smallest limit.
            neighbors[i] = -1;
            float best = 1.0f - std::fabs(workPoints[i].x) * kInversePi;
            for (uint32_t j = 0; j < n; ++j)
            {
                if (j == i)
                    continue;
                const float h = DirectionalInfluence(data, workPoints, blend, i, j);
                // Some child cuts i off entirely, so i has no weight at this point and the limiter
                // found so far is discarded.
                if (h <= 0.0f)
                {
                    neighbors[i] = -1;
                    break;
                }
                if (best > h)
                {
                    best = h;
                    neighbors[i] = static_cast<int32_t>(j);
                }
            }
        }
        return;
    }
    const bool hasLists = data.m_ChildNeighborListArray.size() == n;
    float sum = 0.0f;
    for (uint32_t i = 0; i < n; ++i)
    {
        // The weight starts from the angle alone: 1 in the child's own direction, 0.5 at 90
        // degrees, 0 opposite to it. The neighbours can then only lower it.
        float w = 1.0f - std::fabs(workPoints[i].x) * kInversePi;
        // Just the children recorded by BuildNeighborLists are tested, not all n, which is what
        // the sampling at creation buys. The list of i can't hold i itself, as the search skips
        // it.
        if (hasLists)
            for (uint32_t j : data.m_ChildNeighborListArray[i].m_NeighborArray)
            {
                if (j >= n)
                    continue;
                const float h = DirectionalInfluence(data, workPoints, blend, i, j);
                if (h <= 0.0f)
                {
                    w = 0.0f;
                    break;
                }
                w = std::min(w, h);
            }
        weights[i] = w;
        sum += w;
    }
    // NaN fails this comparison as well, so it too ends in even weights and does not spread
    // through the scale.
    if (sum > 0.0f)
    {
        const float scale = 1.0f / sum;
        for (uint32_t i = 0; i < n; ++i)
            weights[i] *= scale;
    }
    else
        std::fill(weights, weights + n, 1.0f / static_cast<float>(n));
}

void ComputeFreeformCartesian2DWeights(const Blend2dDataConstant& data, float* weights, int32_t* neighbors,
    BlendPoint* workPoints, bool neighborSearch, float x, float y)
{
    const uint32_t n = data.m_ChildPositionArray.size();
    if (n == 0 || data.m_ChildPairVectorArray.size() != n * n || data.m_ChildPairAvgMagInvArray.size() != n * n)
        return;
    // Offset of the blend from each child; its projection onto a pair vector tells how far the
    // blend has moved from i towards j.
    for (uint32_t i = 0; i < n; ++i)
        workPoints[i] = BlendPoint{x - data.m_ChildPositionArray[i].x, y - data.m_ChildPositionArray[i].y};
    if (neighborSearch)
    {
        for (uint32_t i = 0; i < n; ++i)
        {
            neighbors[i] = -1;
            float best = 1.0f;
            for (uint32_t j = 0; j < n; ++j)
            {
                if (j == i)
                    continue;
                const uint32_t m = i + j * n;
                // 1 at child i, 0 at child j and below 0 past it. With i = (0, 0), j = (2, 0) and
                // blend (0.5, 0) the projection is 1 · 1/4, so h is 0.75.
                const float h = 1.0f - Dot(data.m_ChildPairVectorArray[m], workPoints[i]) * data.m_ChildPairAvgMagInvArray[m];
                if (h <= 0.0f)
                {
                    neighbors[i] = -1;
                    break;
                }
                // best starts at 1, so a child that lies on the far side, with h above 1, is not
                // recorded as a limiter.
                if (best > h)
                {
                    best = h;
                    neighbors[i] = static_cast<int32_t>(j);
                }
            }
        }
        return;
    }
    // Without lists each child keeps weight 1 and the result is an even share.
    const bool hasLists = data.m_ChildNeighborListArray.size() == n;
    float sum = 0.0f;
    for (uint32_t i = 0; i < n; ++i)
    {
        float w = 1.0f;
        if (hasLists)
            for (uint32_t j : data.m_ChildNeighborListArray[i].m_NeighborArray)
            {
                // The diagonal of the pair tables divides by zero and must not be read; an index
                // past n would read outside them.
                if (j == i || j >= n)
                    continue;
                const uint32_t m = i + j * n;
                const float h = 1.0f - Dot(data.m_ChildPairVectorArray[m], workPoints[i]) * data.m_ChildPairAvgMagInvArray[m];
                if (h < 0.0f)
                {
                    w = 0.0f;
                    break;
                }
                w = std::min(w, h);
            }
        weights[i] = w;
        sum += w;
    }
    // Children at one position or a point far outside degenerate data can leave nothing (or NaN):
    // share evenly rather than hand NaN weights to the mixers.
    if (sum > 0.0f)
    {
        const float scale = 1.0f / sum;
        for (uint32_t i = 0; i < n; ++i)
            weights[i] *= scale;
    }
    else
        std::fill(weights, weights + n, 1.0f / static_cast<float>(n));
}

// The weights are written in child order, and weights needs room for all of them. A node whose
// data is missing leaves the array as it was.
void ComputeBlend2DWeights(const BlendTreeNodeConstant& node, BlendTreeWorkspace& workspace, float* weights, float x, float y)
{
    const Blend2dDataConstant* data = node.m_Blend2dData.Get();
    switch (node.m_BlendType)
    {
        case kBlendTreeSimpleDirectional2D:
            if (data != nullptr)
                ComputeSimpleDirectional2DWeights(*data, weights, workspace.m_NeighborIndices, workspace.m_WorkPoints, false, x, y);
            break;
        case kBlendTreeFreeformDirectional2D:
            if (data != nullptr)
                ComputeFreeformDirectional2DWeights(*data, weights, workspace.m_NeighborIndices, workspace.m_WorkPoints, false, x, y);
            break;
        case kBlendTreeFreeformCartesian2D:
            if (data != nullptr)
                ComputeFreeformCartesian2DWeights(*data, weights, workspace.m_NeighborIndices, workspace.m_WorkPoints, false, x, y);
            break;
        // Direct nodes have no position in a plane, so x and y say nothing about them.
        // EvaluateBlendTree reads their parameters itself and does not come through here.
        case kBlendTreeDirect:
            if (const BlendDirectDataConstant* direct = node.m_BlendDirectData.Get())
                std::fill(weights, weights + direct->m_ChildBlendEventIDArray.size(), 0.0f);
            break;
        default:
            break;
    }
}

// A 1D node uses x and ignores y, so one call serves both kinds of node.
void ComputeBlendChildWeights(const BlendTreeNodeConstant& node, BlendTreeWorkspace& workspace, float* weights, float x, float y)
{
    if (node.m_BlendType == kBlendTree1D)
    {
        if (const Blend1dDataConstant* data = node.m_Blend1dData.Get())
            ComputeBlend1DWeights(*data, weights, x);
    }
    else
        ComputeBlend2DWeights(node, workspace, weights, x, y);
}

void EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeInput& input, BlendTreeOutput& output,
    BlendTreeWorkspace& workspace, const AnimationSet* clips)
{
    // Marks the entries of the last evaluation as unused. Their other fields keep old values, so a
    // reader has to check the clip index first.
    for (uint32_t i = 0; i < output.m_ClipCount; ++i)
        output.m_Clips[i].m_ClipIndex = -1;
    output.m_Duration = 0.0f;
    if (tree.m_NodeCount == 0)
    {
        // An empty tree lasts 1, not 0, so that time can still be divided by the duration.
        output.m_Duration = 1.0f;
        return;
    }
    float* nodeWeights = workspace.m_NodeWeights;
    float* childWeights = workspace.m_ChildWeights;
    nodeWeights[0] = 1.0f;
    uint32_t leafOrdinal = 0, entryCount = 0;
    float weightSum = 0.0f, duration = 0.0f;
    // One pass in index order is enough because a parent writes its children's weights before the
    // loop gets to them. A child placed before its parent would be read with a weight from an
    // earlier evaluation.
    for (uint32_t j = 0; j < tree.m_NodeCount; ++j)
    {
        const BlendTreeNodeConstant* node = tree.GetNode(j);
        if (node == nullptr)
            continue;
        if (node->IsLeaf())
        {
            const float weight = nodeWeights[j];
            // The output holds what GetMaxBlendedClipCount allows; degenerate data (equal 1D
            // thresholds) can weight more leaves than that, and those get no entry.
            if (weight > 0.0f && entryCount < output.m_ClipCount)
            {
                // A missing set or clip counts as length 0: the leaf still gets its entry and its
                // share of the weight, but adds no time.
                float length = 0.0f;
                if (clips != nullptr && node->m_ClipID < clips->m_ClipCount && clips->m_Clips != nullptr)
                    if (const ClipMuscleConstant* muscle = clips->m_Clips[node->m_ClipID].m_Clip)
                        length = muscle->m_StopTime - muscle->m_StartTime;
                BlendTreeOutputClip& entry = output.m_Clips[entryCount++];
                entry.m_Weight = weight;
                entry.m_ClipIndex = static_cast<int32_t>(node->m_ClipID);
                // A node duration of 0 has no inverse, so 1 is used in its place.
                entry.m_ReciprocalDuration = node->m_Duration == 0.0f ? 1.0f : 1.0f / node->m_Duration;
                entry.m_CycleOffset = node->m_CycleOffset;
                entry.m_Mirror = node->m_Mirror;
                entry.m_LeafOrdinal = leafOrdinal;
                // The absolute value lets a negative node duration add time like a positive one. A
                // clip of 2 s with node duration 0.5 and weight 0.25 adds 0.25 s.
                duration += std::fabs(length * node->m_Duration) * weight;
                weightSum += weight;
            }
            // Counts leaves in node order whether weighted or not, so a leaf keeps its ordinal
            // while the set of active clips changes.
            ++leafOrdinal;
            continue;
        }
        const uint32_t childCount = node->m_ChildCount;
        if (childCount == 0)
            continue;
        switch (node->m_BlendType)
        {
            case kBlendTree1D:
            {
                float value = 0.0f;
                if (ReadFloatParameter(input, node->m_BlendEventID, value))
                    ComputeBlendChildWeights(*node, workspace, childWeights, value, 0.0f);
                break;
            }
            case kBlendTreeSimpleDirectional2D:
            case kBlendTreeFreeformDirectional2D:
            case kBlendTreeFreeformCartesian2D:
            {
                float x = 0.0f, y = 0.0f;
                if (ReadFloatParameter(input, node->m_BlendEventID, x) && ReadFloatParameter(input, node->m_BlendEventYID, y))
                    ComputeBlend2DWeights(*node, workspace, childWeights, x, y);
                break;
            }
            case kBlendTreeDirect:
            {
                const BlendDirectDataConstant* direct = node->m_BlendDirectData.Get();
                float total = 0.0f;
                for (uint32_t k = 0; k < childCount; ++k)
                {
                    float value = 0.0f;
                    // A child without a parameter, or with one that can't be read as a float, gets
                    // weight 0 and stays out of the total.
                    const uint32_t id = direct != nullptr && k < direct->m_ChildBlendEventIDArray.size()
                                            ? direct->m_ChildBlendEventIDArray[k]
                                            : kBlendTreeNoParameter;
                    if (id == kBlendTreeNoParameter || !ReadFloatParameter(input, id, value))
                    {
                        childWeights[k] = 0.0f;
                        continue;
                    }
                    childWeights[k] = value < 0.0f ? 0.0f : value;
                    total += value;
                }
                // Values are scaled down when they add up to more than 1, but not up: 1.5 and 0.5
                // become 0.75 and 0.25, while 0.2 and 0.3 stay as they are.
                if (direct != nullptr && direct->m_NormalizedBlendValues && total > 1.0f)
                    for (uint32_t k = 0; k < childCount; ++k)
                        childWeights[k] /= total;
                break;
            }
            default:
                break;
        }
        // Weights multiply down the tree: a leaf at 0.5 below a node at 0.5 ends at 0.25. The
        // values are copied out at once because the next inner node reuses childWeights.
        for (uint32_t k = 0; k < childCount; ++k)
        {
            const uint32_t child = node->m_ChildIndices[k];
            if (child < tree.m_NodeCount)
                nodeWeights[child] = nodeWeights[j] * childWeights[k];
        }
    }
    // Turns the weighted sum into a mean when the weights don't reach 1: clips of 1 s and 3 s at
    // 0.25 each sum to 1, and 1 / 0.5 gives 2 s. With no weighted leaf the duration is 1, as for
    // an empty tree. Sums above 1 are left as they are.
    if (weightSum == 0.0f)
        duration = 1.0f;
    else if (weightSum < 1.0f)
        duration /= weightSum;
    output.m_Duration = duration;
}

// Counts from the root at index 0; nodes that can't be reached from it don't take part.
uint32_t GetMaxBlendedClipCount(const BlendTreeConstant& tree)
{
    return tree.m_NodeCount == 0 ? 0 : CountMaxBlendedClips(tree, 0, 0);
}

// Adds to the ids already in the array, so count has to be set before the first call, and one
// array can gather several trees.
void CollectBlendTreeParameters(const BlendTreeConstant& tree, uint32_t* ids, uint32_t& count, uint32_t capacity)
{
    if (tree.m_NodeCount != 0)
        CollectNodeParameters(tree, 0, 0, ids, count, capacity);
}

// clipIndex is the clip's place in the AnimationSet passed to EvaluateBlendTree. The node has no
// children and no blend data.
BlendTreeNodeConstant* CreateLeafNodeConstant(uint32_t clipIndex, float duration, float cycleOffset, bool mirror,
    BlobAllocator& allocator)
{
    BlendTreeNodeConstant* node = CreateNode(allocator);
    if (node == nullptr)
        return nullptr;
    node->m_ClipID = clipIndex;
    node->m_Duration = duration;
    node->m_CycleOffset = cycleOffset;
    node->m_Mirror = mirror;
    return node;
}

// Thresholds belong to the children in order and have to ascend; that is not checked here. Both
// input arrays are copied, so the caller may release them afterwards.
BlendTreeNodeConstant* CreateBlend1DNodeConstant(uint32_t parameterId, uint32_t count, const uint32_t* childIndices,
    const float* thresholds, BlobAllocator& allocator)
{
    BlendTreeNodeConstant* node = CreateNode(allocator);
    if (node == nullptr)
        return nullptr;
    node->m_BlendType = kBlendTree1D;
    node->m_BlendEventID = parameterId;
    CopyChildIndices(*node, count, childIndices, allocator);
    if (void* memory = allocator.Allocate(sizeof(Blend1dDataConstant), 8))
    {
        Blend1dDataConstant* data = new (memory) Blend1dDataConstant();
        AllocateArray(data->m_ChildThresholdArray, count, 4, allocator);
        if (data->m_ChildThresholdArray.size() == count && count != 0)
            std::memcpy(data->m_ChildThresholdArray.data(), thresholds, sizeof(float) * count);
        node->m_Blend1dData.Set(data);
    }
    return node;
}

// parameterIds runs parallel to childIndices. An entry of kBlendTreeNoParameter keeps its child at
// weight 0.
BlendTreeNodeConstant* CreateDirectNodeConstant(uint32_t count, const uint32_t* childIndices, const uint32_t* parameterIds,
    bool normalized, BlobAllocator& allocator)
{
    BlendTreeNodeConstant* node = CreateNode(allocator);
    if (node == nullptr)
        return nullptr;
    node->m_BlendType = kBlendTreeDirect;
    CopyChildIndices(*node, count, childIndices, allocator);
    if (void* memory = allocator.Allocate(sizeof(BlendDirectDataConstant), 8))
    {
        BlendDirectDataConstant* data = new (memory) BlendDirectDataConstant();
        AllocateArray(data->m_ChildBlendEventIDArray, count, 4, allocator);
        if (data->m_ChildBlendEventIDArray.size() == count && count != 0)
            std::memcpy(data->m_ChildBlendEventIDArray.data(), parameterIds, sizeof(uint32_t) * count);
        data->m_NormalizedBlendValues = normalized;
        node->m_BlendDirectData.Set(data);
    }
    return node;
}

BlendTreeNodeConstant* CreateBlend2DNodeConstant(uint32_t xParameterId, uint32_t yParameterId, uint32_t type, uint32_t count,
    const uint32_t* childIndices, const BlendPoint* positions, BlobAllocator& allocator)
{
    BlendTreeNodeConstant* node = CreateNode(allocator);
    if (node == nullptr)
        return nullptr;
    node->m_BlendType = type;
    node->m_BlendEventID = xParameterId;
    node->m_BlendEventYID = yParameterId;
    CopyChildIndices(*node, count, childIndices, allocator);
    void* memory = allocator.Allocate(sizeof(Blend2dDataConstant), 8);
    if (memory == nullptr)
        return node;
    Blend2dDataConstant* data = new (memory) Blend2dDataConstant();
    // Attached before its arrays are filled, so whichever early return is taken below,
    // DestroyBlendTreeNodeConstant can reach and free what was allocated.
    node->m_Blend2dData.Set(data);
    AllocateArray(data->m_ChildPositionArray, count, 4, allocator);
    if (data->m_ChildPositionArray.size() != count || count == 0)
        return node;
    std::memcpy(data->m_ChildPositionArray.data(), positions, sizeof(BlendPoint) * count);
    // The simple directional type works from the positions alone.
    if (type != kBlendTreeFreeformDirectional2D && type != kBlendTreeFreeformCartesian2D)
        return node;
    if (type == kBlendTreeFreeformDirectional2D)
        AllocateArray(data->m_ChildMagnitudeArray, count, 4, allocator);
    // One entry per ordered pair, diagonal included: nine children need 81.
    const uint32_t pairs = count * count;
    AllocateArray(data->m_ChildPairVectorArray, pairs, 4, allocator);
    AllocateArray(data->m_ChildPairAvgMagInvArray, pairs, 4, allocator);
    if (data->m_ChildPairVectorArray.size() != pairs || data->m_ChildPairAvgMagInvArray.size() != pairs ||
        (type == kBlendTreeFreeformDirectional2D && data->m_ChildMagnitudeArray.size() != count))
        return node;
    // Order matters: the neighbour search runs the weight functions, and those read the pair
    // tables filled here.
    PrecomputePairs(*data, type);
    BuildNeighborLists(*data, type, allocator);
    return node;
}

// The tree refers to the nodes and does not copy them. DestroyBlendTreeConstant frees them with
// it, so a node can belong to just one tree. The order given becomes the node index, with the root
// first and parents before their children.
BlendTreeConstant* CreateBlendTreeConstant(BlendTreeNodeConstant* const* nodes, uint32_t count, BlobAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(BlendTreeConstant), 8);
    if (memory == nullptr)
        return nullptr;
    BlendTreeConstant* tree = new (memory) BlendTreeConstant();
    if (count == 0)
        return tree;
    auto* slots = AllocateZeroed<OffsetPtr<BlendTreeNodeConstant>>(allocator, count, 8);
    if (slots == nullptr)
        return tree;
    for (uint32_t i = 0; i < count; ++i)
        slots[i].Set(nodes[i]);
    tree->m_NodeArray.Set(slots);
    tree->m_NodeCount = count;
    return tree;
}

BlendTreeConstant* CreateSingleClipBlendTree(uint32_t clipIndex, BlobAllocator& allocator)
{
    BlendTreeNodeConstant* leaf = CreateLeafNodeConstant(clipIndex, 1.0f, 0.0f, false, allocator);
    if (leaf == nullptr)
        return nullptr;
    BlendTreeConstant* tree = CreateBlendTreeConstant(&leaf, 1, allocator);
    // Without a tree the leaf has no owner, so it is freed here.
    if (tree == nullptr)
        DestroyBlendTreeNodeConstant(leaf, allocator);
    return tree;
}

void DestroyBlendTreeNodeConstant(BlendTreeNodeConstant* node, BlobAllocator& allocator)
{
    if (node == nullptr)
        return;
    if (!node->m_ChildIndices.IsNull())
        allocator.Deallocate(node->m_ChildIndices.Get());
    if (Blend1dDataConstant* data = node->m_Blend1dData.Get())
    {
        FreeArray(data->m_ChildThresholdArray, allocator);
        allocator.Deallocate(data);
    }
    if (BlendDirectDataConstant* data = node->m_BlendDirectData.Get())
    {
        FreeArray(data->m_ChildBlendEventIDArray, allocator);
        allocator.Deallocate(data);
    }
    if (Blend2dDataConstant* data = node->m_Blend2dData.Get())
    {
        FreeArray(data->m_ChildPositionArray, allocator);
        FreeArray(data->m_ChildMagnitudeArray, allocator);
        FreeArray(data->m_ChildPairVectorArray, allocator);
        FreeArray(data->m_ChildPairAvgMagInvArray, allocator);
        // Each list owns a block of its own, so these go before the array that holds them; freeing
        // that first would lose their addresses.
        for (MotionNeighborList& list : data->m_ChildNeighborListArray)
            FreeArray(list.m_NeighborArray, allocator);
        FreeArray(data->m_ChildNeighborListArray, allocator);
        allocator.Deallocate(data);
    }
    allocator.Deallocate(node);
}

void DestroyBlendTreeConstant(BlendTreeConstant* tree, BlobAllocator& allocator)
{
    if (tree == nullptr)
        return;
    // The nodes are reached through the slot array, so they are freed before it.
    for (uint32_t i = 0; i < tree->m_NodeCount; ++i)
        DestroyBlendTreeNodeConstant(tree->m_NodeArray[i].Get(), allocator);
    if (!tree->m_NodeArray.IsNull())
        allocator.Deallocate(tree->m_NodeArray.Get());
    allocator.Deallocate(tree);
}
