#pragma once
// The records scripts and scenes describe a runtime build with: one source per piece of geometry
// or shape (the layout is shared with the managed side) and the markups that override the area of,
// or leave out, a whole hierarchy when sources are collected.
#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"

namespace NavBuild
{
/// What a build source describes.
enum NavMeshBuildSourceShape : int32_t
{
    kBuildSourceMesh = 0,
    kBuildSourceTerrain = 1,
    kBuildSourceBox = 2,
    kBuildSourceSphere = 3,
    kBuildSourceCapsule = 4,
    kBuildSourceModifierBox = 5,
};

struct NavMeshBuildSource
{
    /// Source space to world space.
    Matrix4x4f transform = Matrix4x4f::identity;
    /// Boxes, spheres, capsules and modifier boxes.
    float size[3] = {0.0f, 0.0f, 0.0f};
    int32_t shape = kBuildSourceMesh;
    int32_t area = 0;
    /// The mesh of a mesh source, the terrain data of a terrain; 0 for shapes.
    int32_t sourceObjectID = 0;
    /// The component the source came from.
    int32_t componentID = 0;
};
static_assert(sizeof(NavMeshBuildSource) == 92, "the managed side reads sources as 92-byte records");

struct NavMeshBuildMarkup
{
    int32_t overrideArea = 0; // non-zero: `area` replaces the default
    int32_t area = 0;
    int32_t ignoreFromBuild = 0; // non-zero: the hierarchy is left out
    /// The Transform the markup applies to, with everything below it.
    int32_t rootInstanceID = 0;
};
static_assert(sizeof(NavMeshBuildMarkup) == 16, "the managed side passes markups as 16-byte records");
} // namespace NavBuild
