#include "Runtime/Bundles/CacheInfoFile.h"

#include <cerrno>
#include <cinttypes>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Runtime/FileSystem/File.h"
#include "Runtime/FileSystem/FileModes.h"
#include "Runtime/FileSystem/FileOperations.h"
#include "Runtime/Memory/Paths/PathNames.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Memory/Text/NumberParsing.h"

namespace
{
// Far above what any info file holds (a count and a list of file names).
constexpr off_t kCacheTextFileMaximumSize = 1 << 20;

// The non-empty "\n"-separated pieces of the text, each NUL-terminated (a NUL inside a piece ends
// its number, as it would end a C text).
CacheFileNameList SplitCacheInfoLines(const char* text, size_t length)
{
    CacheFileNameList lines;
    size_t start = 0;
    for (size_t i = 0; i <= length; ++i)
    {
        if (i == length || text[i] == '\n')
        {
            if (i > start)
                lines.emplace_back(text + start, i - start);
            start = i + 1;
        }
    }
    return lines;
}

int64_t CacheInfoNumber(const core::string& line)
{
    return StringToInt64(line.c_str());
}
} // namespace

int64_t GetUnixTime()
{
    return static_cast<int64_t>(std::time(nullptr));
}

core::string BuildVersionInfoText(const CacheFileNameList& fileNames, int64_t time)
{
    core::string text = FormatString("-1\n%" PRId64 "\n%zu\n", time, fileNames.size());
    for (const core::string& name : fileNames)
    {
        text += name;
        text += '\n';
    }
    return text;
}

bool ParseVersionInfoText(const char* text, size_t length, int64_t* outTime, CacheFileNameList* outFileNames)
{
    if (text == nullptr)
        return false;
    const CacheFileNameList lines = SplitCacheInfoLines(text, length);
    if (lines.size() < 2 || CacheInfoNumber(lines[0]) >= 0)
        return false;
    if (outTime != nullptr)
        *outTime = CacheInfoNumber(lines[1]);
    if (lines.size() < 3)
        return false;
    if (outFileNames == nullptr)
        return true;
    const int64_t count = CacheInfoNumber(lines[2]);
    const size_t following = lines.size() - 3;
    if (count <= 0)
    {
        outFileNames->clear();
        return following >= 1;
    }
    // The count is checked against the lines before anything is sized by it: a damaged count
    // must not allocate billions of names.
    if (static_cast<uint64_t>(count) > following)
        return false;
    outFileNames->assign(lines.begin() + 3, lines.begin() + 3 + count);
    return true;
}

core::string BuildCacheInfoText(int64_t expirationTime, int64_t oldestEntryTime)
{
    return FormatString("%" PRId64 "\n%d\n%" PRId64 "\n", expirationTime, 1, oldestEntryTime);
}

CacheInfoFields ParseCacheInfoText(const char* text, size_t length)
{
    CacheInfoFields fields;
    if (text == nullptr)
        return fields;
    const CacheFileNameList lines = SplitCacheInfoLines(text, length);
    if (lines.empty())
        return fields;
    fields.hasExpiration = true;
    fields.expirationTime = CacheInfoNumber(lines[0]);
    if (lines.size() >= 3 && CacheInfoNumber(lines[1]) >= 1)
    {
        fields.complete = true;
        fields.oldestEntryTime = CacheInfoNumber(lines[2]);
    }
    return fields;
}

bool ReadCacheTextFile(const core::string& path, core::string& text)
{
    // Only a small regular file is read: a pipe left under the name would block the reader (and the
    // main thread's lookups) for good, a device or a huge file would never end.
    const core::string nativePath = PathToAbsolutePath(path);
    const int descriptor = open(nativePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return false;
    struct stat info;
    bool read = fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kCacheTextFileMaximumSize;
    if (read)
    {
        const size_t size = static_cast<size_t>(info.st_size);
        text.resize(size);
        size_t done = 0;
        while (done < size)
        {
            const ssize_t count = ::read(descriptor, text.data() + done, size - done);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                break;
            done += static_cast<size_t>(count);
        }
        read = done == size;
    }
    close(descriptor);
    if (!read)
        text.clear();
    return read;
}

bool WriteCacheTextFile(const core::string& path, const core::string& text)
{
    File file;
    if (!file.Open(path, kFileAccessWrite, kFileOpenRetry))
        return false;
    const bool written = file.Write(text.c_str(), text.size());
    return file.Close() && written;
}

bool ReadCacheInfoFile(const core::string& versionFolder, int64_t* outTime, CacheFileNameList* outFileNames)
{
    core::string text;
    if (!ReadCacheTextFile(AppendPathName(versionFolder, core::string("__info")), text))
        return false;
    return ParseVersionInfoText(text.c_str(), text.size(), outTime, outFileNames);
}

uint64_t WriteCacheInfoFile(const core::string& versionFolder, const CacheFileNameList& fileNames, int64_t time)
{
    const core::string text = BuildVersionInfoText(fileNames, time);
    return WriteCacheTextFile(AppendPathName(versionFolder, core::string("__info")), text) ? text.size() : 0;
}

uint64_t WriteCacheInfoFileNow(const core::string& versionFolder, const CacheFileNameList& fileNames)
{
    return WriteCacheInfoFile(versionFolder, fileNames, GetUnixTime());
}
