#pragma once
// The small steps that every archive form's read routines share: exact reads, skips and the
// check that a stored count fits in the bytes that remain.
#include <cstdint>

#include "Runtime/FileSystem/Archive/ArchiveNode.h"

class FileAccessor;
struct ArchiveHeader;

/// Reads exactly size bytes; false on a short or failed read.
bool ReadArchiveBytes(FileAccessor& accessor, void* buffer, uint64_t size);
/// Reads and drops exactly size bytes.
bool SkipArchiveBytes(FileAccessor& accessor, uint64_t size);
/// Whether at least size bytes remain after the accessor's position.
bool ArchiveBytesRemain(FileAccessor& accessor, uint64_t size);
/// The engine and player version texts, each with its NUL.
int32_t ReadArchiveVersionTexts(FileAccessor& accessor, ArchiveHeader& header);
/// The "QueltFS" node table: count, then offset, size, flags and path per node.
int32_t ReadQueltFSNodeTable(FileAccessor& accessor, ArchiveNodeList& nodes);
