#pragma once
// The process-wide file system front end. It keeps the list of mounted handlers, chooses the
// handler that owns a path (the last mounted handler that claims it, else the default handler),
// and owns the local disk handler, the memory handler rooted at "mem:/" and, once the player data
// archive is installed, the archive handler that answers before the disk for unclaimed paths.
//
//     CreateFileSystem();                 // at start-up; installs the file access of Core/Files
//     FileEntry entry("mem:/a.bin");      // bound to whichever handler owns the path
//     DestroyFileSystem();                // at shut-down
//
// Any thread may use it. Only the choice of a handler happens under the handler-list lock; the
// chosen handler's work runs after the lock is released.
#include <cstdint>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/FileSystem/FileListingEntry.h"
#include "Runtime/Core/Threads/PackedReaderWriterLock.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/StringFwd.h"

class ArchiveFileSystemHandler;
class ChainFileSystemHandler;
class FileSystemHandler;
class LinuxFileSystemHandler;
class MemoryFileSystemHandler;

class FileSystem
{
public:
    /// Use CreateFileSystem.
    explicit FileSystem(MemLabelIdentifier label);
    /// Destroys the owned handlers; handlers still mounted by others are left alone.
    ~FileSystem();
    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;

    /// Appends the handler to the mounted list; false for null or an already mounted handler.
    bool Mount(FileSystemHandler* handler);
    /// Removes the handler, keeping the others' order; false when it was not mounted.
    bool Unmount(FileSystemHandler* handler);
    /// The handler that owns the path (as given, "\" included); never null.
    FileSystemHandler* FindHandler(const char* path);

    /// Counts one user of the memory handler ("mem:/"); the first user mounts it.
    MemoryFileSystemHandler* RetainMemoryHandler();
    /// Drops one user; the last one unmounts the memory handler.
    void ReleaseMemoryHandler();
    /// Installs the packed player data archive at the path: from then on a path that no mounted
    /// handler claims is looked up in the archive first and on the disk second. False (with a
    /// console line) when the archive is missing or cannot be mounted. Main thread, at start-up.
    bool MountPlayerDataArchive(const char* dataFolder, const char* archivePath);
    /// The data archive's handler; null until an install found the archive.
    ArchiveFileSystemHandler* GetDataArchiveHandler() { return m_DataArchiveHandler; }
    /// The handler asked for paths that no mounted handler claims.
    FileSystemHandler* GetDefaultHandler();

    /// The path the owning handler really uses.
    core::string ToNativePath(const char* path);
    /// Whether a mounted handler, or else the local handler, calls the path absolute.
    bool IsAbsolutePath(const char* path);
    /// Lists the folder at the path (as given) through its handler into the listing.
    bool Enumerate(const char* path, FileListing& listing, bool recursive, uint32_t filterFlags);
    /// Enumerate without descending.
    bool EnumerateFolder(const char* path, FileListing& listing, uint32_t filterFlags);
    /// The handler's Delete; false when the path is refused.
    bool DeletePath(const char* path, bool recursive);
    /// The handler's DeleteRecursive.
    bool DeleteRecursive(const char* path);
    /// Creates every missing folder of the path, component by component; true.
    bool CreateDirectoryRecursive(const char* path);
    /// True when a file is at the path, making an empty one when nothing is; false for a folder.
    bool EnsureFileExists(const char* path);
    /// True when nothing is at the path or the handler's Delete removed it.
    bool DeletePathIfExists(const char* path, bool recursive);

    /// The owned local handler.
    LinuxFileSystemHandler* GetLocalHandler() { return m_LocalHandler; }
    /// The owned memory handler (mounted only while retained).
    MemoryFileSystemHandler* GetMemoryHandler() { return m_MemoryHandler; }

    /// A copy of the current folder. Main thread sets it; any thread reads.
    core::string GetCurrentDirectory();
    /// Stores the current folder and returns the previous one; a path over kMaxFilePathLength is
    /// refused with an error report and the folder stays.
    core::string SetCurrentDirectory(const core::string& path);
    /// Stores the running executable's path (refused like SetCurrentDirectory). Main thread, at start-up.
    void SetApplicationPath(const char* path);

    /// The local handler's folders (LocalFileSystemHandler.h).
    core::string GetApplicationPath();
    core::string GetApplicationFolder();
    core::string GetManagedFolder();
    core::string GetDataFolder();
    core::string GetAlternateApplicationPath();
    core::string GetUserCacheFolder();
    core::string GetUserDataFolder();
    core::string GetUserConfigFolder();
    core::string GetLastErrorText();
    /// Bytes available at the path to an unprivileged user.
    bool GetAvailableSpace(const char* path, uint64_t& bytes);

    /// The handler-list lock (tests watch it).
    PackedReaderWriterLock& GetHandlerListLock() { return m_Lock; }

private:
    FileSystemHandler* m_DefaultHandler;
    LinuxFileSystemHandler* m_LocalHandler;
    MemoryFileSystemHandler* m_MemoryHandler;
    ArchiveFileSystemHandler* m_DataArchiveHandler;
    ChainFileSystemHandler* m_DataArchiveChain;
    dynamic_array<FileSystemHandler*> m_Mounted;
    MemLabelIdentifier m_Label;
    PackedReaderWriterLock m_Lock;
    Mutex m_MemoryUsersMutex;
    int32_t m_MemoryUsers;
};

/// Makes the front end (label File) and installs its file access into Core/Files. Main thread, once.
void CreateFileSystem();
/// Restores Core/Files' own file access and destroys the front end. Main thread, once.
void DestroyFileSystem();
/// The front end; null before CreateFileSystem and after DestroyFileSystem. Any thread.
FileSystem* GetFileSystem();
/// Whether the front end exists. Any thread.
bool FileSystemExists();
