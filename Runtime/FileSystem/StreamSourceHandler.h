#pragma once
// A content handler that serves one entry from one StreamSource: an entry with this content
// handler and no path handler is a memory entry that a FileAccessor reads and writes like a file.
// It serves one open: Close destroys the handler and leaves the entry without a content handler.
// One thread at a time, the entry's owner.
#include "Runtime/FileSystem/FileContentHandler.h"
#include "Runtime/Memory/MemoryLabels.h"

class StreamSource;

class StreamSourceHandler final : public FileContentHandler
{
public:
    /// label is the one this handler was allocated with; with ownsSource, Close destroys the source
    /// under the same label.
    StreamSourceHandler(MemLabelIdentifier label, StreamSource* source, bool ownsSource);
    ~StreamSourceHandler() override;

    /// Puts the source into the entry's open-file word; true. See: FileContentHandler.
    bool Open(FileEntry& entry, int32_t accessMode, uint32_t options) override;
    // The source's operation of the same name. See: FileContentHandler.
    bool ReadAt(FileEntry& entry, uint64_t offset, uint64_t size, void* buffer, uint64_t& bytesRead) override;
    bool Read(FileEntry& entry, uint64_t size, void* buffer, uint64_t& bytesRead) override;
    bool WriteAt(FileEntry& entry, uint64_t offset, uint64_t size, const void* data, uint64_t& bytesWritten) override;
    bool Write(FileEntry& entry, uint64_t size, const void* data, uint64_t& bytesWritten) override;
    bool Seek(FileEntry& entry, int64_t offset, int32_t origin) override;
    uint64_t Position(FileEntry& entry) override;
    bool SetLength(FileEntry& entry, uint64_t length) override;
    uint64_t Size(FileEntry& entry) override;
    /// Closes and destroys an owned source, then destroys this handler. See: FileContentHandler.
    bool Close(FileEntry& entry) override;

private:
    MemLabelIdentifier m_Label;
    StreamSource* m_Source;
    bool m_OwnsSource;
};
