#pragma once
// A scratch buffer of path points for welding a collider path: on the stack up to 249 points (1996
// bytes), else one block under "TempAlloc", freed when the buffer goes. Any thread.
#include <cstddef>

#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/Allocation.h"

template<class Point = Vector2f>
class ColliderPathScratch
{
public:
    static_assert(sizeof(Point) == 8, "the stack buffer holds 249 points of two floats");
    static constexpr size_t kStackPoints = 249;

    /// Room for `count` points.
    explicit ColliderPathScratch(size_t count)
        : m_Heap(count > kStackPoints
                  ? static_cast<Point*>(AllocateMemory(count * sizeof(Point), alignof(Point), kMemTempAlloc))
                  : nullptr)
    {
    }
    ~ColliderPathScratch()
    {
        if (m_Heap != nullptr)
            FreeMemory(m_Heap, kMemTempAlloc);
    }
    ColliderPathScratch(const ColliderPathScratch&) = delete;
    ColliderPathScratch& operator=(const ColliderPathScratch&) = delete;

    Point* Points() { return m_Heap != nullptr ? m_Heap : m_Stack; }

private:
    Point m_Stack[kStackPoints];
    Point* m_Heap;
};
