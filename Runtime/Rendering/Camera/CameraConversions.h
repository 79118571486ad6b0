#pragma once
// Projecting world points to a camera's screen and back. Pure functions of the matrices and the
// pixel rect they are given: any thread.
struct RectInt;
class Matrix4x4f;
struct Vector3f;

/// `point` to screen pixels of `pixelRect` through the world-to-clip matrix, z the distance along
/// the view direction (the negated third column of cameraToWorld). False and the origin for a
/// point on the camera plane.
bool CameraProject(const Vector3f& point, const Matrix4x4f& cameraToWorld, const Matrix4x4f& worldToClip,
    const RectInt& pixelRect, Vector3f& out);
/// A screen point (z the distance along the view direction) back to the world through the inverse
/// world-to-clip matrix. False and the origin when it cannot be unprojected or lies on the camera
/// plane.
bool CameraUnProject(const Vector3f& screen, const Matrix4x4f& cameraToWorld, const Matrix4x4f& clipToWorld,
    const RectInt& pixelRect, Vector3f& out);
