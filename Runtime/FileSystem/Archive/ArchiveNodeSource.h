#pragma once
// One node of an archive reader presented as a read-only file: the stream source that an open
// entry of the archive handler keeps. It holds a reference to the reader and one use of its file
// while open. One thread at a time, like every source.
#include <cstdint>

#include "Runtime/FileSystem/StreamSource.h"

class ArchiveReader;
struct ArchiveNode;

class ArchiveNodeSource final : public StreamSource
{
public:
    ArchiveNodeSource();
    /// Close.
    ~ArchiveNodeSource() override;

    /// Binds the reader and one of its nodes at position 0, takes a reference and the reader's
    /// OpenFile, whose answer it returns.
    bool Open(ArchiveReader* reader, const ArchiveNode* node);

    bool IsOpen() override;
    /// CloseFile and the reference dropped when bound; true.
    bool Close() override;
    /// Reads inside the node; false past its size. See: StreamSource.
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t& bytesRead) override;
    bool Read(uint64_t size, void* buffer, uint64_t& bytesRead) override;
    /// False: archives are read-only. See: StreamSource.
    bool WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t& bytesWritten) override;
    bool Write(uint64_t size, const void* data, uint64_t& bytesWritten) override;
    bool SetLength(uint64_t length) override;
    /// Targets at or past the node size are refused; from the end the target is size - offset.
    bool Seek(int64_t offset, int32_t origin) override;
    uint64_t Position() override;
    uint64_t Size() override;
    /// True. See: StreamSource.
    bool IsNativeSource() override;

    ArchiveReader* GetReader() const { return m_Reader; }
    const ArchiveNode* GetNode() const { return m_Node; }

private:
    ArchiveReader* m_Reader;
    const ArchiveNode* m_Node;
    uint64_t m_Position;
};
