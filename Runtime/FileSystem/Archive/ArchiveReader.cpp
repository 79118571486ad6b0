#include "Runtime/FileSystem/Archive/ArchiveReader.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/FileSystem/Archive/ArchiveCachedBlock.h"
#include "Runtime/FileSystem/Archive/ArchiveErrors.h"
#include "Runtime/FileSystem/Archive/ArchiveFormat.h"
#include "Runtime/FileSystem/Archive/ArchiveSourceEntry.h"
#include "Runtime/FileSystem/ContiguousStreamBuffer.h"
#include "Runtime/FileSystem/FileSystemObjects.h"
#include "Runtime/FileSystem/MemoryFileEntry.h"
#include "Runtime/FileSystem/MemoryStreamSource.h"
#include "Runtime/FileSystem/PagedStreamBuffer.h"
#include "Runtime/Memory/Compression/CompressionFactory.h"
#include "Runtime/Memory/Compression/CompressionType.h"
#include "Runtime/Memory/Compression/Decompressor.h"
#include "Runtime/Memory/Text/FormatString.h"

namespace
{
// Streamed blocks are decoded in windows of this size, from input read in pieces of this size.
constexpr uint32_t kStreamWindowSize = 65536;
// The starting buffer-size hint, raised by larger non-streamed blocks.
constexpr uint32_t kDefaultBufferSizeHint = 65536;
// Directories up to this size are read on the stack.
constexpr uint64_t kStackDirectorySize = 2000;
// "QueltWeb" payloads: 5 LZMA property bytes, then an 8-byte length that the stream does not hold.
constexpr uint64_t kLzmaPropertyBytes = 5;
constexpr uint64_t kLzmaLengthBytes = 8;
// How long a reader waiting for another thread's load of a block sleeps between looks.
constexpr double kLoadWaitSeconds = 0.01;
// Collected "QueltWeb" payload bytes are kept in pages of this size.
constexpr uint64_t kCollectorPageSize = 8192;

// Load status: done, nothing more could be read, no decoder or bad data, the file read failed.
constexpr int32_t kLoadDone = 0;
constexpr int32_t kLoadNoProgress = 1;
constexpr int32_t kLoadDecodeFailed = -1;
constexpr int32_t kLoadReadFailed = -2;

// An LZ4 block grows by at most 255 times when decoded (plus a few bytes of its last sequence).
constexpr uint64_t kLz4MaxExpansion = 255;
constexpr uint64_t kLz4ExpansionSlack = 16;

// An LZMA stream grows by less than 7,100 times: its densest symbol, a longest repeat of the last
// distance, takes 14 coded decisions of at least 0.022 bits each for 273 bytes. The margin and
// the slack cover the stream's header and the range coder's start.
constexpr uint64_t kLzmaMaxExpansion = 8192;
constexpr uint64_t kLzmaExpansionSlack = 65536;

bool IsLz4(int32_t type)
{
    return type == 2 || type == 3;
}
}

ArchiveReader* NewArchiveReader(MemLabelIdentifier label)
{
    return NewFileSystemObject<ArchiveReader>(label, label);
}

ArchiveReader::ArchiveReader(MemLabelIdentifier label)
    : m_Label(label)
    , m_RefCount(1)
    , m_Nodes(kMemFile)
    , m_UncompressedOffsets(kMemDynamicArray)
    , m_CompressedOffsets(kMemDynamicArray)
    , m_DecodeLimits(kMemDynamicArray)
    , m_BufferSizeHint(0)
    , m_DirectoryCollector(nullptr)
    , m_DirectoryRead(false)
    , m_CloseOnLastUse(true)
    , m_DataStart(0)
    , m_OpenCount(0)
    , m_FileOpen(false)
    , m_KnownFileSize(0)
    , m_DirectoryFailed(false)
    , m_SkipLzmaLength(false)
    , m_Cache(kMemFile)
    , m_InputBuffers(kMemFile)
    , m_NextStamp(0)
    , m_Decompressors{}
{
}

ArchiveReader::~ArchiveReader()
{
    DestroyDirectoryCollector();
    FreeCache();
    for (std::atomic<Decompressor*>& decompressor : m_Decompressors)
        DestroyDecompressor(decompressor.exchange(nullptr), kMemFile);
    if (m_FileOpen)
        m_Accessor.Close();
}

void ArchiveReader::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        DeleteFileSystemObject(this, m_Label);
}

uint64_t ArchiveReader::GetPayloadSize() const
{
    return m_UncompressedOffsets.empty() ? 0 : m_UncompressedOffsets.back();
}

// ---------------------------------------------------------------------------------------------
// Opening and the header

int32_t ArchiveReader::ReadHeader(const FileEntry& entry, uint64_t baseOffset, bool closeOnLastUse)
{
    m_Entry = entry;
    // An entry without a path handler is a memory or stream entry: its content handler serves one
    // open and goes away on close, so a reopen would call into freed memory. Such a file stays
    // open until the reader goes.
    m_CloseOnLastUse = closeOnLastUse && entry.GetPathHandler() != nullptr;
    if (!OpenFile())
    {
        CloseFile();
        return kArchiveBadFormat;
    }
    int32_t result;
    {
        MutexAutoLock lock(m_FileMutex);
        result = ReadHeaderAndDirectory(baseOffset);
    }
    if (result == kArchiveBadFormat)
        ReportArchiveErrorWithPath("Unable to read header from archive file: %s", m_Entry.GetPath());
    if (result != kArchiveReadSuccess)
    {
        // Tables that failed their checks are no directory to serve.
        m_DirectoryRead.store(false, std::memory_order_release);
        CloseFile();
        return result;
    }
    BuildOffsetTables();
    return kArchiveReadSuccess;
}

int32_t ArchiveReader::OpenAndReadHeader(const char* path, uint64_t baseOffset)
{
    const FileEntry entry(path);
    return ReadHeader(entry, baseOffset, true);
}

bool ArchiveReader::OpenFile()
{
    MutexAutoLock lock(m_FileMutex);
    if (m_OpenCount++ == 0)
    {
        m_KnownFileSize = 0;
        m_FileOpen = m_Accessor.Open(m_Entry, kFileAccessRead, 0);
        if (!m_FileOpen)
        {
            ReportArchiveErrorWithPath("Unable to open archive file: %s", m_Entry.GetPath());
            return false;
        }
    }
    return m_FileOpen;
}

void ArchiveReader::CloseFile()
{
    if (!m_CloseOnLastUse)
        return;
    MutexAutoLock lock(m_FileMutex);
    if (m_OpenCount <= 0 || --m_OpenCount != 0)
        return;
    if (m_FileOpen)
        m_Accessor.Close();
    m_FileOpen = false;
    MutexAutoLock cacheLock(m_CacheMutex);
    FreeCache();
}

int32_t ArchiveReader::ReadHeaderAndDirectory(uint64_t baseOffset)
{
    if (baseOffset > uint64_t(INT64_MAX) || !m_Accessor.Seek(static_cast<int64_t>(baseOffset), kFileSeekBegin))
        return kArchiveReadFailure;
    int32_t result = ReadArchiveHeaderSignature(m_Accessor, m_Header);
    if (result != kArchiveReadSuccess)
        return result;
    if (m_Header.IsArchiveOrRawSignature())
    {
        result = ReadArchiveHeader(m_Accessor, m_Header, m_BlockTable, m_Nodes, baseOffset);
        if (result != kArchiveReadSuccess)
            return result;
        m_DirectoryRead.store(true, std::memory_order_release);
    }
    else if (m_Header.IsWebOrRawSignature())
    {
        result = ReadWebArchiveHeader(m_Accessor, m_Header, m_BlockTable);
        if (result != kArchiveReadSuccess)
            return result;
        m_DirectoryRead.store(false, std::memory_order_release);
    }
    else
    {
        result = ReadQueltFSHeader(m_Accessor, m_Header);
        if (result == kArchiveReadSuccess)
            result = ReadQueltFSDirectory(baseOffset);
        if (result != kArchiveReadSuccess)
            return result;
    }
    result = CheckArchiveTables(m_Header, m_BlockTable, m_Nodes);
    if (result != kArchiveReadSuccess)
        return result;

    const uint64_t dataOffset = m_Header.GetDataOffset();
    if (dataOffset > uint64_t(INT64_MAX) - baseOffset)
        return kArchiveBadFormat;
    m_DataStart = baseOffset + dataOffset;
    if (!m_Accessor.Seek(static_cast<int64_t>(m_DataStart), kFileSeekBegin))
        return kArchiveReadFailure;
    if (m_Header.HasSignature(kArchiveSignatureWeb) && !m_BlockTable.blocks.empty()
        && m_BlockTable.blocks[0].compressedSize > kLzmaLengthBytes)
    {
        m_SkipLzmaLength = true;
        m_BlockTable.blocks[0].compressedSize -= kLzmaLengthBytes;
    }
    return kArchiveReadSuccess;
}

int32_t ArchiveReader::ReadQueltFSDirectory(uint64_t baseOffset)
{
    const uint64_t directoryOffset = m_Header.GetDirectoryOffset();
    // A directory at the end of an archive of unknown size has no position.
    if (directoryOffset == ~uint64_t(0) || directoryOffset > uint64_t(INT64_MAX) - baseOffset
        || !m_Accessor.Seek(static_cast<int64_t>(baseOffset + directoryOffset), kFileSeekBegin))
        return kArchiveReadFailure;
    const uint64_t storedSize = m_Header.compressedDirectorySize;
    if (!ArchiveBytesRemainInFile(storedSize))
        return kArchiveReadFailure;

    uint8_t stackBytes[kStackDirectorySize];
    dynamic_array<uint8_t> heapBytes(kMemTempAlloc);
    uint8_t* stored = stackBytes;
    if (storedSize > sizeof(stackBytes))
    {
        if (!heapBytes.resize_uninitialized(storedSize))
            return kArchiveReadFailure;
        stored = heapBytes.data();
    }
    uint64_t bytesRead = 0;
    if (!m_Accessor.Read(storedSize, stored, bytesRead) || bytesRead != storedSize)
        return kArchiveReadFailure;

    uint8_t* directory = stored;
    uint64_t directorySize = storedSize;
    dynamic_array<uint8_t> decodedBytes(kMemTempAlloc);
    const int32_t compression = m_Header.GetDirectoryCompression();
    if (compression != 0)
    {
        Decompressor* decompressor = CreateDecompressor(compression, kMemTempAlloc);
        if (decompressor == nullptr)
            return kArchiveBadFormat;
        uint64_t consumed = storedSize;
        uint64_t produced = m_Header.uncompressedDirectorySize;
        const bool possible = !IsLz4(compression) || produced <= storedSize * kLz4MaxExpansion + kLz4ExpansionSlack;
        const bool decoded = possible && decodedBytes.resize_uninitialized(produced)
            && decompressor->Decompress(stored, consumed, decodedBytes.data(), produced)
            && produced == m_Header.uncompressedDirectorySize;
        DestroyDecompressor(decompressor, kMemTempAlloc);
        if (!decoded)
            return kArchiveReadFailure;
        directory = decodedBytes.data();
        directorySize = produced;
    }

    FileEntry entry;
    CreateMemoryFileEntry(entry, kMemTempAlloc, kFileAccessRead, directory, directorySize, false);
    FileAccessor tables;
    if (!tables.Open(entry, kFileAccessRead, 0))
        return kArchiveReadFailure;
    int32_t result = ReadArchiveBlockTable(tables, m_BlockTable);
    if (result == kArchiveReadSuccess && (m_Header.flags & kArchiveHasNodeTable) != 0)
        result = ReadArchiveNodeTable(tables, m_Header, m_Nodes);
    if (result == kArchiveReadSuccess)
        m_DirectoryRead.store(true, std::memory_order_release);
    return result;
}

bool ArchiveReader::ArchiveBytesRemainInFile(uint64_t size)
{
    const uint64_t total = m_Accessor.Size();
    const uint64_t position = m_Accessor.Position();
    return position <= total && size <= total - position;
}

void ArchiveReader::BuildOffsetTables()
{
    const size_t count = m_BlockTable.blocks.size();
    m_UncompressedOffsets.resize_uninitialized(count + 1);
    m_CompressedOffsets.resize_uninitialized(count + 1);
    m_UncompressedOffsets[0] = 0;
    m_CompressedOffsets[0] = 0;
    for (size_t index = 0; index < count; ++index)
    {
        m_UncompressedOffsets[index + 1] = m_UncompressedOffsets[index] + m_BlockTable.blocks[index].uncompressedSize;
        m_CompressedOffsets[index + 1] = m_CompressedOffsets[index] + m_BlockTable.blocks[index].compressedSize;
    }
    BuildDecodeLimits();
    if (count == 0)
    {
        m_BufferSizeHint = 0;
        return;
    }
    uint32_t hint = kDefaultBufferSizeHint;
    float smallestRatio = FLT_MAX;
    for (const ArchiveBlock& block : m_BlockTable.blocks)
    {
        if (!block.IsStreamed())
            hint = std::max(hint, block.compressedSize);
        // Only positive finite ratios count: an empty side would make the hint infinite.
        if (block.compressedSize == 0 || block.uncompressedSize == 0)
            continue;
        smallestRatio = std::min(smallestRatio, float(block.compressedSize) / float(block.uncompressedSize));
    }
    if (smallestRatio == FLT_MAX)
    {
        m_BufferSizeHint = hint;
        return;
    }
    const double scaled = double(hint) / double(smallestRatio);
    m_BufferSizeHint = scaled >= double(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(scaled);
}

void ArchiveReader::BuildDecodeLimits()
{
    // A block's stored decoded size is only a claim: an LZMA block of a hundred bytes may claim
    // 4 GiB, which would be allocated (and, streamed, sized the decoder's window) before the decode
    // could show it false. Two bounds hold it: what the stored bytes can decode to at most, and
    // the nodes: bytes of a block past the last node reaching into it are never decoded, and a
    // block no node reaches is not decoded at all (without a node list, as in a "QueltWeb"
    // payload before its start is read, only the first bound applies). LZ4 blocks decode whole,
    // their size checked against their input before the decode.
    const size_t count = m_BlockTable.blocks.size();
    m_DecodeLimits.resize_uninitialized(count);
    for (size_t index = 0; index < count; ++index)
    {
        const ArchiveBlock& block = m_BlockTable.blocks[index];
        uint64_t limit = block.uncompressedSize;
        if (block.GetCompressionType() == kCompressionLzma && block.compressedSize != block.uncompressedSize)
            limit = std::min(limit, uint64_t(block.compressedSize) * kLzmaMaxExpansion + kLzmaExpansionSlack);
        m_DecodeLimits[index] = uint32_t(limit);
    }
    if (!IsDirectoryRead() || m_Nodes.empty() || count == 0)
        return;
    // reach[i]: decoded bytes of block i the nodes need; covered[i] > 0: a node runs past its end.
    dynamic_array<uint64_t> reach(kMemTempAlloc);
    dynamic_array<int64_t> covered(kMemTempAlloc);
    reach.resize_initialized(count, 0);
    covered.resize_initialized(count + 1, 0);
    const uint64_t* starts = m_UncompressedOffsets.begin();
    const auto blockOf = [&](uint64_t position) {
        return size_t(std::upper_bound(starts, starts + count, position) - starts) - 1;
    };
    for (const ArchiveNode& node : m_Nodes)
    {
        if (node.size == 0)
            continue;
        const size_t first = blockOf(node.offset);
        const size_t last = blockOf(node.offset + node.size - 1);
        covered[first] += 1;
        covered[last] -= 1;
        reach[last] = std::max(reach[last], node.offset + node.size - starts[last]);
    }
    int64_t running = 0;
    for (size_t index = 0; index < count; ++index)
    {
        running += covered[index];
        const ArchiveBlock& block = m_BlockTable.blocks[index];
        if (block.GetCompressionType() == 0 || IsLz4(block.GetCompressionType()) || running > 0)
            continue;
        m_DecodeLimits[index] = uint32_t(std::min<uint64_t>(reach[index], m_DecodeLimits[index]));
    }
}

// ---------------------------------------------------------------------------------------------
// Reading the payload

bool ArchiveReader::Read(uint64_t position, uint64_t size, void* buffer, uint64_t& bytesRead)
{
    bytesRead = 0;
    if (m_UncompressedOffsets.empty())
        return false;
    const uint64_t payloadSize = m_UncompressedOffsets.back();
    if (position >= payloadSize)
        return false;
    const size_t blockCount = m_BlockTable.blocks.size();
    // The last block whose payload offset is at most the position.
    const size_t first = size_t(std::upper_bound(m_UncompressedOffsets.begin(), m_UncompressedOffsets.begin() + blockCount,
                             position) - m_UncompressedOffsets.begin()) - 1;
    uint8_t* output = static_cast<uint8_t*>(buffer);
    uint64_t done = 0;
    for (size_t index = first; index < blockCount && done < size; ++index)
    {
        const uint64_t blockSize = m_BlockTable.blocks[index].uncompressedSize;
        const uint64_t offset = index == first ? position - m_UncompressedOffsets[index] : 0;
        if (offset >= blockSize)
            continue;
        const uint64_t count = std::min(size - done, blockSize - offset);
        uint64_t copied = 0;
        if (!ReadFromBlock(uint32_t(index), offset, count, output + done, copied))
        {
            bytesRead = done;
            return false;
        }
        done += copied;
        // A short block ends the read: bytes of later blocks must not land in its gap.
        if (copied < count)
            break;
    }
    if (done > 0 && !IsDirectoryRead())
        CollectDirectoryData(position, buffer, done);
    bytesRead = done;
    return true;
}

bool ArchiveReader::HasStreamedCompressedBlock() const
{
    for (const ArchiveBlock& block : m_BlockTable.blocks)
    {
        if (block.GetCompressionType() != 0 && block.IsStreamed())
            return true;
    }
    return false;
}

const ArchiveNode* ArchiveReader::FindNode(const char* path) const
{
    if (!IsDirectoryRead())
        return nullptr;
    for (const ArchiveNode& node : m_Nodes)
    {
        if (std::strcmp(node.path.c_str(), path) == 0)
            return &node;
    }
    return nullptr;
}

bool ArchiveReader::ReadFromBlock(uint32_t blockIndex, uint64_t offset, uint64_t count, uint8_t* buffer, uint64_t& copied)
{
    copied = 0;
    const ArchiveBlock& block = m_BlockTable.blocks[blockIndex];
    if (block.GetCompressionType() == 0)
        return ReadRaw(m_CompressedOffsets[blockIndex] + offset, count, buffer, copied);
    // Bytes past what any node needs are never decoded (BuildDecodeLimits).
    if (offset + count > m_DecodeLimits[blockIndex])
        return false;
    // A whole non-streamed block that no record holds goes straight into the caller's buffer: a
    // copy through the cache would only be thrown away. A failure ends the read as it would there.
    if (!block.IsStreamed() && offset == 0 && count == block.uncompressedSize && !IsBlockCached(blockIndex))
    {
        Decompressor* decompressor = nullptr;
        int32_t status = CheckWholeBlock(blockIndex, decompressor);
        if (status == kLoadDone)
            status = DecodeWholeBlock(blockIndex, decompressor, buffer);
        if (status != kLoadDone)
            return false;
        copied = count;
        return true;
    }

    int32_t status = kLoadDone;
    ArchiveCachedBlock* record = FindCachedBlock(blockIndex, offset);
    if (record == nullptr)
    {
        record = AcquireCachedBlock(blockIndex, status);
        if (record == nullptr)
            return status >= 0;
    }
    const bool streamed = block.IsStreamed();
    bool canDecode = streamed && status == kLoadDone;
    uint64_t current = offset;
    while (copied < count)
    {
        const uint64_t windowStart = record->windowStart;
        const uint64_t windowEnd = windowStart + record->decoded.size();
        if (current >= windowStart && current < windowEnd)
        {
            const uint64_t step = std::min(count - copied, windowEnd - current);
            std::memcpy(buffer + copied, record->decoded.data() + (current - windowStart), step);
            copied += step;
            current += step;
            continue;
        }
        // Only a streamed block goes on, and only forward: windows are decoded up to the position.
        if (!canDecode || current < windowStart)
            break;
        status = DecodeNextWindow(*record);
        if (status != kLoadDone)
            canDecode = false;
        if (status < 0 || record->decoded.empty())
            break;
    }
    record->users.fetch_sub(1, std::memory_order_acq_rel);
    if (streamed)
        record->ClearBusy();
    return status >= 0;
}

bool ArchiveReader::ReadRaw(uint64_t position, uint64_t size, void* buffer, uint64_t& bytesRead)
{
    bytesRead = 0;
    uint8_t* output = static_cast<uint8_t*>(buffer);
    if (m_SkipLzmaLength)
    {
        // The property bytes come first; the stored length after them is no part of the stream.
        if (position < kLzmaPropertyBytes && size > 0)
        {
            const uint64_t head = std::min(kLzmaPropertyBytes - position, size);
            uint64_t got = 0;
            MutexAutoLock lock(m_FileMutex);
            if (!m_Accessor.ReadAt(m_DataStart + position, head, output, got))
                return false;
            bytesRead = got;
            if (got < head)
                return true;
            position += got;
            output += got;
            size -= got;
        }
        position += kLzmaLengthBytes;
    }
    if (size == 0)
        return true;
    uint64_t got = 0;
    MutexAutoLock lock(m_FileMutex);
    const bool ok = m_Accessor.ReadAt(m_DataStart + position, size, output, got);
    bytesRead += got;
    return ok;
}

Decompressor* ArchiveReader::GetDecompressor(int32_t type)
{
    if (type <= 0 || type >= kArchiveDecompressorSlots)
    {
        // Types without a slot have no decoder; the factory says so.
        if (type >= kArchiveDecompressorSlots)
        {
            ReportArchiveError(FormatString("Decompressing this format (%d) is not supported on this platform.", type));
        }
        return nullptr;
    }
    // Every block asks: once a slot is filled it is read without the lock.
    if (Decompressor* made = m_Decompressors[type].load(std::memory_order_acquire))
        return made;
    MutexAutoLock lock(m_DecompressorMutex);
    Decompressor* decompressor = m_Decompressors[type].load(std::memory_order_relaxed);
    if (decompressor == nullptr)
    {
        decompressor = CreateDecompressor(type, kMemFile);
        m_Decompressors[type].store(decompressor, std::memory_order_release);
    }
    return decompressor;
}

// ---------------------------------------------------------------------------------------------
// The block cache

ArchiveCachedBlock* ArchiveReader::FindCachedBlock(uint32_t blockIndex, uint64_t offset)
{
    const bool streamed = m_BlockTable.blocks[blockIndex].IsStreamed();
    MutexAutoLock lock(m_CacheMutex);
    for (ArchiveCachedBlock* record : m_Cache)
    {
        if (record->blockIndex != blockIndex)
            continue;
        if (!streamed)
        {
            // Another thread may still be loading it: wait, then copy from the same record.
            record->users.fetch_add(1, std::memory_order_acq_rel);
            m_CacheMutex.Unlock();
            while (record->busy.load(std::memory_order_acquire) != 0)
                Thread::Sleep(kLoadWaitSeconds);
            m_CacheMutex.Lock();
            if (record->blockIndex != blockIndex)
            {
                record->users.fetch_sub(1, std::memory_order_acq_rel);
                return nullptr;
            }
            record->stamp = m_NextStamp++;
            return record;
        }
        if (!record->TryTakeBusy())
            continue;
        // A record at or before the position continues forward; one past it would start over.
        if (record->windowStart <= offset)
        {
            record->users.fetch_add(1, std::memory_order_acq_rel);
            record->stamp = m_NextStamp++;
            return record;
        }
        record->ClearBusy();
    }
    return nullptr;
}

ArchiveCachedBlock* ArchiveReader::AcquireCachedBlock(uint32_t blockIndex, int32_t& status)
{
    const bool streamed = m_BlockTable.blocks[blockIndex].IsStreamed();
    ArchiveCachedBlock* chosen = nullptr;
    {
        MutexAutoLock lock(m_CacheMutex);
        for (ArchiveCachedBlock* record : m_Cache)
        {
            if (!record->TryTakeBusy())
                continue;
            if (record->users.load(std::memory_order_acquire) == 0 && (chosen == nullptr || record->stamp < chosen->stamp))
            {
                if (chosen != nullptr)
                    chosen->ClearBusy();
                chosen = record;
            }
            else
            {
                record->ClearBusy();
            }
        }
        if (chosen == nullptr)
        {
            chosen = NewFileSystemObject<ArchiveCachedBlock>(kMemFile);
            if (chosen == nullptr || !m_Cache.push_back(chosen))
            {
                DeleteFileSystemObject(chosen, kMemFile);
                status = kLoadDecodeFailed;
                return nullptr;
            }
            chosen->busy.store(1, std::memory_order_release);
            chosen->stamp = m_NextStamp++;
        }
        RebindCachedBlock(*chosen, blockIndex);
        chosen->users.store(1, std::memory_order_release);
    }

    status = streamed ? DecodeNextWindow(*chosen) : LoadBlock(*chosen);
    if (status == kLoadDone)
    {
        if (!streamed)
            chosen->ClearBusy();
        return chosen;
    }
    if (status == kLoadNoProgress && streamed)
        return chosen;
    if (status == kLoadNoProgress)
        status = kLoadDecodeFailed;
    MutexAutoLock lock(m_CacheMutex);
    RebindCachedBlock(*chosen, ArchiveCachedBlock::kNoBlock);
    chosen->users.fetch_sub(1, std::memory_order_acq_rel);
    chosen->ClearBusy();
    return nullptr;
}

void ArchiveReader::RebindCachedBlock(ArchiveCachedBlock& record, uint32_t blockIndex)
{
    const ArchiveBlock* block = blockIndex != ArchiveCachedBlock::kNoBlock ? &m_BlockTable.blocks[blockIndex] : nullptr;
    const bool newStreamed = block != nullptr && block->IsStreamed() && block->GetCompressionType() != 0;
    const int32_t newType = block != nullptr ? block->GetCompressionType() : 0;
    // A decoder state is reset for another streamed block of its own type, else released.
    if (record.streamContext != nullptr && (!newStreamed || newType != record.streamContextType))
    {
        if (Decompressor* old = GetDecompressor(record.streamContextType))
            old->EndStreaming(record.streamContext);
        record.streamContext = nullptr;
    }
    record.blockIndex = blockIndex;
    record.windowStart = 0;
    record.decoded.resize_uninitialized(0);
    if (newStreamed)
    {
        if (Decompressor* decompressor = GetDecompressor(newType))
        {
            if (!decompressor->StartStreamingOfSize(record.streamContext, m_DecodeLimits[blockIndex]))
                record.streamContext = nullptr;
            record.streamContextType = newType;
        }
    }
    record.input.resize_uninitialized(0);
    record.inputPosition = 0;
    record.consumed = 0;
    record.stamp = m_NextStamp++;
}

void ArchiveReader::FreeCachedBlock(ArchiveCachedBlock* record)
{
    if (record->streamContext != nullptr)
    {
        if (Decompressor* decompressor = GetDecompressor(record->streamContextType))
            decompressor->EndStreaming(record->streamContext);
        record->streamContext = nullptr;
    }
    DeleteFileSystemObject(record, kMemFile);
}

void ArchiveReader::FreeCache()
{
    for (ArchiveCachedBlock* record : m_Cache)
        FreeCachedBlock(record);
    m_Cache.clear();
    for (dynamic_array<uint8_t>* input : m_InputBuffers)
        DeleteFileSystemObject(input, kMemFile);
    m_InputBuffers.clear();
}

bool ArchiveReader::BlockBytesInFile(uint32_t blockIndex, uint64_t size)
{
    MutexAutoLock lock(m_FileMutex);
    if (!m_FileOpen)
        return false;
    const uint64_t start = m_DataStart + m_CompressedOffsets[blockIndex] + (m_SkipLzmaLength ? kLzmaLengthBytes : 0);
    // The size is asked again only for bytes past the last size seen: asking costs a system call
    // per block, and a file that shrank since gives a short read, as a missing block does.
    if (start <= m_KnownFileSize && size <= m_KnownFileSize - start)
        return true;
    m_KnownFileSize = m_Accessor.Size();
    return start <= m_KnownFileSize && size <= m_KnownFileSize - start;
}

bool ArchiveReader::FindBlockDecompressor(const ArchiveBlock& block, Decompressor*& decompressor)
{
    decompressor = GetDecompressor(block.GetCompressionType());
    return block.GetCompressionType() == 0 || decompressor != nullptr;
}

int32_t ArchiveReader::CheckWholeBlock(uint32_t blockIndex, Decompressor*& decompressor)
{
    const ArchiveBlock& block = m_BlockTable.blocks[blockIndex];
    if (!FindBlockDecompressor(block, decompressor))
        return kLoadDecodeFailed;
    // Memory is taken only for sizes the codec can produce and for bytes the file holds now (a
    // stored total size may lie; a converter makes a block's bytes visible before reading it).
    if (!BlockBytesInFile(blockIndex, block.compressedSize))
        return kLoadNoProgress;
    if (decompressor != nullptr && block.compressedSize != block.uncompressedSize && IsLz4(block.GetCompressionType())
        && uint64_t(block.uncompressedSize) > uint64_t(block.compressedSize) * kLz4MaxExpansion + kLz4ExpansionSlack)
        return kLoadDecodeFailed;
    return kLoadDone;
}

int32_t ArchiveReader::DecodeWholeBlock(uint32_t blockIndex, Decompressor* decompressor, uint8_t* destination)
{
    const ArchiveBlock& block = m_BlockTable.blocks[blockIndex];
    const uint64_t compressedSize = block.compressedSize;
    const uint64_t decodedSize = m_DecodeLimits[blockIndex];
    uint64_t bytesRead = 0;
    if (decompressor == nullptr || compressedSize == block.uncompressedSize)
    {
        // Equal sizes: the compressed bytes are the data.
        if (!ReadRaw(m_CompressedOffsets[blockIndex], decodedSize, destination, bytesRead))
            return kLoadReadFailed;
        return bytesRead == decodedSize ? kLoadDone : kLoadNoProgress;
    }
    dynamic_array<uint8_t>* input = BorrowInputBuffer();
    int32_t status = kLoadDecodeFailed;
    if (input != nullptr && input->resize_uninitialized(compressedSize))
    {
        if (!ReadRaw(m_CompressedOffsets[blockIndex], compressedSize, input->data(), bytesRead))
            status = kLoadReadFailed;
        else if (bytesRead != compressedSize)
            status = kLoadNoProgress;
        else
        {
            // A block cut short at its limit decodes its first bytes only (the codec stops with
            // its destination full).
            uint64_t consumed = compressedSize;
            uint64_t produced = decodedSize;
            const bool decoded = decompressor->Decompress(input->data(), consumed, destination, produced);
            status = decoded && produced == decodedSize ? kLoadDone : kLoadDecodeFailed;
        }
    }
    ReturnInputBuffer(input);
    return status;
}

int32_t ArchiveReader::LoadBlock(ArchiveCachedBlock& record)
{
    Decompressor* decompressor = nullptr;
    const int32_t status = CheckWholeBlock(record.blockIndex, decompressor);
    if (status != kLoadDone)
        return status;
    if (!record.decoded.resize_uninitialized(m_DecodeLimits[record.blockIndex]))
        return kLoadDecodeFailed;
    record.windowStart = 0;
    return DecodeWholeBlock(record.blockIndex, decompressor, record.decoded.data());
}

dynamic_array<uint8_t>* ArchiveReader::BorrowInputBuffer()
{
    {
        MutexAutoLock lock(m_CacheMutex);
        if (!m_InputBuffers.empty())
        {
            dynamic_array<uint8_t>* input = m_InputBuffers.back();
            m_InputBuffers.pop_back();
            return input;
        }
    }
    return NewFileSystemObject<dynamic_array<uint8_t>>(kMemFile, kMemDynamicArray);
}

void ArchiveReader::ReturnInputBuffer(dynamic_array<uint8_t>* input)
{
    if (input == nullptr)
        return;
    MutexAutoLock lock(m_CacheMutex);
    if (!m_InputBuffers.push_back(input))
        DeleteFileSystemObject(input, kMemFile);
}

bool ArchiveReader::IsBlockCached(uint32_t blockIndex)
{
    MutexAutoLock lock(m_CacheMutex);
    for (const ArchiveCachedBlock* record : m_Cache)
    {
        if (record->blockIndex == blockIndex)
            return true;
    }
    return false;
}

int32_t ArchiveReader::DecodeNextWindow(ArchiveCachedBlock& record)
{
    const ArchiveBlock& block = m_BlockTable.blocks[record.blockIndex];
    const int32_t type = block.GetCompressionType();
    Decompressor* decompressor = nullptr;
    if (!FindBlockDecompressor(block, decompressor))
        return kLoadDecodeFailed;
    record.windowStart += uint32_t(record.decoded.size());
    const uint32_t windowSize = std::min(m_DecodeLimits[record.blockIndex] - record.windowStart, kStreamWindowSize);
    if (!record.decoded.resize_uninitialized(windowSize))
        return kLoadDecodeFailed;
    uint32_t produced = 0;
    int32_t status = kLoadDone;
    while (produced < windowSize)
    {
        if (record.inputPosition >= record.input.size() && record.consumed < block.compressedSize)
        {
            const uint32_t piece = std::min(block.compressedSize - record.consumed, kStreamWindowSize);
            if (!record.input.resize_uninitialized(piece))
            {
                status = kLoadDecodeFailed;
                break;
            }
            uint64_t got = 0;
            if (!ReadRaw(m_CompressedOffsets[record.blockIndex] + record.consumed, piece, record.input.data(), got))
            {
                record.input.resize_uninitialized(0);
                status = kLoadReadFailed;
                break;
            }
            record.input.resize_uninitialized(got);
            record.inputPosition = 0;
            record.consumed += uint32_t(got);
        }
        const uint64_t inputLeft = record.input.size() - record.inputPosition;
        const uint64_t windowLeft = windowSize - produced;
        const bool final = record.consumed == block.compressedSize
            && windowLeft == uint64_t(block.uncompressedSize) - record.windowStart - produced;
        if (inputLeft == 0 && !final)
        {
            status = kLoadNoProgress;
            break;
        }
        uint64_t taken = inputLeft;
        uint64_t made = windowLeft;
        if (type == 0)
        {
            taken = made = std::min(inputLeft, windowLeft);
            std::memcpy(record.decoded.data() + produced, record.input.data() + record.inputPosition, made);
        }
        else if (!decompressor->DecompressStream(record.streamContext, record.input.data() + record.inputPosition, taken,
                     record.decoded.data() + produced, made, final))
        {
            status = kLoadDecodeFailed;
            break;
        }
        if (taken == 0 && made == 0)
        {
            status = kLoadNoProgress;
            break;
        }
        record.inputPosition += uint32_t(taken);
        produced += uint32_t(made);
    }
    record.decoded.resize_uninitialized(produced);
    return status;
}

// ---------------------------------------------------------------------------------------------
// The "QueltWeb" node list, gathered from the decoded start of the payload

void ArchiveReader::CollectDirectoryData(uint64_t position, const void* data, uint64_t size)
{
    MutexAutoLock lock(m_CollectorMutex);
    if (IsDirectoryRead() || m_DirectoryFailed)
        return;
    if (position == 0 && m_DirectoryCollector == nullptr)
    {
        ContiguousStreamBuffer* buffer =
            CreateRefCounted<ContiguousStreamBuffer>(kMemTempAlloc, const_cast<void*>(data), size, false);
        if (buffer != nullptr)
        {
            MemoryStreamSource source(kMemTempAlloc, buffer, kFileAccessRead);
            buffer->Release();
            if (TryReadNodeList(source))
                return;
        }
        if (m_DirectoryFailed)
            return;
    }
    if (m_DirectoryCollector == nullptr)
    {
        PagedStreamBuffer* pages = CreateRefCounted<PagedStreamBuffer>(kMemFile, kCollectorPageSize);
        if (pages == nullptr)
            return;
        m_DirectoryCollector = NewFileSystemObject<MemoryStreamSource>(kMemFile, kMemFile, pages, kFileAccessReadWrite);
        pages->Release();
        if (m_DirectoryCollector == nullptr)
            return;
    }
    // Bytes are gathered in order from position 0; only what extends the gathered run is kept.
    const uint64_t collected = m_DirectoryCollector->Size();
    if (position > collected || position + size <= collected)
        return;
    const uint64_t skip = collected - position;
    uint64_t written = 0;
    m_DirectoryCollector->WriteAt(collected, size - skip, static_cast<const uint8_t*>(data) + skip, written);
    if (TryReadNodeList(*m_DirectoryCollector) || m_DirectoryFailed)
        DestroyDirectoryCollector();
}

bool ArchiveReader::TryReadNodeList(MemoryStreamSource& source)
{
    FileEntry entry;
    if (!MakeBorrowedSourceEntry(entry, kMemTempAlloc, &source))
        return false;
    FileAccessor accessor;
    if (!accessor.Open(entry, kFileAccessRead, 0) || !accessor.Seek(0, kFileSeekBegin))
        return false;
    ArchiveNodeList nodes(kMemFile);
    int32_t result = ReadArchiveNodeTable(accessor, m_Header, nodes);
    if (result == kArchiveReadSuccess)
        result = CheckArchiveNodes(nodes, GetPayloadSize());
    if (result == kArchiveBadFormat)
    {
        // Gathering more bytes cannot mend a damaged list.
        m_DirectoryFailed = true;
        ReportArchiveErrorWithPath("Unable to read header from archive file: %s", m_Entry.GetPath());
        return false;
    }
    if (result != kArchiveReadSuccess)
        return false;
    m_Nodes = std::move(nodes);
    m_DirectoryRead.store(true, std::memory_order_release);
    return true;
}

void ArchiveReader::DestroyDirectoryCollector()
{
    DeleteFileSystemObject(m_DirectoryCollector, kMemFile);
    m_DirectoryCollector = nullptr;
}
