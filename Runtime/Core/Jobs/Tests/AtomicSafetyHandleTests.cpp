/*
 * Pins down when a safety handle passes its read, write and deallocate checks. Fixture tests route
 * the raised exceptions into one global list, and Passes turns the growth of that list into three
 * booleans, so a row of expected results can be compared at once. Errors that go to the log
 * instead are read through LogCapture. The last two tests stand outside the fixture: one needs the
 * raise hook empty, the other runs Create and Release from several threads.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Jobs/AtomicSafetyHandle.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"

namespace
{
#if defined(QUELT_TSAN)
constexpr int kSafetyHandleRounds = 200;
#else
constexpr int kSafetyHandleRounds = 1000;
#endif

// Shared by the hook and the fixture without a lock, so the checks have to run on the test's own
// thread.
std::vector<std::string> g_RaisedSafetyMessages;

void RecordRaisedSafetyException(const char* format, ...)
{
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    g_RaisedSafetyMessages.push_back(text);
}

// Stands in for the scripting runtime's raiser, so each check's outcome can be read back.
class AtomicSafetyHandleTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The list is global and would otherwise start with the messages of the test before.
        g_RaisedSafetyMessages.clear();
        SetRaiseInvalidOperationExceptionHook(&RecordRaisedSafetyException);
    }
    void TearDown() override { SetRaiseInvalidOperationExceptionHook(nullptr); }

    // Which of the three checks pass: read, write, deallocate.
    static std::vector<bool> Passes(AtomicSafetyHandle handle)
    {
        std::vector<bool> passes;
        for (void (*check)(AtomicSafetyHandle) : {&AtomicSafetyHandle::CheckReadAndThrowNoEarlyOut,
                 &AtomicSafetyHandle::CheckWriteAndThrowNoEarlyOut, &AtomicSafetyHandle::CheckDeallocateAndThrow})
        {
            // The hook returns instead of throwing, so a failed check shows only as a longer list.
            const size_t before = g_RaisedSafetyMessages.size();
            check(handle);
            passes.push_back(g_RaisedSafetyMessages.size() == before);
        }
        return passes;
    }
};

const std::vector<bool> kAllPass = {true, true, true};
const std::vector<bool> kNonePass = {false, false, false};
} // namespace

TEST_F(AtomicSafetyHandleTest, AFreshHandlePassesEveryCheck)
{
    AtomicSafetyHandle handle = AtomicSafetyHandle::Create();
    ASSERT_NE(handle.versionNode, nullptr);
    EXPECT_EQ(Passes(handle), kAllPass);
    AtomicSafetyHandle::Release(handle);
}

TEST_F(AtomicSafetyHandleTest, ANullHandleFailsAllThreeChecksWithTheDeallocatedMessage)
{
    EXPECT_EQ(Passes(AtomicSafetyHandle()), kNonePass);
    // Three equal entries also prove that each failed check raises once, not more.
    EXPECT_EQ(g_RaisedSafetyMessages, std::vector<std::string>(3, "The Buffer has been deallocated."));
}

TEST_F(AtomicSafetyHandleTest, ACopyFailsAfterAnotherCopyIsReleasedAndCannotBeReleasedAgain)
{
    AtomicSafetyHandle handle = AtomicSafetyHandle::Create();
    // Both hold the same versionNode, so a release through one moves the word that the other is
    // compared with.
    const AtomicSafetyHandle copy = handle;
    AtomicSafetyHandle::Release(handle);
    EXPECT_EQ(Passes(copy), kNonePass);

    // Capturing starts after the first, valid release, so the one message counted belongs to the
    // second.
    LogCapture capture;
    AtomicSafetyHandle::Release(copy);
    ASSERT_EQ(capture.CountContaining("The Handle has already been released."), 1u);
    EXPECT_EQ(capture.Entries()[0].type, kLogTypeError);
}

TEST_F(AtomicSafetyHandleTest, ARecycledNodeGivesAVersionEightHigher)
{
    const AtomicSafetyHandle first = AtomicSafetyHandle::Create();
    AtomicSafetyHandle::Release(first);
    const AtomicSafetyHandle second = AtomicSafetyHandle::Create();
    // The pool is last in, first out: the node just released comes back.
    EXPECT_EQ(second.versionNode, first.versionNode);
    // A step of 8 leaves the low three bits alone, which is where FlagBitsDecideWhichChecksPass
    // sets its flags.
    EXPECT_EQ(second.version, first.version + 8);
    EXPECT_EQ(Passes(second), kAllPass);
    AtomicSafetyHandle::Release(second);
}

TEST_F(AtomicSafetyHandleTest, FlagBitsDecideWhichChecksPass)
{
    struct Row
    {
        const char* name;
        uint32_t handleFlags;  // OR-ed into the handle's version
        uint32_t sharedFlags;  // OR-ed into the shared word
        bool released;         // the shared word has moved on
        std::vector<bool> expected;
    };
    const Row rows[] = {
        {"read allowed without comparison, after release", 1, 0, true, {true, false, false}},
        {"write allowed without comparison, after release", 2, 0, true, {false, true, false}},
        // Refusing disposal refuses nothing else: a live view still reads and writes.
        {"dispose refused", 4, 0, false, {true, true, false}},
        {"dispose refused, after release", 4, 0, true, {false, false, false}},
        {"dispose refused, reading and writing waived", 7, 0, false, {true, true, false}},
        // Waiving one access leaves the other compared, not refused.
        {"read allowed without comparison, live", 1, 0, false, {true, true, false}},
        {"write allowed without comparison, live", 2, 0, false, {true, true, false}},
        {"shared word bit 1 only blocks writing and disposal", 0, 2, false, {true, false, false}},
        {"shared word bit 0 only blocks reading and disposal", 0, 1, false, {false, true, false}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        AtomicSafetyHandle owner = AtomicSafetyHandle::Create();
        AtomicSafetyHandle probe = owner;
        // Only the probe takes the handle flags; owner keeps the version Create gave it, for its
        // Release. With flag 1 and a released node the probe still reads, but its write and
        // deallocate checks compare and fail: {true, false, false}.
        probe.version |= row.handleFlags;
        *owner.versionNode |= row.sharedFlags;
        if (row.released)
            AtomicSafetyHandle::Release(owner);
        EXPECT_EQ(Passes(probe), row.expected);
        // A live row is released only now, since an earlier release would turn it into a stale
        // one.
        if (!row.released)
            AtomicSafetyHandle::Release(owner);
    }
}

TEST_F(AtomicSafetyHandleTest, SecondaryHandlesGoStaleOnABumpOrARelease)
{
    AtomicSafetyHandle primary = AtomicSafetyHandle::Create();
    AtomicSafetyHandle secondary = primary;
    AtomicSafetyHandle::UseSecondaryVersion(secondary);
    // The secondary word lies 4 bytes into the 8-byte aligned node, so the switched pointer ends
    // in 4.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(secondary.versionNode) & 7, 4u);
    EXPECT_EQ(Passes(secondary), kAllPass);

    // The two versions are separate words: a bump spoils the secondary copies while the primary
    // stays valid.
    AtomicSafetyHandle::BumpSecondaryVersion(primary);
    EXPECT_EQ(Passes(secondary), kNonePass);
    EXPECT_EQ(Passes(primary), kAllPass);

    // The assignment runs first and puts the primary pointer back, so the call switches a fresh
    // copy.
    AtomicSafetyHandle::UseSecondaryVersion(secondary = primary);
    // Bumping through a secondary handle advances the same word, never the one past the node.
    AtomicSafetyHandle again = secondary;
    // The bump goes through a separate copy, so secondary can only fail through the shared word.
    AtomicSafetyHandle::BumpSecondaryVersion(again);
    EXPECT_EQ(Passes(secondary), kNonePass);

    AtomicSafetyHandle::UseSecondaryVersion(secondary = primary);
    AtomicSafetyHandle::Release(primary);
    EXPECT_EQ(Passes(secondary), kNonePass);
}

TEST_F(AtomicSafetyHandleTest, UsingTheSecondaryVersionOfAReleasedHandleIsReported)
{
    AtomicSafetyHandle handle = AtomicSafetyHandle::Create();
    // A copy is switched because UseSecondaryVersion changes its argument in place; handle keeps
    // the pointer to compare with.
    AtomicSafetyHandle stale = handle;
    AtomicSafetyHandle::Release(handle);
    LogCapture capture;
    AtomicSafetyHandle::UseSecondaryVersion(stale);
    EXPECT_TRUE(capture.Contains("The Handle has already been released."));
    EXPECT_EQ(stale.versionNode, handle.versionNode);
}

TEST(AtomicSafetyHandle, WithoutAScriptingRuntimeAFailedCheckIsLoggedAsAnError)
{
    // No fixture resets the hook here, so the test clears it itself.
    SetRaiseInvalidOperationExceptionHook(nullptr);
    LogCapture capture;
    AtomicSafetyHandle::CheckWriteAndThrowNoEarlyOut(AtomicSafetyHandle());
    std::vector<CapturedLogEntry> entries = capture.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, "The Buffer has been deallocated.");
    EXPECT_EQ(entries[0].type, kLogTypeError);
}

TEST(AtomicSafetyHandleConcurrency, HandlesMadeAndReleasedOnManyThreadsStayDistinctAndValid)
{
    constexpr int kThreads = 4;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kSafetyHandleRounds; ++i)
            {
                AtomicSafetyHandle handle = AtomicSafetyHandle::Create();
                // Were the node handed to two threads at once, the other one's Release would move
                // the word and the comparison below could count a failure.
                const uint32_t seen = handle.version;
                // Nobody else may hold this node: its word must stay what we saw until we release.
                if (handle.versionNode == nullptr || *handle.versionNode != seen)
                    failures.fetch_add(1);
                AtomicSafetyHandle::Release(handle);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}
