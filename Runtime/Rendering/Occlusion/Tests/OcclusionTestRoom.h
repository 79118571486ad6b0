#pragma once
// A baked room for the back end's tests: an outer cell (z < 0) and a room cell (z > 0) joined by
// a small door portal in the wall at z = 0, and a camera in the outer cell looking along +z.
// Object 0 stands behind the door, object 1 in the room beside it (in the frustum, but not seen
// through the door), object 2 in the outer cell.
#include <cstring>
#include <vector>

#include "Runtime/Math/Geometry/Frustum.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Rendering/Culling/CullingParameters.h"
#include "Tests/ShaderFixtures/OcclusionBaker.h"

inline OcclusionBakeBox OcclusionTestBox(float x, float y, float z, float half)
{
    return {Vector3f(x - half, y - half, z - half), Vector3f(x + half, y + half, z + half)};
}

inline OcclusionBakeInput OcclusionTestRoomInput()
{
    OcclusionBakeInput input;
    input.cells = {{Vector3f(-10, -10, -10), Vector3f(10, 10, 0)}, {Vector3f(-10, -10, 0), Vector3f(10, 10, 10)}};
    input.objects = {{OcclusionTestBox(0, 0, 5, 0.5f), 0}, {OcclusionTestBox(8, 0, 5, 0.5f), 1},
        {OcclusionTestBox(3, 0, -2, 0.5f), 2}};
    input.portals = {{{Vector3f(-1, -1, -0.1f), Vector3f(1, 1, 0.1f)}, 0, 1, 3}};
    return input;
}

/// Culling parameters of a 90-degree camera at `position` looking along +z over `data`.
inline CullingParameters OcclusionTestCamera(const Vector3f& position, const void* data, void* portalState)
{
    CullingParameters parameters;
    std::memset(static_cast<void*>(&parameters), 0, sizeof(parameters));
    Matrix4x4f projection;
    projection.SetPerspective(90.0f, 1.0f, 0.3f, 100.0f);
    Matrix4x4f flip;
    flip.SetScale(Vector3f(1, 1, -1));
    Matrix4x4f translate;
    translate.SetTranslate(-position);
    parameters.m_CullingMatrix = projection * flip * translate;
    ExtractProjectionPlanes(parameters.m_CullingMatrix, parameters.m_CullingPlanes);
    parameters.m_CullingPlaneCount = 6;
    parameters.m_Position = position;
    parameters.m_OcclusionData = data;
    parameters.m_PortalState = portalState;
    return parameters;
}
