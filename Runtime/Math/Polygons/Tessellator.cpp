#include "Runtime/Math/Polygons/Tessellator.h"

#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

// The tessellator hands vertex identities back through its void* user data; a vertex is known by its
// position index in m_Vertices, carried in the pointer value, so the list may grow (when intersection
// points are created) without invalidating anything the tessellator holds.
struct TessellatorCallbacks
{
    // Offset by one so that no vertex is handed over as a null pointer.
    static void* ToData(size_t index) { return reinterpret_cast<void*>(static_cast<uintptr_t>(index) + 1); }
    static uint32_t FromData(void* data) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data) - 1); }

    static void Begin(GLenum, void*) {}

    // Registering an edge-flag callback makes the tessellator emit separate triangles only (no fans or
    // strips), which is the layout the callers want.
    static void EdgeFlag(GLboolean, void*) {}

    static void Vertex(void* vertexData, void* polygonData)
    {
        Tessellator& self = *static_cast<Tessellator*>(polygonData);
        self.m_Corners.push_back(FromData(vertexData));
    }

    static void Combine(GLdouble coords[3], void*[4], GLfloat[4], void** outData, void* polygonData)
    {
        Tessellator& self = *static_cast<Tessellator*>(polygonData);
        *outData = ToData(self.m_Vertices.size());
        self.m_Vertices.push_back(Vector2f(static_cast<float>(coords[0]), static_cast<float>(coords[1])));
    }

    static void End(void*) {}

    static void Error(GLenum, void* polygonData) { static_cast<Tessellator*>(polygonData)->m_Failed = true; }
};

Tessellator::Tessellator(MemLabelIdentifier label, TessellatorWindingRule rule)
    : m_Coordinates(label), m_ContourEnds(label), m_Vertices(label), m_Corners(label), m_Polygons(label),
      m_PolygonSizes(label), m_EdgeEnds(label), m_EdgeOwners(label), m_EdgesByStart(label), m_StartOffsets(label),
      m_MergeOrder(label), m_WindingRule(rule)
{
}

void Tessellator::AddContour(const float* xy, size_t strideBytes, size_t count)
{
    const uint8_t* point = reinterpret_cast<const uint8_t*>(xy);
    for (size_t i = 0; i < count; ++i, point += strideBytes)
    {
        const float* p = reinterpret_cast<const float*>(point);
        m_Coordinates.push_back(p[0]);
        m_Coordinates.push_back(p[1]);
        m_Coordinates.push_back(0.0);
    }
    m_ContourEnds.push_back(m_Coordinates.size() / 3);
}

bool Tessellator::Tessellate()
{
    m_Corners.clear();
    m_Vertices.clear();
    m_Polygons.clear();
    m_PolygonSizes.clear();
    m_PolygonStride = 0;
    m_Failed = false;
    const size_t pointCount = m_Coordinates.size() / 3;
    m_Vertices.reserve(pointCount);
    for (size_t i = 0; i < pointCount; ++i)
        m_Vertices.push_back(Vector2f(static_cast<float>(m_Coordinates[i * 3]), static_cast<float>(m_Coordinates[i * 3 + 1])));
    if (pointCount == 0)
        return true;
    // A NaN coordinate slips past the tessellator's own range check and crashes its sweep, so contours
    // that are not all finite are refused here, as too large ones are refused by the tessellator.
    for (double coordinate : m_Coordinates)
    {
        if (!std::isfinite(coordinate))
        {
            m_Vertices.clear();
            return false;
        }
    }

    GLUtesselator* tess = gluNewTess();
    if (tess == nullptr)
    {
        m_Vertices.clear();
        return false;
    }
    gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(&TessellatorCallbacks::Begin));
    gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<_GLUfuncptr>(&TessellatorCallbacks::EdgeFlag));
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(&TessellatorCallbacks::Vertex));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(&TessellatorCallbacks::Combine));
    gluTessCallback(tess, GLU_TESS_END_DATA, reinterpret_cast<_GLUfuncptr>(&TessellatorCallbacks::End));
    gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<_GLUfuncptr>(&TessellatorCallbacks::Error));
    gluTessProperty(tess, GLU_TESS_WINDING_RULE,
        m_WindingRule == kTessellatorWindingOdd ? GLU_TESS_WINDING_ODD : GLU_TESS_WINDING_NONZERO);
    // A fixed normal keeps the plane (and so the orientation test) the same for every input, instead of
    // one guessed from the points.
    gluTessNormal(tess, 0.0, 0.0, 1.0);

    gluTessBeginPolygon(tess, this);
    size_t begin = 0;
    for (size_t end : m_ContourEnds)
    {
        gluTessBeginContour(tess);
        for (size_t i = begin; i < end; ++i)
            gluTessVertex(tess, &m_Coordinates[i * 3], TessellatorCallbacks::ToData(i));
        gluTessEndContour(tess);
        begin = end;
    }
    gluTessEndPolygon(tess);
    gluDeleteTess(tess);

    if (m_Failed)
    {
        m_Corners.clear();
        m_Vertices.clear();
        return false;
    }
    return true;
}

bool Tessellator::IsConvexTurn(uint32_t previous, uint32_t corner, uint32_t next) const
{
    // In double: merged triangles share exact vertices, and a turn that rounds to zero in float
    // would let a reflex corner through.
    const Vector2f& a = m_Vertices[previous];
    const Vector2f& b = m_Vertices[corner];
    const Vector2f& c = m_Vertices[next];
    const double cross = (double(b.x) - a.x) * (double(c.y) - b.y) - (double(b.y) - a.y) * (double(c.x) - b.x);
    return cross > 0.0;
}

int32_t Tessellator::FindEdge(uint32_t from, uint32_t to, int32_t owner) const
{
    for (uint32_t i = m_StartOffsets[from]; i < m_StartOffsets[from + 1]; ++i)
    {
        const uint32_t edge = m_EdgesByStart[i];
        if (m_EdgeEnds[edge] == to && m_EdgeOwners[edge] == owner)
            return int32_t(edge);
    }
    return -1;
}

int32_t Tessellator::FindTwinEdge(uint32_t from, uint32_t to, int32_t owner) const
{
    for (uint32_t i = m_StartOffsets[from]; i < m_StartOffsets[from + 1]; ++i)
    {
        const uint32_t edge = m_EdgesByStart[i];
        if (m_EdgeEnds[edge] == to && m_EdgeOwners[edge] >= 0 && m_EdgeOwners[edge] != owner)
            return int32_t(edge);
    }
    return -1;
}

size_t Tessellator::MergeIntoConvexPolygons(int32_t maxVertices)
{
    const int32_t stride = std::clamp(maxVertices, 3, kMaxPolygonVertices);
    m_PolygonStride = stride;
    m_Polygons.clear();
    m_PolygonSizes.clear();

    // Counter-clockwise triangles with area, each a polygon of its own to begin with.
    const size_t triangleCount = GetTriangleCount();
    m_Polygons.reserve(triangleCount * size_t(stride));
    m_PolygonSizes.reserve(triangleCount);
    for (size_t t = 0; t < triangleCount; ++t)
    {
        uint32_t c[3] = {m_Corners[t * 3], m_Corners[t * 3 + 1], m_Corners[t * 3 + 2]};
        const Vector2f& a = m_Vertices[c[0]];
        const Vector2f& b = m_Vertices[c[1]];
        const Vector2f& d = m_Vertices[c[2]];
        const double area = (double(b.x) - a.x) * (double(d.y) - a.y) - (double(b.y) - a.y) * (double(d.x) - a.x);
        if (area == 0.0)
            continue;
        if (area < 0.0)
            std::swap(c[1], c[2]);
        for (int32_t i = 0; i < stride; ++i)
            m_Polygons.push_back(i < 3 ? c[i] : kNoIndex);
        m_PolygonSizes.push_back(3);
    }
    const size_t polygonCount = m_PolygonSizes.size();
    if (stride == 3 || polygonCount < 2)
        return polygonCount;

    // Directed edges grouped by their start vertex, so a neighbour is found among the few edges
    // leaving one vertex.
    const size_t vertexCount = m_Vertices.size();
    const size_t edgeCount = polygonCount * 3;
    m_EdgeEnds.resize_uninitialized(edgeCount);
    m_EdgeOwners.resize_uninitialized(edgeCount);
    m_EdgesByStart.resize_uninitialized(edgeCount);
    m_StartOffsets.resize_uninitialized(vertexCount + 1);
    std::fill(m_StartOffsets.begin(), m_StartOffsets.end(), 0u);
    for (size_t p = 0; p < polygonCount; ++p)
        for (int32_t c = 0; c < 3; ++c)
        {
            const size_t edge = p * 3 + size_t(c);
            m_EdgeEnds[edge] = m_Polygons[p * size_t(stride) + size_t((c + 1) % 3)];
            m_EdgeOwners[edge] = int32_t(p);
            ++m_StartOffsets[m_Polygons[p * size_t(stride) + size_t(c)] + 1];
        }
    for (size_t v = 0; v < vertexCount; ++v)
        m_StartOffsets[v + 1] += m_StartOffsets[v];
    m_MergeOrder.resize_uninitialized(vertexCount);
    std::copy(m_StartOffsets.begin(), m_StartOffsets.begin() + vertexCount, m_MergeOrder.begin());
    for (size_t p = 0; p < polygonCount; ++p)
        for (int32_t c = 0; c < 3; ++c)
            m_EdgesByStart[m_MergeOrder[m_Polygons[p * size_t(stride) + size_t(c)]]++] = uint32_t(p * 3 + size_t(c));

    uint32_t merged[kMaxPolygonVertices];
    for (size_t p = 0; p < polygonCount; ++p)
    {
        if (m_PolygonSizes[p] == 0)
            continue;
        uint32_t* polygon = m_Polygons.data() + p * size_t(stride);
        int32_t n = m_PolygonSizes[p];
        for (int32_t i = 0; i < n; ++i)
        {
            const uint32_t a = polygon[i];
            const uint32_t b = polygon[(i + 1) % n];
            const int32_t twin = FindTwinEdge(b, a, int32_t(p));
            if (twin < 0)
                continue;
            const int32_t q = m_EdgeOwners[size_t(twin)];
            const int32_t nq = m_PolygonSizes[size_t(q)];
            if (n + nq - 2 > stride)
                continue;
            const uint32_t* other = m_Polygons.data() + size_t(q) * size_t(stride);
            int32_t j = 0;
            while (j < nq && !(other[j] == b && other[(j + 1) % nq] == a))
                ++j;
            if (j == nq)
                continue;
            if (!IsConvexTurn(polygon[(i + n - 1) % n], a, other[(j + 2) % nq]) ||
                !IsConvexTurn(other[(j + nq - 1) % nq], b, polygon[(i + 2) % n]))
                continue;

            // P up to a, Q from after a round to before b, then P from b on.
            int32_t count = 0;
            for (int32_t k = 0; k <= i; ++k)
                merged[count++] = polygon[k];
            for (int32_t k = 2; k < nq; ++k)
                merged[count++] = other[(j + k) % nq];
            for (int32_t k = i + 1; k < n; ++k)
                merged[count++] = polygon[k];

            m_EdgeOwners[size_t(twin)] = -1;
            m_EdgeOwners[size_t(FindEdge(a, b, int32_t(p)))] = -1;
            for (int32_t k = 0; k < nq; ++k)
                if (k != j)
                    m_EdgeOwners[size_t(FindEdge(other[k], other[(k + 1) % nq], q))] = int32_t(p);
            m_PolygonSizes[size_t(q)] = 0;
            for (int32_t k = 0; k < stride; ++k)
                polygon[k] = k < count ? merged[k] : kNoIndex;
            n = count;
            m_PolygonSizes[p] = count;
            i = -1;
        }
    }

    // Survivors move down in order; a slot never moves up, so the copy runs in place.
    size_t kept = 0;
    for (size_t p = 0; p < polygonCount; ++p)
    {
        if (m_PolygonSizes[p] == 0)
            continue;
        if (kept != p)
            std::copy(m_Polygons.begin() + p * size_t(stride), m_Polygons.begin() + (p + 1) * size_t(stride),
                m_Polygons.begin() + kept * size_t(stride));
        m_PolygonSizes[kept++] = m_PolygonSizes[p];
    }
    m_Polygons.resize_uninitialized(kept * size_t(stride));
    m_PolygonSizes.resize_uninitialized(kept);
    return kept;
}
