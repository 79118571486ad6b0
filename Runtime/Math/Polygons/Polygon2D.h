#pragma once

// The multi-path polygon of the 2D code (polygon collider shapes, sprite physics shapes): a list of
// paths, each a list of points forming an implicitly closed outline, every block under the polygon's
// memory label. Points may be non-finite until RemoveNonFinitePoints runs; a path may have fewer than
// three points. No lock: the owner serializes access, any thread.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Logging/Assert.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class SpritePhysicsOutlineSource;

/// Paths of 2D points, every block charged to the polygon's memory label.
class Polygon2D
{
public:
    /// One path: its points.
    using Path = dynamic_array<Vector2f>;
    /// The path list.
    using PathList = dynamic_array<Path>;

    /// An empty polygon (no paths, no storage) charging the given label.
    explicit Polygon2D(MemLabelIdentifier label = kMemDefault);
    Polygon2D(const Polygon2D&) = delete;
    Polygon2D& operator=(const Polygon2D&) = delete;

    /// Leaves exactly one path holding a copy of the count points (an empty path for count 0).
    void SetOnePath(const Vector2f* points, size_t count);
    /// Leaves n paths: remaining ones keep their points, added ones are empty, removed ones free their storage.
    void SetPathCount(size_t n);

    /// Replaces path `index` by a copy of `points`; index 0 of a polygon without paths creates the first
    /// path. Any other index outside the paths is reported and changes nothing.
    void SetPath(int32_t index, const Path& points);
    /// Makes this polygon an independent copy of `other`; copying an empty polygon releases everything.
    void CopyFrom(const Polygon2D& other);
    /// Replaces the paths by the sprite's stored physics shape, or else by its traced physics outline,
    /// then moves every point by `offset`.
    void GenerateFromSprite(const SpritePhysicsOutlineSource& sprite, const Vector2f& offset, uint8_t alphaTolerance,
                            bool holeDetection, float detail);
    /// Replaces the paths by one regular polygon of `sides` points (an ellipse when the radii differ),
    /// starting at the top and running counter-clockwise.
    void CreatePrimitive(int32_t sides, const Vector2f& radii, const Vector2f& center);
    /// Leaves one path and appends the corners (-1, -1), (1, -1), (1, 1), (-1, 1) to it; meant for an
    /// empty polygon.
    void SetDefault();
    /// Replaces every point with a non-finite coordinate by (0, 0); path lengths stay.
    void RemoveNonFinitePoints();
    /// The point nearest to p (the first of equally near ones); false, outputs untouched, when none.
    bool FindNearestPoint(const Vector2f& p, int32_t& pathIndex, int32_t& pointIndex, float& distance) const;
    /// The edge nearest to p (the first of equally near ones); closed paths include the edge from the last
    /// point back to the first. False, outputs untouched, when no path has an edge.
    bool FindNearestEdge(const Vector2f& p, int32_t& pathIndex, int32_t& startIndex, int32_t& endIndex, float& distance,
                         bool closed) const;

    /// Number of paths.
    size_t GetPathCount() const { return m_Paths.size(); }
    /// Room in the path list, in paths.
    size_t GetPathCapacity() const { return m_Paths.capacity(); }
    /// Path i; i must be below GetPathCount().
    Path& GetPath(size_t i)
    {
        QUELT_ASSERT(i < m_Paths.size(), "path index below the path count");
        return m_Paths[i];
    }
    /// Path i; i must be below GetPathCount().
    const Path& GetPath(size_t i) const
    {
        QUELT_ASSERT(i < m_Paths.size(), "path index below the path count");
        return m_Paths[i];
    }
    /// The path list itself, for the stored form's transfer.
    PathList& GetPaths() { return m_Paths; }
    /// The label every block of the polygon is charged to.
    MemLabelIdentifier GetMemoryLabel() const { return m_Paths.GetMemoryLabel(); }

private:
    PathList m_Paths;
};

/// The point of segment a-b nearest to p.
Vector2f ClosestPointOnSegment2D(const Vector2f& p, const Vector2f& a, const Vector2f& b);
