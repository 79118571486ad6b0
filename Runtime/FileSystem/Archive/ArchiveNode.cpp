#include "Runtime/FileSystem/Archive/ArchiveNode.h"

namespace
{
// Offset, size, flags and the path's NUL.
constexpr uint64_t kNodeRecordFixedBytes = 8 + 8 + 4 + 1;
}

uint64_t GetNodeTableSerializedSize(const ArchiveNodeList& nodes)
{
    uint64_t size = 4;
    for (const ArchiveNode& node : nodes)
        size += kNodeRecordFixedBytes + node.path.size();
    return size;
}
