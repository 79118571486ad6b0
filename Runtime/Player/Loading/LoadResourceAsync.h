#pragma once
// The asynchronous resource load ("Resources.LoadAsync"): a LoadObjectsOperation over the
// dependency closures of the resources whose key matches a path, read in file order.
//
// Main thread.
#include "Runtime/Memory/Containers/StringFwd.h"

class LoadObjectsOperation;

/// Queues a load of every resource whose key matches `path` ('\' read as '/'; an empty path:
/// every resource), each followed by its dependency closure, and answers the operation with its
/// creation reference (the caller releases it). Without a resource index nothing is listed and the
/// operation completes with nothing to load.
LoadObjectsOperation* LoadResourceAsync(const core::string& path);
