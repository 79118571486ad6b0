#pragma once
// Test helper: culling parameters whose planes are the slab |x| <= 10, enough to make a culling
// group's spheres visible or not by their x alone.
#include "Runtime/Rendering/Culling/CullingParameters.h"

inline CullingParameters CullingGroupSlabParameters()
{
    CullingParameters parameters{};
    parameters.m_CullingPlanes[0] = Plane(1.0f, 0.0f, 0.0f, 10.0f);
    parameters.m_CullingPlanes[1] = Plane(-1.0f, 0.0f, 0.0f, 10.0f);
    parameters.m_CullingPlaneCount = 2;
    return parameters;
}
