#pragma once

// Rotation of a general (scaled, sheared) transform. Pure function, callable from any thread.
class Matrix4x4f;
struct Quaternionf;

/// Rotation R of the polar decomposition A = R·S of m's upper-left 3x3; scale, shear and a negative
/// scale are removed, so the result is always a proper rotation. A zero matrix gives an arbitrary rotation.
Quaternionf ExtractRotation(const Matrix4x4f& m);
