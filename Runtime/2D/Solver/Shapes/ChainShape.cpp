/*
 * Stores a polyline in an owned array and serves it to the solver one segment at a time. The two
 * create methods replace the array and set the ghost points at the ends, which MakeChildEdge later
 * hands to an edge together with the segment. Ray and bounds queries work on one child index,
 * while the overlap query walks the whole line. Child indices are not range-checked, so they must
 * stay below ChildCount.
 */
#include "Runtime/2D/Solver/Shapes/ChainShape.h"

#include <cstring>
#include <new>

#include "Runtime/2D/Solver/Common/SmallBlockPool.h"
#include "Runtime/2D/Solver/Common/SolverAlloc.h"
#include "Runtime/2D/Solver/Common/SolverSettings.h"
#include "Runtime/2D/Solver/Shapes/EdgeShape.h"
#include "Runtime/2D/Solver/Shapes/ShapeGeometry.h"

namespace solver2d
{
namespace
{
// Leaves the extra slots at the end unwritten for the caller to fill. A total of 0 gives null, so
// an empty chain has no array.
b2Vec2* CopyChainPoints(const b2Vec2* points, int32_t count, int32_t extra)
{
    int32_t total = count + extra;
    if (total <= 0)
        return nullptr;
    b2Vec2* copy = static_cast<b2Vec2*>(b2Alloc(total * static_cast<int32_t>(sizeof(b2Vec2))));
    if (count > 0)
        std::memcpy(copy, points, sizeof(b2Vec2) * static_cast<size_t>(count));
    return copy;
}
} // namespace

b2ChainShape::b2ChainShape() : b2Shape(kShapeChain, b2DefaultContactOffset) {}

// A duplicate owns a copy of the points: the original keeps and frees its own.
b2ChainShape::b2ChainShape(const b2ChainShape& other)
    : b2Shape(other), m_pointCount(other.m_pointCount), m_prevVertex(other.m_prevVertex),
      m_nextVertex(other.m_nextVertex), m_hasPrevVertex(other.m_hasPrevVertex), m_hasNextVertex(other.m_hasNextVertex)
{
    m_points = CopyChainPoints(other.m_points, other.m_pointCount, 0);
}

b2ChainShape::~b2ChainShape()
{
    Clear();
}

void b2ChainShape::Clear()
{
    b2Free(m_points);
    // Resetting pointer and count together keeps a later Clear, or the destructor, from freeing
    // the array twice. The ghost points and flags stay as they were.
    m_points = nullptr;
    m_pointCount = 0;
}

void b2ChainShape::CreateChain(const b2Vec2* points, int32_t count)
{
    // The old array goes before the new points are read, so points must not point into this
    // chain's own array.
    Clear();
    if (count < 0)
        count = 0;
    m_points = CopyChainPoints(points, count, 0);
    m_pointCount = count;
    m_hasPrevVertex = false;
    m_hasNextVertex = false;
    m_prevVertex = {0.0f, 0.0f};
    m_nextVertex = {0.0f, 0.0f};
}

void b2ChainShape::CreateClosedChain(const b2Vec2* points, int32_t count)
{
    // Too few points leave the existing chain untouched, because this check comes before Clear.
    if (count < 3)
        return;
    Clear();
    m_points = CopyChainPoints(points, count, 1);
    // Repeating the first point makes the closing segment an ordinary child. Points A, B, C, D are
    // stored as A, B, C, D, A with 4 children; the ghosts are D before the first child and B after
    // the last.
    m_points[count] = m_points[0];
    m_pointCount = count + 1;
    m_prevVertex = m_points[count - 1];
    m_nextVertex = m_points[1];
    m_hasPrevVertex = true;
    m_hasNextVertex = true;
}

void b2ChainShape::MakeChildEdge(b2EdgeShape* edge, int32_t index) const
{
    edge->m_type = kShapeEdge;
    edge->m_radius = m_radius;
    edge->m_vertex1 = m_points[index];
    edge->m_vertex2 = m_points[index + 1];
    if (index > 0)
    {
        edge->m_vertex0 = m_points[index - 1];
        edge->m_hasVertex0 = true;
    }
    else
    {
        // The first child has no earlier point in the array, so the chain's own ghost stands in,
        // and only if its flag is set.
        edge->m_vertex0 = m_prevVertex;
        edge->m_hasVertex0 = m_hasPrevVertex;
    }
    // The last child has index m_pointCount - 2 and no point two places on. With 5 stored points,
    // child 2 still reads point 4, and child 3 takes the ghost.
    if (index < m_pointCount - 2)
    {
        edge->m_vertex3 = m_points[index + 2];
        edge->m_hasVertex3 = true;
    }
    else
    {
        edge->m_vertex3 = m_nextVertex;
        edge->m_hasVertex3 = m_hasNextVertex;
    }
}

b2Shape* b2ChainShape::Duplicate(SmallBlockPool* pool) const
{
    return new (pool->Allocate(sizeof(b2ChainShape))) b2ChainShape(*this);
}

bool b2ChainShape::ContainsPoint(const b2Pose& pose, const b2Vec2& point) const
{
    if (m_pointCount < 2)
        return false;
    // The contact offset does not count as part of the line here. A closed chain is tested as
    // segments too, not as a filled area.
    float radius = m_radius - b2DefaultContactOffset;
    for (int32_t i = 0; i < m_pointCount - 1; ++i)
    {
        if (SegmentContainsPoint(Apply(pose, m_points[i]), Apply(pose, m_points[i + 1]), radius, point))
            return true;
    }
    return false;
}

bool b2ChainShape::CastRay(b2RayCastResult* result, const b2RayCastRequest& request, const b2Pose& pose,
    int32_t childIndex) const
{
    // A temporary edge reuses the edge's choice between thin and rounded rays. The ghosts are left
    // out because that ray test does not read them.
    b2EdgeShape edge;
    edge.m_radius = m_radius;
    edge.m_vertex1 = m_points[childIndex];
    edge.m_vertex2 = ChildEnd(childIndex);
    return edge.CastRay(result, request, pose, 0);
}

void b2ChainShape::ComputeBounds(b2Bounds* bounds, const b2Pose& pose, int32_t childIndex, bool withRadius) const
{
    SegmentBounds(bounds, pose, m_points[childIndex], ChildEnd(childIndex), withRadius ? GetBoundsRadius() : 0.0f);
}

void b2ChainShape::ComputeMassProperties(b2MassProperties* massProperties, float) const
{
    // A chain adds no mass to its body, whatever the density.
    massProperties->mass = 0.0f;
    massProperties->center = {0.0f, 0.0f};
    massProperties->I = 0.0f;
    massProperties->area = 0.0f;
}

float b2ChainShape::GetBoundsRadius() const
{
    return SkinnedBoundsRadius(m_radius);
}
} // namespace solver2d
