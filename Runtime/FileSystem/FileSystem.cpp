/*
 * Routes file requests by path: FindHandler picks the most recently mounted handler that accepts a
 * path, or else the default handler. m_Lock guards the mounted list and the default handler, while
 * the count of memory handler users has its own mutex, taken before m_Lock. The default starts as
 * the Linux handler and becomes a chain of archive and disk once MountPlayerDataArchive has built
 * one. Application paths, user folders and free space bypass this routing and come from the Linux
 * handler. CreateFileSystem publishes the object that GetFileSystem returns, and DestroyFileSystem
 * withdraws it.
 */
#include "Runtime/FileSystem/FileSystem.h"

#include <atomic>
#include <cstring>

#include "Runtime/Core/Files/FileAccess.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/FileSystem/ArchiveHandlers/ArchiveFileSystemHandler.h"
#include "Runtime/FileSystem/ChainFileSystemHandler.h"
#include "Runtime/FileSystem/FileEntry.h"
#include "Runtime/FileSystem/FileSystemFileAccess.h"
#include "Runtime/FileSystem/FileSystemObjects.h"
#include "Runtime/FileSystem/LinuxFileSystemHandler.h"
#include "Runtime/FileSystem/MemoryFileSystemHandler.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Paths/PathNames.h"

namespace
{
// Null until CreateFileSystem stores the front end and again once DestroyFileSystem has begun. The
// store and the acquire load pair up, so a thread that sees the pointer also sees the constructed
// object.
std::atomic<FileSystem*> g_FileSystem{nullptr};
}

FileSystem::FileSystem(MemLabelIdentifier label)
    : m_DefaultHandler(nullptr),
      m_LocalHandler(nullptr),
      m_MemoryHandler(nullptr),
      m_DataArchiveHandler(nullptr),
      m_DataArchiveChain(nullptr),
      m_Mounted(label),
      m_Label(label),
      m_MemoryUsers(0)
{
    m_LocalHandler = NewFileSystemObject<LinuxFileSystemHandler>(label);
    m_DefaultHandler = m_LocalHandler;
    // The memory handler is created here but not mounted; "mem:/" paths reach it through the list
    // only while RetainMemoryHandler has users.
    m_MemoryHandler = NewFileSystemObject<MemoryFileSystemHandler>(label, "mem:/");
}

FileSystem::~FileSystem()
{
    // The archive's reader holds an entry bound to the chain: the archive handler goes first.
    DeleteFileSystemObject(m_DataArchiveHandler, m_Label);
    // The chain refers to the local handler, so it goes before that one. Handlers in m_Mounted are
    // not deleted through the list: whoever mounted them keeps ownership.
    DeleteFileSystemObject(m_DataArchiveChain, m_Label);
    DeleteFileSystemObject(m_MemoryHandler, m_Label);
    DeleteFileSystemObject(m_LocalHandler, m_Label);
}

// Appends the handler, which puts it ahead of all earlier ones because lookups run from the back.
// Null and a handler already in the list are refused, so one Unmount is enough to remove it.
bool FileSystem::Mount(FileSystemHandler* handler)
{
    if (handler == nullptr)
        return false;
    PackedWriteLock lock(m_Lock);
    for (FileSystemHandler* mounted : m_Mounted)
        if (mounted == handler)
            return false;
    m_Mounted.push_back(handler);
    return true;
}

bool FileSystem::Unmount(FileSystemHandler* handler)
{
    PackedWriteLock lock(m_Lock);
    for (size_t i = 0; i < m_Mounted.size(); ++i)
    {
        if (m_Mounted[i] != handler)
            continue;
        // Closes the gap by shifting instead of swapping in the last element, since the order of
        // the list is the lookup priority. Removing B from A, B, C leaves A, C.
        for (size_t j = i + 1; j < m_Mounted.size(); ++j)
            m_Mounted[j - 1] = m_Mounted[j];
        m_Mounted.pop_back();
        return true;
    }
    return false;
}

FileSystemHandler* FileSystem::FindHandler(const char* path)
{
    PackedReadLock lock(m_Lock);
    // The test reads i before lowering it, so the body sees size - 1 down to 0 and an empty list
    // is skipped without the unsigned index wrapping into the body.
    for (size_t i = m_Mounted.size(); i-- != 0;)
        if (m_Mounted[i]->CanHandle(path))
            return m_Mounted[i];
    return m_DefaultHandler;
}

MemoryFileSystemHandler* FileSystem::RetainMemoryHandler()
{
    MutexAutoLock lock(m_MemoryUsersMutex);
    // Only the step from 0 to 1 mounts. The mutex stays held across Mount, so a release on another
    // thread cannot unmount between the count and the list change. After two retains, one release
    // leaves the handler mounted and the second removes it.
    if (m_MemoryUsers++ == 0)
        Mount(m_MemoryHandler);
    return m_MemoryHandler;
}

void FileSystem::ReleaseMemoryHandler()
{
    MutexAutoLock lock(m_MemoryUsersMutex);
    // A release without a matching retain is ignored, which keeps the count from going below zero
    // and upsetting the next retain.
    if (m_MemoryUsers <= 0)
        return;
    if (--m_MemoryUsers == 0)
        Unmount(m_MemoryHandler);
}

bool FileSystem::MountPlayerDataArchive(const char* dataFolder, const char* archivePath)
{
    FileEntry entry(archivePath);
    if (entry.GetPathHandler() == nullptr || !entry.Exists())
    {
        PrintConsole("Player data archive not found at `%s`, using local filesystem\n", archivePath);
        return false;
    }
    {
        PackedWriteLock lock(m_Lock);
        // The handlers are built once. A later call mounts its archive into the same archive
        // handler, and its dataFolder is not used.
        if (m_DataArchiveHandler == nullptr)
        {
            m_DataArchiveHandler = NewFileSystemObject<ArchiveFileSystemHandler>(m_Label, dataFolder);
            m_DataArchiveChain = NewFileSystemObject<ChainFileSystemHandler>(m_Label);
            if (m_DataArchiveHandler != nullptr && m_DataArchiveChain != nullptr)
            {
                // The chain asks its last member first: the archive answers before the disk.
                m_DataArchiveChain->AddHandler(m_LocalHandler).AddHandler(m_DataArchiveHandler);
                m_DefaultHandler = m_DataArchiveChain;
            }
        }
    }
    // Mounting runs after the write lock is released, because a handler lookup made while the
    // archive is opened needs m_Lock for reading. If it fails, the chain stays the default handler
    // and still includes the disk.
    if (m_DataArchiveHandler == nullptr || m_DataArchiveChain == nullptr ||
        !m_DataArchiveHandler->MountArchiveFile(archivePath, nullptr))
    {
        PrintConsole("Failed to install Player data archive: %s!", archivePath);
        return false;
    }
    return true;
}

FileSystemHandler* FileSystem::GetDefaultHandler()
{
    PackedReadLock lock(m_Lock);
    return m_DefaultHandler;
}

core::string FileSystem::ToNativePath(const char* path)
{
    {
        PackedReadLock lock(m_Lock);
        for (size_t i = m_Mounted.size(); i-- != 0;)
        {
            FileSystemHandler* handler = m_Mounted[i];
            // The absolute test comes first for each handler, so a path that one of them calls
            // absolute returns unchanged. Otherwise the first handler with native paths for it
            // converts it; the local handler is the last resort.
            if (handler->IsAbsolutePath(path))
                return core::string(path);
            if (handler->HasNativePaths(path))
                return handler->ToNativePath(path);
        }
    }
    return m_LocalHandler->ToNativePath(path);
}

bool FileSystem::IsAbsolutePath(const char* path)
{
    {
        PackedReadLock lock(m_Lock);
        for (size_t i = m_Mounted.size(); i-- != 0;)
            if (m_Mounted[i]->IsAbsolutePath(path))
                return true;
    }
    return m_LocalHandler->IsAbsolutePath(path);
}

bool FileSystem::Enumerate(const char* path, FileListing& listing, bool recursive, uint32_t filterFlags)
{
    FileSystemHandler* handler = FindHandler(path);
    FileEntry entry;
    // Binds the entry to the handler already found, so the entry and the listing use the same one
    // even if the mounted list changes in between.
    if (!entry.SetPathWithHandler(path, handler))
        return false;
    uint64_t userWord = 0;
    return handler->Enumerate(entry, listing, recursive, &userWord, filterFlags);
}

bool FileSystem::EnumerateFolder(const char* path, FileListing& listing, uint32_t filterFlags)
{
    return Enumerate(path, listing, false, filterFlags);
}

bool FileSystem::DeletePath(const char* path, bool recursive)
{
    FileEntry entry;
    return entry.SetPath(path) && entry.Delete(recursive);
}

bool FileSystem::DeleteRecursive(const char* path)
{
    FileEntry entry;
    return entry.SetPath(path) && entry.DeleteRecursive();
}

bool FileSystem::EnsureFileExists(const char* path)
{
    FileEntry entry(path);
    // A folder at the path gives false, since no file can be created there.
    return entry.Exists() ? !entry.IsDirectory() : entry.CreateFile();
}

bool FileSystem::DeletePathIfExists(const char* path, bool recursive)
{
    FileEntry entry(path);
    return !entry.Exists() || entry.Delete(recursive);
}

bool FileSystem::CreateDirectoryRecursive(const char* path)
{
    const PathNameComponentList components = SplitPathNameComponents(path, std::strlen(path));
    core::string prefix(kMemTempAlloc);
    if (IsAbsolutePath(path))
    {
        FileEntry whole(path);
        // Tries the full path in one step, which is enough when the parent exists. Otherwise the
        // loop builds it from the root: "/a/b" creates "/a", then "/a/b", while a relative "a/b"
        // starts from an empty prefix with "a".
        if (whole.CreateDirectory())
            return true;
        prefix = "/";
    }
    for (const core::string& component : components)
    {
        if (!prefix.empty() && prefix.back() != '/')
            prefix.push_back('/');
        prefix += component;
        FileEntry entry(prefix.c_str());
        entry.CreateDirectory();
    }
    return true;
}

core::string FileSystem::GetCurrentDirectory()
{
    return GetLocalCurrentDirectory();
}

// Returns the folder that was current before a successful change, so the caller can restore it
// later. On failure it returns the current folder as read back.
core::string FileSystem::SetCurrentDirectory(const core::string& path)
{
    core::string previous;
    if (!SetLocalCurrentDirectory(path.c_str(), previous))
        return GetLocalCurrentDirectory();
    return previous;
}

void FileSystem::SetApplicationPath(const char* path)
{
    SetLocalApplicationPath(path);
}

core::string FileSystem::GetApplicationPath() { return m_LocalHandler->GetApplicationPath(); }
core::string FileSystem::GetApplicationFolder() { return m_LocalHandler->GetApplicationFolder(); }
core::string FileSystem::GetManagedFolder() { return m_LocalHandler->GetManagedFolder(); }
core::string FileSystem::GetDataFolder() { return m_LocalHandler->GetDataFolder(); }
core::string FileSystem::GetAlternateApplicationPath() { return m_LocalHandler->GetAlternateApplicationPath(); }
core::string FileSystem::GetUserCacheFolder() { return m_LocalHandler->GetUserCacheFolder(); }
core::string FileSystem::GetUserDataFolder() { return m_LocalHandler->GetUserDataFolder(); }
core::string FileSystem::GetUserConfigFolder() { return m_LocalHandler->GetUserConfigFolder(); }
core::string FileSystem::GetLastErrorText() { return m_LocalHandler->GetLastErrorText(); }

bool FileSystem::GetAvailableSpace(const char* path, uint64_t& bytes)
{
    return m_LocalHandler->GetAvailableSpace(path, bytes);
}

void CreateFileSystem()
{
    FileSystem* fileSystem = NewFileSystemObject<FileSystem>(kMemFile, kMemFile);
    // The pointer is published before the file access services are installed, so calls arriving
    // through them can already find the front end. DestroyFileSystem goes in the reverse order.
    g_FileSystem.store(fileSystem);
    SetFileAccessServices(&GetFileSystemFileAccessServices());
}

void DestroyFileSystem()
{
    SetFileAccessServices(nullptr);
    // Clears the pointer before deletion, so later GetFileSystem calls return null. Pointers
    // fetched earlier are not tracked; their use must have ended by now.
    FileSystem* fileSystem = g_FileSystem.exchange(nullptr);
    DeleteFileSystemObject(fileSystem, kMemFile);
}

FileSystem* GetFileSystem()
{
    return g_FileSystem.load(std::memory_order_acquire);
}

bool FileSystemExists()
{
    return GetFileSystem() != nullptr;
}
