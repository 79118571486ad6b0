#pragma once
// The manager's record of one file index: the open serialized file (or none), what survives its
// closing, and how the last attempt to open it ended. A new entry is all zeros.
//
// Threads: guarded by the stored-object manager's main mutex.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

class SerializedFile;

struct StreamEntry
{
    /// The open file, holding one reference; null while closed.
    SerializedFile* file;
    /// The largest local path ID the file's object table had over every opening.
    int64_t highestLocalID;
    /// Local IDs of this file's objects destroyed at run time (label Serialization); null until
    /// the first one. They no longer count as available from the file.
    dynamic_array<int64_t>* destroyedLocalIDs;
    /// The result of the last open attempt (SerializedFileOpenResult); 0 before any.
    int32_t openResult;
};
