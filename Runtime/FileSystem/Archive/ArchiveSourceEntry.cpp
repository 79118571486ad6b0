/*
 * Rebinds a file entry to a stream source through a newly allocated handler.
 */
#include "Runtime/FileSystem/Archive/ArchiveSourceEntry.h"

#include "Runtime/FileSystem/FileEntry.h"
#include "Runtime/FileSystem/FileSystemObjects.h"
#include "Runtime/FileSystem/StreamSourceHandler.h"

bool MakeBorrowedSourceEntry(FileEntry& entry, MemLabelIdentifier label, StreamSource* source)
{
    StreamSourceHandler* handler = NewFileSystemObject<StreamSourceHandler>(label, label, source, false);
    // Runs before the null check, so a failed allocation also costs the entry its former binding.
    entry.Release();
    entry.Clear();
    if (handler == nullptr)
        return false;
    // Without a path handler, ArchiveReader keeps the entry open until destruction.
    entry.SetHandlers(nullptr, handler);
    return true;
}
