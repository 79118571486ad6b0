#include "Runtime/Bundles/CachingFolders.h"

#include "Runtime/Bundles/CacheInfoFile.h"
#include "Runtime/Bundles/CachePaths.h"
#include "Runtime/Core/Files/FileAccess.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/FileSystem/File.h"
#include "Runtime/FileSystem/FileEntry.h"
#include "Runtime/FileSystem/FileListingEntry.h"
#include "Runtime/FileSystem/FileModes.h"
#include "Runtime/FileSystem/FileOperations.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/FileSystem/TemporaryPaths.h"
#include "Runtime/Memory/Paths/PathNames.h"
#include "Runtime/Memory/Text/FormatString.h"

namespace
{
Mutex& CachingDirectoryMutex()
{
    // Made on first use and kept to the end of the process: folders are created from the index
    // readers and the load operations' threads.
    static Mutex* mutex = new Mutex();
    return *mutex;
}

constexpr uint64_t kCachingTempDirectoryAttempts = 100;

bool ListCacheFolder(const core::string& folder, FileListing& listing, uint32_t filterFlags)
{
    FileSystem* fileSystem = GetFileSystem();
    return fileSystem != nullptr && fileSystem->EnumerateFolder(folder.c_str(), listing, filterFlags);
}
} // namespace

core::string EnsureDirectoryExists(const core::string& path)
{
    if (path.empty())
        return core::string();
    if (IsDirectoryCreated(path))
        return path;
    MutexAutoLock lock(CachingDirectoryMutex());
    if (IsDirectoryCreated(path) || CreateDirectoryRecursive(path))
        return IsDirectoryCreated(path) ? path : core::string();
    return core::string();
}

core::string GetCachingFolder(const core::string& root, const core::string& subpath, bool create)
{
    if (root.empty())
        return core::string();
    const core::string folder = subpath.empty() ? root : AppendPathName(root, subpath);
    return create ? EnsureDirectoryExists(folder) : folder;
}

core::string GetCachingTempDirectory(const core::string& root)
{
    const core::string temp = GetCachingFolder(root, core::string("Temp"), true);
    if (temp.empty())
    {
        ReportError("Failed to get Caching Temp directory!");
        return core::string();
    }
    return CreateTemporaryCacheDirectory((temp + "/").c_str(), kCachingTempDirectoryAttempts);
}

void CleanCachingTempFolder(const core::string& root)
{
    const core::string temp = GetCachingFolder(root, core::string("Temp"), false);
    if (temp.empty() || !IsDirectoryCreated(temp))
        return;
    FileListing listing(kMemTempAlloc);
    ListCacheFolder(temp, listing, 0);
    for (const FileListingEntry& entry : listing)
    {
        const core::string path(entry.m_Path);
        const core::string lock = AppendPathName(path, core::string("__lock"));
        if (IsFileCreated(lock) && IsFileLocked(lock))
            continue;
        // Only what really lies in "Temp" goes: a link placed there is not followed out of it.
        if (IsPathInsideCacheFolder(path, temp))
            DeleteFileOrDirectory(path);
    }
}

bool MoveCacheFile(const core::string& from, const core::string& to)
{
    if (IsFileOrDirectoryCreated(to))
    {
        ReportError(FormatString("Unable to move cache file '%s' to '%s': destination exists", from.c_str(), to.c_str()).c_str());
        return false;
    }
    FileEntry source(from.c_str());
    FileEntry destination(to.c_str());
    if (source.MoveWithRollback(destination, 0))
        return true;
    ReportError(FormatString("Unable to move cache file '%s' to '%s': error code - %d", from.c_str(), to.c_str(),
        source.GetErrorCode())
                    .c_str());
    return false;
}

bool ScanCacheFolder(const core::string& folder, CacheFolderSizes& sizes, bool topLevel)
{
    FileListing listing(kMemTempAlloc);
    const uint32_t filter = topLevel ? (kListingSkipHiddenFiles | kListingSkipVisibleFiles) : 0;
    if (!ListCacheFolder(folder, listing, filter))
        return false;
    uint64_t total = 0;
    for (const FileListingEntry& entry : listing)
    {
        const core::string path(entry.m_Path);
        if (entry.m_IsDirectory)
        {
            // A link to a folder elsewhere is not followed: the index only holds what lies here.
            if (!entry.m_IsSymbolicLink)
                ScanCacheFolder(path, sizes, false);
        }
        else
        {
            total += GetFileLength(path);
        }
    }
    if (total != 0 && !topLevel)
        sizes[folder] = total;
    return true;
}

bool DeleteCacheFolderVersions(const core::string& cacheFolder)
{
    if (!IsDirectoryCreated(cacheFolder))
        return true;
    bool allDeleted = true;
    // Only version folders go, never the folder as a whole: an added cache may be any folder, and
    // whatever else it holds is not the cache's to delete.
    CacheFolderSizes folders;
    ScanCacheFolder(cacheFolder, folders, true);
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder)
    {
        if (!IsCacheVersionFolder(folder->first))
            continue;
        if (IsFileLocked(folder->first) || !DeleteCacheVersionFolder(folder->first, cacheFolder))
        {
            allDeleted = false;
            continue;
        }
        // The bundle folders this deletion emptied go too, up to the cache folder; an empty folder
        // the clear found as it was is left alone.
        for (core::string parent = DeleteLastPathNameComponent(folder->first);
             IsPathInsideCacheFolder(parent, cacheFolder) && IsDirectoryEmpty(parent);
             parent = DeleteLastPathNameComponent(parent))
            DeleteFile(parent);
    }
    const core::string info = AppendPathName(cacheFolder, core::string("__info"));
    core::string text;
    if (ReadCacheTextFile(info, text) && ParseCacheInfoText(text.c_str(), text.size()).hasExpiration)
        DeleteFile(info);
    if (IsDirectoryEmpty(cacheFolder))
        DeleteFile(cacheFolder);
    return allDeleted;
}
