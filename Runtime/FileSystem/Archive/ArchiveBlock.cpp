/*
 * Zeroes a new block table's hash and computes its stored size: three blocks give 50 bytes.
 */
#include "Runtime/FileSystem/Archive/ArchiveBlock.h"

#include <cstring>

ArchiveBlockTable::ArchiveBlockTable() : blocks(kMemFile)
{
    std::memset(hash, 0, sizeof(hash));
}

uint64_t ArchiveBlockTable::GetSerializedSize() const
{
    return kArchiveBlockTableHashSize + 4 + kArchiveBlockRecordSize * blocks.size();
}
