#pragma once

// Pure function, callable from any thread.
struct Vector3f;

/// A unit vector perpendicular to n, in the plane of the two axes along which n is largest; NaN for a zero n.
Vector3f PerpendicularUnitVector(const Vector3f& n);
