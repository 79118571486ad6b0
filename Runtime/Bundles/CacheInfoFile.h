#pragma once
// The two "__info" text files of the asset-bundle cache: the version info of a version folder
// (a marker line "-1", the last-used time, a count and that many file names) and the cache info of
// a cache folder (expiration time, format number 1, the oldest entry's time). Lines end in "\n";
// readers split at "\n" and drop empty pieces.
//
// Times are 64-bit seconds since the Unix epoch, written and read back at full width: a file
// written after 2038 must not read as a date in 1901 (which would expire every version at once).
//
// The files are outside input: the parsers accept any bytes and never read past their length.
// Pure text functions: any thread; the file functions: any thread.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/STLAllocator.h"

/// The file names a version info lists.
using CacheFileNameList = std::vector<core::string, stl_allocator<core::string, kMemString>>;

/// Seconds since the Unix epoch. Any thread.
int64_t GetUnixTime();

/// The version info text of the names with the last-used time.
core::string BuildVersionInfoText(const CacheFileNameList& fileNames, int64_t time);
/// Parses a version info: valid when the first line is a negative number and a time line follows;
/// the time is handed out once those two pass. Without a name list a count line must also exist;
/// with one, the list is resized to the count N and filled, and the text is valid when at least N
/// names (at least one line for N <= 0) follow the count. A count larger than the lines that
/// follow is invalid and resizes nothing.
bool ParseVersionInfoText(const char* text, size_t length, int64_t* outTime, CacheFileNameList* outFileNames);

/// What a cache info holds.
struct CacheInfoFields
{
    /// Set when the text's first line is whole (ended by "\n") and one decimal number within 64
    /// bits; a damaged or cut first line states no expiration.
    bool hasExpiration = false;
    int64_t expirationTime = 0;
    /// Format 1 or later with a third line.
    bool complete = false;
    int64_t oldestEntryTime = 0;
};
/// The cache info text of the expiration time and the oldest entry's time.
core::string BuildCacheInfoText(int64_t expirationTime, int64_t oldestEntryTime);
/// Parses a cache info text (see CacheInfoFields).
CacheInfoFields ParseCacheInfoText(const char* text, size_t length);

/// Reads "__info" of the version folder (ParseVersionInfoText); false when it cannot be read.
bool ReadCacheInfoFile(const core::string& versionFolder, int64_t* outTime, CacheFileNameList* outFileNames);
/// Writes "__info" of the version folder (WriteCacheTextFile); the text's length, or 0 when it
/// could not be written whole.
uint64_t WriteCacheInfoFile(const core::string& versionFolder, const CacheFileNameList& fileNames, int64_t time);
/// WriteCacheInfoFile with GetUnixTime.
uint64_t WriteCacheInfoFileNow(const core::string& versionFolder, const CacheFileNameList& fileNames);
/// Writes text as the file at path: into a new file beside it, flushed to disk, that then replaces
/// it in one rename, so a reader (of any process) sees the old text or the whole new one. False,
/// the file unchanged, on any failure and when path is a symbolic link.
bool WriteCacheTextFile(const core::string& path, const core::string& text);
/// Reads the whole file at path; false when it cannot be opened or read whole, or is no regular
/// file of at most 1 MiB (a symbolic link is none).
bool ReadCacheTextFile(const core::string& path, core::string& text);
