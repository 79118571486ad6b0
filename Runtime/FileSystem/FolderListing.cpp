/*
 * Turns a front end listing into a sorted set of names. The three public functions differ just in
 * the recursion and filter arguments they hand to one shared helper, which lists the folder by its
 * absolute path and then cuts each record's path as the mode asks.
 */
#include "Runtime/FileSystem/FolderListing.h"

#include <cstring>

#include "Runtime/FileSystem/FileListingEntry.h"
#include "Runtime/FileSystem/FileOperations.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Memory/Paths/PathNames.h"

namespace
{
bool ListFolderContents(const core::string& path, bool recursive, uint32_t filterFlags, FileNameSet& names, int32_t mode,
    const core::string& basePath)
{
    FileSystem* fileSystem = GetFileSystem();
    // Without a front end the set stays as it was, and the result is still true.
    if (fileSystem == nullptr)
        return true;
    FileListing listing(kMemTempAlloc);
    fileSystem->Enumerate(PathToAbsolutePath(path).c_str(), listing, recursive, filterFlags);
    // Fetched once before the loop, and just for the mode that needs it, so one listing uses one
    // folder for all its records even if the current folder changes meanwhile.
    const core::string current = mode == kFolderContentsRelativeToCurrentDirectory ? fileSystem->GetCurrentDirectory() : core::string();
    for (const FileListingEntry& record : listing)
    {
        // With the base path "/data", the record "/data/sub/a.txt" gives "sub/a.txt".
        const char* name;
        if (mode == kFolderContentsRelativeToCurrentDirectory)
            name = SkipPathPrefix(record.m_Path, current.c_str(), current.size(), true);
        else if (mode == kFolderContentsRelativeToBasePath)
            name = SkipPathPrefix(record.m_Path, basePath.c_str(), basePath.size(), true);
        else if (mode == kFolderContentsFullPath)
            name = record.m_Path;
        else
            continue;
        // The name is copied because the listing's records go away on return. Names already in the
        // set stay, and a duplicate adds nothing.
        names.insert(core::string(name));
    }
    return true;
}
}

bool GetFolderContentsAtPath(const core::string& path, FileNameSet& names, int32_t mode, const core::string& basePath)
{
    return ListFolderContents(path, false, 0, names, mode, basePath);
}

bool GetFolderContentsAtPathFiltered(const core::string& path, uint32_t filterFlags, FileNameSet& names, int32_t mode,
    const core::string& basePath)
{
    return ListFolderContents(path, false, filterFlags, names, mode, basePath);
}

bool GetFolderContentsAtPathRecursive(const core::string& path, FileNameSet& names, int32_t mode, const core::string& basePath)
{
    return ListFolderContents(path, true, 0, names, mode, basePath);
}
