#include "Runtime/Core/Files/AsyncReadManager.h"

#include <cstring>
#include <new>
#include <utility>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Text/FormatString.h"

namespace
{
constexpr size_t kAsyncReadQueueReserve = 16;

std::atomic<AsyncReadManager*> g_AsyncReadManager{nullptr};

bool AsyncReadPathsEqual(const core::string& a, const core::string& b)
{
    return a.size() == b.size() && std::memcmp(a.c_str(), b.c_str(), a.size()) == 0;
}
}

AsyncReadManager::AsyncReadManager() : m_Queue(kMemFile)
{
    m_Queue.reserve(kAsyncReadQueueReserve);
    m_Thread.SetName("AsyncReadManager");
    if (!m_Thread.Run(&AsyncReadManager::ReadThreadEntry, this, 0, -1))
    {
        // The thread reported its own failure; without it requests can only fail.
        MutexAutoLock lock(m_QueueMutex);
        m_ReadThreadEnded = true;
    }
}

AsyncReadManager::~AsyncReadManager()
{
    m_Thread.SignalQuit();
    m_Wakeup.Signal();
    m_Thread.WaitForExit(false);

    // Only commands requested while the manager was going away can be left; fail them rather
    // than leave a waiter asleep for ever.
    MutexAutoLock lock(m_QueueMutex);
    m_ReadThreadEnded = true;
    for (AsyncReadCommand* command : m_Queue)
        PublishStatusLocked(*command, kAsyncReadFailed);
    m_Queue.clear();
}

void* AsyncReadManager::ReadThreadEntry(void* manager)
{
    static_cast<AsyncReadManager*>(manager)->ReadLoop();
    return nullptr;
}

void AsyncReadManager::ReadLoop()
{
    dynamic_array<AsyncReadCommand*> taken(kMemFile);
    taken.reserve(kAsyncReadQueueReserve);
    for (;;)
    {
        // Every request and the quit request post once, so this wait always ends.
        m_Wakeup.WaitForSignal();

        {
            // One hand-over per wake-up, so Request never waits behind a read.
            MutexAutoLock lock(m_QueueMutex);
            taken.reserve(m_Queue.size());
            if (taken.capacity() >= m_Queue.size())
            {
                for (AsyncReadCommand* command : m_Queue)
                    taken.push_back(command);
                m_Queue.clear();
            }
            else
            {
                // No room for a copy: take the queue's own block instead.
                taken = std::move(m_Queue);
            }
        }

        for (AsyncReadCommand* command : taken)
        {
            if (command->cancelled.load(std::memory_order_acquire) != 0)
            {
                MutexAutoLock lock(m_QueueMutex);
                PublishStatusLocked(*command, kAsyncReadFailed);
                continue;
            }
            const uint32_t status = ReadThroughCache(*command);
            MutexAutoLock lock(m_QueueMutex);
            PublishStatusLocked(*command, status);
        }
        taken.clear();

        // Leave only with an empty queue: commands requested while the last batch was served
        // still get their turn (their posts are pending, so the next wait returns).
        if (m_Thread.IsQuitSignaled())
        {
            MutexAutoLock lock(m_QueueMutex);
            if (m_Queue.empty())
            {
                m_ReadThreadEnded = true;
                break;
            }
        }
    }
}

void AsyncReadManager::PublishStatusLocked(AsyncReadCommand& command, uint32_t status)
{
    // Read `waiting` before publishing: once the status leaves 1 a polling owner may free the command.
    const bool waiting = command.waiting;
    command.status.store(status, std::memory_order_release);
    if (waiting)
        command.done.Signal();
}

void AsyncReadManager::Request(AsyncReadCommand& command)
{
    {
        MutexAutoLock lock(m_QueueMutex);
        command.status.store(kAsyncReadQueued, std::memory_order_release);
        const size_t before = m_Queue.size();
        if (!m_ReadThreadEnded)
            m_Queue.push_back(&command);
        if (m_Queue.size() == before)
        {
            // Not queued (no thread left, or no memory for the queue): fail instead of hanging.
            PublishStatusLocked(command, kAsyncReadFailed);
            return;
        }
    }
    m_Wakeup.Signal();
}

void AsyncReadManager::WaitDone(AsyncReadCommand& command)
{
    if (command.status.load(std::memory_order_acquire) != kAsyncReadQueued)
        return;
    {
        // Checked again under the lock the read thread publishes with, so the completion cannot
        // fall between this check and the wait.
        MutexAutoLock lock(m_QueueMutex);
        if (command.status.load(std::memory_order_acquire) != kAsyncReadQueued)
            return;
        command.waiting = true;
    }
    command.done.WaitForSignal();
    MutexAutoLock lock(m_QueueMutex);
    command.waiting = false;
}

void AsyncReadManager::SyncRead(AsyncReadCommand& command)
{
    const uint32_t status = ReadThroughCache(command);
    command.status.store(status, std::memory_order_release);
}

void AsyncReadManager::SetStatus(AsyncReadCommand& command, uint32_t status)
{
    MutexAutoLock lock(m_QueueMutex);
    PublishStatusLocked(command, status);
}

uint32_t AsyncReadManager::ReadThroughCache(AsyncReadCommand& command)
{
    MutexAutoLock lock(m_CacheMutex);
    FileReadHandle* file = ObtainCachedFile(command.fileName);
    if (file == nullptr)
        return kAsyncReadFailed;
    const uint64_t got = file->Read(command.offset, command.buffer, command.size);
    return got == command.size ? kAsyncReadDone : kAsyncReadFailed;
}

FileReadHandle* AsyncReadManager::ObtainCachedFile(const core::string& path)
{
    const uint32_t stamp = ++m_UseCounter;
    // Only open slots count as a match, so an empty path never picks up an unused slot.
    for (CachedFile& slot : m_Cache)
    {
        if (slot.m_File.IsOpen() && AsyncReadPathsEqual(slot.m_Path, path))
        {
            slot.m_Stamp = stamp;
            return &slot.m_File;
        }
    }

    CachedFile* victim = &m_Cache[0];
    for (CachedFile& slot : m_Cache)
    {
        if (slot.m_Stamp < victim->m_Stamp)
            victim = &slot;
    }
    if (victim->m_File.IsOpen())
        victim->m_File.Close();

    if (!victim->m_File.Open(path))
    {
        const core::string message = FormatString("Could not open file %s for read", path.c_str());
        ReportError(message.c_str());
        victim->m_Stamp = 0;
        victim->m_Path.clear();
        return nullptr;
    }
    victim->m_Stamp = stamp;
    victim->m_Path = path;
    return &victim->m_File;
}

void AsyncReadManager::CloseCachedFile(const core::string& path)
{
    MutexAutoLock lock(m_CacheMutex);
    for (CachedFile& slot : m_Cache)
    {
        if (slot.m_File.IsOpen() && AsyncReadPathsEqual(slot.m_Path, path))
        {
            slot.m_File.Close();
            slot.m_Path.clear();
            slot.m_Stamp = 0;
            return;
        }
    }
}

void AsyncReadManager::CloseAllCachedFiles()
{
    MutexAutoLock lock(m_CacheMutex);
    for (CachedFile& slot : m_Cache)
    {
        if (!slot.m_File.IsOpen())
            continue;
        slot.m_File.Close();
        slot.m_Path.clear();
        slot.m_Stamp = 0;
    }
}

AsyncReadManager* CreateAsyncReadManager()
{
    AsyncReadManager* existing = g_AsyncReadManager.load(std::memory_order_acquire);
    if (existing != nullptr)
        return existing;
    void* memory = AllocateMemory(sizeof(AsyncReadManager), 16, kMemFile, kAllocateOptionNone, __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    AsyncReadManager* manager = new (memory) AsyncReadManager();
    g_AsyncReadManager.store(manager, std::memory_order_release);
    return manager;
}

void DestroyAsyncReadManager()
{
    // Cleared first, so code that looks the manager up while it goes away finds none.
    AsyncReadManager* manager = g_AsyncReadManager.exchange(nullptr, std::memory_order_acq_rel);
    if (manager == nullptr)
        return;
    manager->~AsyncReadManager();
    FreeMemory(manager, kMemFile);
}

AsyncReadManager* GetAsyncReadManager()
{
    return g_AsyncReadManager.load(std::memory_order_acquire);
}
