#pragma once
// Rays against spheres, capsules and boxes in double precision, by the closed forms, for tests
// that check the kit's queries against answers of their own rather than against Bullet's.
#include <algorithm>
#include <cmath>
#include <optional>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Physics/Kit/KitActor.h"
#include "Runtime/Physics/Kit/KitShape.h"

namespace kit_closed_forms
{
struct Vec
{
    double x = 0.0, y = 0.0, z = 0.0;
    double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
};

inline Vec operator+(const Vec& a, const Vec& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec operator-(const Vec& a, const Vec& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec operator*(const Vec& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double Dot(const Vec& a, const Vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec Cross(const Vec& a, const Vec& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline Vec Unit(const Vec& a) { return a * (1.0 / std::sqrt(Dot(a, a))); }
inline Vec FromFloat(const Vector3f& v) { return {v.x, v.y, v.z}; }
inline Vector3f ToFloat(const Vec& v) { return Vector3f(float(v.x), float(v.y), float(v.z)); }

// A rotation in double from the float quaternion the kit is given.
struct Turn
{
    Vec axis;
    double w = 1.0;
    explicit Turn(const Quaternionf& q)
    {
        const double length = std::sqrt(double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.w) * q.w);
        axis = Vec{q.x / length, q.y / length, q.z / length};
        w = q.w / length;
    }
    Vec Apply(const Vec& v) const
    {
        const Vec t = Cross(axis, v) * 2.0;
        return v + t * w + Cross(axis, t);
    }
    Vec Invert(const Vec& v) const
    {
        const Vec t = Cross(axis, v) * -2.0;
        return v + t * w + Cross(axis * -1.0, t);
    }
};

struct Answer
{
    double distance;
    Vec normal;
};

// Slabs in double: the entry of a ray from outside into a box at the origin.
inline std::optional<Answer> RayBox(const Vec& origin, const Vec& direction, const Vec& half)
{
    double enter = -INFINITY, exit = INFINITY;
    int face = -1;
    for (int axis = 0; axis < 3; ++axis)
    {
        if (direction[axis] == 0.0)
        {
            if (std::fabs(origin[axis]) > half[axis])
                return std::nullopt;
            continue;
        }
        double t1 = (-half[axis] - origin[axis]) / direction[axis];
        double t2 = (half[axis] - origin[axis]) / direction[axis];
        if (t1 > t2)
            std::swap(t1, t2);
        if (t1 > enter)
        {
            enter = t1;
            face = axis;
        }
        exit = std::min(exit, t2);
    }
    if (enter > exit || enter < 0.0)
        return std::nullopt;
    Vec normal;
    normal[face] = direction[face] > 0.0 ? -1.0 : 1.0;
    return Answer{enter, normal};
}

// The entry of a ray from outside into a sphere at `centre`.
inline std::optional<Answer> RaySphere(const Vec& origin, const Vec& direction, const Vec& centre, double radius)
{
    const Vec toCentre = centre - origin;
    const double along = Dot(toCentre, direction);
    const Vec across = toCentre - direction * along;
    const double left = radius * radius - Dot(across, across);
    if (left < 0.0 || along < 0.0)
        return std::nullopt;
    const double t = along - std::sqrt(left);
    if (t < 0.0)
        return std::nullopt;
    return Answer{t, Unit(origin + direction * t - centre)};
}

// The entry of a ray from outside into a capsule around the segment from `start` to `end`: the
// side by the cylinder, the ends by their spheres.
inline std::optional<Answer> RayCapsule(const Vec& origin, const Vec& direction, const Vec& start, const Vec& end, double radius)
{
    // From inside there is no entry.
    const Vec segment = end - start;
    const double along = std::clamp(Dot(origin - start, segment) / Dot(segment, segment), 0.0, 1.0);
    const Vec fromSegment = origin - (start + segment * along);
    if (Dot(fromSegment, fromSegment) <= radius * radius)
        return std::nullopt;
    std::optional<Answer> best;
    const auto keep = [&](const std::optional<Answer>& answer) {
        if (answer && (!best || answer->distance < best->distance))
            best = answer;
    };
    keep(RaySphere(origin, direction, start, radius));
    keep(RaySphere(origin, direction, end, radius));
    const Vec axis = Unit(end - start);
    const double length = std::sqrt(Dot(end - start, end - start));
    const Vec offset = origin - start;
    const Vec directionAcross = direction - axis * Dot(direction, axis);
    const Vec offsetAcross = offset - axis * Dot(offset, axis);
    const double a = Dot(directionAcross, directionAcross);
    const double b = Dot(offsetAcross, directionAcross);
    const double c = Dot(offsetAcross, offsetAcross) - radius * radius;
    if (a > 0.0 && c > 0.0 && b < 0.0 && b * b - a * c >= 0.0)
    {
        const double t = (-b - std::sqrt(b * b - a * c)) / a;
        const Vec at = offset + direction * t;
        const double onAxis = Dot(at, axis);
        if (onAxis >= 0.0 && onAxis <= length)
            keep(Answer{t, Unit(at - axis * onAxis)});
    }
    return best;
}

// A ray from outside against a sphere, capsule or box shape where its static actor puts it; the
// normal in the world.
inline std::optional<Answer> RayKitPrimitive(const KitShape& shape, const Vec& origin, const Vec& direction)
{
    const KitTransform actorPose = shape.GetActor()->GetGlobalPose();
    const KitTransform& localPose = shape.GetLocalPose();
    const Turn actorTurn(actorPose.q), localTurn(localPose.q);
    const Vec localOrigin = localTurn.Invert(actorTurn.Invert(origin - FromFloat(actorPose.p)) - FromFloat(localPose.p));
    const Vec localDirection = localTurn.Invert(actorTurn.Invert(direction));
    const KitGeometry& geometry = shape.GetGeometry();
    std::optional<Answer> answer;
    if (geometry.type == kKitGeometrySphere)
        answer = RaySphere(localOrigin, localDirection, Vec{}, geometry.radius);
    else if (geometry.type == kKitGeometryCapsule)
        answer = RayCapsule(localOrigin, localDirection, Vec{-geometry.halfHeight, 0.0, 0.0}, Vec{geometry.halfHeight, 0.0, 0.0}, geometry.radius);
    else if (geometry.type == kKitGeometryBox)
        answer = RayBox(localOrigin, localDirection, FromFloat(geometry.halfExtents));
    if (answer)
        answer->normal = actorTurn.Apply(localTurn.Apply(answer->normal));
    return answer;
}

} // namespace kit_closed_forms
