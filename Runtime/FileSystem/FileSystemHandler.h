#pragma once
// A file system handler serves every path of one kind of storage (the local disk, memory files,
// a chain of other handlers) and performs every file and folder operation on an entry whose path
// it owns; the front end (FileSystem.h) only chooses the handler.
//
// A bool result means success; a failing operation may set the entry's error code. Handlers are
// called from any thread and guard their own shared state. The front end calls CanHandle,
// IsAbsolutePath, HasNativePaths and ToNativePath while it holds its handler-list lock, so those
// four must never choose a handler through the front end themselves.
#include <cstdint>

#include "Runtime/FileSystem/FileContentHandler.h"
#include "Runtime/FileSystem/FileListingEntry.h"
#include "Runtime/Memory/Containers/StringFwd.h"

class DateTime;

/// The two words of QueryFileDetails and QueryEntryRecord; no handler of the engine fills them.
struct FileDetailWords
{
    uint64_t m_First = 0;
    uint64_t m_Second = 0;
};

class FileSystemHandler : public FileContentHandler
{
public:
    /// Whether this handler owns the path.
    virtual bool CanHandle(const char* path) = 0;
    /// The path this handler really uses for the given one.
    virtual core::string ToNativePath(const char* path) = 0;
    /// Whether the path needs no current folder.
    virtual bool IsAbsolutePath(const char* path) = 0;
    /// Makes this handler the entry's path and content handler and prepares the entry.
    virtual void AttachEntry(FileEntry& entry) = 0;
    /// Releases what the handler keeps in the entry; called when an entry is reassigned or goes away.
    virtual void DetachEntry(FileEntry& entry) = 0;
    /// The handler's name ("Local", "Memory", "Chain").
    virtual const char* GetName() = 0;
    /// The folder that holds the path. Default: false.
    virtual bool GetParentFolderPath(const char* path, core::string& parent);
    /// The text after the path's last "/" (else its last "\", else the whole path). Default: null.
    virtual const char* GetFileName(const char* path);
    /// The path is a folder.
    virtual bool IsDirectory(FileEntry& entry) = 0;
    /// The handler's file flags for the path include 4. Default: error 15, false.
    virtual bool TestFileFlag(FileEntry& entry);
    /// The path is a symbolic link. Default: error 15, false.
    virtual bool IsSymLink(FileEntry& entry);
    /// The file cannot be written. Default: error 15, false.
    virtual bool IsReadOnly(FileEntry& entry);
    /// The modification time; zero when unknown. Default: error 15, zero.
    virtual DateTime LastModified(FileEntry& entry);
    /// Another holder keeps the file (or a file in the folder) locked. Default: error 15, false.
    virtual bool IsLocked(FileEntry& entry);
    /// Details no handler supplies. Default: false.
    virtual bool QueryFileDetails(FileEntry& entry, FileDetailWords& details);
    /// Replaces the masked flag bits of the path by the value's bits. Default: false.
    virtual bool SetFileFlags(FileEntry& entry, uint32_t mask, uint32_t value);
    /// Creates an empty file; false when the path exists. Default: false.
    virtual bool CreateFile(FileEntry& entry);
    /// Creates one folder whose parent exists.
    virtual bool CreateDirectory(FileEntry& entry) = 0;
    /// Deletes a file, or a folder (with its contents when recursive).
    virtual bool Delete(FileEntry& entry, bool recursive) = 0;
    /// Deletes the path with everything below it. Default: Delete with recursive, then true.
    virtual bool DeleteRecursive(FileEntry& entry);
    /// Binds the out entry to the path's canonical form. Default: error 15, false.
    virtual bool Canonicalize(FileEntry& entry, FileEntry& canonical);
    /// Takes or releases an advisory lock (FileLockMode). Default: error 15, false.
    virtual bool Lock(FileEntry& entry, int32_t lockMode);
    /// Makes the file read-only or writable. Default: error 15, false.
    virtual bool SetReadOnly(FileEntry& entry, bool readOnly);
    /// Copies one file; both entries belong to this handler. Default: error 15 in the source, false.
    virtual bool CopyFile(FileEntry& source, FileEntry& destination);
    /// Moves or renames within this handler. Default: error 15 in the source, false.
    virtual bool Move(FileEntry& source, FileEntry& destination);
    /// A record no handler supplies. Default: both words zero.
    virtual FileDetailWords QueryEntryRecord(FileEntry& entry);
    /// False when the flag is set, else Exists (local handlers). Default: error 15, false.
    virtual bool ExistsWithOption(FileEntry& entry, bool flag);
    /// Appends one record per file and folder of the entry's folder, filtered (FileListingFilter),
    /// descending into folders when recursive. userWord is passed on unread.
    virtual bool Enumerate(FileEntry& entry, FileListing& listing, bool recursive, uint64_t* userWord, uint32_t filterFlags) = 0;
    /// Sets the modification time to now. Default: error 15, false.
    virtual bool Touch(FileEntry& entry);
    /// The path exists.
    virtual bool Exists(FileEntry& entry) = 0;
    /// Whether the paths map to native paths (the front end then asks ToNativePath). Default: false.
    virtual bool HasNativePaths(const char* path);
};

/// The text after the last "/", else after the last "\", else the whole text. Any thread.
const char* FindFileNameOfPath(const char* path);
