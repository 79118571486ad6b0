#pragma once
// Entries over bytes that are no file: a caller's byte block, or any stream source. Such an entry
// has no path handler; a FileAccessor opens it once (the content handler then goes away), so the
// archive routines can run over memory. One thread at a time.
#include <cstdint>

#include "Runtime/Memory/MemoryLabels.h"

class FileEntry;
class StreamSource;

/// Binds the entry to a memory stream over the caller's bytes (owned, and freed under the label
/// with the buffer, when takeOwnership); the source opens in the access mode.
void CreateMemoryFileEntry(FileEntry& entry, MemLabelIdentifier label, int32_t accessMode, void* data, uint64_t size, bool takeOwnership);
/// Binds the entry to the source (allocated under the label; the entry's content handler owns
/// and destroys it when the file closes).
void MakeStreamSourceEntry(FileEntry& entry, MemLabelIdentifier label, StreamSource* source);
