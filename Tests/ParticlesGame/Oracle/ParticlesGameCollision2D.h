#pragma once
// The 2D world as the particles game's particles meet it, for its oracle: a particle's circle
// moving along its step against the static 2D colliders on the world's x, y plane, stopped by the
// time of impact at the target distance the 2D solver's conservative advancement aims for, then
// pushed out of the collider by the contact's position correction, in double precision.
#include "Tests/ParticlesGame/Oracle/ParticlesGameOracle.h"
#include "Tests/ParticlesGame/ParticlesGameTable.h"

/// One step of a particle (in its emitter's space, which is not turned) against the system's 2D
/// box and circle: after it moved from `before` to `place` with `motion` (its velocity and its
/// animated velocity), the nearest time of impact of its circle of `radius` along the step; at a
/// hit the contact, pushed out by the position correction, turns the rest of the step and the
/// motion back off the surface by the bounce, and `velocity` becomes what is left of the motion
/// without `animated`. Answers what it hit.
ParticlesGameCollider ParticlesGameCollideWith2D(const ParticlesGameSystem& system, double radius, const double before[3],
    const double motion[3], const double animated[3], double place[3], double velocity[3]);
