#pragma once
// The cache source over a file on disk: two block buffers filled through the asynchronous file-read
// service, the next block optionally read ahead into the other buffer while the current one is in
// use. A serialized file reads its header, metadata and objects through one of these.
//
// With read-ahead off (the serialized file's choice) no read is ever pending: slot 1 is the slot
// every new block is loaded into, synchronously. With read-ahead on the two slots alternate, and a
// buffer whose read is pending is never handed out before the read is done.
//
// Threads: one thread at a time uses a reader (its owner serialises access); the service's read
// thread only writes the buffer and status of a pending read. Needs the process-wide read service
// (CreateAsyncReadManager); without it nothing can be read and every block comes back empty.
#include <cstdint>

#include "Runtime/Core/Files/AsyncReadManager.h"  // the three commands are members
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Serialization/CacheIO/CacheReaderBase.h"

/// A block-cached reader of one file.
class FileCacheReader final : public CacheReaderBase
{
public:
    /// The block size every serialized file uses.
    static constexpr uint64_t kSerializedFileBlockSize = 7168;
    /// The status every command has until it is first used.
    static constexpr uint32_t kCommandIdle = 3;
    /// Number of block buffers.
    static constexpr int32_t kSlotCount = 2;

    /// Makes the path absolute, drops the read service's cached handle of the file so that its
    /// bytes agree with its size, takes the size once and allocates both buffers in `label`.
    FileCacheReader(MemLabelIdentifier label, const core::string& path, uint64_t blockSize, bool readAhead);
    /// Waits for pending reads, frees the buffers and closes the service's cached handle of the file.
    ~FileCacheReader() override;
    FileCacheReader(const FileCacheReader&) = delete;
    FileCacheReader& operator=(const FileCacheReader&) = delete;

    /// A direct synchronous read; bytes asked for past the file's end are reported and come back as zeros.
    void Read(void* destination, uint64_t position, uint64_t size) override;
    /// Pins a block: the slot that holds it, or a slot loaded with it (the old contents of the slot
    /// when the block starts at or past the file's end).
    void LockCacheBlock(int32_t blockIndex, uint8_t** begin, uint8_t** end) override;
    void UnlockCacheBlock(int32_t blockIndex) override;
    /// True while the buffer at `begin` that LockCacheBlock handed out for `blockIndex` still holds
    /// that block: a later lock of another block may have loaded over it (a block a loader keeps
    /// pinned between objects is taken back only then).
    bool HoldsBlock(int32_t blockIndex, const uint8_t* begin) const
    {
        for (int32_t slot = 0; slot < kSlotCount; ++slot)
        {
            if (m_Slots[slot].block == blockIndex && m_Slots[slot].buffer == begin)
                return !IsPending(slot);
        }
        return false;
    }
    uint64_t GetCacheSize() const override { return m_BlockSize; }
    core::string GetPathName() const override { return m_Path; }
    uint64_t GetFileLength() const override { return m_FileSize; }

    /// Fills slot `slot` with block `blockIndex`, on this thread or by a request to the read
    /// thread; false, nothing changed, for a block outside the file. True when it is (being) loaded
    /// (for a synchronous load: when every byte was read).
    bool LoadBlock(int32_t blockIndex, int32_t slot, bool synchronous);

    /// The block a slot holds (-1 for none), and its lock count: for diagnostics and tests.
    int32_t GetSlotBlock(int32_t slot) const { return m_Slots[slot].block; }
    int32_t GetSlotLockCount(int32_t slot) const { return m_Slots[slot].lockCount; }
    /// The status of a slot's command (AsyncReadStatus, or kCommandIdle before its first use).
    uint32_t GetSlotStatus(int32_t slot) const { return m_Commands[slot].status.load(); }

private:
    struct Slot
    {
        uint8_t* buffer = nullptr;
        int32_t block = -1;
        int32_t lockCount = 0;
    };
    // The command of a slot is waiting for the read thread.
    bool IsPending(int32_t command) const { return m_Commands[command].status.load() == kAsyncReadQueued; }
    void WaitDone(int32_t command);

    MemLabelIdentifier m_Label;
    uint64_t m_BlockSize;
    uint64_t m_FileSize = 0;
    core::string m_Path;
    bool m_ReadAhead;
    Slot m_Slots[kSlotCount];
    // Commands 0 and 1 fill slots 0 and 1; command 2 serves Read.
    AsyncReadCommand m_Commands[kSlotCount + 1];
};
