#include "Runtime/Web/Handlers/DownloadHandlerVFS.h"

#include <new>

#include "Runtime/FileSystem/FileModes.h"
#include "Runtime/Memory/Allocation.h"

DownloadHandlerVFS* DownloadHandlerVFS::Create(const char* path)
{
    void* block = AllocateMemory(sizeof(DownloadHandlerVFS), alignof(DownloadHandlerVFS), kMemWebRequest);
    if (block == nullptr)
        return nullptr;
    DownloadHandlerVFS* handler = new (block) DownloadHandlerVFS();
    if (!handler->m_Entry.SetPath(path) || !handler->m_Entry.Lock(kFileLockExclusive, &handler->m_Accessor))
    {
        handler->Release();
        return nullptr;
    }
    handler->m_Locked = true;
    // The lock opens an existing file without truncating it: a shorter download must not leave the
    // old file's tail behind.
    if (!handler->m_Accessor.SetLength(0))
    {
        handler->Release();
        return nullptr;
    }
    return handler;
}

DownloadHandlerVFS::~DownloadHandlerVFS()
{
    CloseAndUnlock();
}

bool DownloadHandlerVFS::CloseAndUnlock()
{
    MutexAutoLock lock(m_FileMutex);
    if (!m_Locked)
        return false;
    m_Locked = false;
    // The accessor holds the lock's stream; the entry only shared its pointer.
    m_Accessor.GetEntry().Lock(kFileUnlock, nullptr);
    m_Entry.SetOpenFile(nullptr);
    return true;
}

uint64_t DownloadHandlerVFS::OnReceiveData(const void* data, uint64_t length)
{
    MutexAutoLock lock(m_FileMutex);
    if (!m_Locked)
        return 0;
    uint64_t written = 0;
    m_Accessor.Write(length, data, written);
    AddBytesReceived(written);
    return written;
}

void DownloadHandlerVFS::Complete()
{
    CloseAndUnlock();
    SetDone();
}

void DownloadHandlerVFS::OnAbort()
{
    if (CloseAndUnlock() && m_RemoveFileOnAbort)
        m_Entry.Delete(false);
}
