#pragma once
// A pipe from one writer thread to one reader thread (bytes still arriving from a download, say):
// the writer appends into 32 KiB pages, and each page becomes visible to the reader when it is
// full (the last, partial one at FinishWriting). The reader blocks in ReadAt until the bytes it
// wants are visible, the end is written, or SetActive(false) releases it. In bounded mode the
// writer blocks when the page limit is reached until the reader gives pages back with
// ReleaseBefore; given-back pages are reused, so a bounded pipe holds at most its limit of pages.
//
// Threads: WriteAt and FinishWriting on the writer thread, ReadAt and ReleaseBefore on the reader
// thread; SetActive, SetUnbounded, RaisePageLimit and GetSize on any thread.
#include <atomic>
#include <cstdint>
#include <semaphore.h>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/FileSystem/StreamBuffer.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class BlockingStreamBuffer final : public StreamBuffer
{
public:
    /// Unbounded, pages of 32 KiB, a page limit of 4. Use CreateRefCounted.
    explicit BlockingStreamBuffer(MemLabelIdentifier label);
    /// Releases both sides and frees every page.
    ~BlockingStreamBuffer() override;

    /// False: the bytes are not one range. See: StreamBuffer.
    bool LockData(void*& data) override;
    /// Nothing. See: StreamBuffer.
    void UnlockData(void* data) override;
    /// Copies size bytes at the position, waiting for them; fewer when the end is written or the
    /// reader is released; 0 below what was given back. Reader thread.
    uint64_t ReadAt(uint64_t position, uint64_t size, void* buffer) override;
    /// Appends the bytes (the position is ignored); waits for space in bounded mode; 0 once the end
    /// is written. Writer thread.
    uint64_t WriteAt(uint64_t position, uint64_t size, const void* data) override;
    /// Nothing: the size is what was written. See: StreamBuffer.
    void SetSize(uint64_t size) override;
    /// The bytes readers can see.
    uint64_t GetSize() override;
    /// Null: a pipe has no copy. See: StreamBuffer.
    StreamBuffer* Clone() override;
    const char* GetTypeName() const override { return "BlockingStreamBuffer"; }

    /// Makes the partial page visible and ends the stream. Writer thread.
    void FinishWriting();
    /// Gives back every page that lies wholly below the position. Reader thread.
    void ReleaseBefore(uint64_t position);
    /// False releases both sides for good until true (which needs nobody waiting) re-arms them.
    void SetActive(bool active);
    /// Unbounded: new pages are made regardless of the limit.
    void SetUnbounded(bool unbounded);
    /// The page limit becomes the larger of the two.
    void RaisePageLimit(uint64_t count);
    /// The page size, taken only while no page has been made. Before the first write.
    void SetPageSize(uint64_t size);

private:
    uint8_t* AcquirePage();
    void PostSemaphore(sem_t& semaphore);
    bool WaitSemaphore(sem_t& semaphore);

    MemLabelIdentifier m_PageLabel;
    uint64_t m_PagesMade;
    uint64_t m_PageSize;
    uint64_t m_PageLimit;
    uint64_t m_CurrentFill;
    uint8_t* m_CurrentPage;
    uint64_t m_ReleasedOffset;
    uint64_t m_QueuedBytes;
    dynamic_array<uint8_t*> m_PageQueue;
    Mutex m_QueueMutex;
    dynamic_array<uint8_t*> m_FreePages;
    Mutex m_FreeMutex;
    std::atomic<bool> m_Unbounded;
    std::atomic<bool> m_EndWritten;
    std::atomic<bool> m_WriterClosed;
    std::atomic<bool> m_WriterReleased;
    sem_t m_SpaceSemaphore;
    std::atomic<bool> m_ReaderClosed;
    std::atomic<bool> m_ReaderReleased;
    sem_t m_DataSemaphore;
};
