/*
 * Checks the services the voxel build steps lean on: message and timer dispatch, the replaceable
 * allocation hooks and the growing integer array. RecordingBuildContext shows which calls got past
 * the enable flags, and FailingBuildAllocator counts or refuses requests while it is in scope. The
 * hooks are shared by the whole process, so a block has to be freed while the hooks that served it
 * are still installed.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Navigation/Building/BuildAllocator.h"
#include "Runtime/Navigation/Building/BuildContext.h"
#include "Runtime/Navigation/Building/IntArray.h"
#include "Runtime/Navigation/Building/Tests/FailingBuildAllocator.h"
#include "Runtime/Navigation/Building/Tests/RecordingBuildContext.h"

namespace
{
using namespace NavBuild;
using NavBuildTests::FailingBuildAllocator;
using NavBuildTests::RecordingBuildContext;

TEST(NavBuildContext, MessagesAreCutTo511CharactersAndSkippedWhenLoggingIsOff)
{
    struct Row
    {
        size_t length;
        int32_t expected;
    };
    // The lengths sit on both sides of the limit. An empty message is still delivered, with length
    // 0, which differs from the -1 of a context that received nothing.
    const Row rows[] = {{0, 0}, {510, 510}, {511, 511}, {512, 511}, {2000, 511}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.length);
        RecordingBuildContext context;
        const std::string text(row.length, 'x');
        logMessage(&context, kBuildLogWarning, "%s", text.c_str());
        EXPECT_EQ(context.lastLength, row.expected);
        EXPECT_EQ(context.lastText, text.substr(0, size_t(row.expected)));
        EXPECT_EQ(context.lastCategory, kBuildLogWarning);
    }
    RecordingBuildContext quiet;
    quiet.logEnabled = 0;
    logMessage(&quiet, kBuildLogError, "rcBuildContours: %d", 1);
    EXPECT_EQ(quiet.errors, 0);
    EXPECT_EQ(quiet.lastLength, -1);
}

TEST(NavBuildContext, TheDefaultContextDiscardsAndAnswersMinusOne)
{
    // Both flags are on here, so the calls do reach the base context; it simply drops them, and -1
    // stands for "no time measured".
    BuildContext context;
    logMessage(&context, kBuildLogError, "nothing keeps %s", "this");
    StartBuildTimer(&context, kBuildTimerBuildContours);
    StopBuildTimer(&context, kBuildTimerBuildContours);
    EXPECT_EQ(context.timerTotal(kBuildTimerBuildContours), -1);
    EXPECT_EQ(context.logEnabled, 1);
    EXPECT_EQ(context.timerEnabled, 1);
}

TEST(NavBuildContext, TimersRunOnlyWhenEnabled)
{
    RecordingBuildContext context;
    StartBuildTimer(&context, kBuildTimerErodeArea);
    StopBuildTimer(&context, kBuildTimerErodeArea);
    context.timerEnabled = 0;
    // Only a start is issued while timers are off, so both counts of 1 come from the enabled pair
    // above.
    StartBuildTimer(&context, kBuildTimerErodeArea);
    EXPECT_EQ(context.timersBegun[kBuildTimerErodeArea], 1);
    EXPECT_EQ(context.timersEnded[kBuildTimerErodeArea], 1);
}

TEST(NavBuildAllocator, NullHooksRestoreTheSystemAllocator)
{
    {
        // Installs its own hooks, which count requests and draw from the "AI" label; the end of
        // this block puts the engine's hooks back.
        FailingBuildAllocator counting;
        const int64_t before = GetMemoryLabelLiveBytes(kMemAI);
        void* served = BuildAlloc(64, kBuildAllocTemporary);
        ASSERT_NE(served, nullptr);
        EXPECT_EQ(counting.Requests(), 1);
        EXPECT_GT(GetMemoryLabelLiveBytes(kMemAI), before);
        BuildFree(served);
        EXPECT_EQ(counting.LiveBlocks(), 0);

        // The first block is already freed, so the label is back at `before` and the comparison
        // below sees the new block alone. `plain` must be freed inside this scope too, while
        // malloc's hooks are still in place.
        SetBuildAllocator(nullptr, nullptr);
        void* plain = BuildAlloc(64, kBuildAllocPersistent);
        ASSERT_NE(plain, nullptr);
        // malloc's block: neither the test hooks nor the "AI" label saw it.
        EXPECT_EQ(counting.Requests(), 1);
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAI), before);
        BuildFree(plain);
        BuildFree(nullptr);
    }
    // The engine's hooks are back: a block lives under "AI".
    const int64_t before = GetMemoryLabelLiveBytes(kMemAI);
    void* block = BuildAlloc(32, kBuildAllocPersistent);
    EXPECT_GT(GetMemoryLabelLiveBytes(kMemAI), before);
    BuildFree(block);
}

TEST(NavBuildAllocator, TheEngineHookAnswersNullWhenMemoryRunsOut)
{
    InstallEngineBuildAllocator();
    LogCapture capture;
    // 2^62 bytes is more than any real machine can provide, so the request fails without having to
    // exhaust memory.
    EXPECT_EQ(BuildAlloc(size_t(1) << 62, kBuildAllocPersistent), nullptr);
    // Reported as a warning at most: the build goes on to its own out-of-memory message.
    for (const CapturedLogEntry& entry : capture.Entries())
        EXPECT_NE(entry.type, kLogTypeError) << entry.message;
}

TEST(NavBuildIntArray, GrowsToTheFirstSizeThenByDoublingAndShrinksInPlace)
{
    FailingBuildAllocator counting;
    {
        IntArray values;
        EXPECT_TRUE(values.Resize(3));
        EXPECT_EQ(values.Capacity(), 3);
        for (int32_t i = 0; i < 3; ++i)
            values[i] = i * 10;
        EXPECT_TRUE(values.Push(30));
        EXPECT_EQ(values.Capacity(), 6);
        // Capacity doubles until it fits, 6 to 12 to 24, before a single allocation is made. That
        // is why the whole test makes three requests, for 3, 6 and 24 values, and one block stays
        // live: each growth frees the old one.
        EXPECT_TRUE(values.Resize(13));
        EXPECT_EQ(values.Capacity(), 24);
        EXPECT_TRUE(values.Resize(2));
        EXPECT_EQ(values.Capacity(), 24);
        EXPECT_EQ(values.Size(), 2);
        EXPECT_EQ(values.Pop(), 10);
        EXPECT_EQ(values[0], 0);
        EXPECT_EQ(counting.Requests(), 3);
        EXPECT_EQ(counting.LiveBlocks(), 1);
    }
    EXPECT_EQ(counting.LiveBlocks(), 0);
}

TEST(NavBuildIntArray, AFailedGrowthKeepsTheContentsAndIsRemembered)
{
    // The argument is the zero-based number of the request to refuse. The first push is served;
    // the second needs a larger block, is refused, and leaves size and contents as they were.
    FailingBuildAllocator refuseSecond(1);
    IntArray values;
    EXPECT_TRUE(values.Push(7));
    EXPECT_FALSE(values.Push(8));
    EXPECT_TRUE(values.Failed());
    EXPECT_EQ(values.Size(), 1);
    EXPECT_EQ(values[0], 7);
    // A negative size is refused as well, without touching the contents.
    EXPECT_FALSE(values.Resize(-1));
    EXPECT_EQ(values.Size(), 1);
}
} // namespace
