#pragma once

// Pure function, callable from any thread.
struct Vector3f;

/// Area of the 3D triangle a, b, c: half the length of (b - a) × (c - a).
float TriangleArea(const Vector3f& a, const Vector3f& b, const Vector3f& c);
