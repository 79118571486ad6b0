#pragma once
// Lists the nodes of an archive below a path prefix as file listing records.
#include <cstdint>

#include "Runtime/FileSystem/Archive/ArchiveNode.h"
#include "Runtime/FileSystem/FileListingEntry.h"

/// Appends a record per node whose path begins with the prefix (every node for an empty one),
/// dropping those the listing filter flags reject by their last path component. Nodes under one
/// prefix are expected to lie together: the walk ends at the first node after them. True.
bool ListArchiveNodes(const ArchiveNodeList& nodes, const char* prefix, FileListing& listing, uint32_t filterFlags);
