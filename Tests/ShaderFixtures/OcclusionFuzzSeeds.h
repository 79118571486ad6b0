#pragma once
// The seeds of the occlusion data fuzz target: baked blobs (a room with a door, the same in the
// other byte order, many portals, a grid of objects in clustered cells, no user indices, an old
// version) behind the target's camera and portal bytes and scene tables (one scene, two, and
// entries that overlap or run negative). Test programs and tools only.
#include <string>

/// Writes the seeds into `folder`. False with `error` set when a file could not be written.
bool WriteOcclusionFuzzSeeds(const std::string& folder, std::string& error);
