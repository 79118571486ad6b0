#pragma once
// Serves the payload of an archive file: reads its header and directory once, then any byte range
// of the payload, decoding blocks on demand into a small cache of records that several threads
// share. The file is open only while somebody uses it: OpenFile and CloseFile count the users.
//
//     ArchiveReader* reader = NewArchiveReader(kMemFile);
//     if (reader->OpenAndReadHeader("data.quelt3d", 0) == kArchiveReadSuccess)
//     {
//         reader->Read(position, size, buffer, bytesRead);
//         reader->CloseFile();
//     }
//     reader->Release();
//
// Threads: Read, OpenFile, CloseFile, Retain and Release from any thread; ReadHeader before the
// reader is shared. The nodes never change once read, so callers may keep pointers into them.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/FileSystem/Archive/ArchiveBlock.h"
#include "Runtime/FileSystem/Archive/ArchiveHeader.h"
#include "Runtime/FileSystem/Archive/ArchiveNode.h"
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileEntry.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/MemoryLabels.h"

class Decompressor;
class MemoryStreamSource;
struct ArchiveCachedBlock;

/// Decompressor slots: one per compression type 0 to 4.
inline constexpr int32_t kArchiveDecompressorSlots = 5;

class ArchiveReader
{
public:
    /// Reference count 1, nothing read. Allocate with NewArchiveReader, free with Release.
    explicit ArchiveReader(MemLabelIdentifier label);
    ~ArchiveReader();
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    /// Opens the entry's file and reads the header and directory at the base offset: 0, 1 on a read
    /// failure, -1 when the file cannot be opened or the format is bad (reported). On success the
    /// file stays open with one counted user, whom the caller ends with CloseFile. An entry without
    /// a path handler (a memory or stream entry, which opens once) stays open until destruction,
    /// whatever closeOnLastUse says.
    int32_t ReadHeader(const FileEntry& entry, uint64_t baseOffset, bool closeOnLastUse);
    /// ReadHeader for an entry bound to the path, closing on last use.
    int32_t OpenAndReadHeader(const char* path, uint64_t baseOffset);
    /// Counts one more user; the first one opens the file. False (reported) when it cannot be
    /// opened; the count stays raised for the caller's CloseFile.
    bool OpenFile();
    /// Counts one user less; the last one closes the file and empties the cache (nothing when the
    /// file closes only on destruction).
    void CloseFile();

    /// Copies payload bytes [position, position + size) into the buffer. False past the payload,
    /// without a header, or when a block cannot be decoded; a short file gives true with fewer bytes.
    /// A whole block that no record holds is decoded straight into the buffer, so bytes past the
    /// count read are left unspecified when the read fails.
    bool Read(uint64_t position, uint64_t size, void* buffer, uint64_t& bytesRead);
    /// Whether some block is both compressed and streamed.
    bool HasStreamedCompressedBlock() const;
    /// The first node whose path equals the text, or null.
    const ArchiveNode* FindNode(const char* path) const;

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_seq_cst); }
    /// Drops a reference; the last one destroys the reader under its label.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_seq_cst); }

    const ArchiveHeader& GetHeader() const { return m_Header; }
    const ArchiveBlockTable& GetBlockTable() const { return m_BlockTable; }
    const ArchiveNodeList& GetNodes() const { return m_Nodes; }
    /// The node list is known and complete ("QueltWeb": once the payload's start was read).
    bool IsDirectoryRead() const { return m_DirectoryRead.load(std::memory_order_acquire); }
    /// Block count + 1 entries: 0, then the running sums of the uncompressed sizes.
    const dynamic_array<uint64_t>& GetUncompressedOffsets() const { return m_UncompressedOffsets; }
    /// Block count + 1 entries: 0, then the running sums of the compressed sizes.
    const dynamic_array<uint64_t>& GetCompressedOffsets() const { return m_CompressedOffsets; }
    /// The payload size: the last uncompressed offset, 0 without blocks.
    uint64_t GetPayloadSize() const;
    /// Working size for users that buffer the archive.
    uint32_t GetBufferSizeHint() const { return m_BufferSizeHint; }
    /// Absolute file position of the first block.
    uint64_t GetDataStart() const { return m_DataStart; }
    const FileEntry& GetEntry() const { return m_Entry; }
    MemLabelIdentifier GetMemoryLabel() const { return m_Label; }

    core::string& GetMountPrefix() { return m_MountPrefix; }
    const core::string& GetMountPrefix() const { return m_MountPrefix; }
    core::string& GetArchiveFolder() { return m_ArchiveFolder; }
    const core::string& GetArchiveFolder() const { return m_ArchiveFolder; }

private:
    int32_t ReadHeaderAndDirectory(uint64_t baseOffset);
    int32_t ReadQueltFSDirectory(uint64_t baseOffset);
    bool ArchiveBytesRemainInFile(uint64_t size);
    bool BlockBytesInFile(uint32_t blockIndex, uint64_t size);
    void BuildOffsetTables();
    void BuildDecodeLimits();
    bool ReadFromBlock(uint32_t blockIndex, uint64_t offset, uint64_t count, uint8_t* buffer, uint64_t& copied);
    bool ReadRaw(uint64_t position, uint64_t size, void* buffer, uint64_t& bytesRead);
    Decompressor* GetDecompressor(int32_t type);
    bool FindBlockDecompressor(const ArchiveBlock& block, Decompressor*& decompressor);
    ArchiveCachedBlock* FindCachedBlock(uint32_t blockIndex, uint64_t offset);
    ArchiveCachedBlock* AcquireCachedBlock(uint32_t blockIndex, int32_t& status);
    void RebindCachedBlock(ArchiveCachedBlock& record, uint32_t blockIndex);
    void FreeCachedBlock(ArchiveCachedBlock* record);
    void FreeCache();
    int32_t CheckWholeBlock(uint32_t blockIndex, Decompressor*& decompressor);
    int32_t DecodeWholeBlock(uint32_t blockIndex, Decompressor* decompressor, uint8_t* destination);
    int32_t LoadBlock(ArchiveCachedBlock& record);
    dynamic_array<uint8_t>* BorrowInputBuffer();
    void ReturnInputBuffer(dynamic_array<uint8_t>* input);
    bool IsBlockCached(uint32_t blockIndex);
    int32_t DecodeNextWindow(ArchiveCachedBlock& record);
    void CollectDirectoryData(uint64_t position, const void* data, uint64_t size);
    bool TryReadNodeList(MemoryStreamSource& source);
    void DestroyDirectoryCollector();

    MemLabelIdentifier m_Label;
    std::atomic<int32_t> m_RefCount;
    ArchiveHeader m_Header;
    ArchiveBlockTable m_BlockTable;
    ArchiveNodeList m_Nodes;
    dynamic_array<uint64_t> m_UncompressedOffsets;
    dynamic_array<uint64_t> m_CompressedOffsets;
    // Per block: how many of its decoded bytes, from its start, the reader ever decodes.
    dynamic_array<uint32_t> m_DecodeLimits;
    uint32_t m_BufferSizeHint;
    MemoryStreamSource* m_DirectoryCollector;
    std::atomic<bool> m_DirectoryRead;
    FileEntry m_Entry;
    FileAccessor m_Accessor;
    bool m_CloseOnLastUse;
    uint64_t m_DataStart;
    int32_t m_OpenCount;
    bool m_FileOpen;
    /// The file size last asked for (file mutex): blocks inside it need not ask again.
    uint64_t m_KnownFileSize;
    Mutex m_FileMutex;
    /// The "QueltWeb" node list was found damaged: gathering stops.
    bool m_DirectoryFailed;
    Mutex m_CollectorMutex;
    core::string m_MountPrefix;
    core::string m_ArchiveFolder;
    bool m_SkipLzmaLength;
    dynamic_array<ArchiveCachedBlock*> m_Cache;
    /// Free buffers for the compressed bytes of whole blocks (cache mutex); one per reader at a time.
    dynamic_array<dynamic_array<uint8_t>*> m_InputBuffers;
    Mutex m_CacheMutex;
    int32_t m_NextStamp;
    /// Filled once under the decompressor mutex, then only read.
    std::atomic<Decompressor*> m_Decompressors[kArchiveDecompressorSlots];
    Mutex m_DecompressorMutex;
};

/// A new reader under the label (reference count 1); null when no memory is left.
ArchiveReader* NewArchiveReader(MemLabelIdentifier label);
