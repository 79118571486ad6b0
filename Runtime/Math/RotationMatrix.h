#pragma once

// Rotation matrices built from angles, axes and directions. Pure functions, callable from any thread.
class Matrix3x3f;
struct Vector3f;

/// Ry·Rx·Rz of the angles (radians): the Euler matrix in the default order ZXY.
Matrix3x3f EulerToMatrix(const Vector3f& angles);
/// Rotation by angle radians about axis (Rodrigues); the axis is used as given, not normalised.
Matrix3x3f AxisAngleToMatrix(const Vector3f& axis, float angle);
/// Columns X, Y, Z mapping +Z to forward with +Y as close to up as possible. Writes the identity and
/// returns false when forward is zero or parallel to up; returns false leaving out untouched when the
/// basis is not orthonormal (non-finite input).
bool LookRotationToMatrix(const Vector3f& forward, const Vector3f& up, Matrix3x3f& out);
/// Rotation taking the unit vector from to the unit vector to; 180 degrees about a perpendicular axis
/// when they are opposite.
Matrix3x3f FromToRotationMatrix(const Vector3f& from, const Vector3f& to);
