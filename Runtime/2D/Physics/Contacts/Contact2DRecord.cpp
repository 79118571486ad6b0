/*
 * Finds a pair's point sets by linear scan and removes them without keeping order.
 */
#include "Runtime/2D/Physics/Contacts/Contact2DRecord.h"

Contact2DPointSet* Contact2DRecord::FindPointSet(const solver2d::b2Fixture* fixtureA, int32_t childA,
    const solver2d::b2Fixture* fixtureB, int32_t childB)
{
    for (Contact2DPointSet& set : points)
        if (set.fixtureA == fixtureA && set.fixtureB == fixtureB && set.childA == childA && set.childB == childB)
            return &set;
    return nullptr;
}

void Contact2DRecord::RemovePointSet(size_t index)
{
    // Skipped for the last set, which would only be copied onto itself.
    if (index + 1 < points.size())
        points[index] = points.back();
    points.pop_back();
}
