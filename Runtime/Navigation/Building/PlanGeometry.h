#pragma once
// Integer plan-view (x, z) predicates shared by contour hole joining and polygon triangulation.
// A point is a pointer to its x, with z two elements further (x, y, z[, w]); y is ignored.
#include <cstdint>

namespace NavBuild
{
/// Twice the signed area of triangle a, b, c in x, z (negative: c lies left of a→b).
template <typename T>
inline int32_t PlanArea2(const T* a, const T* b, const T* c)
{
    return (int32_t(b[0]) - int32_t(a[0])) * (int32_t(c[2]) - int32_t(a[2]))
        - (int32_t(c[0]) - int32_t(a[0])) * (int32_t(b[2]) - int32_t(a[2]));
}

template <typename T>
inline bool PlanLeft(const T* a, const T* b, const T* c)
{
    return PlanArea2(a, b, c) < 0;
}

template <typename T>
inline bool PlanLeftOn(const T* a, const T* b, const T* c)
{
    return PlanArea2(a, b, c) <= 0;
}

template <typename T>
inline bool PlanEqual(const T* a, const T* b)
{
    return a[0] == b[0] && a[2] == b[2];
}

/// Whether C lies on segment A-B: collinear, and between them in x (or in z for a segment along z).
template <typename T>
inline bool PointOnSegment(const T* a, const T* b, const T* c)
{
    if (PlanArea2(a, b, c) != 0)
        return false;
    if (a[0] != b[0])
        return (a[0] <= c[0] && c[0] <= b[0]) || (a[0] >= c[0] && c[0] >= b[0]);
    return (a[2] <= c[2] && c[2] <= b[2]) || (a[2] >= c[2] && c[2] >= b[2]);
}

/// Whether segments a-b and c-d cross at a point inside both (no three end points collinear).
template <typename T>
inline bool SegmentsCrossProperly(const T* a, const T* b, const T* c, const T* d)
{
    if (PlanArea2(a, b, c) == 0 || PlanArea2(a, b, d) == 0 || PlanArea2(c, d, a) == 0 || PlanArea2(c, d, b) == 0)
        return false;
    return (PlanLeft(a, b, c) != PlanLeft(a, b, d)) && (PlanLeft(c, d, a) != PlanLeft(c, d, b));
}

/// Whether the segments cross or touch.
template <typename T>
inline bool SegmentsIntersect(const T* a, const T* b, const T* c, const T* d)
{
    return SegmentsCrossProperly(a, b, c, d) || PointOnSegment(a, b, c) || PointOnSegment(a, b, d) || PointOnSegment(c, d, a)
        || PointOnSegment(c, d, b);
}
} // namespace NavBuild
