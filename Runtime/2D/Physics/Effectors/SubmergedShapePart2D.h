#pragma once
// The region of a fixture's shape that lies below a horizontal fluid surface: its area and world
// centroid, as the buoyancy effector turns them into buoyancy, flow and drag. Circles are cut
// exactly; polygons are cut along the surface line; a partly submerged capsule is cut as the
// rectangle that encloses it (its rounded ends would need a second kind of cut for little gain).
// Edges and chains have no area. Main thread.
#include "Runtime/2D/Solver/Common/SolverMath.h"

namespace solver2d
{
class b2Shape;
struct b2MassProperties;
} // namespace solver2d

/// A point counts as submerged only below the surface by more than this, so a shape resting on
/// the surface is dry.
constexpr float kSubmergedDepthTolerance = 1.1920929e-7f;

/// The submerged part of `shape` (body coordinates, body at `pose`) below the line y = `surface`.
/// `cachedMass` is the fixture's mass data: a fully submerged polygon or capsule takes its area and
/// centroid. Answers false for shapes without area (edges, chains); otherwise `area` (0 when dry)
/// and, when the area is not zero, the world `centroid`.
bool ComputeSubmergedPart2D(const solver2d::b2Shape& shape, const solver2d::b2MassProperties& cachedMass,
    const solver2d::b2Pose& pose, float surface, float& area, solver2d::b2Vec2& centroid);
