/*
 * Gives each prepared source an axis-aligned box in the space its matrix maps to, and keeps the
 * geometry references of source lists balanced. Copying a list takes one reference per entry and
 * releasing a list returns them, so two states can share geometry and be released in either order.
 */
#include "Runtime/Navigation/Building/Runtime/NavMeshBuildState.h"

#include <cmath>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"

namespace NavBuild
{
bool ComputePreparedSourceBounds(PreparedSource& source)
{
    if (source.kind == kPreparedSourceMesh)
    {
        const AABB local(Vector3f(source.geometryCentre[0], source.geometryCentre[1], source.geometryCentre[2]),
            Vector3f(source.geometryExtent[0], source.geometryExtent[1], source.geometryExtent[2]));
        AABB bounds;
        TransformAABBByCorners(local, source.matrix, bounds);
        const Vector3f low = bounds.GetMin(), high = bounds.GetMax();
        source.boundsMin[0] = low.x;
        source.boundsMin[1] = low.y;
        source.boundsMin[2] = low.z;
        source.boundsMax[0] = high.x;
        source.boundsMax[1] = high.y;
        source.boundsMax[2] = high.z;
        return true;
    }
    if (source.kind < kPreparedSourceBox || source.kind > kPreparedSourceModifierBox)
        return false;
    const float* m = source.matrix.m_Data;
    const float h[3] = {source.size[0] * 0.5f, source.size[1] * 0.5f, source.size[2] * 0.5f};
    for (int32_t k = 0; k < 3; ++k)
    {
        // Elements 0, 4 and 8 plus k are the k components of the three matrix axes, so the
        // absolute sum is the half width of the rotated box. A 2 × 2 × 2 box turned 45 degrees
        // about y gets 0.707 + 0 + 0.707 = 1.414 along x.
        const float extent = std::fabs(h[0] * m[k]) + std::fabs(h[1] * m[4 + k]) + std::fabs(h[2] * m[8 + k]);
        source.boundsMin[k] = m[12 + k] - extent;
        source.boundsMax[k] = m[12 + k] + extent;
    }
    return true;
}

void CopyPreparedSources(const NavMeshBuildState& from, NavMeshBuildState& to)
{
    for (const PreparedSource& source : from.sources)
    {
        if (source.geometry != nullptr)
            source.geometry->AddRef();
        to.sources.push_back(source);
    }
}

void ReleaseSources(NavMeshBuildState& state)
{
    for (PreparedSource& source : state.sources)
        if (source.geometry != nullptr)
        {
            source.geometry->Release();
            source.geometry = nullptr;
        }
    state.sources.clear();
}
} // namespace NavBuild
