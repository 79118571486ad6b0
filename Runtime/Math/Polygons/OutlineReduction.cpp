/*
 * Thins an outline to a vertex budget taken from the requested fraction, restarting from the
 * source vertices on each call so that repeated reductions do not add up. Mode 1 deletes the
 * cheapest vertex one at a time, and the shared work list carries the positions whose normals and
 * costs the last removal made stale. Other modes keep the two anchor vertices and repeatedly split
 * the longest pending span at its farthest vertex, marking survivors in a bit set that is finally
 * read in outline order.
 */
#include "Runtime/Math/Polygons/OutlineReduction.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
float OutlineReductionDistance(float ax, float ay, float bx, float by)
{
    const float dx = ax - bx;
    const float dy = ay - by;
    return std::sqrt(dx * dx + dy * dy);
}

// Distance from p to the segment a-b, through the unnormalised projection parameter so that a
// degenerate chord (a equal to b) still yields the distance to a.
float OutlineReductionSegmentDistance(const OutlineVertex& p, const OutlineVertex& a, const OutlineVertex& b)
{
    const float abx = b.x - a.x;
    const float aby = b.y - a.y;
    const float t = (p.x - a.x) * abx + (p.y - a.y) * aby;
    if (t <= 0.0f)
        return OutlineReductionDistance(p.x, p.y, a.x, a.y);
    const float lengthSquared = abx * abx + aby * aby;
    // Past this test lengthSquared is greater than t and so above zero, which makes the division
    // safe. For a = (0, 0), b = (4, 0), p = (1, 3), t is 4 and lengthSquared 16, so the foot is
    // (1, 0) and the distance 3.
    if (t >= lengthSquared)
        return OutlineReductionDistance(p.x, p.y, b.x, b.y);
    const float scale = t / lengthSquared;
    return OutlineReductionDistance(p.x, p.y, a.x + abx * scale, a.y + aby * scale);
}

// The heap keeps the span of most vertices on top; equal lengths keep the standard heap order.
bool OutlineSpanIsShorter(const OutlineSpan& a, const OutlineSpan& b)
{
    return a.length < b.length;
}

using OutlineSpanHeap = std::vector<OutlineSpan, stl_allocator<OutlineSpan, kMemDefault>>;
using OutlineKeptWords = std::vector<uint64_t, stl_allocator<uint64_t, kMemDefault>>;

void OutlineReductionPushSpan(OutlineSpanHeap& heap, const OutlineVertexList& vertices, int32_t from, int32_t to)
{
    OutlineSpan span;
    span.from = from;
    span.to = to;
    span.split = FindSplitVertex(span, vertices, from, to);
    // A span without a split never enters the heap, so the caller can use the split of a popped
    // span as a position unchecked.
    if (span.split == -1)
        return;
    heap.push_back(span);
    std::push_heap(heap.begin(), heap.end(), OutlineSpanIsShorter);
}

void OutlineReductionKeep(OutlineKeptWords& kept, int32_t position)
{
    // Position 70 lands in word 1, bit 6.
    kept[static_cast<size_t>(position) / 64] |= uint64_t(1) << (static_cast<uint32_t>(position) % 64);
}

bool OutlineReductionIsKept(const OutlineKeptWords& kept, size_t position)
{
    return (kept[position / 64] >> (position % 64)) & 1;
}
} // namespace

int32_t FindSplitVertex(OutlineSpan& span, const OutlineVertexList& vertices, int32_t from, int32_t to)
{
    span.length = 0;
    const int32_t count = static_cast<int32_t>(vertices.size());
    if (from == to || count == 0 || from < 0 || to < 0 || from >= count || to >= count)
        return -1;

    const OutlineVertex& a = vertices[static_cast<size_t>(from)];
    const OutlineVertex& b = vertices[static_cast<size_t>(to)];
    int32_t split = -1;
    float best = -1.0f;
    // The walk wraps past the last vertex: from 8 to 2 in an outline of 10 visits 8, 9, 0 and 1,
    // giving length 4.
    for (int32_t k = from; k != to; k = (k + 1) % count)
    {
        ++span.length;
        const float distance = OutlineReductionSegmentDistance(vertices[static_cast<size_t>(k)], a, b);
        // Ties go to the later vertex, so a straight run from 0 to 5 splits at 4. A NaN distance
        // fails the test and its vertex is passed over.
        if (distance >= best)
        {
            best = distance;
            split = k;
        }
    }
    return split;
}

int32_t Outline::FarthestVertexFrom(int32_t i) const
{
    const int32_t count = GetVertexCount();
    if (count == 0)
        return -1;
    const OutlineVertex& origin = VertexAt(i);
    int32_t farthest = -1;
    float best = -1.0f;
    for (int32_t k = 0; k < count; ++k)
    {
        const OutlineVertex& vertex = m_Vertices[static_cast<size_t>(k)];
        const float distance = OutlineReductionDistance(vertex.x, vertex.y, origin.x, origin.y);
        if (distance >= best)
        {
            best = distance;
            farthest = k;
        }
    }
    return farthest;
}

void Outline::Reduce(int32_t mode, float reduction)
{
    m_Vertices = m_SourceVertices;
    m_WorkList.clear();
    const int32_t count = GetVertexCount();

    // A NaN fraction is taken as no reduction rather than turned into an undefined vertex count.
    const float fraction = reduction > 0.0f ? std::min(reduction, 1.0f) : 0.0f;
    if (count > 4)
    {
        // Truncated towards zero: 20 vertices with a fraction of 0.5 give a target of 10.
        const int32_t target = static_cast<int32_t>(static_cast<float>(count) * (1.0f - fraction));
        if (mode == 1)
        {
            const int32_t budget = std::max(target, 5);
            for (int32_t position = 0; position < count; ++position)
                m_WorkList.push_back(position);
            bool removed = false;
            int32_t countBefore = 0;
            do
            {
                // All queued normals must be ready before the cost pass, because an extension cost
                // reads the normals of both neighbours.
                for (int32_t position : m_WorkList)
                {
                    ComputeVertexNormal(position);
                    ComputeTurnSide(position);
                }
                for (int32_t position : m_WorkList)
                {
                    // A removal at the end of the list can queue a position equal to the new
                    // count, and ComputeExtensionCost ignores positions out of range, hence the
                    // wrap.
                    const int32_t wrapped = WrapPosition(position);
                    if (m_Vertices[static_cast<size_t>(wrapped)].turnSide < 1)
                        ComputeExtensionCost(wrapped);
                    else
                        ComputeNotchCost(wrapped);
                }
                // Emptied before the removal, which appends the positions to refresh next and
                // shifts those behind the erased vertex.
                m_WorkList.clear();
                countBefore = GetVertexCount();
                // The budget is compared with the count before this removal, so while removals
                // succeed the loop ends one vertex below it: a budget of 5 leaves 4, where
                // RemoveCheapestVertex refuses to go on.
                removed = RemoveCheapestVertex();
            } while (removed && budget < countBefore);
            m_WorkList.clear();
        }
        else
        {
            const int32_t budget = std::max(target, 4);
            // The two anchors cut the loop into the runs h to l and l to h, which together cover
            // every vertex. If all points coincide, both searches give the last position, no span
            // is queued and one vertex remains.
            const int32_t h = FarthestVertexFrom(0);
            const int32_t l = h >= 0 ? FarthestVertexFrom(h) : -1;
            // Non-finite coordinates give NaN distances, so that no vertex is the farthest one: the
            // reduction ends there and the outline keeps its source vertices.
            if (h < 0 || l < 0)
                return;
            OutlineSpanHeap heap;
            OutlineReductionPushSpan(heap, m_Vertices, h, l);
            OutlineReductionPushSpan(heap, m_Vertices, l, h);

            OutlineKeptWords kept((static_cast<size_t>(count) + 63) / 64, 0);
            OutlineReductionKeep(kept, h);
            OutlineReductionKeep(kept, l);
            int32_t keptCount = 2;
            while (!heap.empty())
            {
                std::pop_heap(heap.begin(), heap.end(), OutlineSpanIsShorter);
                const OutlineSpan span = heap.back();
                heap.pop_back();
                // Every pop counts, even one that keeps a vertex already kept, so that spans which
                // keep choosing the same vertex still bring the loop to its end.
                OutlineReductionKeep(kept, span.split);
                ++keptCount;
                if (keptCount == budget)
                    break;
                OutlineReductionPushSpan(heap, m_Vertices, span.from, span.split);
                OutlineReductionPushSpan(heap, m_Vertices, span.split, span.to);
            }

            OutlineVertexList reduced;
            reduced.reserve(static_cast<size_t>(std::min(keptCount, count)));
            // Scanning by position restores outline order, whatever order the splits were chosen
            // in.
            for (size_t position = 0; position < m_SourceVertices.size(); ++position)
            {
                if (OutlineReductionIsKept(kept, position))
                    reduced.push_back(m_SourceVertices[position]);
            }
            m_Vertices.swap(reduced);
        }
    }

    // Only mode 1 moves vertices outward, so only it can push an outer outline past its bounds;
    // the subdivision merely selects existing vertices. This also runs for outlines of four
    // vertices or fewer.
    if (mode == 1 && m_Sign == kOutlineSignOuter)
        ClipToBounds();
}
