#include "Runtime/Math/Polygon2D.h"

#include "Runtime/Core/Logging/LogEntry.h"

#include <cstring>
#include <utility>

Polygon2D::Polygon2D(MemLabelIdentifier label) : m_Paths(label)
{
}

void Polygon2D::SetOnePath(const Vector2f* points, size_t count)
{
    if (points == nullptr && count != 0)
    {
        ReportLogEntry("Polygon2D::SetOnePath was given no points for a non-empty path.", 0, __FILE__, __LINE__,
                       kLogModeError);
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
