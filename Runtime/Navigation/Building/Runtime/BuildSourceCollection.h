#pragma once
// Gathers the build sources of a scene, or of one hierarchy, for a runtime build: render meshes or
// physics colliders, then terrains, on a layer mask and optionally within bounds, with markups
// overriding the area of, or leaving out, whole hierarchies. Main thread.
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

struct AABB;
class Transform;

namespace NavBuild
{
struct NavMeshBuildMarkup;
struct NavMeshBuildSource;

/// Which geometry the sources are collected from.
enum BuildSourceGeometry : int32_t
{
    kBuildSourcesFromRenderMeshes = 0,
    kBuildSourcesFromPhysicsColliders = 1,
};

/// Replaces `outSources` with the sources of `root`'s hierarchy (null: the whole scene) on
/// `layerMask`, within `bounds` when `useBounds`, with area `defaultArea` unless a markup says
/// otherwise. False, with no sources, when colliders are asked for and no physics module is there.
bool CollectBuildSources(uint32_t layerMask, const AABB& bounds, Transform* root, bool useBounds, int32_t geometry,
    int32_t defaultArea, const NavMeshBuildMarkup* markups, size_t markupCount, dynamic_array<NavMeshBuildSource>& outSources);
} // namespace NavBuild
