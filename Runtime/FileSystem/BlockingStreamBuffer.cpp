/*
 * Passes bytes between the two threads in whole pages that circulate. WriteAt fills a page only
 * the writer sees and queues it when full, ReadAt copies from the queue by stream offset, and
 * ReleaseBefore moves consumed pages to the free list, where AcquirePage finds them again. The
 * queue mutex guards the queue and its offsets, the free mutex the free list and the page count,
 * and no method holds both at once. The semaphores carry no data: a wake-up only means that the
 * state should be checked again.
 */
#include "Runtime/FileSystem/BlockingStreamBuffer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"

namespace
{
constexpr uint64_t kBlockingPageSize = 32768;
constexpr uint64_t kBlockingInitialPageLimit = 4;

// Reads errno, so it has to run straight after the call that failed.
void ReportBlockingSemaphoreFailure(const char* verb)
{
    const core::string message = FormatString("Failed to %s a semaphore (%s)\n", verb, std::strerror(errno));
    ReportFixedPlace(message.c_str(), kLogModeError);
}

// Starts with no posts, for threads of this process only. A side waits only after a check under
// its mutex found nothing to take.
void InitBlockingSemaphore(sem_t& semaphore)
{
    if (sem_init(&semaphore, 0, 0) != 0)
        ReportBlockingSemaphoreFailure("open");
}

void DestroyBlockingSemaphore(sem_t& semaphore)
{
    if (sem_destroy(&semaphore) != 0)
        ReportBlockingSemaphoreFailure("destroy");
}
}

BlockingStreamBuffer::BlockingStreamBuffer(MemLabelIdentifier label)
    : StreamBuffer(label),
      m_PageLabel(static_cast<MemLabelIdentifier>(label)),
      m_PagesMade(0),
      m_PageSize(kBlockingPageSize),
      m_PageLimit(kBlockingInitialPageLimit),
      m_CurrentFill(0),
      m_CurrentPage(nullptr),
      m_ReleasedOffset(0),
      m_QueuedBytes(0),
      m_PageQueue(m_PageLabel),
      m_FreePages(m_PageLabel),
      m_Unbounded(true),
      m_EndWritten(false),
      m_WriterClosed(false),
      m_WriterReleased(false),
      m_ReaderClosed(false),
      m_ReaderReleased(false)
{
    m_PageQueue.reserve(kBlockingInitialPageLimit);
    m_FreePages.reserve(kBlockingInitialPageLimit);
    InitBlockingSemaphore(m_SpaceSemaphore);
    InitBlockingSemaphore(m_DataSemaphore);
}

BlockingStreamBuffer::~BlockingStreamBuffer()
{
    // The flags are set before the posts, so a side that wakes finds itself released and does not
    // wait again.
    m_WriterClosed = true;
    m_WriterReleased = true;
    m_ReaderClosed = true;
    m_ReaderReleased = true;
    PostSemaphore(m_SpaceSemaphore);
    PostSemaphore(m_DataSemaphore);
    FreeMemory(m_CurrentPage, m_PageLabel);
    for (uint8_t* page : m_PageQueue)
        FreeMemory(page, m_PageLabel);
    for (uint8_t* page : m_FreePages)
        FreeMemory(page, m_PageLabel);
    DestroyBlockingSemaphore(m_SpaceSemaphore);
    DestroyBlockingSemaphore(m_DataSemaphore);
}

void BlockingStreamBuffer::PostSemaphore(sem_t& semaphore)
{
    if (sem_post(&semaphore) != 0)
        ReportBlockingSemaphoreFailure("post to");
}

bool BlockingStreamBuffer::WaitSemaphore(sem_t& semaphore)
{
    while (sem_wait(&semaphore) != 0)
    {
        // A signal handler can interrupt the wait without a post having arrived, so this is no
        // failure.
        if (errno == EINTR)
            continue;
        ReportBlockingSemaphoreFailure("wait on");
        return false;
    }
    return true;
}

bool BlockingStreamBuffer::LockData(void*& data)
{
    data = nullptr;
    return false;
}

void BlockingStreamBuffer::UnlockData(void*)
{
}

// Returns a page for the writer: a given-back one first, else a new one if the mode or the limit
// allows it, else it waits. Null means that the writer was released or the wait failed.
uint8_t* BlockingStreamBuffer::AcquirePage()
{
    m_FreeMutex.Lock();
    for (;;)
    {
        if (!m_FreePages.empty())
        {
            uint8_t* page = m_FreePages.back();
            m_FreePages.pop_back();
            m_FreeMutex.Unlock();
            return page;
        }
        if (m_Unbounded || m_PagesMade < m_PageLimit)
        {
            // Counted under the lock, ahead of the allocation outside it. The count never falls,
            // because pages are reused and freed only by the destructor. It therefore measures the
            // pages that exist, and from the first one on it also fixes the page size.
            ++m_PagesMade;
            const uint64_t size = m_PageSize;
            m_FreeMutex.Unlock();
            return static_cast<uint8_t*>(AllocateMemory(static_cast<size_t>(size), 16, m_PageLabel, kAllocateOptionNone, __FILE__, __LINE__));
        }
        if (m_WriterReleased)
            break;
        // Unlocked while waiting, because ReleaseBefore needs this mutex to give pages back. A
        // post that arrives between the unlock and the wait is kept by the semaphore, so it is not
        // missed.
        m_FreeMutex.Unlock();
        const bool waited = WaitSemaphore(m_SpaceSemaphore);
        m_FreeMutex.Lock();
        if (!waited || m_WriterReleased)
            break;
    }
    m_FreeMutex.Unlock();
    return nullptr;
}

// Returns the bytes taken, fewer than asked when no page could be had. With the default page size
// a first write of 40000 bytes queues one page of 32768 and leaves 7232 in the current page,
// unseen by the reader until that page fills or FinishWriting runs.
uint64_t BlockingStreamBuffer::WriteAt(uint64_t, uint64_t size, const void* data)
{
    if (m_EndWritten || size == 0)
        return 0;
    const uint8_t* in = static_cast<const uint8_t*>(data);
    uint64_t stored = 0;
    while (stored < size)
    {
        if (m_CurrentPage == nullptr)
        {
            m_CurrentPage = AcquirePage();
            m_CurrentFill = 0;
            if (m_CurrentPage == nullptr)
                break;
        }
        const uint64_t count = std::min(size - stored, m_PageSize - m_CurrentFill);
        std::memcpy(m_CurrentPage + m_CurrentFill, in + stored, static_cast<size_t>(count));
        m_CurrentFill += count;
        stored += count;
        if (m_CurrentFill == m_PageSize)
        {
            {
                // The page and its byte count change under one lock, so the reader never sees a
                // count that its pages do not cover.
                MutexAutoLock lock(m_QueueMutex);
                m_PageQueue.push_back(m_CurrentPage);
                m_QueuedBytes += m_PageSize;
            }
            m_CurrentPage = nullptr;
            m_CurrentFill = 0;
            if (!m_ReaderReleased)
                PostSemaphore(m_DataSemaphore);
        }
    }
    return stored;
}

void BlockingStreamBuffer::FinishWriting()
{
    {
        // The last bytes and the end flag appear under the same lock. A reader that sees the end
        // can therefore already see all the bytes.
        MutexAutoLock lock(m_QueueMutex);
        if (m_CurrentPage != nullptr && m_CurrentFill != 0)
        {
            m_PageQueue.push_back(m_CurrentPage);
            m_QueuedBytes += m_CurrentFill;
            m_CurrentPage = nullptr;
        }
        m_EndWritten = true;
    }
    if (m_CurrentPage != nullptr)
    {
        MutexAutoLock lock(m_FreeMutex);
        m_FreePages.push_back(m_CurrentPage);
        m_CurrentPage = nullptr;
    }
    m_CurrentFill = 0;
    // Posted even when no page was added, since a waiting reader must wake to learn of the end.
    if (!m_ReaderReleased)
        PostSemaphore(m_DataSemaphore);
}

// Copies at most one page's part per pass. With 32768 bytes given back and two pages of 32768
// queued, a read of 60000 at 40000 takes 25536 bytes from offset 7232 of the first page, then
// 32768 from the second. It then waits for the last 1696.
uint64_t BlockingStreamBuffer::ReadAt(uint64_t position, uint64_t size, void* buffer)
{
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint64_t copied = 0;
    while (copied < size)
    {
        bool ended;
        {
            MutexAutoLock lock(m_QueueMutex);
            const uint64_t at = position + copied;
            // These bytes went back with their page and cannot be read again.
            if (at < m_ReleasedOffset)
                return copied;
            const uint64_t relative = at - m_ReleasedOffset;
            if (relative < m_QueuedBytes)
            {
                // Copied under the lock: a page given back may be refilled by the writer at once.
                const uint64_t available = std::min(size - copied, m_QueuedBytes - relative);
                const uint64_t offset = relative % m_PageSize;
                const uint64_t count = std::min(available, m_PageSize - offset);
                std::memcpy(out + copied, m_PageQueue[static_cast<size_t>(relative / m_PageSize)] + offset, static_cast<size_t>(count));
                copied += count;
                continue;
            }
            ended = m_EndWritten;
        }
        // Once the end is written no byte can arrive: waiting would never end.
        if (ended || m_ReaderReleased)
            return copied;
        if (!WaitSemaphore(m_DataSemaphore))
            return copied;
    }
    return copied;
}

void BlockingStreamBuffer::ReleaseBefore(uint64_t position)
{
    // Collects the pages first, so that the queue mutex is free again before the free mutex is
    // taken.
    dynamic_array<uint8_t*> released(kMemTempAlloc);
    {
        MutexAutoLock lock(m_QueueMutex);
        if (position < m_ReleasedOffset + m_PageSize)
            return;
        size_t count = 0;
        // Takes only full pages that end at or below the position: from offset 0, position 70000
        // frees two pages and moves the offset to 65536. A partial last page fails the byte test
        // and stays queued until destruction.
        while (count < m_PageQueue.size() && m_QueuedBytes >= m_PageSize && m_ReleasedOffset + m_PageSize <= position)
        {
            released.push_back(m_PageQueue[count]);
            ++count;
            m_ReleasedOffset += m_PageSize;
            m_QueuedBytes -= m_PageSize;
        }
        // Closes the gap at the front, because ReadAt expects index 0 to be the page at
        // m_ReleasedOffset.
        for (size_t i = count; i < m_PageQueue.size(); ++i)
            m_PageQueue[i - count] = m_PageQueue[i];
        m_PageQueue.resize_uninitialized(m_PageQueue.size() - count);
    }
    if (released.empty())
        return;
    {
        MutexAutoLock lock(m_FreeMutex);
        for (uint8_t* page : released)
            m_FreePages.push_back(page);
    }
    // One post is enough for several pages: the writer takes free pages without waiting for as
    // long as there are some.
    if (!m_WriterReleased)
        PostSemaphore(m_SpaceSemaphore);
}

void BlockingStreamBuffer::SetActive(bool active)
{
    if (!active)
    {
        m_WriterReleased = true;
        PostSemaphore(m_SpaceSemaphore);
        m_ReaderReleased = true;
        PostSemaphore(m_DataSemaphore);
        return;
    }
    // Fresh semaphores drop the posts left over from the release. Queued and free pages stay, and
    // nothing is missed, because both sides check them before they wait.
    DestroyBlockingSemaphore(m_SpaceSemaphore);
    InitBlockingSemaphore(m_SpaceSemaphore);
    DestroyBlockingSemaphore(m_DataSemaphore);
    InitBlockingSemaphore(m_DataSemaphore);
    m_WriterReleased = m_WriterClosed.load();
    m_ReaderReleased = m_ReaderClosed.load();
}

void BlockingStreamBuffer::SetUnbounded(bool unbounded)
{
    MutexAutoLock lock(m_FreeMutex);
    m_Unbounded = unbounded;
}

void BlockingStreamBuffer::RaisePageLimit(uint64_t count)
{
    {
        MutexAutoLock lock(m_FreeMutex);
        m_PageLimit = std::max(m_PageLimit, count);
    }
    // A writer waiting for space may now make a page.
    if (!m_WriterReleased)
        PostSemaphore(m_SpaceSemaphore);
}

// The size must not change once a page exists: fill level, read offsets and release steps all
// assume one size for the whole stream.
void BlockingStreamBuffer::SetPageSize(uint64_t size)
{
    MutexAutoLock lock(m_FreeMutex);
    if (m_PagesMade == 0 && size != 0)
        m_PageSize = size;
}

void BlockingStreamBuffer::SetSize(uint64_t)
{
}

// Counts given-back bytes too, so it does not shrink when pages are released. Bytes in the
// writer's unfinished page are left out.
uint64_t BlockingStreamBuffer::GetSize()
{
    MutexAutoLock lock(m_QueueMutex);
    return m_ReleasedOffset + m_QueuedBytes;
}

StreamBuffer* BlockingStreamBuffer::Clone()
{
    return nullptr;
}
