/*
 * Turns path strings into single file operations, either by binding a short-lived FileEntry on the
 * stack or by asking the front end from GetFileSystem directly. Many functions bind the path after
 * PathToAbsolutePath has converted it, while others, such as GetLastModifiedTime and TouchFile,
 * bind it as given. Nothing is kept between calls: entries and listings end with the function that
 * made them. Functions that fetch the front end themselves also handle a null one, which is what
 * they get before CreateFileSystem and after DestroyFileSystem.
 */
#include "Runtime/FileSystem/FileOperations.h"

#include <cstring>

#include "Runtime/Core/Files/FileAccess.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/FileSystem/FileEntry.h"
#include "Runtime/FileSystem/FileListingEntry.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Paths/PathNames.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Memory/Values/DateTime.h"

namespace
{
// An entry bound to the path as the owning handler uses it.
void BindConvertedPath(FileEntry& entry, const core::string& path)
{
    entry.SetPath(PathToAbsolutePath(path).c_str());
}
}

// Without a front end the path comes back unchanged, so callers can use the result without a check
// of their own.
core::string PathToAbsolutePath(const core::string& path)
{
    FileSystem* fileSystem = GetFileSystem();
    return fileSystem != nullptr ? fileSystem->ToNativePath(path.c_str()) : path;
}

bool IsAbsoluteFilePath(const core::string& path)
{
    FileSystem* fileSystem = GetFileSystem();
    return fileSystem != nullptr && fileSystem->IsAbsolutePath(path.c_str());
}

bool IsFileCreated(const core::string& path)
{
    FileEntry entry;
    BindConvertedPath(entry, path);
    return !entry.IsDirectory() && entry.Exists();
}

bool IsFileOrDirectoryCreated(const core::string& path)
{
    if (path.empty())
        return false;
    // The empty path was turned away above because conversion could turn it into a path that
    // exists.
    FileEntry entry;
    BindConvertedPath(entry, path);
    return entry.Exists();
}

bool IsParentDirectoryCreated(const core::string& path)
{
    // Conversion comes before the cut, so a bare name gets the folder it resolves against: with
    // the current folder /game, "save.dat" becomes "/game/save.dat" and the parent tested is
    // "/game".
    const core::string parent = DeleteLastPathNameComponent(PathToAbsolutePath(path));
    if (parent.empty())
        return true;
    FileEntry entry(parent.c_str());
    return entry.IsDirectoryThatExists();
}

bool IsDirectoryEmpty(const core::string& path)
{
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem == nullptr)
        return true;
    FileListing listing(kMemTempAlloc);
    // The result is not looked at: an enumeration that fails without adding entries counts as an
    // empty folder. Only direct children are listed, which is enough to tell empty from not empty.
    fileSystem->Enumerate(PathToAbsolutePath(path).c_str(), listing, false, 0);
    return listing.empty();
}

uint64_t GetFileLength(const core::string& path)
{
    FileEntry entry;
    BindConvertedPath(entry, path);
    return entry.Size();
}

DateTime GetLastModifiedTime(const core::string& path)
{
    FileEntry entry(path.c_str());
    return entry.LastModified();
}

bool IsFileLocked(const core::string& path)
{
    FileEntry entry(path.c_str());
    return entry.IsLocked();
}

bool IsSymbolicLink(const core::string& path)
{
    FileEntry entry(path.c_str());
    return entry.IsSymLink();
}

// Answers for a folder in every case. With "/game/a.txt" the entry is bound again to "/game", so
// the read-only state of the file itself plays no part.
bool IsPathReadOnly(const core::string& path)
{
    if (path.empty())
        return false;
    FileEntry entry(path.c_str());
    if (!entry.IsDirectory())
        entry.SetPath(DeleteLastPathNameComponent(path).c_str());
    return entry.IsReadOnly();
}

bool TestFileFlagAtPath(const core::string& path)
{
    FileEntry entry;
    BindConvertedPath(entry, path);
    return entry.TestFileFlag();
}

bool SetFileFlagsAtPath(const core::string& path, uint32_t mask, uint32_t value)
{
    FileEntry entry;
    BindConvertedPath(entry, path);
    return entry.SetFileFlags(mask, value);
}

bool TouchFile(const core::string& path)
{
    FileEntry entry(path.c_str());
    return entry.Touch();
}

core::string ResolveSymbolicLink(const core::string& path)
{
    if (!path.empty())
    {
        FileEntry entry(path.c_str());
        FileEntry resolved;
        // Both steps must succeed. A link that cannot be canonicalized falls through and yields
        // the path as given, the same as a path that is no link.
        if (entry.IsSymLink() && entry.Canonicalize(resolved))
            return core::string(resolved.GetPath(), path.GetMemoryLabel());
    }
    return path;
}

core::string GetPathRelativeToCurrentDirectory(const core::string& path)
{
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem == nullptr)
        return core::string();
    core::string prefix = fileSystem->GetCurrentDirectory();
    // The added slash makes the match end at a folder border. With the current folder /game the
    // prefix is "/game/": "/game/data/a.txt" gives "data/a.txt", while "/gamedata/a.txt" does not
    // match and "/game" itself is too short, so both give the empty string.
    prefix.push_back('/');
    if (path.size() < prefix.size() || std::memcmp(path.c_str(), prefix.c_str(), prefix.size()) != 0)
        return core::string();
    const char* rest = path.c_str() + prefix.size();
    // Drops one doubled separator, so "/game//a.txt" also gives "a.txt". A rest that starts with
    // two slashes is left alone.
    if (rest[0] == '/' && rest[1] != '/')
        ++rest;
    return core::string(rest);
}

bool CreateDirectory(const core::string& path)
{
    FileEntry entry;
    BindConvertedPath(entry, path);
    // An existing path settles the result without a message: true for a folder, false for a file.
    if (entry.Exists())
        return entry.IsDirectory();
    if (entry.CreateDirectory())
        return true;
    FileSystem* fileSystem = GetFileSystem();
    // The error text is read first after the failure, before the current folder is queried, as a
    // later system call could replace it.
    const core::string error = fileSystem != nullptr ? fileSystem->GetLastErrorText() : core::string();
    const core::string current = fileSystem != nullptr ? fileSystem->GetCurrentDirectory() : core::string();
    PrintConsole("CreateDirectory '%s' failed: %s (current dir: %s)\n", entry.GetPath(), error.c_str(), current.c_str());
    return false;
}

bool CreateDirectoryAtPath(const char* path, bool recursive)
{
    const core::string text(path != nullptr ? path : "");
    FileEntry entry;
    BindConvertedPath(entry, text);
    if (entry.Exists())
        return entry.IsDirectory();
    // The recursive call gets the text as passed in, not the converted path bound to the entry.
    if (recursive)
        return CreateDirectoryRecursive(text);
    return entry.CreateDirectory();
}

bool CreateFileAtPath(const char* path)
{
    FileEntry entry;
    BindConvertedPath(entry, core::string(path != nullptr ? path : ""));
    if (entry.Exists())
        return !entry.IsDirectory();
    return entry.CreateFile();
}

bool CreateFileInExistingDirectory(const core::string& path)
{
    FileEntry folder;
    BindConvertedPath(folder, DeleteLastPathNameComponent(path));
    // Missing folders are not created here. Unlike CreateFileAtPath, there is no test for an
    // existing file, so that case is decided by CreateFile.
    if (!folder.IsDirectoryThatExists())
        return false;
    FileEntry entry(path.c_str());
    return entry.CreateFile();
}

bool DeleteFile(const core::string& path)
{
    FileSystem* fileSystem = GetFileSystem();
    return fileSystem != nullptr && fileSystem->DeletePath(PathToAbsolutePath(path).c_str(), false);
}

bool DeleteFileOrDirectory(const core::string& path)
{
    FileSystem* fileSystem = GetFileSystem();
    return fileSystem != nullptr && fileSystem->DeletePath(PathToAbsolutePath(path).c_str(), true);
}

bool DeleteAtPath(const char* path, bool recursive)
{
    FileEntry entry;
    BindConvertedPath(entry, core::string(path != nullptr ? path : ""));
    // A missing path gives false, whereas FileSystem::DeletePathIfExists counts it as success.
    return entry.Exists() && entry.Delete(recursive);
}

bool MoveFileOrDirectory(const core::string& source, const core::string& destination)
{
    if (!IsParentDirectoryCreated(destination))
        return false;
    // The two strings are compared as given, before conversion. Equal strings skip the refusal, so
    // a folder moved onto itself still reaches MoveWithRollback; two spellings of one folder count
    // as different.
    if (source != destination && IsDirectoryCreated(destination))
        return false;
    if (source.empty() || destination.empty())
        return false;
    FileEntry from;
    BindConvertedPath(from, source);
    FileEntry to;
    BindConvertedPath(to, destination);
    return from.MoveWithRollback(to, kFileMoveKeepBackup);
}

bool MoveReplaceFile(const core::string& source, const core::string& destination)
{
    // Only the source is tested for being a folder, and the error is reported before anything is
    // moved. The parent folder of the destination is not checked here, unlike in
    // MoveFileOrDirectory.
    if (IsDirectoryCreated(source))
    {
        const core::string message = FormatString("Path %s is a directory", source.c_str());
        ReportFixedPlace(message.c_str(), kLogModeError);
        return false;
    }
    FileEntry from;
    BindConvertedPath(from, source);
    FileEntry to;
    BindConvertedPath(to, destination);
    return from.MoveWithRollback(to, kFileMoveKeepBackup);
}
