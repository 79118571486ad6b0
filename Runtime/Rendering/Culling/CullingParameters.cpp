#include "Runtime/Rendering/Culling/CullingParameters.h"

int32_t GetClampedCullingPlaneCount(const CullingParametersBase& parameters)
{
    // Scripts write the record, so a count outside the room for planes must not index past it.
    const int32_t count = parameters.m_CullingPlaneCount;
    if (count < 0)
        return 0;
    return count > kMaxCullingPlanes ? kMaxCullingPlanes : count;
}
