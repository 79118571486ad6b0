#pragma once
// The 2D physics manager's answer to the solver's question whether two fixtures may collide, asked
// for every new pair of overlapping fixture children and for every pair flagged for re-filtering.
// Fixtures all carry the solver's default category and mask: enabled state, body types, sensors,
// the layer collision matrix of the settings and the pairs scripts ignore decide instead.
// Main thread (inside the solver step).
#include "Runtime/2D/Solver/Dynamics/ContactEvents.h"

class IgnoredColliderPairs;

class Physics2DPairFilter : public solver2d::b2PairFilter
{
public:
    /// The table outlives the filter (the manager keeps it across worlds).
    explicit Physics2DPairFilter(const IgnoredColliderPairs& ignoredPairs) : m_IgnoredPairs(ignoredPairs) {}

    /// See ShouldCollide.
    bool AllowPair(solver2d::b2Fixture* fixtureA, solver2d::b2Fixture* fixtureB) override;
    /// Both colliders enabled; a pair of two non-dynamic bodies only through a sensor or a kinematic
    /// body with full kinematic contacts; layers that collide; not an ignored pair.
    bool ShouldCollide(const solver2d::b2Fixture* fixtureA, const solver2d::b2Fixture* fixtureB) const;

private:
    const IgnoredColliderPairs& m_IgnoredPairs;
};
