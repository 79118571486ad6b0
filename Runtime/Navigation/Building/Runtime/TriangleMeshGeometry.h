#pragma once
// Shared geometry made from a plain triangle list, for build sources that do not come from a
// mesh object: the navigation tool's text scenes and the build's tests and fuzzing.
#include <cstdint>

struct SharedMeshGeometry;

namespace NavBuild
{
/// A geometry (one reference, released with Release) of `vertexCount` positions (three floats
/// each) and one triangle sub-mesh of `indexCount` 16-bit indices; null when there are more than
/// 65536 vertices or the index count is not a multiple of 3.
SharedMeshGeometry* CreateTriangleMeshGeometry(const float* positions, uint32_t vertexCount, const uint16_t* indices,
    uint32_t indexCount);
} // namespace NavBuild
