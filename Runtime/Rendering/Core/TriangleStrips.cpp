/*
 * Turns 16-bit strips into triangle lists and joins 32-bit triangle lists into strips. Counting
 * and writing slide the same three-index window and apply the same degenerate test, so the count
 * gives the exact size of the buffer that the write fills. In the other direction, a sorted table
 * of directed edges finds a strip's next triangle by binary search, while a byte per triangle
 * marks what is taken. The table must be prepared before a strip grows. Splitting into several
 * strips lets the marks build up, whereas the search for one single strip clears them before each
 * attempt.
 */
#include "Runtime/Rendering/Core/TriangleStrips.h"

#include <algorithm>

namespace
{
// Compares indices, not positions: two vertices at the same place under different indices still
// make a proper triangle.
bool IsDegenerate(uint32_t a, uint32_t b, uint32_t c)
{
    return a == b || b == c || a == c;
}

template <class Index>
size_t WriteStripTriangles(const uint16_t* strip, size_t count, Index* out)
{
    size_t written = 0;
    // Written as j + 2 < count because count is unsigned: count - 2 would wrap to a huge value for
    // 0 or 1 indices.
    for (size_t j = 0; j + 2 < count; ++j)
    {
        const uint16_t a = strip[j], b = strip[j + 1], c = strip[j + 2];
        if (IsDegenerate(a, b, c))
            continue;
        // The swap follows the position in the strip, not the number of triangles written, so a
        // skipped degenerate still flips the parity. Strip 0 1 2 3 gives 0 1 2 and then, at j = 1,
        // 2 1 3.
        out[written++] = (j & 1) != 0 ? b : a;
        out[written++] = (j & 1) != 0 ? a : b;
        out[written++] = c;
    }
    return written;
}

template <class Index>
bool AppendStrip(const uint16_t* strip, size_t count, dynamic_array<Index>& list)
{
    const size_t start = list.size();
    const size_t added = CountStripTriangles(strip, count) * 3;
    if (added == 0)
        return true;
    if (!list.resize_uninitialized(start + added))
        return false;
    // The address is taken after the resize, since growing may move the storage.
    WriteStripTriangles(strip, count, list.data() + start);
    return true;
}

// A directed edge u -> v of a triangle in its winding order, and the triangle it belongs to.
struct StripEdge
{
    uint64_t m_Key;
    uint32_t m_Triangle;
    bool operator<(const StripEdge& other) const
    {
        // Ties go to the lower triangle, so a probe with triangle 0 sorts before or level with all
        // entries of its key.
        return m_Key != other.m_Key ? m_Key < other.m_Key : m_Triangle < other.m_Triangle;
    }
};

uint64_t EdgeKey(uint32_t u, uint32_t v)
{
    // Direction matters: 1 -> 2 and 2 -> 1 give different keys. Widening u before the shift keeps
    // its bits.
    return (uint64_t(u) << 32) | v;
}

// Greedy strips over the directed-edge table: a strip grows by the unused triangle that holds its
// last edge in the winding the next position needs.
class Stripifier
{
public:
    // Keeps the caller's pointer without copying, so the list must outlive this object.
    Stripifier(const uint32_t* triangles, size_t triangleCount)
        : m_Triangles(triangles), m_TriangleCount(triangleCount), m_Edges(kMemTempAlloc), m_Used(kMemTempAlloc)
    {
    }

    bool Prepare()
    {
        // The marks must start at zero; the edges can stay uninitialized because the loop below
        // writes all of them.
        if (!m_Edges.resize_uninitialized(m_TriangleCount * 3) || !m_Used.resize_initialized(m_TriangleCount, 0))
            return false;
        for (size_t t = 0; t < m_TriangleCount; ++t)
        {
            const uint32_t* tri = m_Triangles + t * 3;
            // Triangle 4 7 9 enters as 4 -> 7, 7 -> 9 and 9 -> 4.
            for (int e = 0; e < 3; ++e)
                m_Edges[t * 3 + e] = {EdgeKey(tri[e], tri[(e + 1) % 3]), uint32_t(t)};
        }
        std::sort(m_Edges.begin(), m_Edges.end());
        return true;
    }

    // Grows a strip from triangle `start` rotated by `rotation` into `out`; marks what it takes.
    void Grow(size_t start, int rotation, dynamic_array<uint32_t>& out)
    {
        const uint32_t* tri = m_Triangles + start * 3;
        out.clear();
        for (int i = 0; i < 3; ++i)
            out.push_back(tri[(i + rotation) % 3]);
        m_Used[start] = 1;
        for (;;)
        {
            const size_t n = out.size();
            // n indices hold n - 2 triangles, so this is the position of the next one. After 0 1 2
            // it is 1, which is odd, so the edge sought is 2 -> 1; triangle 2 1 3 has it and
            // appends 3.
            const size_t position = n - 2;
            const uint32_t u = (position & 1) != 0 ? out[n - 1] : out[n - 2];
            const uint32_t v = (position & 1) != 0 ? out[n - 2] : out[n - 1];
            uint32_t third = 0;
            if (!TakeTriangleWithEdge(u, v, third))
                return;
            out.push_back(third);
        }
    }

    // The edge table does not depend on the marks, so it serves the next attempt without another
    // sort.
    void Reset() { std::fill(m_Used.begin(), m_Used.end(), uint8_t(0)); }
    bool IsUsed(size_t t) const { return m_Used[t] != 0; }

private:
    bool TakeTriangleWithEdge(uint32_t u, uint32_t v, uint32_t& third)
    {
        const StripEdge probe = {EdgeKey(u, v), 0};
        // Several triangles can share a directed edge; the first unused one is taken.
        for (auto it = std::lower_bound(m_Edges.begin(), m_Edges.end(), probe); it != m_Edges.end() && it->m_Key == probe.m_Key; ++it)
        {
            if (m_Used[it->m_Triangle] != 0)
                continue;
            const uint32_t* tri = m_Triangles + size_t(it->m_Triangle) * 3;
            for (int e = 0; e < 3; ++e)
                if (tri[e] == u && tri[(e + 1) % 3] == v)
                    third = tri[(e + 2) % 3];
            m_Used[it->m_Triangle] = 1;
            return true;
        }
        return false;
    }

    const uint32_t* m_Triangles;
    size_t m_TriangleCount;
    dynamic_array<StripEdge> m_Edges;
    dynamic_array<uint8_t> m_Used;
};

// Above this many triangles only the first start is tried for a single strip.
constexpr size_t kStripifierExhaustiveStarts = 4096;
} // namespace

size_t CountStripTriangles(const uint16_t* strip, size_t count)
{
    size_t triangles = 0;
    for (size_t j = 0; j + 2 < count; ++j)
        if (!IsDegenerate(strip[j], strip[j + 1], strip[j + 2]))
            ++triangles;
    return triangles;
}

size_t StripToTriangleList(const uint16_t* strip, size_t count, uint16_t* out)
{
    return WriteStripTriangles(strip, count, out);
}

size_t StripToTriangleList(const uint16_t* strip, size_t count, uint32_t* out)
{
    return WriteStripTriangles(strip, count, out);
}

bool AppendStripToTriangleList(const uint16_t* strip, size_t count, dynamic_array<uint16_t>& list)
{
    return AppendStrip(strip, count, list);
}

bool AppendStripToTriangleList(const uint16_t* strip, size_t count, dynamic_array<uint32_t>& list)
{
    return AppendStrip(strip, count, list);
}

size_t StripifyTriangleList(const uint32_t* triangles, size_t count, dynamic_array<uint32_t>& strips)
{
    const size_t triangleCount = count / 3;
    Stripifier stripifier(triangles, triangleCount);
    if (triangleCount == 0 || !stripifier.Prepare())
        return 0;
    dynamic_array<uint32_t> strip(kMemTempAlloc);
    size_t made = 0;
    for (size_t t = 0; t < triangleCount; ++t)
    {
        if (stripifier.IsUsed(t))
            continue;
        stripifier.Grow(t, 0, strip);
        strips.push_back(uint32_t(strip.size()));
        for (uint32_t index : strip)
            strips.push_back(index);
        ++made;
    }
    return made;
}

bool TriangleListToStrip(const uint32_t* triangles, size_t count, dynamic_array<uint32_t>& strip)
{
    strip.clear();
    const size_t triangleCount = count / 3;
    if (triangleCount == 0)
        return false;
    Stripifier stripifier(triangles, triangleCount);
    if (!stripifier.Prepare())
        return false;
    // A greedy strip depends on where it starts: try the starts until one takes every triangle.
    dynamic_array<uint32_t> candidate(kMemTempAlloc);
    // At the limit this allows 4096 x 3 = 12288 attempts, each of which may walk the whole list.
    const size_t starts = triangleCount <= kStripifierExhaustiveStarts ? triangleCount : 1;
    for (size_t start = 0; start < starts; ++start)
    {
        for (int rotation = 0; rotation < 3; ++rotation)
        {
            stripifier.Reset();
            stripifier.Grow(start, rotation, candidate);
            // A strip of T triangles has T + 2 indices, and no triangle is taken twice, so this
            // length means that all were used.
            if (candidate.size() != triangleCount + 2)
                continue;
            dynamic_array<uint32_t> exact(strip); // empty, with the caller's label
            // On failure `strip` is still the empty array cleared above, as the swap comes last.
            if (!exact.reserve(candidate.size()) || !exact.resize_uninitialized(candidate.size()))
                return false;
            std::copy(candidate.begin(), candidate.end(), exact.begin());
            strip.swap(exact);
            return true;
        }
    }
    return false;
}
