/*
 * Routes entries whose path lies below a root to whichever handler can serve them. Mounting an
 * archive or setting a redirect first joins the front end, and taking one away ends in a check
 * that may leave it again. AttachEntry is the crossing point: it tries the redirect table, then
 * the inner handler, then the local one. The table and the mounted flag change under m_Mutex,
 * while the inner handler is an atomic pointer that is read without it. Methods that take the
 * mutex call one another only while it is free.
 */
#include "Runtime/FileSystem/ArchiveHandlers/ArchiveRedirectFileSystemHandler.h"

#include <cstring>

#include "Runtime/FileSystem/ArchiveHandlers/ArchiveFileSystemHandler.h"
#include "Runtime/FileSystem/FileEntry.h"
#include "Runtime/FileSystem/FileErrors.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/FileSystem/FileSystemObjects.h"
#include "Runtime/FileSystem/LinuxFileSystemHandler.h"
#include "Runtime/Memory/Paths/PathNames.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"

const char* const kArchiveRedirectRoot = "archive:/";

namespace
{
std::atomic<ArchiveRedirectFileSystemHandler*> g_ArchiveRedirectHandler{nullptr};

// Ties the global instance to run-time clean-up; nothing is made at initialization, since
// GetArchiveRedirectHandler does that on demand.
RegisterRuntimeInitializeAndCleanup g_ArchiveRedirectCleanup(nullptr, [](void*) { DestroyArchiveRedirectHandler(); }, 0, nullptr);

// Redirects are set so that none leads back to itself; one that does anyway ends here instead
// of exhausting the stack.
constexpr int kMaxRedirectDepth = 16;
// Counts the redirects being followed on this thread, so attaches on other threads don't add to
// it. It is back at 0 once the outermost AttachEntry returns.
thread_local int t_RedirectDepth = 0;
} // namespace

ArchiveRedirectFileSystemHandler::ArchiveRedirectFileSystemHandler(const char* root)
    : m_Inner(nullptr),
      m_Root(root),
      m_Mounted(false)
{
}

ArchiveRedirectFileSystemHandler::~ArchiveRedirectFileSystemHandler()
{
    // A handler left in the front end's list would be called after it is gone.
    FileSystem* fileSystem = GetFileSystem();
    if (m_Mounted && fileSystem != nullptr)
        fileSystem->Unmount(this);
    DeleteFileSystemObject(m_Inner.exchange(nullptr), kMemFile);
}

// Makes the inner handler at most once: the lock keeps two first mounts from each making one. The
// release store pairs with the acquire load in GetInnerHandler, which takes no lock. The pointer
// is not replaced before the destructor, so callers may use it after the lock is gone.
ArchiveFileSystemHandler* ArchiveRedirectFileSystemHandler::EnsureInnerHandler()
{
    MutexAutoLock lock(m_Mutex);
    ArchiveFileSystemHandler* inner = m_Inner.load(std::memory_order_acquire);
    if (inner == nullptr)
    {
        inner = NewFileSystemObject<ArchiveFileSystemHandler>(kMemFile, m_Root.c_str());
        m_Inner.store(inner, std::memory_order_release);
    }
    return inner;
}

bool ArchiveRedirectFileSystemHandler::MountArchive(ArchiveReader* reader)
{
    EnsureMounted();
    ArchiveFileSystemHandler* inner = EnsureInnerHandler();
    const bool mounted = inner != nullptr && inner->MountArchive(reader);
    // Takes back the EnsureMounted above, unless another archive or a live redirect still needs
    // the front end.
    if (!mounted)
        UnmountIfUnused();
    return mounted;
}

void ArchiveRedirectFileSystemHandler::UnmountArchive(ArchiveReader* reader)
{
    ArchiveFileSystemHandler* inner = GetInnerHandler();
    if (inner == nullptr)
        return;
    inner->UnmountArchive(reader);
    UnmountIfUnused();
}

bool ArchiveRedirectFileSystemHandler::MountArchiveFile(const char* path)
{
    EnsureMounted();
    ArchiveFileSystemHandler* inner = EnsureInnerHandler();
    const bool mounted = inner != nullptr && inner->MountArchiveFile(path, nullptr);
    if (!mounted)
        UnmountIfUnused();
    return mounted;
}

void ArchiveRedirectFileSystemHandler::UnmountArchiveFile(const char* path)
{
    ArchiveFileSystemHandler* inner = GetInnerHandler();
    if (inner == nullptr)
        return;
    inner->UnmountArchiveFile(path);
    UnmountIfUnused();
}

void ArchiveRedirectFileSystemHandler::SetRedirect(const char* path, const char* target)
{
    // Takes m_Mutex itself, so it has to come before the lock below.
    EnsureMounted();
    MutexAutoLock lock(m_Mutex);
    // The key is the path below the root: "archive:/bundle/level0" and "bundle/level0" both become
    // "bundle/level0", and the later target replaces the earlier one.
    m_Redirects.InsertOrAssign(core::string(StripRoot(path), kMemFile), core::string(target, kMemFile));
}

void ArchiveRedirectFileSystemHandler::RemoveRedirect(const char* path)
{
    {
        MutexAutoLock lock(m_Mutex);
        m_Redirects.Erase(core::string(StripRoot(path), kMemTempAlloc));
    }
    // Takes m_Mutex again, which is why the erasure above has a scope of its own.
    UnmountIfUnused();
}

void ArchiveRedirectFileSystemHandler::EnsureMounted()
{
    MutexAutoLock lock(m_Mutex);
    if (m_Mounted)
        return;
    FileSystem* fileSystem = GetFileSystem();
    // The flag stays false here, so a later call tries again once there is a front end.
    if (fileSystem == nullptr)
        return;
    fileSystem->Mount(this);
    m_Mounted = true;
}

void ArchiveRedirectFileSystemHandler::UnmountIfUnused()
{
    // Held from the checks to the change of the flag, so two callers cannot both unmount.
    MutexAutoLock lock(m_Mutex);
    ArchiveFileSystemHandler* inner = GetInnerHandler();
    if (!m_Mounted || m_Redirects.GetLiveCount() != 0 || inner == nullptr || inner->HasMountedArchives())
        return;
    if (FileSystem* fileSystem = GetFileSystem())
        fileSystem->Unmount(this);
    m_Mounted = false;
}

bool ArchiveRedirectFileSystemHandler::IsMounted()
{
    MutexAutoLock lock(m_Mutex);
    return m_Mounted;
}

const char* ArchiveRedirectFileSystemHandler::StripRoot(const char* path) const
{
    return SkipPathPrefix(path, m_Root.c_str(), m_Root.size(), true);
}

void ArchiveRedirectFileSystemHandler::AttachEntry(FileEntry& entry)
{
    bool redirected = false;
    core::string target(kMemTempAlloc);
    // Depths 0 to 15 look for a redirect. After 16 in a row the depth is 16, the search is skipped
    // and the entry goes to the inner or local handler under the path it has by then.
    if (t_RedirectDepth < kMaxRedirectDepth)
    {
        MutexAutoLock lock(m_Mutex);
        if (core::string* found = m_Redirects.Find(core::string(StripRoot(entry.GetPath()), kMemTempAlloc)))
        {
            // Copied because the pointer leads into the table, which another thread may change or
            // rebuild once the lock is released.
            target = *found;
            redirected = true;
        }
    }
    FileSystem* fileSystem = GetFileSystem();
    if (redirected && fileSystem != nullptr)
    {
        // A target too long for an entry would name another file if it were cut short.
        if (!entry.ReplacePathText(target.c_str()))
        {
            // There is no return value, so the caller learns of the failure from the entry alone.
            entry.SetHandlers(nullptr, nullptr);
            entry.SetErrorCode(kFileErrorOther);
            return;
        }
        // The entry's path is the target by now. If that lies below this root too, the call comes
        // back into this method, which is how chains of redirects are followed.
        FileSystemHandler* handler = fileSystem->FindHandler(entry.GetPath());
        ++t_RedirectDepth;
        handler->AttachEntry(entry);
        --t_RedirectDepth;
        return;
    }
    if (ArchiveFileSystemHandler* inner = GetInnerHandler())
        inner->AttachEntry(entry);
    else if (fileSystem != nullptr)
        fileSystem->GetLocalHandler()->AttachEntry(entry);
}

// Nothing to undo: AttachEntry passes the entry on and does not make this object its handler.
void ArchiveRedirectFileSystemHandler::DetachEntry(FileEntry&)
{
}

const char* ArchiveRedirectFileSystemHandler::GetName()
{
    return "ArchiveRedirect";
}

bool ArchiveRedirectFileSystemHandler::CanHandle(const char* path)
{
    // Compares bytes, so case counts: with root "archive:/", "archive:/a" matches, while
    // "Archive:/a" and "archive:" do not.
    return std::strncmp(path, m_Root.c_str(), m_Root.size()) == 0;
}

core::string ArchiveRedirectFileSystemHandler::ToNativePath(const char* path)
{
    if (IsAbsolutePath(path))
        return core::string(path);
    return AppendPathName(m_Root, core::string(path, kMemTempAlloc));
}

bool ArchiveRedirectFileSystemHandler::IsAbsolutePath(const char* path)
{
    return CanHandle(path);
}

// The byte counts passed by reference are not written either, so they keep the caller's values.
bool ArchiveRedirectFileSystemHandler::Open(FileEntry&, int32_t, uint32_t) { return false; }
bool ArchiveRedirectFileSystemHandler::ReadAt(FileEntry&, uint64_t, uint64_t, void*, uint64_t&) { return false; }
bool ArchiveRedirectFileSystemHandler::Read(FileEntry&, uint64_t, void*, uint64_t&) { return false; }
bool ArchiveRedirectFileSystemHandler::WriteAt(FileEntry&, uint64_t, uint64_t, const void*, uint64_t&) { return false; }
bool ArchiveRedirectFileSystemHandler::Write(FileEntry&, uint64_t, const void*, uint64_t&) { return false; }
bool ArchiveRedirectFileSystemHandler::Close(FileEntry&) { return false; }
bool ArchiveRedirectFileSystemHandler::Seek(FileEntry&, int64_t, int32_t) { return false; }
uint64_t ArchiveRedirectFileSystemHandler::Position(FileEntry&) { return 0; }
bool ArchiveRedirectFileSystemHandler::SetLength(FileEntry&, uint64_t) { return false; }
uint64_t ArchiveRedirectFileSystemHandler::Size(FileEntry&) { return 0; }
bool ArchiveRedirectFileSystemHandler::IsDirectory(FileEntry&) { return false; }
bool ArchiveRedirectFileSystemHandler::CreateDirectory(FileEntry&) { return false; }
bool ArchiveRedirectFileSystemHandler::Delete(FileEntry&, bool) { return false; }
bool ArchiveRedirectFileSystemHandler::Enumerate(FileEntry&, FileListing&, bool, uint64_t*, uint32_t) { return false; }
bool ArchiveRedirectFileSystemHandler::Exists(FileEntry&) { return false; }

ArchiveRedirectFileSystemHandler* GetArchiveRedirectHandler()
{
    ArchiveRedirectFileSystemHandler* handler = g_ArchiveRedirectHandler.load(std::memory_order_acquire);
    if (handler != nullptr)
        return handler;
    ArchiveRedirectFileSystemHandler* made = NewFileSystemObject<ArchiveRedirectFileSystemHandler>(kMemFile, kArchiveRedirectRoot);
    // Two first callers at once: one instance wins, the other is dropped before anyone sees it.
    if (!g_ArchiveRedirectHandler.compare_exchange_strong(handler, made, std::memory_order_acq_rel))
    {
        DeleteFileSystemObject(made, kMemFile);
        // The failed exchange has put the winning instance into handler.
        return handler;
    }
    return made;
}

void DestroyArchiveRedirectHandler()
{
    // The global is cleared before the destructor runs, so nobody can fetch the instance while it
    // is being destroyed.
    DeleteFileSystemObject(g_ArchiveRedirectHandler.exchange(nullptr), kMemFile);
}
