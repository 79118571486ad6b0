#pragma once

// Normalisation, orthonormalisation and moving or rotating of Vector3f values. Pure functions or in-place
// edits of the caller's vectors; no shared state, callable from any thread.
struct Vector3f;

/// Unit vector of v robust against overflow and underflow; (0, 1, 0) when every component is at most 1e-5.
Vector3f NormalizeRobust(const Vector3f& v);
/// As above with the given per-component tolerance; inverseLength receives 1/|v| (0 for the fallback).
Vector3f NormalizeRobust(const Vector3f& v, float& inverseLength, float tolerance);
/// Makes u unit and v unit and perpendicular to u.
void OrthoNormalize(Vector3f& u, Vector3f& v);
/// Makes u, v, w an orthonormal set in that order of priority.
void OrthoNormalize3(Vector3f& u, Vector3f& v, Vector3f& w);
/// current moved towards target by at most maxDistanceDelta; a negative delta moves away.
Vector3f MoveTowards(const Vector3f& current, const Vector3f& target, float maxDistanceDelta);
/// current turned towards target by at most maxRadiansDelta, its length moved by at most maxMagnitudeDelta.
Vector3f RotateTowards(const Vector3f& current, const Vector3f& target, float maxRadiansDelta, float maxMagnitudeDelta);
/// Spherical interpolation of direction and linear interpolation of length; t is not clamped.
Vector3f SlerpVector3(const Vector3f& a, const Vector3f& b, float t);
