#pragma once
// Folder listings by path into a sorted set of names. Any thread.
#include <cstdint>
#include <set>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/STLAllocator.h"

/// An ordered set of names, by unsigned bytes, a prefix before the longer name.
using FileNameSet = std::set<core::string, std::less<core::string>, stl_allocator<core::string, kMemString>>;

/// Which name a listing adds for each record.
enum FolderContentsMode : int32_t
{
    /// The record's path without the current folder (and the separators after it).
    kFolderContentsRelativeToCurrentDirectory = 0,
    /// The record's path without the base path (and the separators after it).
    kFolderContentsRelativeToBasePath = 1,
    /// The record's full path.
    kFolderContentsFullPath = 2,
};

/// Adds one name per file and folder of the folder (mode: FolderContentsMode; any other mode adds
/// nothing); true, also when the folder cannot be listed.
bool GetFolderContentsAtPath(const core::string& path, FileNameSet& names, int32_t mode, const core::string& basePath);
/// GetFolderContentsAtPath with listing filter flags (FileListingFilter).
bool GetFolderContentsAtPathFiltered(const core::string& path, uint32_t filterFlags, FileNameSet& names, int32_t mode,
    const core::string& basePath);
/// GetFolderContentsAtPath of the whole tree below the folder.
bool GetFolderContentsAtPathRecursive(const core::string& path, FileNameSet& names, int32_t mode, const core::string& basePath);
