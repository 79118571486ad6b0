#pragma once
// An entry that reads a stream source the caller keeps: the archive code reads headers and node
// lists out of memory and of sources it does not own through the same routines as out of files.
#include "Runtime/Memory/MemoryLabels.h"

class FileEntry;
class StreamSource;

/// Binds the entry to the source without taking it: the content handler (under the label) goes
/// away when the accessor that opens the entry closes, the source stays with the caller.
bool MakeBorrowedSourceEntry(FileEntry& entry, MemLabelIdentifier label, StreamSource* source);
