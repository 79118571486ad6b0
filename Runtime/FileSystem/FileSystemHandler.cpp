/*
 * Supplies the fallback answers for operations a storage handler need not support, so a derived
 * handler overrides just what it can do. Most fallbacks record kFileErrorNotSupported in the entry
 * and return false or an empty value; a few return without touching the entry. The path helper at
 * the end depends on no handler.
 */
#include "Runtime/FileSystem/FileSystemHandler.h"

#include <cstring>

#include "Runtime/FileSystem/FileEntry.h"
#include "Runtime/FileSystem/FileErrors.h"
#include "Runtime/Memory/Values/DateTime.h"

bool FileSystemHandler::GetParentFolderPath(const char*, core::string&)
{
    return false;
}

const char* FileSystemHandler::GetFileName(const char*)
{
    return nullptr;
}

bool FileSystemHandler::TestFileFlag(FileEntry& entry)
{
    entry.SetErrorCode(kFileErrorNotSupported);
    return false;
}

bool FileSystemHandler::IsSymLink(FileEntry& entry)
{
    entry.SetErrorCode(kFileErrorNotSupported);
    return false;
}

bool FileSystemHandler::IsReadOnly(FileEntry& entry)
{
    entry.SetErrorCode(kFileErrorNotSupported);
    return false;
}

DateTime FileSystemHandler::LastModified(FileEntry& entry)
{
    entry.SetErrorCode(kFileErrorNotSupported);
    return DateTime();
}

bool FileSystemHandler::IsLocked(FileEntry& entry)
{
    entry.SetErrorCode(kFileErrorNotSupported);
    return false;
}

// Leaves both the entry's error code and the details untouched, so the false result is the sole
// sign of failure.
bool FileSystemHandler::QueryFileDetails(FileEntry&, FileDetailWords&)
{
    return false;
}

bool FileSystemHandler::SetFileFlags(FileEntry&, uint32_t, uint32_t)
{
    return false;
}

bool FileSystemHandler::CreateFile(FileEntry&)
{
    return false;
}

bool FileSystemHandler::DeleteRecursive(FileEntry& entry)
{
    // Delete is virtual, so this reaches the derived handler. Its result is not passed on: true
    // says that the deletion was attempted, and a caller that must know asks whether the path
    // still exists.
    Delete(entry, true);
    return true;
}

bool FileSystemHandler::Canonicalize(FileEntry& entry, FileEntry&)
{
    entry.SetErrorCode(kFileErrorNotSupported);
    return false;
}

bool FileSystemHandler::Lock(FileEntry& entry, int32_t)
{
    entry.SetErrorCode(kFileErrorNotSupported);
    return false;
}

bool FileSystemHandler::SetReadOnly(FileEntry& entry, bool)
{
    entry.SetErrorCode(kFileErrorNotSupported);
    return false;
}

bool FileSystemHandler::CopyFile(FileEntry& source, FileEntry&)
{
    // With two entries involved, the error is recorded in the source; the destination's error code
    // is not changed.
    source.SetErrorCode(kFileErrorNotSupported);
    return false;
}

bool FileSystemHandler::Move(FileEntry& source, FileEntry&)
{
    source.SetErrorCode(kFileErrorNotSupported);
    return false;
}

FileDetailWords FileSystemHandler::QueryEntryRecord(FileEntry&)
{
    return FileDetailWords();
}

bool FileSystemHandler::ExistsWithOption(FileEntry& entry, bool)
{
    entry.SetErrorCode(kFileErrorNotSupported);
    return false;
}

bool FileSystemHandler::Touch(FileEntry& entry)
{
    entry.SetErrorCode(kFileErrorNotSupported);
    return false;
}

bool FileSystemHandler::HasNativePaths(const char*)
{
    return false;
}

// The result points into the caller's text and lives as long as it does; the path must not be
// null. A "/" takes precedence wherever it stands: "a/b\c" gives "b\c", while "a\b" gives "b". A
// path ending in "/" gives an empty text.
const char* FindFileNameOfPath(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    if (slash != nullptr)
        return slash + 1;
    const char* backslash = std::strrchr(path, '\\');
    return backslash != nullptr ? backslash + 1 : path;
}
