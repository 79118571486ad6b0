#pragma once
// The screen rectangle of a light volume: the faces of a spot light's pyramid or a point light's box,
// cut by one plane (typically the camera's near plane), projected and clamped to the [-1, 1] square.
// Pure function on the caller's data, no allocation: any thread.
#include <cstdint>

class Matrix4x4f;
struct MinMaxAABB;
struct Plane;
struct Vector3f;

/// Most clipped vertices, over all faces, that CalculateProjectedBoundsOfClippedFaces keeps; a face is left
/// out once the room left is below twice its vertex count, its worst case (the light volumes need at most 30).
constexpr int kProjectedBoundsMaxClippedVertices = 128;

/// Grows `box` (initialised by the caller) by the projections through `matrix` of what remains of the
/// faces on the kept side of `plane`, then clamps its x and y to [-1, 1] (z is not clamped). `vertices`
/// holds the faces one after another, faceCounts[i] vertices for face i. A projected point with
/// |w| <= 1e-7 counts as the origin.
void CalculateProjectedBoundsOfClippedFaces(const Vector3f* vertices, const uint8_t* faceCounts, int faceCount, const Plane& plane,
                                            const Matrix4x4f& matrix, MinMaxAABB& box);

/// The same bounds for a volume wholly on the kept side of `plane`, from its distinct corners
/// `points` alone: nothing is clipped then, and every face vertex is one of the corners. False,
/// with `box` unchanged, when a corner lies behind the plane or its distance or projection is not
/// a number (the caller then clips the faces).
bool CalculateProjectedBoundsOfPointsInFront(const Vector3f* points, int count, const Plane& plane, const Matrix4x4f& matrix,
                                             MinMaxAABB& box);
