// The operations of Polygon2D that the 2D colliders, the box collider's shape builder, the sprite
// code and the editing tools perform.
#include "Runtime/Math/Polygons/Polygon2D.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Math/Polygons/SpritePhysicsOutlineSource.h"

Polygon2D::Polygon2D(MemLabelIdentifier label) : m_Paths(label)
{
}

void Polygon2D::SetOnePath(const Vector2f* points, size_t count)
{
    if (points == nullptr && count != 0)
    {
        ReportError("Polygon2D::SetOnePath was given no points for a non-empty path.");
        count = 0;
    }
    if (m_Paths.capacity() == 0)
    {
        m_Paths.reserve(1);
        if (m_Paths.capacity() == 0)
            return;
    }

    // The points are copied before any path is released, so they may come from this polygon itself.
    Path copy(GetMemoryLabel());
    copy.resize_uninitialized(count);
    if (copy.size() != count)
        return;
    if (count != 0)
        std::memcpy(static_cast<void*>(copy.data()), points, count * sizeof(Vector2f));

    SetPathCount(1);
    if (m_Paths.size() == 1)
        m_Paths[0] = std::move(copy);  // same label: path 0 frees its points and takes the copy's block
}

void Polygon2D::SetPathCount(size_t n)
{
    // Exactly n paths of room, not the doubling of appending.
    if (n > m_Paths.capacity())
    {
        m_Paths.reserve(n);
        if (n > m_Paths.capacity())
            return;
    }
    m_Paths.resize_initialized(n, Path(GetMemoryLabel()));
}

namespace
{
constexpr float kPolygon2DLargestFinite = 3.4028235e38f;

// A fresh path under `label` holding exactly the points given (capacity equal to the count).
Polygon2D::Path Polygon2DCopyPath(const Vector2f* points, size_t count, MemLabelIdentifier label)
{
    Polygon2D::Path path(label);
    if (count == 0)
        return path;
    path.resize_uninitialized(count);
    if (path.size() == count)
        std::memcpy(static_cast<void*>(path.data()), points, count * sizeof(Vector2f));
    return path;
}
} // namespace

void Polygon2D::SetPath(int32_t index, const Path& points)
{
    // The message carries no source file and the fixed line 27 that existing log readers match on.
    if (index < 0)
    {
        ReportFixedPlace("Failed setting path. Index is out of bounds.", kLogModeError, "", 27);
        return;
    }
    if (index == 0 && m_Paths.empty())
        SetPathCount(1);
    if (static_cast<size_t>(index) >= m_Paths.size())
    {
        ReportFixedPlace("Failed setting path. Index is out of bounds.", kLogModeError, "", 27);
        return;
    }
    // Copied before the old storage goes, so `points` may be this very path.
    Path copy = Polygon2DCopyPath(points.data(), points.size(), GetMemoryLabel());
    m_Paths[static_cast<size_t>(index)] = std::move(copy);
}

void Polygon2D::CopyFrom(const Polygon2D& other)
{
    if (other.m_Paths.empty())
    {
        m_Paths = PathList(GetMemoryLabel());
        return;
    }
    SetPathCount(static_cast<size_t>(static_cast<int32_t>(other.m_Paths.size())));
    for (size_t i = 0; i < m_Paths.size(); ++i)
    {
        if (&m_Paths[i] == &other.m_Paths[i])
            continue;
        // Copy assignment keeps this path's label and grows its capacity to the exact count when short.
        m_Paths[i] = other.m_Paths[i];
    }
}

void Polygon2D::GenerateFromSprite(const SpritePhysicsOutlineSource& sprite, const Vector2f& offset,
                                   uint8_t alphaTolerance, bool holeDetection, float detail)
{
    m_Paths = PathList(GetMemoryLabel());

    const SpriteOutlinePathList& stored = sprite.GetPhysicsShape();
    if (!stored.empty())
    {
        SetPathCount(stored.size());
        for (size_t i = 0; i < m_Paths.size(); ++i)
            m_Paths[i] = Polygon2DCopyPath(stored[i].data(), stored[i].size(), GetMemoryLabel());
    }
    else
    {
        SpriteOutlinePathList traced;
        sprite.GeneratePhysicsOutline(alphaTolerance, holeDetection, traced, 0, detail);
        SetPathCount(traced.size());
        for (size_t i = 0; i < m_Paths.size(); ++i)
            m_Paths[i] = Polygon2DCopyPath(traced[i].data(), traced[i].size(), GetMemoryLabel());
    }

    // Compared exactly: a zero offset must leave the sprite's points bit for bit as they were.
    if (offset.x == 0.0f && offset.y == 0.0f)
        return;
    for (Path& path : m_Paths)
    {
        for (Vector2f& point : path)
            point += offset;
    }
}

void Polygon2D::CreatePrimitive(int32_t sides, const Vector2f& radii, const Vector2f& center)
{
    m_Paths = PathList(GetMemoryLabel());
    SetPathCount(1);
    if (m_Paths.empty() || sides <= 0)
        return;
    Path& path = m_Paths[0];
    path.reserve(static_cast<size_t>(sides));
    const float step = 6.2831855f / static_cast<float>(sides);
    // A running float sum, not i * step: its rounding is part of the points callers compare against.
    float angle = 0.0f;
    for (int32_t i = 0; i < sides; ++i)
    {
        path.push_back(Vector2f(center.x - std::sin(angle) * radii.x, center.y + std::cos(angle) * radii.y));
        angle += step;
    }
}

void Polygon2D::SetDefault()
{
    SetPathCount(1);
    if (m_Paths.empty())
        return;
    Path& path = m_Paths[0];
    if (path.capacity() <= 3)
        path.reserve(4);
    path.push_back(Vector2f(-1.0f, -1.0f));
    path.push_back(Vector2f(1.0f, -1.0f));
    path.push_back(Vector2f(1.0f, 1.0f));
    path.push_back(Vector2f(-1.0f, 1.0f));
}

void Polygon2D::RemoveNonFinitePoints()
{
    for (Path& path : m_Paths)
    {
        for (Vector2f& point : path)
        {
            if (!std::isfinite(point.x) || !std::isfinite(point.y))
                point = Vector2f(0.0f, 0.0f);
        }
    }
}

bool Polygon2D::FindNearestPoint(const Vector2f& p, int32_t& pathIndex, int32_t& pointIndex, float& distance) const
{
    float best = kPolygon2DLargestFinite;
    bool found = false;
    for (size_t i = 0; i < m_Paths.size(); ++i)
    {
        const Path& path = m_Paths[i];
        for (size_t j = 0; j < path.size(); ++j)
        {
            const float squared = SqrMagnitude(path[j] - p);
            if (squared < best)
            {
                best = squared;
                pathIndex = static_cast<int32_t>(i);
                pointIndex = static_cast<int32_t>(j);
                distance = std::sqrt(squared);
                found = true;
            }
        }
    }
    return found;
}

bool Polygon2D::FindNearestEdge(const Vector2f& p, int32_t& pathIndex, int32_t& startIndex, int32_t& endIndex,
                                float& distance, bool closed) const
{
    float best = kPolygon2DLargestFinite;
    bool found = false;
    for (size_t i = 0; i < m_Paths.size(); ++i)
    {
        const Path& path = m_Paths[i];
        const size_t count = path.size();
        if (count == 0)
            continue;
        const size_t edgeCount = closed ? count : count - 1;
        for (size_t j = 0; j < edgeCount; ++j)
        {
            const size_t end = (j + 1) % count;
            const Vector2f closest = ClosestPointOnSegment2D(p, path[j], path[end]);
            const float edgeDistance = Magnitude(p - closest);
            if (edgeDistance < best)
            {
                best = edgeDistance;
                pathIndex = static_cast<int32_t>(i);
                startIndex = static_cast<int32_t>(j);
                endIndex = static_cast<int32_t>(end);
                distance = edgeDistance;
                found = true;
            }
        }
    }
    return found;
}

Vector2f ClosestPointOnSegment2D(const Vector2f& p, const Vector2f& a, const Vector2f& b)
{
    Vector2f direction = b - a;
    const float length = Magnitude(direction);
    // A near-zero segment keeps its raw direction: the clamp to [0, length] then pins the result to a.
    if (length > 1e-5f)
        direction = direction / length;
    float t = Dot(p - a, direction);
    t = t < 0.0f ? 0.0f : (t > length ? length : t);
    return a + direction * t;
}
