/*
 * Turns an archive that arrives in pieces into an archive file, either copied byte for byte or
 * decoded and written again with another compression. Feed puts bytes into a shared buffer, and
 * Process, run by the caller or by a worker thread, reads the header from it, calls the listener
 * and moves the payload on to the one open output. Process can stop whenever input runs short,
 * since m_Processed records where the next call resumes. The order is Init, Feed as often as
 * needed, then Close; the output has to be opened from a listener callback, because opening needs
 * the header and Process fails without an output.
 */
#include "Runtime/FileSystem/Archive/ArchiveConverter.h"

#include <algorithm>

#include "Runtime/FileSystem/Archive/ArchiveErrors.h"
#include "Runtime/FileSystem/Archive/ArchiveConverterListener.h"
#include "Runtime/FileSystem/Archive/ArchiveFormat.h"
#include "Runtime/FileSystem/Archive/ArchiveReader.h"
#include "Runtime/FileSystem/Archive/ArchiveSourceEntry.h"
#include "Runtime/FileSystem/Archive/ArchiveWriter.h"
#include "Runtime/FileSystem/BlockingStreamBuffer.h"
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileSystemObjects.h"
#include "Runtime/FileSystem/MemoryStreamSource.h"
#include "Runtime/Memory/Compression/CompressionType.h"
#include "Runtime/Memory/Text/FormatString.h"

namespace
{
// A raw copy moves this many bytes per step.
constexpr uint64_t kRawCopyStep = 65536;
// A signature and the first header words must be present before the header is tried.
constexpr uint64_t kMinimumHeaderBytes = 12;
// Re-encoding into a streamed block without a chunk size moves this many bytes per step.
constexpr uint32_t kDefaultStreamStep = 131072;
// Level handed to the writer's compressor.
constexpr int32_t kConversionLevel = 1;
// The page size of the incoming buffer, for the page limit of threaded re-encoding.
constexpr uint64_t kIncomingPageSize = 32768;
// How long the worker waits before looking again when no new bytes are visible.
constexpr double kWorkerIdleSeconds = 0.001;
}

ArchiveConverter::ArchiveConverter()
    : m_Listener(nullptr)
    , m_Incoming(nullptr)
    , m_BytesReceived(0)
    , m_ReleasedPosition(0)
    , m_SourceStream(nullptr)
    , m_Reader(nullptr)
    , m_DirectoryEnd(0)
    , m_Processed(0)
    , m_Total(0)
    , m_HeaderRead(false)
    , m_DirectoryReported(false)
    , m_RawOutput(nullptr)
    , m_Writer(nullptr)
    , m_WorkBuffer(kMemFile)
    , m_ChunkSize(0)
    , m_Threaded(false)
    , m_Failed(false)
    , m_InputFinished(false)
{
}

ArchiveConverter::~ArchiveConverter()
{
    // The worker uses this object's members, so it has to be joined before they are destroyed.
    Cleanup();
}

void ArchiveConverter::Init(ArchiveConverterListener* listener, bool threaded)
{
    // Ends any earlier conversion first, which lets one converter be used for several archives in
    // turn.
    Cleanup();
    m_Listener = listener;
    m_Threaded = threaded;
    m_Incoming = CreateRefCounted<BlockingStreamBuffer>(kMemFile);
    if (m_Incoming == nullptr)
        return;
    // The buffer has no limit until a threaded re-encode opens its writer, so feeding does not
    // stall while the header is still incomplete.
    m_Incoming->SetUnbounded(true);
    // Without a worker nobody may ever wait: reads give what is visible and no more.
    m_Incoming->SetActive(threaded);
    m_SourceStream = NewFileSystemObject<MemoryStreamSource>(kMemFile, kMemFile, m_Incoming, kFileAccessRead);
    // The source stream holds the buffer from here on.
    m_Incoming->Release();
    // Without a source stream the release above gave up the only reference, so the pointer must
    // not be kept. Feed and Close take null as a converter that is not ready.
    if (m_SourceStream == nullptr)
        m_Incoming = nullptr;
}

void ArchiveConverter::Cleanup()
{
    // Deactivated before the join: a worker waiting inside a read for more bytes would otherwise
    // never get to see the quit flag.
    if (m_Incoming != nullptr)
        m_Incoming->SetActive(false);
    m_Worker.WaitForExit(true);
    // From here on the worker has ended, so nothing else uses the objects being deleted.
    DeleteFileSystemObject(m_RawOutput, kMemFile);
    m_RawOutput = nullptr;
    DeleteFileSystemObject(m_Writer, kMemFile);
    m_Writer = nullptr;
    if (m_Reader != nullptr)
    {
        m_Reader->CloseFile();
        m_Reader->Release();
        m_Reader = nullptr;
    }
    // Deleted after the reader, which reads through a borrowed entry for this stream. The incoming
    // buffer goes with it, which is why m_Incoming is only set to null.
    DeleteFileSystemObject(m_SourceStream, kMemFile);
    m_SourceStream = nullptr;
    m_Incoming = nullptr;
    m_WorkBuffer.clear();
    m_WorkBuffer.shrink_to_fit();
    m_BytesReceived = 0;
    m_ReleasedPosition = 0;
    m_DirectoryEnd = 0;
    m_Processed = 0;
    m_Total = 0;
    m_HeaderRead = false;
    m_DirectoryReported = false;
    m_Failed = false;
    m_InputFinished = false;
}

// ---------------------------------------------------------------------------------------------
// Queries

bool ArchiveConverter::NeedsConversion(int32_t targetCompression) const
{
    // Before the header is read the answer is false, which then means "not known yet" rather than
    // "can be copied as it is".
    return m_Reader != nullptr && ArchiveNeedsConversion(*m_Reader, targetCompression);
}

bool ArchiveNeedsConversion(const ArchiveReader& reader, int32_t targetCompression)
{
    // A source of unknown size cannot be copied byte for byte: nothing says where it ends.
    if (reader.GetHeader().totalSize == 0 && !reader.GetBlockTable().blocks.empty())
        return true;
    // One unsuitable block is enough to convert the whole archive, since a raw copy cannot change
    // single blocks.
    for (const ArchiveBlock& block : reader.GetBlockTable().blocks)
    {
        const int32_t type = block.GetCompressionType();
        if (targetCompression == kCompressionLz4)
        {
            // LZ4HC differs from LZ4 only in the compressor's effort; both decode the same way, so
            // either satisfies an LZ4 target.
            if (block.IsStreamed() || (type != kCompressionLz4 && type != kCompressionLz4HC))
                return true;
        }
        else if ((block.IsStreamed() && type != 0) || type != targetCompression)
        {
            return true;
        }
    }
    return false;
}

const ArchiveBlockTable* ArchiveConverter::GetBlockTable() const
{
    // The pointer leads into the reader, so it is valid only until the next Init or Cleanup.
    return IsHeaderRead() ? &m_Reader->GetBlockTable() : nullptr;
}

const ArchiveNodeList* ArchiveConverter::GetNodes() const
{
    // The directory may become readable later than the header, so this can still be null when
    // GetBlockTable is not.
    return IsHeaderRead() && m_Reader->IsDirectoryRead() ? &m_Reader->GetNodes() : nullptr;
}

uint64_t ArchiveConverter::GetSourceTotalSize() const
{
    return IsHeaderRead() ? m_Reader->GetHeader().totalSize : 0;
}

uint64_t ArchiveConverter::EstimateOutputSize() const
{
    if (!IsHeaderRead())
        return 0;
    // The payload is counted at its uncompressed size, the same figure Reencode works through, so
    // a compressed output normally ends up smaller.
    return m_Reader->GetPayloadSize() + m_Reader->GetHeader().GetHeaderSize() + m_Reader->GetBlockTable().GetSerializedSize()
        + GetNodeTableSerializedSize(m_Reader->GetNodes());
}

float ArchiveConverter::GetProgress() const
{
    // A zero total would divide by zero; an archive with nothing to process therefore stays at 0
    // even when it is done.
    if (!IsHeaderRead() || m_Total == 0)
        return 0.0f;
    // The unit depends on the output: uncompressed payload bytes when re-encoding, file bytes in a
    // raw copy. The relaxed load is enough because no other data is read on the strength of this
    // number.
    return float(m_Processed.load(std::memory_order_relaxed)) / float(m_Total);
}

void ArchiveConverter::SetThreadPriority(ThreadPriority priority)
{
    m_Worker.SetPriority(priority);
}

// ---------------------------------------------------------------------------------------------
// Output

bool ArchiveConverter::OpenArchiveFileForWriting(const char* path, int32_t targetCompression, uint32_t chunkSize)
{
    // One output per Init, and only after the header, because the block table decides between a
    // raw copy and a re-encode.
    if (m_RawOutput != nullptr || m_Writer != nullptr || !IsHeaderRead())
        return false;
    if (NeedsConversion(targetCompression))
    {
        m_ChunkSize = chunkSize;
        m_Writer = NewFileSystemObject<ArchiveWriter>(kMemFile);
        if (m_Writer == nullptr)
            return false;
        bool begun = m_Writer->Create(path, false);
        if (begun)
        {
            // A compressed target is cut into chunks that can be decoded separately; target 0 is
            // written as one streamed block.
            begun = targetCompression != 0 ? m_Writer->BeginChunkedBlock(targetCompression, kConversionLevel, chunkSize)
                                           : m_Writer->BeginStreamedBlock(0, kConversionLevel);
        }
        if (!begun)
        {
            // Removed again so that a later call is not refused because of a writer that never
            // began.
            DeleteFileSystemObject(m_Writer, kMemFile);
            m_Writer = nullptr;
            return false;
        }
        if (m_Threaded)
        {
            // The feeding thread waits once this much is buffered, so memory stays near it.
            const uint64_t window = std::max<uint64_t>(chunkSize, uint64_t(3) * m_Reader->GetBufferSizeHint());
            // The limit has to hold the compressed data of a whole block, because Reencode waits
            // for it while the feeder waits for room. With a chunk size of 131072 and a size hint
            // of 32768, the window is 131072 and the limit 262144 / 32768 + 2 = 10 pages. It is
            // raised before the bound takes effect, so the feeder never meets a smaller one.
            m_Incoming->RaisePageLimit(window * 2 / kIncomingPageSize + 2);
            m_Incoming->SetUnbounded(false);
        }
        return true;
    }
    m_RawOutput = NewFileSystemObject<FileAccessor>(kMemFile);
    if (m_RawOutput == nullptr || !m_RawOutput->OpenPath(path, kFileAccessWrite, 0))
    {
        ReportArchiveError(FormatString("Unable to open archive file for writing: '%s'", path));
        DeleteFileSystemObject(m_RawOutput, kMemFile);
        m_RawOutput = nullptr;
        return false;
    }
    // Replaces the payload size set with the header: a raw copy counts bytes of the whole file,
    // header and directory included.
    m_Total = m_Reader->GetHeader().totalSize;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Feeding and processing

int32_t ArchiveConverter::Feed(const void* bytes, uint64_t count)
{
    // After a failure nothing is written: the pipe may be full and nobody would make room.
    if (m_Incoming == nullptr || m_Failed.load(std::memory_order_acquire))
        return kArchiveConversionFailed;
    // In threaded mode this call may wait for the worker to make room.
    if (m_Incoming->WriteAt(0, count, bytes) != count)
        return kArchiveConversionFailed;
    m_BytesReceived += count;
    // Without a worker the conversion runs inside this call, and the caller gets its real state,
    // including the request for more input.
    if (!m_Threaded)
        return Process();
    // Checked again because the worker may have failed while the write above was waiting for room.
    if (m_Failed.load(std::memory_order_acquire))
        return kArchiveConversionFailed;
    if (!m_Worker.IsRunning())
    {
        // A worker that finished is joined before another one starts.
        m_Worker.WaitForExit(false);
        if (!m_Worker.Run(&ArchiveConverter::WorkerMain, this))
            return kArchiveConversionFailed;
    }
    // In threaded mode this says only that the bytes were accepted; whether the conversion
    // succeeded is known from Close.
    return kArchiveConversionComplete;
}

void* ArchiveConverter::WorkerMain(void* data)
{
    ArchiveConverter* converter = static_cast<ArchiveConverter*>(data);
    // Only a request for more input leads to another round; success and failure both end the
    // worker.
    while (!converter->m_Worker.IsQuitSignaled())
    {
        const int32_t result = converter->Process();
        if (result == kArchiveConversionFailed)
        {
            // Stored before the buffer is released, so that a feeder woken by the release finds
            // the flag already set.
            converter->m_Failed.store(true, std::memory_order_release);
            // A feeding thread waiting for room must go on and learn of the failure.
            converter->m_Incoming->ReleaseBefore(converter->m_Incoming->GetSize());
            break;
        }
        if (result == kArchiveConversionComplete)
            break;
        Thread::Sleep(kWorkerIdleSeconds);
    }
    return nullptr;
}

int32_t ArchiveConverter::Process()
{
    if (m_SourceStream == nullptr || m_Failed.load(std::memory_order_acquire))
        return kArchiveConversionFailed;
    if (!IsHeaderRead())
    {
        const int32_t result = TryReadSourceHeader();
        // kArchiveReadFailure stands here for "too few bytes so far" and is tried again on the
        // next call; other errors are final.
        if (result != kArchiveReadSuccess)
            return result == kArchiveReadFailure ? kArchiveConversionNeedsInput : kArchiveConversionFailed;
        if (m_Listener != nullptr && !m_Listener->OnHeaderRead(*this, *m_Reader))
            return kArchiveConversionFailed;
    }
    if (!m_DirectoryReported && m_Reader->IsDirectoryRead())
    {
        // Set before the callback, so that the directory is reported once whatever the listener
        // answers.
        m_DirectoryReported = true;
        if (m_Listener != nullptr && !m_Listener->OnDirectoryRead(*this, *m_Reader))
            return kArchiveConversionFailed;
    }
    // At most one of the two outputs exists, since opening refuses a second.
    if (m_RawOutput != nullptr)
        return CopyRaw();
    if (m_Writer != nullptr)
        return Reencode();
    return kArchiveConversionFailed;
}

int32_t ArchiveConverter::TryReadSourceHeader()
{
    // Works in two stages. The first parses just enough to learn where the directory ends, and
    // zero in m_DirectoryEnd means that this is still unknown; the second waits for that many
    // bytes and then builds the real reader. An incomplete first stage keeps nothing and starts
    // again from byte 0 when more has arrived.
    if (m_DirectoryEnd == 0 && m_SourceStream->Size() > kMinimumHeaderBytes)
    {
        if (!m_SourceStream->Seek(0, kFileSeekBegin))
            return kArchiveBadFormat;
        FileEntry entry;
        if (!MakeBorrowedSourceEntry(entry, kMemFile, m_SourceStream))
            return kArchiveBadFormat;
        FileAccessor accessor;
        if (!accessor.Open(entry, kFileAccessRead, 0))
            return kArchiveBadFormat;
        ArchiveHeader header;
        ArchiveBlockTable table;
        if (ReadArchiveHeaderSignature(accessor, header) != kArchiveReadSuccess)
            return kArchiveBadFormat;
        // "QueltArchive" sources are read as "QueltFS" headers and so refused.
        const int32_t result = header.IsWebOrRawSignature() ? ReadWebArchiveHeader(accessor, header, table)
                                                            : ReadQueltFSHeader(accessor, header);
        if (result != kArchiveReadSuccess)
            return result;
        m_DirectoryEnd = header.GetDirectoryEnd();
    }
    // With a directory end of 4096 and 3000 bytes received, this asks for more input, and later
    // calls skip the first stage.
    if (m_DirectoryEnd == 0 || m_SourceStream->Size() < m_DirectoryEnd)
        return kArchiveReadFailure;
    // The first stage moved the stream's position, and the reader has to start at the signature.
    if (!m_SourceStream->Seek(0, kFileSeekBegin))
        return kArchiveBadFormat;
    ArchiveReader* reader = NewArchiveReader(kMemFile);
    if (reader == nullptr)
        return kArchiveBadFormat;
    FileEntry entry;
    if (!MakeBorrowedSourceEntry(entry, kMemFile, m_SourceStream))
    {
        reader->Release();
        return kArchiveBadFormat;
    }
    const int32_t result = reader->ReadHeader(entry, 0, true);
    if (result != kArchiveReadSuccess)
    {
        // m_Reader is set only after a successful read, so a failed attempt drops its reader here
        // and the next one makes a new one.
        reader->Release();
        return result;
    }
    m_Reader = reader;
    m_ReleasedPosition = m_SourceStream->Position();
    m_Processed = 0;
    // Right for re-encoding; opening a raw output replaces it with the file size.
    m_Total = reader->GetPayloadSize();
    // Stored last and with release order: a thread that sees the flag with an acquiring load also
    // sees the reader and the totals set above.
    m_HeaderRead.store(true, std::memory_order_release);
    return kArchiveReadSuccess;
}

int32_t ArchiveConverter::CopyRaw()
{
    if (!m_WorkBuffer.resize_uninitialized(kRawCopyStep))
        return kArchiveConversionFailed;
    uint64_t processed = m_Processed.load(std::memory_order_relaxed);
    while (processed < m_Total)
    {
        // The last step is shorter: a total of 150000 is moved as 65536, 65536 and 18928 bytes.
        const uint64_t step = std::min(kRawCopyStep, m_Total - processed);
        uint64_t bytesRead = 0;
        // The copy begins at byte 0 although the header has been parsed already. That works
        // because no input is released before this loop does it.
        if (!m_SourceStream->ReadAt(processed, step, m_WorkBuffer.data(), bytesRead))
            return kArchiveConversionFailed;
        // No bytes at this position yet. During Close the same result means that the source ended
        // early, and the conversion fails.
        if (bytesRead == 0)
            return kArchiveConversionNeedsInput;
        uint64_t written = 0;
        if (!m_RawOutput->Write(bytesRead, m_WorkBuffer.data(), written) || written != bytesRead)
            return kArchiveConversionFailed;
        processed += bytesRead;
        // Advanced only after a full write, so a resumed call neither repeats nor skips bytes.
        m_Processed.store(processed, std::memory_order_relaxed);
        m_ReleasedPosition = processed;
        m_Incoming->ReleaseBefore(processed);
    }
    return kArchiveConversionComplete;
}

bool ArchiveConverter::SourceCoversPayload(uint64_t end)
{
    // A whole (non-streamed) block is decoded at once: its bytes must all be here first, or the
    // reader would take the missing rest for a damaged block. Streamed blocks take what there is.
    if (m_InputFinished.load(std::memory_order_acquire) || end == 0)
        return true;
    const dynamic_array<uint64_t>& offsets = m_Reader->GetUncompressedOffsets();
    const size_t blockCount = m_Reader->GetBlockTable().blocks.size();
    // Finds the block that holds the last wanted byte, end - 1. With blocks starting at 0 and 100,
    // an end of 100 looks up 99 and gives block 0; looking up 100 would give block 1 and wait for
    // data this step does not need.
    const size_t last = size_t(std::upper_bound(offsets.begin(), offsets.begin() + blockCount, end - 1) - offsets.begin()) - 1;
    if (m_Reader->GetBlockTable().blocks[last].IsStreamed())
        return true;
    // The entry after the block marks the end of its compressed data. With data starting at 64 and
    // compressed offsets 0, 40 and 90, block 1 needs 154 bytes of the source.
    const uint64_t needed = m_Reader->GetDataStart() + m_Reader->GetCompressedOffsets()[last + 1];
    return m_SourceStream->Size() >= needed;
}

int32_t ArchiveConverter::Reencode()
{
    // Both 0 and 0xFFFFFFFF mean that no usable chunk size was given. Otherwise the step equals
    // the chunk size, so the work buffer holds one chunk.
    const uint32_t step = m_ChunkSize != 0 && m_ChunkSize != 0xFFFFFFFF ? m_ChunkSize : kDefaultStreamStep;
    if (!m_WorkBuffer.resize_uninitialized(step))
        return kArchiveConversionFailed;
    uint64_t processed = m_Processed.load(std::memory_order_relaxed);
    while (processed < m_Total)
    {
        const uint64_t count = std::min<uint64_t>(step, m_Total - processed);
        // Asked before the read, because a whole block that is only partly here would come back as
        // an error instead of a request for input.
        if (!SourceCoversPayload(processed + count))
            return kArchiveConversionNeedsInput;
        uint64_t bytesRead = 0;
        if (!m_Reader->Read(processed, count, m_WorkBuffer.data(), bytesRead))
            return kArchiveConversionFailed;
        if (bytesRead == 0)
            return kArchiveConversionNeedsInput;
        if (!m_Writer->WriteData(m_WorkBuffer.data(), bytesRead))
            return kArchiveConversionFailed;
        processed += bytesRead;
        m_Processed.store(processed, std::memory_order_relaxed);
        // The reader has consumed the incoming bytes up to the stream's position.
        m_ReleasedPosition = m_SourceStream->Position();
        m_Incoming->ReleaseBefore(m_ReleasedPosition);
        // The directory may become readable only while the payload is being read, after the check
        // in Process has passed, so it is looked for after each step.
        if (!m_DirectoryReported && m_Reader->IsDirectoryRead())
        {
            m_DirectoryReported = true;
            if (m_Listener != nullptr && !m_Listener->OnDirectoryRead(*this, *m_Reader))
                return kArchiveConversionFailed;
        }
    }
    // Only the payload is complete here; the nodes are added and the writer finished in Close.
    return kArchiveConversionComplete;
}

// ---------------------------------------------------------------------------------------------
// Closing

bool ArchiveConverter::Close(uint32_t* crc)
{
    if (m_Incoming == nullptr)
        return false;
    // The order matters. The input is marked as finished and waiting is switched off first, so
    // that the worker cannot block in a read; then it is joined, and the Process call below
    // handles whatever is left on the calling thread.
    m_Incoming->FinishWriting();
    m_InputFinished.store(true, std::memory_order_release);
    m_Incoming->SetActive(false);
    m_Worker.WaitForExit(true);
    // If the worker had finished already, this returns at once because m_Processed equals m_Total.
    // A request for more input counts as failure, since none will come.
    if (Process() != kArchiveConversionComplete)
        return false;
    if (m_RawOutput != nullptr)
    {
        const bool closed = m_RawOutput->Close();
        // Deleted before the result is tested, so the accessor is gone whether or not closing
        // worked.
        DeleteFileSystemObject(m_RawOutput, kMemFile);
        m_RawOutput = nullptr;
        if (!closed)
        {
            ReportArchiveError(core::string("Failed to close archive file after conversion"));
            return false;
        }
        // A raw copy computes no checksum, so 0 here does not describe the file's contents.
        if (crc != nullptr)
            *crc = 0;
        return true;
    }
    // Without the directory there are no nodes to write, and the payload alone does not make a
    // complete archive.
    if (m_Writer == nullptr || !m_Reader->IsDirectoryRead())
        return false;
    // The output keeps the source's payload layout, so every node keeps its offset.
    for (const ArchiveNode& node : m_Reader->GetNodes())
        m_Writer->AddNode(node.path.c_str(), node.flags, node.offset, node.size);
    return m_Writer->Finish(crc);
}
