#pragma once
// Four centre/extent boxes side by side, a lane each (structure of arrays), and the test of all
// four against a list of boxes with four-wide arithmetic: the block rejection of particle queries.
// Pure functions: any thread.
#include <cstddef>

struct AABB;

/// Lane i's box: centre (centreX[i], centreY[i], centreZ[i]), extent likewise.
struct alignas(16) AABBLanes
{
    float centreX[4];
    float centreY[4];
    float centreZ[4];
    float extentX[4];
    float extentY[4];
    float extentZ[4];
};

/// True as soon as one lane's box overlaps one of the `count` boxes (|c1 − c2| ≤ e1 + e2 on every
/// axis, touching included); false when none does, or `count` is 0. A NaN never overlaps.
bool AnyLaneOverlapsAABB(const AABBLanes& lanes, const AABB* boxes, size_t count);
