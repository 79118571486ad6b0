#include "Runtime/Bundles/CacheInfoFile.h"

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Runtime/FileSystem/FileOperations.h"
#include "Runtime/Memory/Paths/PathNames.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Memory/Text/NumberParsing.h"

namespace
{
// Far above what any info file holds (a count and a list of file names).
constexpr off_t kCacheTextFileMaximumSize = 1 << 20;

// Names of the files an info text is written to before it replaces the info: the process and a
// count make them unique between the threads and players writing into one folder.
constexpr int kCacheTemporaryFileAttempts = 16;
std::atomic<uint32_t> s_CacheTemporaryFileCounter{0};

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

// Only a line that is one whole decimal number within 64 bits: a damaged line read as a number
// (text as 0, "12abc" as 12) would date the cache in 1970 and expire it.
bool ParseWholeCacheInfoNumber(const core::string& line, int64_t& value)
{
    size_t digits = line.size() > 0 && (line[0] == '-' || line[0] == '+') ? 1 : 0;
    if (digits == line.size())
        return false;
    for (size_t i = digits; i < line.size(); ++i)
    {
        if (line[i] < '0' || line[i] > '9')
            return false;
    }
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(line.c_str(), &end, 10);
    if (errno == ERANGE || end != line.c_str() + line.size())
        return false;
    value = static_cast<int64_t>(parsed);
    return true;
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
    // A first line without its line break was cut short while written: "17" of "1767225600".
    const bool firstLineEnded = lines.size() > 1 || text[length - 1] == '\n';
    int64_t expiration = 0;
    if (firstLineEnded && ParseWholeCacheInfoNumber(lines[0], expiration))
    {
        fields.hasExpiration = true;
        fields.expirationTime = expiration;
    }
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
    // main thread's lookups) for good, a device or a huge file would never end; a link is not
    // followed to a file elsewhere.
    const core::string nativePath = PathToAbsolutePath(path);
    const int descriptor = open(nativePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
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
    // Another player may read the file at any moment: the text goes to a file of its own beside it
    // first and replaces the old one in one rename, so a reader sees the old text or the new one,
    // never a prefix. A link under the name is refused, as the lock files refuse theirs.
    const core::string nativePath = PathToAbsolutePath(path);
    struct stat named;
    if (lstat(nativePath.c_str(), &named) == 0 && S_ISLNK(named.st_mode))
        return false;
    core::string temporary;
    int descriptor = -1;
    for (int attempt = 0; attempt < kCacheTemporaryFileAttempts && descriptor < 0; ++attempt)
    {
        temporary = FormatString("%s.%ld.%u.tmp", nativePath.c_str(), static_cast<long>(getpid()),
            s_CacheTemporaryFileCounter.fetch_add(1, std::memory_order_relaxed));
        descriptor = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (descriptor < 0 && errno != EEXIST)
            return false;
    }
    if (descriptor < 0)
        return false;
    size_t done = 0;
    while (done < text.size())
    {
        const ssize_t count = write(descriptor, text.c_str() + done, text.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        done += static_cast<size_t>(count);
    }
    // On disk before the rename: after a crash the name holds the old text or the whole new one.
    bool written = done == text.size() && fsync(descriptor) == 0;
    written = close(descriptor) == 0 && written;
    if (!written || rename(temporary.c_str(), nativePath.c_str()) != 0)
    {
        unlink(temporary.c_str());
        return false;
    }
    return true;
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
