#include "Runtime/Math/Polygon2D.h"

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Allocation.h"

#include <cstring>
#include <new>
#include <utility>

// dynamic_array only holds trivially copyable elements, so the path list is a block of paths that this
// class constructs, moves and destroys itself.

Polygon2D::Polygon2D(MemLabelIdentifier label) : m_Label(label)
{
}

Polygon2D::~Polygon2D()
{
    for (size_t i = 0; i < m_PathCount; ++i)
        m_Paths[i].~Path();
    FreeMemory(m_Paths, m_Label);
}

bool Polygon2D::ReallocatePathList(size_t capacity)
{
    void* block = AllocateMemory(capacity * sizeof(Path), kDefaultMemoryAlignment, m_Label, kAllocateOptionNone,
                                 __FILE__, __LINE__);
    if (block == nullptr)
        return false;
    Path* paths = static_cast<Path*>(block);
    for (size_t i = 0; i < m_PathCount; ++i)
    {
        new (paths + i) Path(std::move(m_Paths[i]));
        m_Paths[i].~Path();
    }
    FreeMemory(m_Paths, m_Label);
    m_Paths = paths;
    m_PathCapacity = capacity;
    return true;
}

void Polygon2D::SetOnePath(const Vector2f* points, size_t count)
{
    if (points == nullptr && count != 0)
    {
        ReportLogEntry("Polygon2D::SetOnePath was given no points for a non-empty path.", 0, __FILE__, __LINE__,
                       kLogModeError);
        count = 0;
    }
    if (m_PathCapacity == 0 && !ReallocatePathList(1))
        return;

    // The points are copied before any path is released, so they may come from this polygon itself.
    Path copy(m_Label);
    copy.resize_uninitialized(count);
    if (copy.size() != count)
        return;
    if (count != 0)
        std::memcpy(static_cast<void*>(copy.data()), points, count * sizeof(Vector2f));

    SetPathCount(1);
    m_Paths[0] = std::move(copy);
}

void Polygon2D::SetPathCount(size_t n)
{
    if (n > m_PathCapacity && !ReallocatePathList(n))
        return;
    for (size_t i = m_PathCount; i < n; ++i)
        new (m_Paths + i) Path(m_Label);
    for (size_t i = n; i < m_PathCount; ++i)
        m_Paths[i].~Path();
    m_PathCount = n;
}
