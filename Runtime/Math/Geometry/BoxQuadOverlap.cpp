/*
 * Compares each listed box with the four lane boxes one after another in scalar code and stops at
 * the first overlap.
 */
#include "Runtime/Math/Geometry/BoxQuadOverlap.h"

#include <cmath>

namespace
{
bool QuadAxisOverlaps(float quadCentre, float quadExtent, float boxCentre, float boxExtent)
{
    // Centres 0 and 2.5 with extents 1 and 1.5 just touch and pass, as 2.5 <= 2.5; a NaN fails the
    // comparison.
    return std::fabs(quadCentre - boxCentre) <= quadExtent + boxExtent;
}
} // namespace

bool AnyBoxOverlapsBoxQuad(const QuadLanes3& quadCentres, const QuadLanes3& quadExtents, const CentreExtentBox* boxes,
    size_t count)
{
    if (boxes == nullptr)
        return false;
    for (size_t i = 0; i < count; ++i)
    {
        const CentreExtentBox& box = boxes[i];
        for (int lane = 0; lane < 4; ++lane)
        {
            // All three axes are read from the same lane, and the first separated axis ends the
            // test for that lane.
            if (QuadAxisOverlaps(quadCentres.x[lane], quadExtents.x[lane], box.centre[0], box.extent[0]) &&
                QuadAxisOverlaps(quadCentres.y[lane], quadExtents.y[lane], box.centre[1], box.extent[1]) &&
                QuadAxisOverlaps(quadCentres.z[lane], quadExtents.z[lane], box.centre[2], box.extent[2]))
                return true;
        }
    }
    return false;
}
