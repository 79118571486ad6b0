#pragma once
// A managed runtime's stream object read as a read-only file. Bytes are fetched through the
// scripting layer (ScriptingCallServices.h) one chunk at a time into a managed byte array that is
// made once and pinned by a strong handle, so the many small reads of an archive reader cost few
// managed calls: sequential reads seek the managed stream once and then only read.
//
//     FileEntry entry;
//     CreateManagedStreamFile(entry, kMemFile, stream, domain, 0, streamHandle);
//     FileAccessor file;
//     file.Open(entry, kFileAccessRead, 0);
//
// One thread at a time (any thread: each managed call attaches the calling thread to the domain).
#include <cstdint>

#include "Runtime/FileSystem/ManagedStream/ScriptingCallServices.h"
#include "Runtime/FileSystem/StreamSource.h"
#include "Runtime/Memory/MemoryLabels.h"

class FileEntry;

class ManagedStreamFile final : public StreamSource
{
public:
    /// Bytes asked of the stream per refill when the creator gives 0.
    static constexpr int32_t kDefaultReadBufferSize = 32768;

    /// Takes over the stream handle; a read buffer size of 0 means kDefaultReadBufferSize.
    ManagedStreamFile(ScriptingObjectPtr stream, ScriptingDomain* domain, int32_t readBufferSize, ScriptingGCHandle streamHandle);
    /// Releases both handles.
    ~ManagedStreamFile() override;
    ManagedStreamFile(const ManagedStreamFile&) = delete;
    ManagedStreamFile& operator=(const ManagedStreamFile&) = delete;

    /// The stream handle is not empty. See: StreamSource.
    bool IsOpen() override;
    /// Releases both handles; true. See: StreamSource.
    bool Close() override;
    /// Served from the held chunk, refilling it from the stream as needed; true when any byte was
    /// read. See: StreamSource.
    bool ReadAt(uint64_t offset, uint64_t size, void* destination, uint64_t& bytesRead) override;
    bool Read(uint64_t size, void* destination, uint64_t& bytesRead) override;
    /// Writing is not supported: false. See: StreamSource.
    bool WriteAt(uint64_t offset, uint64_t size, const void* data, uint64_t& bytesWritten) override;
    bool Write(uint64_t size, const void* data, uint64_t& bytesWritten) override;
    bool SetLength(uint64_t length) override;
    /// Moves the position only (a target before 0 becomes 0; an unknown origin keeps it); true.
    /// See: StreamSource.
    bool Seek(int64_t offset, int32_t origin) override;
    uint64_t Position() override;
    /// The stream's length, asked once (again while it is 0). See: StreamSource.
    uint64_t Size() override;
    /// False. See: StreamSource.
    bool IsNativeSource() override;

    /// Reads up to count bytes of the stream into the read buffer; its first byte, or null at the
    /// end of the stream or on failure.
    uint8_t* ReadChunk(int32_t count, int32_t& bytesRead);
    /// Moves the stream to the offset from its start; newPosition gets where it stands (all bits
    /// set on failure).
    bool SeekStream(uint64_t offset, uint64_t& newPosition);
    /// Moves the stream from the engine origin (FileSeekOrigin).
    bool SeekStreamWithOrigin(int64_t offset, int32_t origin, uint64_t& newPosition);
    /// The stream's length; 0 when the call fails.
    uint64_t GetStreamLength();
    /// Makes the read buffer when there is none; false when it cannot be made.
    bool EnsureReadBuffer();
    /// Makes the read buffer and its handle.
    void AllocateReadBuffer();
    /// One refill at the offset (seeking first unless the stream stands there).
    bool FillBufferAt(uint64_t offset);
    /// Copies from the held chunk at the offset; the bytes copied, 0 when it does not hold it.
    uint64_t ReadFromBuffer(uint64_t offset, uint64_t count, void* destination);

private:
    void ReleaseHandles();
    bool CallSeek(int64_t offset, int32_t managedOrigin, uint64_t& newPosition);

    ScriptingObjectPtr m_Stream;
    ScriptingGCHandle m_StreamHandle;
    ScriptingObjectPtr m_ReadBuffer;
    ScriptingGCHandle m_ReadBufferHandle;
    int32_t m_ReadBufferSize;
    uint8_t* m_Chunk;
    uint64_t m_ChunkStart;
    int64_t m_ChunkLength;
    uint64_t m_Position;
    uint64_t m_CachedSize;
    ScriptingDomain* m_Domain;
};

/// Binds the entry to a new managed stream file over the stream (allocated under the label; the
/// entry's content handler owns it and destroys it when the file closes).
void CreateManagedStreamFile(FileEntry& entry, MemLabelIdentifier label, ScriptingObjectPtr stream, ScriptingDomain* domain,
    int32_t readBufferSize, ScriptingGCHandle streamHandle);
