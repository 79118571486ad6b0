#pragma once
// Destroys objects given by instance ID, in groups of kMaxDestroyObjectGroupSize: each group's IDs
// are resolved through the instance-ID map before the registry lock is taken (an ID no longer
// there is skipped; nothing is loaded), then the group is destroyed under one lock. Unlike
// DestroyObjectBatch this leaves the persistent identity in place: the stored-object manager still
// maps the ID to its file, so an unloaded asset can be loaded again under the same ID. Main thread.
#include <cstddef>
#include <cstdint>

/// Destroys the registered objects among the IDs, in order. The IDs are distinct (one object
/// resolved twice within a group would be freed twice).
void DestroyObjectsByInstanceID(const int32_t* instanceIDs, size_t count);
