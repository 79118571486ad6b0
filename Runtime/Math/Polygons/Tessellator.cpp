#include "Runtime/Math/Polygons/Tessellator.h"

#include <GL/glu.h>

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

Tessellator::Tessellator(MemLabelIdentifier label)
    : m_Coordinates(label), m_ContourEnds(label), m_Vertices(label), m_Corners(label)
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
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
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
