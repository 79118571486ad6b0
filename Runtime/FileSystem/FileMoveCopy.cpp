// Moving and copying trees between entries of any handlers with the handler interface alone:
// CopyRecursive copies (through two accessors when the handlers differ), MoveByCopy copies and
// deletes the source, MoveWithRollback tries the handler's own move first and keeps a backup of a
// replaced destination. Every step that can fail half-way is undone so that no data is lost: a
// failed copy removes exactly the files and folders it created (what was at the destination before
// stays), and a source that was partly deleted is copied back.
#include "Runtime/FileSystem/FileEntry.h"

#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/FileSystem/FileCopy.h"
#include "Runtime/FileSystem/FileErrors.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/FileSystem/FileSystemHandler.h"
#include "Runtime/FileSystem/LinuxFileSystemHandler.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Paths/PathNames.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Memory/Text/TextComparison.h"

namespace
{
// Paths a copy created, in creation order; undone in reverse, so folders empty before they go.
using CopyCreatedPaths = dynamic_array<core::string>;

void ReportMoveProblem(const char* format, const FileEntry& source, const FileEntry& destination, const char* third, uint32_t mode)
{
    const core::string message = FormatString(format, source.GetPath(), destination.GetPath(), third);
    ReportFixedPlace(message.c_str(), mode);
}

void ReportMoveCleanupFailure(const FileEntry& source, const FileEntry& destination)
{
    ReportMoveProblem("Unable to cleanup copied data after failed file move operation from '%s' to '%s'.", source, destination, "", kLogModeError);
}

// Removes what the copy created, newest first; false when something could not be removed.
bool RemoveCopyCreatedPaths(const CopyCreatedPaths& created)
{
    bool ok = true;
    for (size_t i = created.size(); i-- != 0;)
    {
        FileEntry entry(created[i].c_str());
        if (entry.Exists() && !entry.Delete(false))
            ok = false;
    }
    return ok;
}

// True when the destination is the source itself or lies inside it (one handler). ASCII case is
// ignored: a handler whose paths ignore case would otherwise slip through, and refusing a move
// within one case-sensitive folder costs nothing but the attempt.
bool IsCopyIntoItself(const FileEntry& source, const FileEntry& destination)
{
    if (source.GetPathHandler() == nullptr || source.GetPathHandler() != destination.GetPathHandler())
        return false;
    core::string from = source.GetPathHandler()->ToNativePath(source.GetPath());
    core::string to = destination.GetPathHandler()->ToNativePath(destination.GetPath());
    while (from.size() > 1 && from.back() == '/')
        from.pop_back();
    while (to.size() > 1 && to.back() == '/')
        to.pop_back();
    if (to.size() < from.size() || StrNICmp(to.c_str(), from.c_str(), from.size()) != 0)
        return false;
    return to.size() == from.size() || to[from.size()] == '/' || from.back() == '/';
}

bool RefuseCopyIntoItself(FileEntry& source, const FileEntry& destination)
{
    if (!IsCopyIntoItself(source, destination))
        return false;
    source.SetErrorCode(kFileErrorOther);
    const core::string message = FormatString("Cannot move or copy '%s' into itself ('%s')", source.GetPath(), destination.GetPath());
    ReportError(message.c_str());
    return true;
}

// Whether the path names nothing: no record, and (for handlers other than the local disk, which
// may hold records below a name that has none, as the memory handler does) nothing listed below it.
// ASCII case is ignored, which can only call more names taken.
bool IsFreeName(FileEntry& entry)
{
    if (entry.Exists())
        return false;
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem == nullptr || entry.GetPathHandler() == fileSystem->GetLocalHandler() || entry.GetPathHandler() == nullptr)
        return true;
    const core::string parent = DeleteLastPathNameComponent(core::string(entry.GetPath()));
    FileEntry folder;
    if (!folder.SetPathWithHandler(parent.c_str(), entry.GetPathHandler()))
        return false;
    FileListing listing(kMemTempAlloc);
    uint64_t userWord = 0;
    entry.GetPathHandler()->Enumerate(folder, listing, true, &userWord, 0);
    const size_t length = std::strlen(entry.GetPath());
    for (const FileListingEntry& record : listing)
    {
        if (StrNICmp(record.m_Path, entry.GetPath(), length) == 0 && record.m_Path[length] == '/')
            return false;
    }
    return true;
}

// How many numbered names are tried after "<path>.<extension>" before a move gives up.
constexpr uint32_t kMaxSideNameTries = 100;

// Binds side to the first of "<path>.bak", "<path>.bak1", "<path>.bak2", ... (for the extension
// "bak") that does not exist: a path moved aside onto an existing file would destroy it, and what
// is moved aside is deleted after the move. False (reported, nothing moved) when none is free or
// the path is too long.
bool FindFreeSidePath(FileEntry& entry, const char* extension, FileEntry& side)
{
    for (uint32_t attempt = 0; attempt <= kMaxSideNameTries; ++attempt)
    {
        const core::string suffix = attempt == 0 ? core::string(extension) : FormatString("%s%u", extension, attempt);
        const core::string sidePath = AppendPathNameExtension(core::string(entry.GetPath()), suffix);
        if (!side.SetPath(sidePath.c_str()))
            return false;
        if (IsFreeName(side))
            return true;
    }
    entry.SetErrorCode(kFileErrorOther);
    const core::string message = FormatString("No free name beside '%s': '%s.%s' and %u numbered ones exist",
        entry.GetPath(), entry.GetPath(), extension, kMaxSideNameTries);
    ReportError(message.c_str());
    return false;
}

// A listed name that may become a component of a destination path. A memory file may be named
// "..", and a "\\" turns into "/" when a path is bound: such a name would put the copy outside its
// destination folder.
bool IsCopyableName(const char* name, size_t length)
{
    if (length == 0 || (length == 1 && name[0] == '.') || (length == 2 && name[0] == '.' && name[1] == '.'))
        return false;
    return std::memchr(name, '\\', length) == nullptr;
}

bool RefuseUncopyableName(FileEntry& source, const char* path)
{
    source.SetErrorCode(kFileErrorOther);
    const core::string message = FormatString("Cannot copy '%s': its name would leave the destination folder", path);
    ReportError(message.c_str());
    return false;
}

bool CopyRecursiveTracked(FileEntry& source, FileEntry& destination, uint32_t flags, CopyCreatedPaths* created)
{
    if (source.GetPathHandler() == nullptr || destination.GetPathHandler() == nullptr)
        return false;
    if ((flags & kFileMoveReplace) != 0)
        destination.Delete(true);
    if (source.IsDirectory())
    {
        // A link to a folder is no tree of this source: descending would follow it out of the
        // tree, or round a loop for ever.
        if (source.IsSymLink())
        {
            source.SetErrorCode(kFileErrorNotSupported);
            return false;
        }
        FileListing listing(kMemTempAlloc);
        uint64_t userWord = 0;
        source.GetPathHandler()->Enumerate(source, listing, false, &userWord, 0);
        const bool existed = destination.Exists();
        if (destination.CreateDirectory() && !existed && created != nullptr)
            created->push_back(core::string(destination.GetPath()));
        for (const FileListingEntry& record : listing)
        {
            const char* name = FindFileNameOfPath(record.m_Path);
            if (!IsCopyableName(name, std::strlen(name)))
                return RefuseUncopyableName(source, record.m_Path);
            FileEntry child(record.m_Path);
            const core::string target = AppendPathName(core::string(destination.GetPath()), core::string(name));
            FileEntry childDestination;
            if (!childDestination.SetPath(target.c_str()))
                return false;
            if (!CopyRecursiveTracked(child, childDestination, flags, created))
            {
                source.SetErrorCode(child.GetErrorCode());
                return false;
            }
        }
        return true;
    }
    const bool existed = destination.Exists();
    // Only a file stands for the file: a folder in its place would make a move delete the file
    // unread.
    if ((flags & kFileMoveSkipExisting) != 0 && existed && !destination.IsDirectory())
        return true;
    if (!existed && created != nullptr)
        created->push_back(core::string(destination.GetPath()));
    if (source.GetPathHandler() == destination.GetPathHandler() && source.GetContentHandler() == destination.GetContentHandler())
        return source.GetPathHandler()->CopyFile(source, destination);
    return CopyFileContents(source, destination);
}

// The number of non-empty "/"-separated components ("mem://a/" and "mem:/a" both have two).
size_t CountPathComponents(const char* path)
{
    size_t count = 0;
    for (const char* at = path; *at != '\0'; ++at)
        count += *at != '/' && (at == path || at[-1] == '/') ? 1 : 0;
    return count;
}

// The text after the first `depth` components of the path and the separators that follow them.
const char* SkipPathComponents(const char* path, size_t depth)
{
    const char* at = path;
    for (size_t done = 0; done < depth; ++done)
    {
        while (*at == '/')
            ++at;
        while (*at != '\0' && *at != '/')
            ++at;
    }
    while (*at == '/')
        ++at;
    return at;
}

// Makes every folder of the relative path below the destination folder that is missing, and binds
// target to the whole path below it. False when a folder cannot be made.
bool MakeFoldersOnTheWay(const FileEntry& destination, const char* relative, FileEntry& target, CopyCreatedPaths* created)
{
    core::string path(destination.GetPath());
    for (const char* at = relative; *at != '\0';)
    {
        const char* end = std::strchr(at, '/');
        const size_t length = end != nullptr ? size_t(end - at) : std::strlen(at);
        path = AppendPathName(path, core::string(at, length));
        if (!target.SetPath(path.c_str()))
            return false;
        if (end == nullptr)
            return true;
        if (!target.Exists())
        {
            if (!target.CreateDirectory())
                return false;
            if (created != nullptr)
                created->push_back(path);
        }
        at = end + 1;
        while (*at == '/')
            ++at;
    }
    return true;
}

// A handler may hold records below a folder that has no record of its own (a memory file
// "mem:/a/b/c.txt" without "mem:/a/b"): a listing one level at a time never names them. One listing
// of the whole tree finds them, and each is copied to its place with the folders above it made.
// The same listing then shows that every record of the source has its counterpart, so a move
// deletes nothing that was not copied.
bool CopyRecordsWithoutParents(FileEntry& source, FileEntry& destination, uint32_t flags, CopyCreatedPaths* created)
{
    FileListing listing(kMemTempAlloc);
    uint64_t userWord = 0;
    source.GetPathHandler()->Enumerate(source, listing, true, &userWord, 0);
    const size_t depth = CountPathComponents(source.GetPath());
    for (const FileListingEntry& record : listing)
    {
        const core::string parentPath = DeleteLastPathNameComponent(core::string(record.m_Path));
        if (CountPathComponents(parentPath.c_str()) <= depth || FileEntry(parentPath.c_str()).IsDirectory())
            continue;
        FileEntry child(record.m_Path);
        FileEntry target;
        const char* relative = SkipPathComponents(record.m_Path, depth);
        for (const char* at = relative; *at != '\0';)
        {
            const char* end = std::strchr(at, '/');
            const size_t length = end != nullptr ? size_t(end - at) : std::strlen(at);
            // Doubled separators are one, as on the disk.
            if (length != 0 && !IsCopyableName(at, length))
                return RefuseUncopyableName(source, record.m_Path);
            at = end != nullptr ? end + 1 : at + length;
        }
        if (!MakeFoldersOnTheWay(destination, relative, target, created)
            || !CopyRecursiveTracked(child, target, flags & ~uint32_t(kFileMoveReplace), created))
        {
            source.SetErrorCode(child.GetErrorCode() != kFileErrorNone ? child.GetErrorCode() : kFileErrorOther);
            return false;
        }
    }
    for (const FileListingEntry& record : listing)
    {
        const char* relative = SkipPathComponents(record.m_Path, depth);
        FileEntry target;
        const core::string targetPath = AppendPathName(core::string(destination.GetPath()), core::string(relative));
        if (!target.SetPath(targetPath.c_str()) || !target.Exists())
        {
            source.SetErrorCode(kFileErrorOther);
            const core::string message = FormatString("Copying '%s' to '%s' did not copy '%s'", source.GetPath(), destination.GetPath(), record.m_Path);
            ReportError(message.c_str());
            return false;
        }
    }
    return true;
}

// The whole tree at the source: the walk one level at a time, then what it cannot reach.
bool CopyTree(FileEntry& source, FileEntry& destination, uint32_t flags, CopyCreatedPaths* created)
{
    if (!CopyRecursiveTracked(source, destination, flags, created))
        return false;
    return !source.IsDirectory() || CopyRecordsWithoutParents(source, destination, flags, created);
}
}

bool FileEntry::CopyRecursive(FileEntry& destination, uint32_t flags)
{
    if (RefuseCopyIntoItself(*this, destination))
        return false;
    return CopyTree(*this, destination, flags, nullptr);
}

bool FileEntry::MoveByCopy(FileEntry& destination, uint32_t flags)
{
    if (RefuseCopyIntoItself(*this, destination))
        return false;
    CopyCreatedPaths created(kMemTempAlloc);
    if (!CopyTree(*this, destination, flags, &created))
    {
        if (!RemoveCopyCreatedPaths(created))
            ReportMoveCleanupFailure(*this, destination);
        return false;
    }
    if (IsDirectory())
    {
        // The source goes aside before it is deleted, onto a free name: deleting it there must not
        // take a folder that was already called so.
        FileEntry temporary;
        if (!FindFreeSidePath(*this, "tmp", temporary))
        {
            if (!RemoveCopyCreatedPaths(created))
                ReportMoveCleanupFailure(*this, destination);
            return false;
        }
        bool renamed = false;
        if (m_PathHandler != nullptr && HasSameHandlers(temporary) && temporary.GetPathHandler() != nullptr)
            renamed = m_PathHandler->Move(*this, temporary);
        else
            m_ErrorCode = kFileErrorCrossesHandlers;
        if (!renamed && m_ErrorCode != kFileErrorCrossesHandlers && m_ErrorCode != kFileErrorNotSupported)
        {
            if (!RemoveCopyCreatedPaths(created))
                ReportMoveCleanupFailure(*this, destination);
            return false;
        }
        FileEntry& doomed = renamed ? temporary : *this;
        if (doomed.Delete(true))
            return true;
        m_ErrorCode = doomed.GetErrorCode();
        // Part of the source is gone: bring back from the destination what is missing, leaving
        // whatever is still there alone.
        FileEntry restored;
        restored.SetPath(m_Path);
        if (!CopyTree(destination, restored, kFileMoveSkipExisting, nullptr))
            ReportMoveProblem("Error while rolling data back after failed file move operation from '%s' to '%s'. Backup is located at '%s'",
                *this, destination, destination.GetPath(), kLogModeInternalError);
        return false;
    }
    if (Delete(false))
        return true;
    if (!RemoveCopyCreatedPaths(created))
        ReportMoveCleanupFailure(*this, destination);
    return false;
}

bool FileEntry::MoveWithRollback(FileEntry& destination, uint32_t flags)
{
    if (m_PathHandler != nullptr && HasSameHandlers(destination))
    {
        if (m_PathHandler->Move(*this, destination))
            return true;
    }
    else
        m_ErrorCode = kFileErrorCrossesHandlers;
    if (m_ErrorCode != kFileErrorNotSupported && m_ErrorCode != kFileErrorCrossesHandlers)
        return false;
    // Before the backup step: a destination that is the source would be moved away as its backup.
    if (RefuseCopyIntoItself(*this, destination))
        return false;

    FileEntry backup;
    bool hasBackup = false;
    if ((flags & kFileMoveKeepBackup) != 0 && (flags & kFileMoveReplace) == 0 && destination.Exists())
    {
        if (!FindFreeSidePath(destination, "bak", backup))
            return false;
        if (!destination.HasSameHandlers(backup) || destination.GetPathHandler() == nullptr)
        {
            destination.SetErrorCode(kFileErrorCrossesHandlers);
            return false;
        }
        if (!destination.GetPathHandler()->Move(destination, backup))
            return false;
        backup.SetFileFlags(11, 3);
        hasBackup = true;
    }

    if (MoveByCopy(destination, flags))
    {
        if (hasBackup && !backup.Delete(true))
            ReportMoveProblem("Unable to delete backup after file move operation from '%s' to '%s'.", *this, destination, "", kLogModeError);
        return true;
    }
    if (hasBackup)
    {
        bool restored = false;
        if (backup.HasSameHandlers(destination))
            restored = backup.GetPathHandler()->Move(backup, destination);
        else
            backup.SetErrorCode(kFileErrorCrossesHandlers);
        if (!restored)
            ReportMoveProblem("Error while rolling data back after failed file move operation from '%s' to '%s'. Backup is located at '%s'",
                *this, destination, backup.GetPath(), kLogModeInternalError);
    }
    return false;
}
