#pragma once
// Path-level file functions over the front end: queries, creating and deleting, and moves that
// keep a backup of a replaced destination. Each call binds a FileEntry for its own length and
// releases it before returning; most first pass the path through the front end's ToNativePath, so
// a relative path resolves against the current folder. Failures come back as false, 0 or a zero
// DateTime. Any thread.
//
// IsDirectoryCreated and CreateDirectoryRecursive are those of Runtime/Core/Files/FileAccess.h:
// the front end installs its file access there, so they go through the file system once it runs.
#include <cstdint>

#include "Runtime/Memory/Containers/StringFwd.h"

class DateTime;

/// The front end's ToNativePath of the path.
core::string PathToAbsolutePath(const core::string& path);
/// The front end's IsAbsolutePath.
bool IsAbsoluteFilePath(const core::string& path);
/// The path exists and is no folder.
bool IsFileCreated(const core::string& path);
/// The path exists (false for the empty path).
bool IsFileOrDirectoryCreated(const core::string& path);
/// The folder holding the path exists (true for a path without a folder).
bool IsParentDirectoryCreated(const core::string& path);
/// The folder lists nothing (true for a missing folder).
bool IsDirectoryEmpty(const core::string& path);
/// The file's size in bytes; 0 when unknown.
uint64_t GetFileLength(const core::string& path);
/// The modification time; zero when unknown.
DateTime GetLastModifiedTime(const core::string& path);
/// Another holder keeps the file (or a file in the folder) locked.
bool IsFileLocked(const core::string& path);
/// The path is a symbolic link.
bool IsSymbolicLink(const core::string& path);
/// The path (or, for a file, the folder holding it) cannot be written.
bool IsPathReadOnly(const core::string& path);
/// The handler's file flags of the path include 4.
bool TestFileFlagAtPath(const core::string& path);
/// Replaces the masked file flags of the path.
bool SetFileFlagsAtPath(const core::string& path, uint32_t mask, uint32_t value);
/// Sets the modification time to now.
bool TouchFile(const core::string& path);
/// The target of a symbolic link; a copy of the path for anything else.
core::string ResolveSymbolicLink(const core::string& path);
/// The path below the current folder without the separator; empty for a path outside it.
core::string GetPathRelativeToCurrentDirectory(const core::string& path);

/// Creates one folder; true when it exists as a folder already. Prints why it failed.
bool CreateDirectory(const core::string& path);
/// Creates the folder (with its parents when recursive); true when it exists as a folder already.
bool CreateDirectoryAtPath(const char* path, bool recursive);
/// Creates an empty file; true when a file is there already.
bool CreateFileAtPath(const char* path);
/// Creates an empty file when the folder holding it exists.
bool CreateFileInExistingDirectory(const core::string& path);
/// Deletes a file or an empty folder.
bool DeleteFile(const core::string& path);
/// Deletes a file or a folder with its contents.
bool DeleteFileOrDirectory(const core::string& path);
/// Deletes an existing path (with its contents when recursive).
bool DeleteAtPath(const char* path, bool recursive);

/// Moves a file or folder into a folder that exists; an existing folder is never replaced, an
/// existing file is kept aside until the move succeeded.
bool MoveFileOrDirectory(const core::string& source, const core::string& destination);
/// Moves a file over another, keeping the old one aside until the move succeeded; refuses folders.
bool MoveReplaceFile(const core::string& source, const core::string& destination);
