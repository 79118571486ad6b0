/*
 * Wraps a byte block or a stream source in a FileEntry by chaining objects: buffer, source,
 * handler, entry. The handler is built on a temporary entry first, so when an allocation fails the
 * caller's entry keeps what it had.
 */
#include "Runtime/FileSystem/MemoryFileEntry.h"

#include "Runtime/FileSystem/ContiguousStreamBuffer.h"
#include "Runtime/FileSystem/FileEntry.h"
#include "Runtime/FileSystem/FileSystemObjects.h"
#include "Runtime/FileSystem/MemoryStreamSource.h"
#include "Runtime/FileSystem/StreamSourceHandler.h"

void CreateMemoryFileEntry(FileEntry& entry, MemLabelIdentifier label, int32_t accessMode, void* data, uint64_t size, bool takeOwnership)
{
    ContiguousStreamBuffer* buffer = CreateRefCounted<ContiguousStreamBuffer>(label, data, size, takeOwnership);
    if (buffer == nullptr)
        return;
    MemoryStreamSource* source = NewFileSystemObject<MemoryStreamSource>(label, label, buffer, accessMode);
    // The source holds its own reference: it is the buffer's only holder from here on.
    buffer->Release();
    if (source != nullptr)
        MakeStreamSourceEntry(entry, label, source);
}

void MakeStreamSourceEntry(FileEntry& entry, MemLabelIdentifier label, StreamSource* source)
{
    FileEntry temporary;
    StreamSourceHandler* handler = NewFileSystemObject<StreamSourceHandler>(label, label, source, true);
    if (handler == nullptr)
    {
        // The source came with the call, and no handler exists to own it, so it is destroyed here.
        DeleteFileSystemObject(source, label);
        return;
    }
    temporary.SetHandlers(nullptr, handler);
    // Released only now that the new handler exists.
    entry.Release();
    entry.CopyFrom(temporary);
    temporary.Release();
}
