#pragma once
// One listed file or folder, and the filter rules every handler applies when it lists.
#include <cstdint>

#include "Runtime/FileSystem/FileModes.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Values/DateTime.h"

/// One record of a listing: the full path (folder, "/" and name) and what the handler knows of it.
struct FileListingEntry
{
    char m_Path[kFilePathBufferSize];
    DateTime m_ModificationTime;
    bool m_IsDirectory;
    bool m_IsSymbolicLink;
    /// The name begins with ".".
    bool m_IsHidden;
};

/// A listing; the caller picks its memory label.
using FileListing = dynamic_array<FileListingEntry>;

/// True when the filter flags drop a record with this name (the text after its last "/").
bool IsDroppedByListingFilter(const char* name, bool isDirectory, bool isHidden, uint32_t filterFlags);

/// Appends a record for prefix + name (either may be empty) and returns it, or null after an error
/// report when the path would pass kMaxFilePathLength (such a record is never cut short). Any
/// thread, one listing per thread.
FileListingEntry* AppendListingEntry(FileListing& listing, const char* prefix, const char* name);
