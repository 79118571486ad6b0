#pragma once
// What the occlusion data asset, the portal binding and scene culling ask of the project's own
// occlusion back end beside its interface: counts of loaded data and the portal bit array.
// Loaded data comes from OcclusionCullingInterface::LoadOcclusionData; null reads as empty.
#include <cstdint>

/// The warning every refused blob reports, once per load.
constexpr const char* kOcclusionDeprecatedWarning =
    "Loading deprecated Occlusion Culling is not supported. Please rebake the occlusion culling data.";

/// Number of portals of loaded data (0 for null).
int32_t GetOcclusionPortalCount(const void* data);
/// The bake-time user index of a portal (renderer total + its index in its scene's portal
/// range); 0xFFFFFFFF outside the data or without user indices.
uint32_t GetOcclusionPortalUserIndex(const void* data, int32_t portal);
/// Number of clusters of loaded data (0 for null).
int32_t GetOcclusionClusterCount(const void* data);
/// A portal bit array for `portalCount` portals: (portalCount + 31) / 32 words under "Culling",
/// alignment 16, every bit set (open, the padding bits too). Null for no portals; the caller
/// frees it under "Culling".
uint32_t* AllocateOcclusionPortalState(int32_t portalCount);
