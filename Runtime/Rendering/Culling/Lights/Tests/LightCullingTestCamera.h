#pragma once
// The camera the light culling tests and benchmarks view their scenes with: at the origin, looking
// down -z through a 60° perspective from 0.3 to 100, every layer culled.
#include <cstring>

#include "Runtime/Math/Geometry/Frustum.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/Lights/LightCulling.h"

inline void SetForwardLightCullingCamera(float aspect, LightCullingCamera& camera, CullingParameters& parameters)
{
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, aspect, 0.3f, 100.0f);
    camera.m_DepthPlane = Plane(Vector3f(0.0f, 0.0f, -1.0f), 0.0f);
    camera.m_NearClip = 0.3f;
    camera.m_FarClip = 100.0f;
    camera.m_WorldToClip[0] = projection;
    camera.m_WorldToClip[1] = projection;
    std::memset(static_cast<void*>(&parameters), 0, sizeof(parameters));
    ExtractProjectionPlanes(projection, parameters.m_CullingPlanes);
    parameters.m_CullingPlaneCount = 6;
    parameters.m_CullingMask = 0xFFFFFFFFu;
}
