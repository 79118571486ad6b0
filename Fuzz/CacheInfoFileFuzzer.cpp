// The asset-bundle cache's "__info" files, read from untrusted bytes: a version folder's version
// info and a cache folder's cache info. Checked on every input:
// - the parsers read only their bytes and never size a list beyond the lines that are there;
// - a version info valid with its name list is valid without it, both hand out the same time, and
//   the list holds exactly the count's names, each a whole non-empty line;
// - a version info valid with a non-empty list, written again, reads back the same time and names
//   (a zero count is written with nothing after it, which its own reader refuses);
// - a complete cache info written again reads back the same expiration and oldest-entry times.
//
// Input: byte 0 picks the reader (bit 0: the cache info); the rest is the file's text.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Fuzz/FuzzCheck.h"
#include "Runtime/Bundles/CacheInfoFile.h"

namespace
{
size_t CountLines(const char* text, size_t length)
{
    size_t lines = 0;
    size_t start = 0;
    for (size_t i = 0; i <= length; ++i)
    {
        if (i == length || text[i] == '\n')
        {
            lines += i > start ? 1 : 0;
            start = i + 1;
        }
    }
    return lines;
}

void CheckVersionInfo(const char* text, size_t length)
{
    int64_t timeAlone = -7;
    const bool validAlone = ParseVersionInfoText(text, length, &timeAlone, nullptr);
    int64_t timeWithNames = -7;
    CacheFileNameList names;
    const bool validWithNames = ParseVersionInfoText(text, length, &timeWithNames, &names);
    QUELT_FUZZ_CHECK(timeAlone == timeWithNames, "the time depends on whether names are asked for");
    QUELT_FUZZ_CHECK(!validWithNames || validAlone, "valid with its names but not without them");
    if (!validWithNames)
        return;
    QUELT_FUZZ_CHECK(names.size() + 3 <= CountLines(text, length), "more names than lines");
    for (const core::string& name : names)
    {
        QUELT_FUZZ_CHECK(!name.empty(), "an empty name was listed");
        QUELT_FUZZ_CHECK(std::memchr(name.c_str(), '\n', name.size()) == nullptr, "a name holds a line break");
    }
    if (names.empty())
        return;
    const core::string written = BuildVersionInfoText(names, timeWithNames);
    int64_t readTime = 0;
    CacheFileNameList readNames;
    QUELT_FUZZ_CHECK(ParseVersionInfoText(written.c_str(), written.size(), &readTime, &readNames),
        "a written version info does not read back");
    QUELT_FUZZ_CHECK(readTime == timeWithNames, "a written time reads back as another");
    QUELT_FUZZ_CHECK(readNames.size() == names.size(), "a written name list reads back with another count");
    for (size_t i = 0; i < names.size(); ++i)
        QUELT_FUZZ_CHECK(readNames[i] == names[i], "a written name reads back as another");
}

void CheckCacheInfo(const char* text, size_t length)
{
    const CacheInfoFields fields = ParseCacheInfoText(text, length);
    // An expiry is read only from a whole first line (ended by its line break) of one number: a
    // damaged or half-written info expires nothing.
    QUELT_FUZZ_CHECK(!fields.hasExpiration || CountLines(text, length) > 0, "an expiration without a line");
    QUELT_FUZZ_CHECK(!fields.hasExpiration || std::memchr(text, '\n', length) != nullptr,
        "an expiration from a first line that was never ended");
    if (!fields.complete || !fields.hasExpiration)
        return;
    const core::string written = BuildCacheInfoText(fields.expirationTime, fields.oldestEntryTime);
    const CacheInfoFields read = ParseCacheInfoText(written.c_str(), written.size());
    QUELT_FUZZ_CHECK(read.complete && read.expirationTime == fields.expirationTime &&
            read.oldestEntryTime == fields.oldestEntryTime,
        "a written cache info reads back otherwise");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const char* text = reinterpret_cast<const char*>(data + 1);
    const size_t length = size - 1;
    if ((data[0] & 1) != 0)
        CheckCacheInfo(text, length);
    else
        CheckVersionInfo(text, length);
    return 0;
}
