#pragma once
// The triangles a prepared source contributes to a tile: the mesh-like geometry's sub-meshes, or
// the shapes' own triangulations (box, sphere, capsule), in the asset's local space. Any thread:
// it only reads the source and its shared geometry.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

namespace NavBuild
{
struct PreparedSource;

/// Replaces `vertices` (three floats each) and `triangles` (three vertex indices each) with the
/// source's triangles under its matrix, wound so that a mirroring matrix keeps their facing.
/// Geometry that fails its own checks, and lines or points, add nothing.
void CollectSourceTriangles(const PreparedSource& source, dynamic_array<float>& vertices, dynamic_array<int32_t>& triangles);
} // namespace NavBuild
