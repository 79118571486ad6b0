#pragma once
// Stand-alone geometry queries of the kit on spheres, boxes and capsules at poses the caller
// gives: the distance of a point and the closest surface point, and the penetration of two
// volumes. No scene. Any thread (each call takes the kit lock).
#include "Runtime/Physics/Kit/KitTypes.h"

/// The distance from `point` to the geometry at `pose` (0 inside or on it) and, when outside,
/// the closest surface point. −1 for another geometry or input that is not finite.
float KitPointDistance(const Vector3f& point, const KitGeometry& geometry, const KitTransform& pose, Vector3f& closest);

/// Whether A at its pose overlaps B at its pose; when it does, the unit direction along which A
/// moves out of B and how far.
bool KitComputePenetration(Vector3f& direction, float& depth, const KitGeometry& geometryA, const KitTransform& poseA,
    const KitGeometry& geometryB, const KitTransform& poseB);
