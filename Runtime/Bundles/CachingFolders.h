#pragma once
// The folders of the asset-bundle cache under the per-user cache folder U: creating folders under
// one lock, the temporary write folders in U/"Temp" (one per version being written, named by a
// new GUID and held by a locked "__lock" file while it is written), cleaning the ones abandoned by
// earlier runs, moving a finished version into place, and the folder scan the index starts from.
// Any thread.
#include <cstdint>
#include <map>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/STLAllocator.h"

/// The folder when it exists; else it is created with its missing parents under one process-wide
/// lock and returned; empty when that fails.
core::string EnsureDirectoryExists(const core::string& path);
/// The root joined with the subpath (the root itself for an empty subpath); with create, passed
/// through EnsureDirectoryExists.
core::string GetCachingFolder(const core::string& root, const core::string& subpath, bool create);
/// A new folder root/"Temp"/<GUID text>; empty after the error "Failed to get Caching Temp
/// directory!" when "Temp" cannot be made, or after 100 names were taken.
core::string GetCachingTempDirectory(const core::string& root);
/// Deletes every folder of root/"Temp" that holds no "__lock", or whose "__lock" nobody holds.
void CleanCachingTempFolder(const core::string& root);
/// Moves the folder from to to; refused with "Unable to move cache file '%s' to '%s': destination
/// exists" when to exists, and reported with the error code when the move fails.
bool MoveCacheFile(const core::string& from, const core::string& to);

/// Deletes the version folders of the cache folder (IsCacheVersionFolder) that no process locks,
/// then the bundle folders those deletions left empty, the cache info when it reads as one, and the
/// folder itself when it is empty. False when a version was locked or could not be deleted (the
/// others still go).
bool DeleteCacheFolderVersions(const core::string& cacheFolder);

/// Folder path to the total length of the files directly inside it, in path order.
using CacheFolderSizes = std::map<core::string, uint64_t, std::less<core::string>,
    stl_allocator<std::pair<const core::string, uint64_t>, kMemFile>>;
/// Records every folder below the top that directly holds files of non-zero total length. At the
/// top level only folders are listed (hidden ones too); below it everything is.
bool ScanCacheFolder(const core::string& folder, CacheFolderSizes& sizes, bool topLevel);
