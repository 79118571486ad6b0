/*
 * Checks how stack traces are skipped, appended, replaced by a provider and grown in memory.
 * Traces are split into lines and compared frame by frame, which works because they are taken
 * through one function that is not inlined. The fixture clears the provider after each test, also
 * when an assertion ended it early. The last test gives the trace text an allocator of its own,
 * which starts a second trace on another thread while the first is still allocating.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Logging/StackTrace.h"
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
// Text after the last line feed is not returned but fails the expectation: "a\nb\n" gives a and b,
// while "a\nb" gives a and a failure. Empty text gives no lines and passes.
std::vector<std::string> SplitStackTraceTestLines(const core::string& text)
{
    std::vector<std::string> lines;
    std::string current;
    for (char ch : text)
    {
        if (ch == '\n')
        {
            lines.push_back(current);
            current.clear();
        }
        else
            current.push_back(ch);
    }
    EXPECT_TRUE(current.empty()) << "every frame line ends in a line feed";
    return lines;
}

// One call site for every skip count, so the frames outside GetStacktrace are the same each time.
__attribute__((noinline)) core::string CaptureStackTraceTestTrace(int skipFrames)
{
    core::string text;
    GetStacktrace(text, skipFrames);
    // Keeps work after the call, so it cannot become a tail call that would remove this function's
    // frame from the trace.
    asm volatile("" ::: "memory");
    return text;
}

void FixedStackTraceTestProvider(core::string& text, int skipFrames)
{
    text.append("provided frame ");
    text.append(std::to_string(skipFrames).c_str());
    text.append("\n");
}

// Serves one custom label from malloc. Its first allocation asks another thread for a trace and
// waits for it a while, as an allocator that reports while holding its own lock would.
class TraceProbingStackTraceTestAllocator : public BaseAllocator
{
public:
    // With 16 blocks live, Find has no free slot left and the next allocation returns null.
    static constexpr int kMaxLive = 16;

    TraceProbingStackTraceTestAllocator() : BaseAllocator("TEST_TRACE_PROBE") {}
    ~TraceProbingStackTraceTestAllocator() override
    {
        // Needed when a test stops before its own join: destroying a thread that is still joinable
        // terminates the process.
        if (m_Probe.joinable())
            m_Probe.join();
        for (const LiveBlock& live : m_Live)
            std::free(live.block);
    }

    void* Allocate(size_t size, size_t alignment) override
    {
        // A joinable thread doubles as the mark that the probe has started, so further allocations
        // of the same trace skip it.
        if (!m_Probe.joinable())
        {
            std::promise<void> done;
            std::future<void> finished = done.get_future();
            m_Probe = std::thread([promise = std::move(done)]() mutable {
                core::string probeText;
                GetDefaultStacktrace(probeText, 0);
                promise.set_value();
            });
            // The wait is limited so that a blocked probe ends in a false flag instead of a
            // deadlock: after three seconds this allocation goes on, and the outer trace can
            // finish.
            m_ProbeFinishedMeanwhile = finished.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
        }
        return Reallocate(nullptr, size, alignment);
    }
    // Also serves new allocations, since a null pointer finds a free slot. An unknown pointer or a
    // failed allocation returns null and leaves the old block and its slot unchanged.
    void* Reallocate(void* pointer, size_t size, size_t alignment) override
    {
        LiveBlock* slot = Find(pointer);
        if (slot == nullptr)
            return nullptr;
        void* block = nullptr;
        if (posix_memalign(&block, alignment, size) != 0)
            return nullptr;
        // Copies the smaller of the two sizes: growing from 32 to 100 bytes copies 32, and so does
        // shrinking from 100 to 32.
        if (pointer != nullptr)
            std::memcpy(block, pointer, slot->size < size ? slot->size : size);
        std::free(pointer);
        *slot = {block, size};
        return block;
    }
    void Deallocate(void* pointer) override
    {
        // Find answers null with a free slot, hence the separate null check.
        if (LiveBlock* slot = Find(pointer); slot != nullptr && pointer != nullptr)
            *slot = {};
        std::free(pointer);
    }
    bool Contains(const void* pointer) const override
    {
        for (const LiveBlock& live : m_Live)
        {
            if (live.block == pointer && pointer != nullptr)
                return true;
        }
        return false;
    }
    size_t GetPtrSize(const void*) const override { return 0; }

    std::thread m_Probe;
    bool m_ProbeFinishedMeanwhile = false;

private:
    struct LiveBlock
    {
        void* block = nullptr;
        size_t size = 0;
    };

    // The slot holding `pointer`; null finds a free slot.
    LiveBlock* Find(const void* pointer)
    {
        for (LiveBlock& live : m_Live)
        {
            if (live.block == pointer)
                return &live;
        }
        return nullptr;
    }

    LiveBlock m_Live[kMaxLive];
};

class StackTraceTest : public testing::Test
{
protected:
    void TearDown() override { SetStacktraceHook(nullptr); }
};
} // namespace

TEST_F(StackTraceTest, SkippingDropsExactlyTheInnermostFrames)
{
    std::vector<std::string> traces[3];
    // With five captured frames, skipping 2 must leave the last three, and 100000 is meant to
    // exceed the whole depth.
    const int skips[3] = {0, 2, 100000};
    for (int i = 0; i < 3; ++i)
        traces[i] = SplitStackTraceTestLines(CaptureStackTraceTestTrace(skips[i]));

    // Guards the begin() + 2 below and leaves at least two frames to compare.
    ASSERT_GE(traces[0].size(), 4u);
    for (const std::string& line : traces[0])
        EXPECT_FALSE(line.empty());
    const std::vector<std::string> withoutTwo(traces[0].begin() + 2, traces[0].end());
    EXPECT_EQ(traces[1], withoutTwo);
    EXPECT_TRUE(traces[2].empty()) << "more skipped frames than captured leave nothing";
}

TEST_F(StackTraceTest, TheTraceIsAppendedToWhatTheTextHolds)
{
    core::string text("head\n");
    GetStacktrace(text, 0);
    ASSERT_GT(text.size(), 5u);
    EXPECT_EQ(std::string(text.c_str(), 5), "head\n");
}

TEST_F(StackTraceTest, AnInstalledProviderReplacesTheOwnOneUntilCleared)
{
    SetStacktraceHook(FixedStackTraceTestProvider);
    core::string text;
    GetStacktrace(text, 3);
    EXPECT_STREQ(text.c_str(), "provided frame 3\n");

    SetStacktraceHook(nullptr);
    text.clear();
    GetStacktrace(text, 0);
    // The provider's text does not contain this sequence, so finding it shows that the built-in
    // trace is back.
    EXPECT_NE(std::string(text.c_str()).find(") [0x"), std::string::npos) << text.c_str();
}

TEST_F(StackTraceTest, TheTraceTextGrowsWithoutHoldingTheTraceLock)
{
    TraceProbingStackTraceTestAllocator allocator;
    const MemLabelIdentifier label = GetMemoryManager().AddCustomAllocator(&allocator);
    ASSERT_GE(label, 0);
    {
        // The inner scope destroys the string before the allocator is removed, so its block is
        // released while the label is still registered.
        core::string text(static_cast<MemLabelIdentifier>(label));
        GetDefaultStacktrace(text, 0);
        EXPECT_FALSE(text.empty());
    }
    // Without an allocation no probe would have run, and the flag checked at the end would say
    // nothing about the lock.
    ASSERT_TRUE(allocator.m_Probe.joinable()) << "the trace text was never allocated";
    allocator.m_Probe.join();
    GetMemoryManager().RemoveCustomAllocator(label);
    EXPECT_TRUE(allocator.m_ProbeFinishedMeanwhile)
        << "another thread could not take a trace while this one allocated inside its own";
}
