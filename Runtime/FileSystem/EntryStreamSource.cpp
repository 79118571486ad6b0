#include "Runtime/FileSystem/EntryStreamSource.h"

#include "Runtime/FileSystem/FileEntry.h"
#include "Runtime/FileSystem/StreamSource.h"

StreamSource* GetEntryStreamSource(const FileEntry& entry)
{
    return static_cast<StreamSource*>(entry.GetOpenFile());
}

bool ReadAtEntrySource(FileEntry& entry, uint64_t offset, uint64_t size, void* buffer, uint64_t& bytesRead)
{
    StreamSource* source = GetEntryStreamSource(entry);
    return source != nullptr && source->ReadAt(offset, size, buffer, bytesRead);
}

bool ReadEntrySource(FileEntry& entry, uint64_t size, void* buffer, uint64_t& bytesRead)
{
    StreamSource* source = GetEntryStreamSource(entry);
    return source != nullptr && source->Read(size, buffer, bytesRead);
}

bool WriteAtEntrySource(FileEntry& entry, uint64_t offset, uint64_t size, const void* data, uint64_t& bytesWritten)
{
    StreamSource* source = GetEntryStreamSource(entry);
    return source != nullptr && source->WriteAt(offset, size, data, bytesWritten);
}

bool WriteEntrySource(FileEntry& entry, uint64_t size, const void* data, uint64_t& bytesWritten)
{
    StreamSource* source = GetEntryStreamSource(entry);
    return source != nullptr && source->Write(size, data, bytesWritten);
}

bool SeekEntrySource(FileEntry& entry, int64_t offset, int32_t origin)
{
    StreamSource* source = GetEntryStreamSource(entry);
    return source != nullptr && source->Seek(offset, origin);
}

uint64_t GetEntrySourcePosition(FileEntry& entry)
{
    StreamSource* source = GetEntryStreamSource(entry);
    return source != nullptr ? source->Position() : 0;
}

bool SetEntrySourceLength(FileEntry& entry, uint64_t length)
{
    StreamSource* source = GetEntryStreamSource(entry);
    return source != nullptr && source->SetLength(length);
}
