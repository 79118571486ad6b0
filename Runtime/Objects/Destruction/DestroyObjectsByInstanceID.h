#pragma once
// Destroys objects given by instance ID, in groups of kMaxDestroyObjectGroupSize: each group's IDs
// are resolved through the instance-ID map before the registry lock is taken (an ID no longer
// there is skipped; nothing is loaded), then the group is destroyed under one lock. Unlike
// DestroyObjectBatch this leaves the persistent identity in place: the stored-object manager still
// maps the ID to its file, so an unloaded asset can be loaded again under the same ID. Main thread.
#include <cstddef>
#include <cstdint>

/// Destroys the registered objects among the IDs, in order. An ID given more than once, or one
/// whose object an earlier destruction took with it, is skipped once its object is gone.
void DestroyObjectsByInstanceID(const int32_t* instanceIDs, size_t count);
