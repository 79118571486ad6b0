#pragma once
// The owner of "archive:/": the root below which the contents of loaded archives are addressed.
// It serves no bytes itself. While it has something to serve it is mounted in the front end, and
// an entry attached to it is passed on: to the handler of a redirect target when the path below
// the root has a redirect (the entry's path becomes the target), else to the inner archive handler
// that holds the mounted readers, else (no archive ever mounted) to the local handler.
//
//     reader->GetMountPrefix() = "bundle/";
//     GetArchiveRedirectHandler()->MountArchive(reader);
//     FileAccessor file;
//     file.OpenPath("archive:/bundle/level0", kFileAccessRead, 0);
//
// One instance, made on first use and destroyed at run-time clean-up. A mutex guards the redirect
// table and the mounted state; it is never held while another handler works. Any thread.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/FileSystem/ArchiveHandlers/PathHashTable.h"
#include "Runtime/FileSystem/FileSystemHandler.h"
#include "Runtime/Memory/Containers/String.h"

class ArchiveFileSystemHandler;
class ArchiveReader;

/// The root of the global instance, which the bundle loader also uses to build paths.
extern const char* const kArchiveRedirectRoot;

class ArchiveRedirectFileSystemHandler : public FileSystemHandler
{
public:
    /// Kept exactly; nothing mounted, no inner handler.
    explicit ArchiveRedirectFileSystemHandler(const char* root);
    /// Leaves the front end when still mounted, then destroys the inner handler (and the readers
    /// it owns).
    ~ArchiveRedirectFileSystemHandler() override;
    ArchiveRedirectFileSystemHandler(const ArchiveRedirectFileSystemHandler&) = delete;
    ArchiveRedirectFileSystemHandler& operator=(const ArchiveRedirectFileSystemHandler&) = delete;

    /// Mounts the caller's reader (with its mount prefix) into the inner handler.
    bool MountArchive(ArchiveReader* reader);
    /// Unmounts the reader, leaving the front end when nothing is left to serve.
    void UnmountArchive(ArchiveReader* reader);
    /// Mounts the archive file with no prefix; false when it cannot be read.
    bool MountArchiveFile(const char* path);
    void UnmountArchiveFile(const char* path);
    /// Paths below the root equal to this one's relative path open the target instead.
    void SetRedirect(const char* path, const char* target);
    void RemoveRedirect(const char* path);
    /// Joins the front end when not yet mounted.
    void EnsureMounted();
    /// Leaves the front end when no redirect is live and the inner handler has no archive.
    void UnmountIfUnused();
    /// The path with the root and every "/" after it dropped; other paths whole.
    const char* StripRoot(const char* path) const;

    bool IsMounted();
    /// Null until the first archive mount.
    ArchiveFileSystemHandler* GetInnerHandler() { return m_Inner.load(std::memory_order_acquire); }

    // Entries never reach these: false or 0, error code untouched. See: FileContentHandler.
    bool Open(FileEntry& entry, int32_t accessMode, uint32_t options) override;
    bool ReadAt(FileEntry& entry, uint64_t offset, uint64_t size, void* buffer, uint64_t& bytesRead) override;
    bool Read(FileEntry& entry, uint64_t size, void* buffer, uint64_t& bytesRead) override;
    bool WriteAt(FileEntry& entry, uint64_t offset, uint64_t size, const void* data, uint64_t& bytesWritten) override;
    bool Write(FileEntry& entry, uint64_t size, const void* data, uint64_t& bytesWritten) override;
    bool Close(FileEntry& entry) override;
    bool Seek(FileEntry& entry, int64_t offset, int32_t origin) override;
    uint64_t Position(FileEntry& entry) override;
    bool SetLength(FileEntry& entry, uint64_t length) override;
    uint64_t Size(FileEntry& entry) override;

    // Path operations. See: FileSystemHandler.
    /// The path begins with the root.
    bool CanHandle(const char* path) override;
    /// The path when it begins with the root, else the root joined with it.
    core::string ToNativePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    /// Hands the entry to the handler that serves it (see the top of this file).
    void AttachEntry(FileEntry& entry) override;
    void DetachEntry(FileEntry& entry) override;
    /// "ArchiveRedirect".
    const char* GetName() override;
    // False, error code untouched.
    bool IsDirectory(FileEntry& entry) override;
    bool CreateDirectory(FileEntry& entry) override;
    bool Delete(FileEntry& entry, bool recursive) override;
    bool Enumerate(FileEntry& entry, FileListing& listing, bool recursive, uint64_t* userWord, uint32_t filterFlags) override;
    bool Exists(FileEntry& entry) override;

private:
    ArchiveFileSystemHandler* EnsureInnerHandler();

    PathHashTable<core::string> m_Redirects;
    std::atomic<ArchiveFileSystemHandler*> m_Inner;
    core::string m_Root;
    bool m_Mounted;
    /// Guards the redirect table, the mounted flag and the making of the inner handler.
    Mutex m_Mutex;
};

/// The global instance, made with root kArchiveRedirectRoot on the first call. Any thread.
ArchiveRedirectFileSystemHandler* GetArchiveRedirectHandler();
/// Destroys the global instance (run-time clean-up); a later call makes a new one. Main thread.
void DestroyArchiveRedirectHandler();
