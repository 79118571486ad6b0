/*
 * Serves an entry's content calls from one StreamSource. Open puts the source pointer into the
 * entry's open-file word, and the transfer, seek and length calls then work through the entry,
 * while Size asks the handler's own pointer. Close is the end of the handler's life, so the entry
 * must be given a new content handler before it can be opened this way again.
 */
#include "Runtime/FileSystem/StreamSourceHandler.h"

#include "Runtime/FileSystem/EntryStreamSource.h"
#include "Runtime/FileSystem/FileEntry.h"
#include "Runtime/FileSystem/FileSystemObjects.h"
#include "Runtime/FileSystem/StreamSource.h"

StreamSourceHandler::StreamSourceHandler(MemLabelIdentifier label, StreamSource* source, bool ownsSource)
    : m_Label(label), m_Source(source), m_OwnsSource(ownsSource)
{
}

StreamSourceHandler::~StreamSourceHandler() = default;

bool StreamSourceHandler::Open(FileEntry& entry, int32_t, uint32_t)
{
    // The access mode and options are ignored; what may be read or written is left to the source.
    entry.SetOpenFile(m_Source);
    return true;
}

bool StreamSourceHandler::ReadAt(FileEntry& entry, uint64_t offset, uint64_t size, void* buffer, uint64_t& bytesRead)
{
    return ReadAtEntrySource(entry, offset, size, buffer, bytesRead);
}

bool StreamSourceHandler::Read(FileEntry& entry, uint64_t size, void* buffer, uint64_t& bytesRead)
{
    return ReadEntrySource(entry, size, buffer, bytesRead);
}

bool StreamSourceHandler::WriteAt(FileEntry& entry, uint64_t offset, uint64_t size, const void* data, uint64_t& bytesWritten)
{
    return WriteAtEntrySource(entry, offset, size, data, bytesWritten);
}

bool StreamSourceHandler::Write(FileEntry& entry, uint64_t size, const void* data, uint64_t& bytesWritten)
{
    return WriteEntrySource(entry, size, data, bytesWritten);
}

bool StreamSourceHandler::Seek(FileEntry& entry, int64_t offset, int32_t origin)
{
    return SeekEntrySource(entry, offset, origin);
}

uint64_t StreamSourceHandler::Position(FileEntry& entry)
{
    return GetEntrySourcePosition(entry);
}

bool StreamSourceHandler::SetLength(FileEntry& entry, uint64_t length)
{
    return SetEntrySourceLength(entry, length);
}

uint64_t StreamSourceHandler::Size(FileEntry& entry)
{
    // Asked before Open too (the entry's size), so the source is taken from the handler.
    return m_Source != nullptr ? m_Source->Size() : 0;
}

bool StreamSourceHandler::Close(FileEntry& entry)
{
    // Closing a borrowed source's entry succeeds without touching the source, which stays with its
    // owner.
    bool result = true;
    if (m_OwnsSource && m_Source != nullptr)
    {
        // The answer is kept before the source is destroyed, since it is returned at the very end.
        result = m_Source->Close();
        DeleteFileSystemObject(m_Source, m_Label);
    }
    // Both pointers are cleared while the handler still exists, so the entry keeps none to freed
    // objects.
    entry.SetOpenFile(nullptr);
    entry.SetContentHandler(nullptr);
    // Must come last: no member may be used after it, only the local result.
    DeleteFileSystemObject(this, m_Label);
    return result;
}
