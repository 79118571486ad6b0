#pragma once
// The content operations of an open entry whose open-file word holds a StreamSource (memory
// files, archive nodes, streams bound to an entry): each passes the call to that source, and
// answers false (Position: 0) while the entry holds none. The entry's owner calls.
#include <cstdint>

class FileEntry;
class StreamSource;

/// The source in the entry's open-file word, or null.
StreamSource* GetEntryStreamSource(const FileEntry& entry);
bool ReadAtEntrySource(FileEntry& entry, uint64_t offset, uint64_t size, void* buffer, uint64_t& bytesRead);
bool ReadEntrySource(FileEntry& entry, uint64_t size, void* buffer, uint64_t& bytesRead);
bool WriteAtEntrySource(FileEntry& entry, uint64_t offset, uint64_t size, const void* data, uint64_t& bytesWritten);
bool WriteEntrySource(FileEntry& entry, uint64_t size, const void* data, uint64_t& bytesWritten);
bool SeekEntrySource(FileEntry& entry, int64_t offset, int32_t origin);
uint64_t GetEntrySourcePosition(FileEntry& entry);
bool SetEntrySourceLength(FileEntry& entry, uint64_t length);
