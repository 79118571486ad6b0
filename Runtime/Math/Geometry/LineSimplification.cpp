#include "Runtime/Math/Geometry/LineSimplification.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

namespace
{
// Trailing points within 1e-6 of the first one close a loop: the first segment ends before them.
// Compared squared, so the scan takes no square root per point.
constexpr float kLineSimplificationSqrCoincidence = 1e-12f;

struct LineSimplificationSpan
{
    int32_t first;
    int32_t last;
};

// The measure of how far points lie from the line through `start` and `end`, in the units the
// tolerance is compared in: squared distance in 3D, distance in 2D. `valid` is false when the
// ends coincide, so that no line exists.
struct LineDistance3D
{
    Vector3f start;
    Vector3f direction;
    bool valid;

    LineDistance3D(const Vector3f& a, const Vector3f& b) : start(a)
    {
        const Vector3f d = b - a;
        const float length = Magnitude(d);
        valid = length > 0.0f;
        direction = valid ? d / length : Vector3f();
    }
    float Measure(const Vector3f& p) const { return SqrMagnitude(Cross(p - start, direction)); }
    static float Threshold(float tolerance) { return tolerance * tolerance; }
};

struct LineDistance2D
{
    Vector2f start;
    Vector2f delta;
    float inverseLength;
    bool valid;

    LineDistance2D(const Vector2f& a, const Vector2f& b) : start(a), delta(b - a)
    {
        const float length = Magnitude(delta);
        valid = length > 0.0f;
        inverseLength = valid ? 1.0f / length : 0.0f;
    }
    float Measure(const Vector2f& p) const { return std::fabs(Cross(p - start, delta)) * inverseLength; }
    static float Threshold(float tolerance) { return tolerance; }
};

template<class Point, class Distance>
void ComputePointsToKeep(const Point* points, int count, float tolerance, dynamic_array<int32_t>& outIndices)
{
    outIndices.clear();
    if (points == nullptr || count < 2)
        return;

    outIndices.push_back(0);
    outIndices.push_back(count - 1);

    int32_t end = count - 1;
    while (end > 0 && SqrMagnitude(points[end] - points[0]) <= kLineSimplificationSqrCoincidence)
        --end;

    const float threshold = Distance::Threshold(tolerance);
    // The spans still to examine, here rather than on the call stack: a long polyline would
    // otherwise recurse once per kept point.
    dynamic_array<LineSimplificationSpan> stack(kMemTempAlloc);
    stack.reserve(1);
    stack.push_back(LineSimplificationSpan {0, end});
    while (!stack.empty())
    {
        const LineSimplificationSpan span = stack.back();
        stack.pop_back();
        if (span.last - span.first < 2)
            continue;
        const Distance line(points[span.first], points[span.last]);
        if (!line.valid)
            continue;

        // Starting at zero with a strict comparison: a point on the line is never picked, and
        // the first of equal maxima wins.
        float farthest = 0.0f;
        int32_t farthestIndex = -1;
        for (int32_t i = span.first + 1; i < span.last; ++i)
        {
            const float measure = line.Measure(points[i]);
            if (measure > farthest)
            {
                farthest = measure;
                farthestIndex = i;
            }
        }
        if (farthestIndex < 0 || !(farthest > threshold))
            continue;
        outIndices.push_back(farthestIndex);
        stack.push_back(LineSimplificationSpan {span.first, farthestIndex});
        stack.push_back(LineSimplificationSpan {farthestIndex, span.last});
    }
    std::sort(outIndices.begin(), outIndices.end());
}
} // namespace

void ComputePointsToKeep3D(const Vector3f* points, int count, float tolerance, dynamic_array<int32_t>& outIndices)
{
    ComputePointsToKeep<Vector3f, LineDistance3D>(points, count, tolerance, outIndices);
}

void ComputePointsToKeep2D(const Vector2f* points, int count, float tolerance, dynamic_array<int32_t>& outIndices)
{
    ComputePointsToKeep<Vector2f, LineDistance2D>(points, count, tolerance, outIndices);
}
