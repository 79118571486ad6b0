#pragma once
// A named file of an archive: a byte range of the payload.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"

/// Node flags the system gives a meaning to; the others are kept as the writer's caller gave them.
enum ArchiveNodeFlags : uint32_t
{
    /// A folder: size 0, no data.
    kArchiveNodeFolder = 1,
    /// The node holds a serialized file.
    kArchiveNodeSerializedFile = 4,
};

struct ArchiveNode
{
    /// Payload position of the first byte.
    uint64_t offset = 0;
    uint64_t size = 0;
    uint32_t flags = 0;
    core::string path;
};

/// A node relocates like the string it holds.
template<>
struct IsByteRelocatable<ArchiveNode> : std::true_type
{
};

using ArchiveNodeList = dynamic_array<ArchiveNode>;

/// Bytes the nodes take in the "QueltFS" directory: 4 + (21 + path length) per node.
uint64_t GetNodeTableSerializedSize(const ArchiveNodeList& nodes);
