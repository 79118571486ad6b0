#pragma once

// The multi-path polygon of the 2D code: a list of paths, each a list of points, all under one memory
// label. No lock: one writer at a time, any thread.
#include <cstddef>

#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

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

    /// Number of paths.
    size_t GetPathCount() const { return m_Paths.size(); }
    /// Room in the path list, in paths.
    size_t GetPathCapacity() const { return m_Paths.capacity(); }
    /// Path i; i must be below GetPathCount().
    Path& GetPath(size_t i) { return m_Paths[i]; }
    /// Path i; i must be below GetPathCount().
    const Path& GetPath(size_t i) const { return m_Paths[i]; }
    /// The label every block of the polygon is charged to.
    MemLabelIdentifier GetMemoryLabel() const { return m_Paths.GetMemoryLabel(); }

private:
    PathList m_Paths;
};
