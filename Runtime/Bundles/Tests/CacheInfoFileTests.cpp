/*
 * Tests the text formats of the cache's info files and how those files are replaced on disk. The
 * first tests are tables and round trips that run the parsers and builders on strings in memory.
 * The later ones write real files into a scratch folder and check links, leftovers and a reader
 * running beside the writer. A version info holds a negative marker, a time, a name count and the
 * names, one per line; a cache info holds an expiration, a format number and the oldest entry's
 * time.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Runtime/Bundles/CacheInfoFile.h"
#include "Runtime/FileSystem/FolderListing.h"
#include "Runtime/Memory/Paths/PathNames.h"
#include "Runtime/Serialization/CacheIO/Tests/ScratchFileFixture.h"

namespace
{
// Copies into standard strings so that whole lists can be compared. Passing the size keeps a name
// with an embedded NUL intact.
std::vector<std::string> NamesOf(const CacheFileNameList& names)
{
    std::vector<std::string> out;
    for (const core::string& name : names)
        out.emplace_back(name.c_str(), name.size());
    return out;
}

// Parses each text twice, since the result depends on whether names are asked for. "-1\n5\n0\n"
// passes when only the time is wanted, but fails when a list is given because nothing follows the
// count.
TEST(CacheVersionInfo, ParsesOnlyTextsWithAMarkerATimeAndEnoughNames)
{
    struct Row
    {
        const char* label;
        std::string text;
        bool validWithoutNames;
        bool validWithNames;
        // The time expected even from a rejected text: a marker and a time without a count fails,
        // yet still yields 5.
        int64_t time;
        std::vector<std::string> names;
    };
    // In the last row the explicit length of 12 keeps the NUL and what follows it in the string.
    // The time line is then 9, NUL, 99, and it must read as 9.
    const Row rows[] = {
        {"one name", "-1\n1700000000\n1\n__data\n", true, true, 1700000000, {"__data"}},
        {"two names, empty lines dropped", "-1\n\n5\n2\n\na\n\nb\n", true, true, 5, {"a", "b"}},
        {"extra lines after the names", "-1\n5\n1\nx\ny\n", true, true, 5, {"x"}},
        {"no final line break", "-1\n5\n1\n__data", true, true, 5, {"__data"}},
        {"any negative marker", "-7\n5\n1\nx\n", true, true, 5, {"x"}},
        {"non-negative marker", "0\n5\n1\n__data\n", false, false, 0, {}},
        {"positive marker", "3\n5\n1\n__data\n", false, false, 0, {}},
        {"marker only", "-1\n", false, false, 0, {}},
        {"marker and time, no count", "-1\n5\n", false, false, 5, {}},
        {"zero count with nothing after it", "-1\n5\n0\n", true, false, 5, {}},
        {"zero count with a line after it", "-1\n5\n0\nx\n", true, true, 5, {}},
        {"count larger than the names", "-1\n5\n3\na\nb\n", true, false, 5, {}},
        {"a huge count sizes nothing", "-1\n5\n4000000000\na\n", true, false, 5, {}},
        {"empty text", "", false, false, 0, {}},
        {"a NUL ends a number", std::string("-1\n9\0" "99\n1\nx\n", 12), true, true, 9, {"x"}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.label);
        int64_t time = 0;
        EXPECT_EQ(ParseVersionInfoText(row.text.data(), row.text.size(), &time, nullptr), row.validWithoutNames);
        EXPECT_EQ(time, row.time);
        CacheFileNameList names;
        EXPECT_EQ(ParseVersionInfoText(row.text.data(), row.text.size(), nullptr, &names), row.validWithNames);
        // What the list holds after a failed parse is deliberately left unchecked.
        if (row.validWithNames)
        {
            EXPECT_EQ(NamesOf(names), row.names);
        }
    }
}

// Times past 2038 are written and read at full width: a 32-bit reading would make them 1901 and
// expire every version.
TEST(CacheVersionInfo, TimesRoundTripAtSixtyFourBits)
{
    // 2147483647 is the largest signed 32-bit value and the next entry is the first that does not
    // fit. INT64_MAX covers the upper end of the range.
    const int64_t times[] = {0, 1, 2147483647, 2147483648LL, 4102444800LL, 253402300799LL, INT64_MAX};
    for (int64_t time : times)
    {
        SCOPED_TRACE(time);
        CacheFileNameList names;
        names.emplace_back("__data");
        const core::string text = BuildVersionInfoText(names, time);
        // Starts at a value that is not among the times, so a parser that left it untouched would
        // fail the comparison.
        int64_t read = -1;
        CacheFileNameList readNames;
        ASSERT_TRUE(ParseVersionInfoText(text.c_str(), text.size(), &read, &readNames));
        EXPECT_EQ(read, time);
        EXPECT_EQ(NamesOf(readNames), std::vector<std::string>{"__data"});
    }
}

// Having an expiration and being complete are independent results. "100\n0\n5\n" gives the
// expiration 100 but is not complete, so its oldest time stays 0, while "garbage\n1\n0\n" is
// complete without any expiration.
TEST(CacheInfo, ReadsTheExpirationAtSixtyFourBitsOnlyFromAWholeNumberLineAndNeedsFormatOneForTheRest)
{
    struct Row
    {
        const char* label;
        std::string text;
        bool hasExpiration;
        int64_t expiration;
        bool complete;
        int64_t oldest;
    };
    // The first row feeds the builder's own output to the parser, so the two are checked against
    // each other. The lone "17" is refused because without its line break it could be the start of
    // a longer number.
    const Row rows[] = {
        {"as written", std::string(BuildCacheInfoText(4102444800LL, 2147483648LL).c_str()), true, 4102444800LL, true,
            2147483648LL},
        {"format 0", "100\n0\n5\n", true, 100, false, 0},
        {"no third line", "100\n1\n", true, 100, false, 0},
        {"expiration only", "77\n", true, 77, false, 0},
        {"an expiration in the past", "-5\n1\n0\n", true, -5, true, 0},
        {"empty", "", false, 0, false, 0},
        {"only line breaks", "\n\n\n", false, 0, false, 0},
        // A damaged or cut file sets no expiration, so it never expires the cache.
        {"text", "garbage\n1\n0\n", false, 0, true, 0},
        {"digits then text", "12abc\n1\n0\n", false, 0, true, 0},
        {"too large for 64 bits", "99999999999999999999\n", false, 0, false, 0},
        {"a first line cut before its line break", "17", false, 0, false, 0},
        {"a sign alone", "-\n", false, 0, false, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.label);
        const CacheInfoFields fields = ParseCacheInfoText(row.text.data(), row.text.size());
        EXPECT_EQ(fields.hasExpiration, row.hasExpiration);
        EXPECT_EQ(fields.expirationTime, row.expiration);
        EXPECT_EQ(fields.complete, row.complete);
        EXPECT_EQ(fields.oldestEntryTime, row.oldest);
    }
    EXPECT_STREQ(BuildCacheInfoText(12, 0).c_str(), "12\n1\n0\n");
}

class CacheInfoWriteTest : public ScratchFileTest
{
protected:
    // A missing file reads as an empty string, and a link is followed to its target.
    std::string ReadBack(const std::string& name) const
    {
        std::ifstream file(ScratchPath(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    /// The names in the scratch folder other than those given.
    std::vector<std::string> Leftovers(const std::vector<std::string>& known) const
    {
        std::vector<std::string> names;
        FileNameSet listed;
        GetFolderContentsAtPath(core::string(m_Root.c_str()), listed, kFolderContentsRelativeToBasePath, core::string(m_Root.c_str()));
        for (const core::string& name : listed)
        {
            if (std::find(known.begin(), known.end(), name.c_str()) == known.end())
                names.emplace_back(name.c_str());
        }
        return names;
    }
};

// A link placed as "__info" is neither written through nor read through, wherever it points.
TEST_F(CacheInfoWriteTest, ALinkPlacedAsTheInfoFileIsNeitherWrittenNorReadThrough)
{
    ASSERT_EQ(mkdir(ScratchPath("version").c_str(), 0755), 0);
    // The target holds a valid info, so a read that followed the link would succeed; the refusal
    // expected below can then only come from the link.
    const std::string valid = "-1\n1700000000\n1\n__data\n";
    WriteScratchFile("target", std::vector<uint8_t>(valid.begin(), valid.end()));
    ASSERT_EQ(symlink(ScratchPath("target").c_str(), ScratchPath("version/__info").c_str()), 0);
    const core::string version(ScratchPath("version").c_str());
    CacheFileNameList names;
    names.emplace_back("__data");

    EXPECT_FALSE(ReadCacheInfoFile(version, nullptr, nullptr));
    // A return of 0 means that nothing was written; the successful writes in the other tests
    // return more than 0.
    EXPECT_EQ(WriteCacheInfoFile(version, names, 5), 0u);
    EXPECT_FALSE(WriteCacheTextFile(AppendPathName(version, core::string("__info")), core::string("1\n1\n0\n")));
    EXPECT_EQ(ReadBack("target"), valid);
    struct stat info;
    // lstat examines the link itself, which shows that the refused writes did not replace it with
    // a regular file.
    ASSERT_EQ(lstat(ScratchPath("version/__info").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    // A dangling link makes no file at its target either.
    ASSERT_EQ(symlink(ScratchPath("made").c_str(), ScratchPath("dangling").c_str()), 0);
    EXPECT_FALSE(WriteCacheTextFile(core::string(ScratchPath("dangling").c_str()), core::string("1\n")));
    EXPECT_NE(access(ScratchPath("made").c_str(), F_OK), 0);
    EXPECT_EQ(Leftovers({"version", "target", "dangling"}), std::vector<std::string>());
}

TEST_F(CacheInfoWriteTest, AnInfoIsReplacedWholeAndLeavesNoOtherFileBehind)
{
    const core::string version(m_Root.c_str());
    CacheFileNameList names;
    names.emplace_back("__data");
    ASSERT_GT(WriteCacheInfoFile(version, names, 5), 0u);
    // A longer text first, so that a shorter one written in place would keep its tail.
    names.emplace_back("a-second-file-with-a-long-name");
    ASSERT_GT(WriteCacheInfoFile(version, names, 7), 0u);
    // Back to one name, so the last text is shorter than the one it replaces.
    names.pop_back();
    ASSERT_GT(WriteCacheInfoFile(version, names, 9), 0u);
    EXPECT_EQ(ReadBack("__info"), "-1\n9\n1\n__data\n");
    // Any temporary file used during the three writes would show up here.
    EXPECT_EQ(Leftovers({"__info"}), std::vector<std::string>());
}

class CacheInfoWriteConcurrency : public CacheInfoWriteTest
{
};

// Readers of another player meet the info while it is rewritten: each read sees the old text or
// the new one, never an empty or cut file (which would read as no version, or as one that expired).
TEST_F(CacheInfoWriteConcurrency, ReadersNeverSeeAPartialInfoWhileItIsRewritten)
{
    const core::string version(m_Root.c_str());
    CacheFileNameList names;
    names.emplace_back("__data");
    // The info must exist before the reader starts, or its first reads would count as partial.
    ASSERT_GT(WriteCacheInfoFile(version, names, 1700000000), 0u);
    std::atomic<bool> writing{true};
    std::atomic<int> partial{0};
    std::atomic<int> reads{0};
    // The thread uses the locals by reference, so it has to be joined before they go out of scope.
    // It counts bad reads instead of asserting, and the main thread checks the total.
    std::thread reader([&] {
        while (writing.load(std::memory_order_acquire))
        {
            int64_t time = 0;
            CacheFileNameList read;
            // The times written run from 1700000000 to 1700000299, always with one name, so an
            // earlier time or another name count means a damaged read.
            if (!ReadCacheInfoFile(version, &time, &read) || time < 1700000000 || read.size() != 1)
                partial.fetch_add(1, std::memory_order_relaxed);
            reads.fetch_add(1, std::memory_order_relaxed);
        }
    });
    // EXPECT rather than ASSERT: leaving the test here would destroy a thread that is still
    // joinable, which ends the process.
    for (int64_t i = 0; i < 300; ++i)
        EXPECT_GT(WriteCacheInfoFile(version, names, 1700000000 + i), 0u);
    // Enough reads to have met the writes.
    while (reads.load(std::memory_order_relaxed) < 300)
        std::this_thread::yield();
    writing.store(false, std::memory_order_release);
    reader.join();
    // Joining the reader has already made its last counts visible, so a relaxed load is enough.
    EXPECT_EQ(partial.load(), 0);
}
} // namespace

