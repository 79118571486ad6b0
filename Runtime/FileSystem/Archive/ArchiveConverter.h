#pragma once
// Turns an archive that arrives piece by piece (a download) into an archive file with a chosen
// block compression while the bytes are still arriving: it reads the source header and tables as
// soon as enough bytes are present, tells its listener, then either copies the source byte for
// byte (when every block already has the wanted form) or decodes the payload with an
// ArchiveReader and re-encodes it with an ArchiveWriter.
//
//     converter.Init(&listener, true);            // listener opens the output in OnHeaderRead
//     while (downloading) converter.Feed(bytes, count);
//     converter.Close(&crc);
//     converter.Cleanup();
//
// Threads: Init, Feed, OpenArchiveFileForWriting (or the listener), Close and Cleanup on the
// feeding thread; in threaded mode the work and the listener calls run on the converter's worker.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/FileSystem/Archive/ArchiveNode.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class ArchiveConverterListener;
class ArchiveReader;
class ArchiveWriter;
class BlockingStreamBuffer;
class FileAccessor;
class MemoryStreamSource;
struct ArchiveBlockTable;

/// Results of Feed and of one processing step.
enum ArchiveConversionResult : int32_t
{
    kArchiveConversionComplete = 0,
    kArchiveConversionNeedsInput = 1,
    kArchiveConversionFailed = -1,
};

class ArchiveConverter
{
public:
    ArchiveConverter();
    /// Cleanup.
    ~ArchiveConverter();
    ArchiveConverter(const ArchiveConverter&) = delete;
    ArchiveConverter& operator=(const ArchiveConverter&) = delete;

    /// Prepares the incoming buffer; with threaded the work runs on a worker thread of its own.
    void Init(ArchiveConverterListener* listener, bool threaded);
    /// Takes the next bytes of the source. Not threaded: processes them and gives the step's
    /// result. Threaded: 0, or -1 once the worker failed.
    int32_t Feed(const void* bytes, uint64_t count);
    /// Opens the output once the source header is read (once): a raw copy when the source blocks
    /// already have the target form, else a re-encoding into chunks of chunkSize bytes.
    bool OpenArchiveFileForWriting(const char* path, int32_t targetCompression, uint32_t chunkSize);
    /// Ends the input, finishes the work and the output. The CRC-32 of the re-encoded payload when
    /// the writer gives one, else 0.
    bool Close(uint32_t* crc);
    /// Stops the worker and releases everything.
    void Cleanup();

    /// Whether the source must be decoded and re-encoded to reach the target compression.
    bool NeedsConversion(int32_t targetCompression) const;
    bool IsHeaderRead() const { return m_HeaderRead.load(std::memory_order_acquire); }
    /// The source's block table once the header is read, else null.
    const ArchiveBlockTable* GetBlockTable() const;
    /// The source's node list once complete, else null.
    const ArchiveNodeList* GetNodes() const;
    /// The source's total size once the header is read, else 0.
    uint64_t GetSourceTotalSize() const;
    /// Payload, header and table bytes of the source once the header is read, else 0.
    uint64_t EstimateOutputSize() const;
    uint64_t GetProcessedBytes() const { return m_Processed.load(std::memory_order_relaxed); }
    /// Processed / total once known, else 0.
    float GetProgress() const;
    void SetThreadPriority(ThreadPriority priority);

private:
    int32_t Process();
    int32_t TryReadSourceHeader();
    int32_t CopyRaw();
    int32_t Reencode();
    bool SourceCoversPayload(uint64_t end);
    static void* WorkerMain(void* converter);

    ArchiveConverterListener* m_Listener;
    BlockingStreamBuffer* m_Incoming;
    uint64_t m_BytesReceived;
    uint64_t m_ReleasedPosition;
    MemoryStreamSource* m_SourceStream;
    ArchiveReader* m_Reader;
    uint64_t m_DirectoryEnd;
    std::atomic<uint64_t> m_Processed;
    uint64_t m_Total;
    std::atomic<bool> m_HeaderRead;
    bool m_DirectoryReported;
    FileAccessor* m_RawOutput;
    ArchiveWriter* m_Writer;
    dynamic_array<uint8_t> m_WorkBuffer;
    uint32_t m_ChunkSize;
    Thread m_Worker;
    bool m_Threaded;
    std::atomic<bool> m_Failed;
    std::atomic<bool> m_InputFinished;
};

/// Whether the reader's blocks must be decoded and re-encoded to reach the target compression
/// (every block LZ4 or LZ4HC and none streamed for LZ4; every block of the type, or stored, else).
bool ArchiveNeedsConversion(const ArchiveReader& reader, int32_t targetCompression);
