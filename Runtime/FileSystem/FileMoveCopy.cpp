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
            FileEntry child(record.m_Path);
            const core::string target = AppendPathName(core::string(destination.GetPath()), core::string(FindFileNameOfPath(record.m_Path)));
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
    if ((flags & kFileMoveSkipExisting) != 0 && existed)
        return true;
    if (!existed && created != nullptr)
        created->push_back(core::string(destination.GetPath()));
    if (source.GetPathHandler() == destination.GetPathHandler() && source.GetContentHandler() == destination.GetContentHandler())
        return source.GetPathHandler()->CopyFile(source, destination);
    return CopyFileContents(source, destination);
}
}

bool FileEntry::CopyRecursive(FileEntry& destination, uint32_t flags)
{
    if (RefuseCopyIntoItself(*this, destination))
        return false;
    return CopyRecursiveTracked(*this, destination, flags, nullptr);
}

bool FileEntry::MoveByCopy(FileEntry& destination, uint32_t flags)
{
    if (RefuseCopyIntoItself(*this, destination))
        return false;
    CopyCreatedPaths created(kMemTempAlloc);
    if (!CopyRecursiveTracked(*this, destination, flags, &created))
    {
        if (!RemoveCopyCreatedPaths(created))
            ReportMoveCleanupFailure(*this, destination);
        return false;
    }
    if (IsDirectory())
    {
        const core::string temporaryPath = AppendPathNameExtension(core::string(m_Path), core::string("tmp"));
        FileEntry temporary;
        temporary.SetPath(temporaryPath.c_str());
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
        if (!CopyRecursiveTracked(destination, restored, kFileMoveSkipExisting, nullptr))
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
        const core::string backupPath = AppendPathNameExtension(core::string(destination.GetPath()), core::string("bak"));
        if (!backup.SetPath(backupPath.c_str()))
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
