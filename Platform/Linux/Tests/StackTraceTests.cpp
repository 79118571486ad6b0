// Native stack traces without the managed runtime running: capture, hashes, skipping, unnamed
// frames and the bounded dumps. (Frames of compiled script code: CrashHandlerTests.cpp.)
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <vector>

#include "Platform/Linux/StackTrace.h"

namespace
{
// One call site for every capture a test compares, so the outer frames agree.
__attribute__((noinline)) uint32_t CaptureFromHere(void** out, int maxFrames, int skipFrames)
{
    // The function must not be inlined, or it would have no frame of its own and each caller would
    // give different inner addresses.
    const uint32_t hash = CaptureStackFrames(out, maxFrames, skipFrames);
    asm volatile("" ::: "memory");  // keeps the call from becoming a tail call
    return hash;
}

// The array must hold a null terminator, since nothing else bounds the walk. The terminator is not
// counted.
size_t CountFrames(void* const* frames)
{
    size_t count = 0;
    while (frames[count] != nullptr)
        ++count;
    return count;
}

// A page of no loaded object: what code the runtime compiled looks like to the symbol lookup.
struct AnonymousPage
{
    // Read access is enough, because the address is looked up and never executed. A failed mmap
    // gives MAP_FAILED and not null, which is what the destructor and the test compare with.
    AnonymousPage() : address(mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)) {}
    ~AnonymousPage()
    {
        if (address != MAP_FAILED)
            munmap(address, 4096);
    }
    void* address;
};
} // namespace

TEST(StackFrameCapture, SkippingDropsTheInnermostFramesOfTheSameCallPath)
{
    void* frames[2][32];
    uint32_t hashes[2];
    // A loop and not two written calls: the return address in the test's own frame would differ
    // between two calls, and the frames would no longer match.
    for (int skip = 0; skip < 2; ++skip)
        hashes[skip] = CaptureFromHere(frames[skip], 32, skip);
    const size_t whole = CountFrames(frames[0]);
    ASSERT_GE(whole, 3u);
    ASSERT_EQ(CountFrames(frames[1]), whole - 1);
    // Frame i of the shorter capture is frame i + 1 of the whole one. With 10 frames in all, i
    // runs from 0 to 8 and compares nine pairs.
    for (size_t i = 0; i + 1 < whole; ++i)
        EXPECT_EQ(frames[1][i], frames[0][i + 1]) << i;
    EXPECT_NE(hashes[0], hashes[1]);
}

TEST(StackFrameCapture, TheSamePathHashesAlikeAndOneFrameHashesToItsAddress)
{
    void* frames[2][32];
    uint32_t hashes[2];
    for (int run = 0; run < 2; ++run)
        hashes[run] = CaptureFromHere(frames[run], 32, 0);
    EXPECT_EQ(hashes[0], hashes[1]);
    EXPECT_NE(hashes[0], 0u);

    // Filled with a non-null pointer, so a null in the second slot proves that the capture wrote
    // it. Room for two means one frame and the terminator.
    void* one[2] = {this, this};
    const uint32_t hash = CaptureFromHere(one, 2, 0);
    ASSERT_NE(one[0], nullptr);
    EXPECT_EQ(one[1], nullptr);
    // A single frame hashes to the low 32 bits of its address: 0x7f1234567890 gives 0x34567890.
    EXPECT_EQ(hash, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(one[0])));
}

TEST(StackFrameCapture, TooFewOrTooDeepCapturesGiveOnlyTheTerminatorAndHashZero)
{
    struct Row
    {
        const char* name;
        int maxFrames;
        int skipFrames;
    };
    const Row rows[] = {
        {"room for the terminator only", 1, 0},
        {"every frame skipped", 8, 1000},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Each slot starts as a known non-null pointer. The second one must survive, which shows
        // that nothing is written behind the terminator.
        void* frames[8] = {this, this, this, this, this, this, this, this};
        EXPECT_EQ(CaptureFromHere(frames, row.maxFrames, row.skipFrames), 0u);
        EXPECT_EQ(frames[0], nullptr);
        EXPECT_EQ(frames[1], this);
    }
}

TEST(StackFrameCapture, ALargeRequestCapturesTheSameFramesAsASmallOne)
{
    // 300 addresses do not fit the stack scratch; the temporary allocator serves them.
    std::vector<void*> large(300, this);
    void* small[16];
    // Both captures go through the one call in the loop, again so that their outer frames have
    // equal addresses.
    void** outs[2] = {small, large.data()};
    const int sizes[2] = {16, 300};
    for (int i = 0; i < 2; ++i)
        CaptureFromHere(outs[i], sizes[i], 0);
    const size_t count = CountFrames(small);
    // The small array holds at most 15 frames and its terminator; the large one may reach further
    // out, so its count is a lower bound and just the shared part is compared.
    ASSERT_GE(CountFrames(large.data()), count);
    for (size_t i = 0; i < count; ++i)
        EXPECT_EQ(large[i], small[i]) << i;
}

TEST(StackFrameCapture, TheArrayFormAppendsTheFramesWithoutTheTerminator)
{
    StackFrameCapture capture;
    // An entry is already there before the capture, so the checks can tell appending from
    // overwriting.
    capture.frames.push_back(this);
    CaptureStackFrameArray(capture, 32, 0);
    ASSERT_GE(capture.frames.size(), 3u);
    EXPECT_EQ(capture.frames[0], this);
    // The vector knows its own size, so a null among its entries would be a terminator that
    // slipped in.
    for (size_t i = 1; i < capture.frames.size(); ++i)
        EXPECT_NE(capture.frames[i], nullptr) << i;
    EXPECT_NE(capture.hash, 0u);
}

TEST(StackTraceText, SkippingPastEveryFrameGivesNoText)
{
    EXPECT_EQ(std::string(GetNativeStackTrace(1000).c_str()), "");
    void* frames[4];
    CaptureFromHere(frames, 4, 0);
    const int count = static_cast<int>(CountFrames(frames));
    // The formatter adds to the text it is given. Skipping as many frames as there are must leave
    // the earlier content as it was.
    core::string text("kept");
    FormatStackFrames(frames, count, count, text);
    EXPECT_EQ(std::string(text.c_str()), "kept");
}

TEST(StackTraceText, AFrameOfNoLoadedObjectIsMarkedUnnamedAndKeptWhileTheRuntimeIsNotRunning)
{
    AnonymousPage page;
    ASSERT_NE(page.address, MAP_FAILED);
    // An address inside the page and not its start, as a return address into generated code would
    // be.
    void* frame = static_cast<char*>(page.address) + 16;
    char expected[64];
    std::snprintf(expected, sizeof(expected), "??? [%p]\n", frame);
    core::string text;
    FormatStackFrames(&frame, 1, 0, text);
    EXPECT_EQ(std::string(text.c_str()), expected);
}

TEST(StackTraceText, EveryLineOfAFormattedTraceNamesItsObjectAndEndsTheLine)
{
    StackFrameCapture capture;
    CaptureStackFrameArray(capture, 16, 0);
    const std::string text = FormatStackFrameArray(capture.frames).c_str();
    size_t lines = 0;
    // Each round consumes one line with its '\n'. A last line without one fails the assertion, so
    // the count below stands for finished lines.
    for (size_t at = 0; at < text.size(); ++lines)
    {
        const size_t end = text.find('\n', at);
        ASSERT_NE(end, std::string::npos) << text;
        // compare gives 0 on a match, so a line that starts with the mark of an unnamed frame
        // fails here.
        EXPECT_NE(text.compare(at, 3, "???"), 0) << text.substr(at, end - at);
        at = end + 1;
    }
    EXPECT_EQ(lines, capture.frames.size()) << text;
    // The test runner names its own frames.
    EXPECT_NE(text.find("PlatformTests"), std::string::npos) << text;
}

TEST(StackTraceText, TheBufferDumpIsTheJoinedLinesCutToTheCapacity)
{
    StackFrameCapture capture;
    CaptureStackFrameArray(capture, 16, 0);
    const std::string whole = FormatStackFrameArray(capture.frames).c_str();
    ASSERT_GT(whole.size(), 20u);
    const int count = static_cast<int>(capture.frames.size());
    struct Row
    {
        size_t capacity;
        std::string expected;
    };
    // The capacity includes the closing null character. The whole text needs size + 1; a capacity
    // of exactly size loses the last character, and 11 leaves room for 10.
    const Row rows[] = {
        {whole.size() + 100, whole},
        {whole.size() + 1, whole},
        {whole.size(), whole.substr(0, whole.size() - 1)},
        {11, whole.substr(0, 10)},
        {1, ""},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.capacity);
        // One byte more than the function is told about. It has to remain '#' after the call,
        // which catches a write just past the capacity.
        std::vector<char> buffer(row.capacity + 1, '#');
        FormatStackFramesToBuffer(buffer.data(), row.capacity, capture.frames.data(), count);
        EXPECT_EQ(std::string(buffer.data()), row.expected);
        EXPECT_EQ(buffer[row.capacity], '#');
    }
    char untouched = '#';
    // With no capacity there is no room even for the null character, so the single byte must stay
    // untouched.
    FormatStackFramesToBuffer(&untouched, 0, capture.frames.data(), count);
    EXPECT_EQ(untouched, '#');
}

TEST(StackTraceText, ThePrintedTraceStopsAtItsLineCountOrItsSize)
{
    char whole[8192];
    PrintStackTraceToBuffer(whole, sizeof(whole), 2);
    const std::string twoLines(whole);
    const size_t firstEnd = twoLines.find('\n');
    ASSERT_NE(firstEnd, std::string::npos) << twoLines;
    // The second line break is the last character, which means exactly two lines and a finished
    // last one.
    ASSERT_EQ(twoLines.find('\n', firstEnd + 1), twoLines.size() - 1) << twoLines;

    // The first line is the printer's own frame, the same from any caller.
    char small[12];
    // The function is told of 8 of the 12 bytes: 7 characters and the null fill them, and the byte
    // after them must still be '#'.
    std::memset(small, '#', sizeof(small));
    PrintStackTraceToBuffer(small, 8, 2);
    EXPECT_EQ(std::string(small), twoLines.substr(0, 7));
    EXPECT_EQ(small[8], '#');
}
