/*
 * Checks that a message is reported once for each key of text, mode and instance ID, and that
 * emptying the set of reported keys lets it report again. The tests put a LogCapture in place,
 * call LogOnce and count what arrived, and the fixture empties the set before each of its tests.
 * The death test does its work in a child process because it runs the runtime's cleanup. The
 * LogOnceKey tests compare keys directly, with no log involved.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Core/Logging/LogOnce.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"

// The reported set is the process's own; each test uses messages no other code reports and
// starts from an empty set, so a repeated run sees what its first run saw.
class LogOnceTest : public testing::Test
{
protected:
    void SetUp() override { ClearReportedMessages(); }
};

TEST_F(LogOnceTest, AKeyReportsOnceAndAnotherObjectModeOrCaseReportsAgain)
{
    struct Row
    {
        const char* message;
        uint32_t mode;
        int32_t instanceID;
        bool reported;
    };
    // The rows share one set and build on each other, so their order matters: the second row is
    // silent because the first has reported its key, and the last two repeat the keys first
    // reported by the fourth and the third row.
    const Row rows[] = {
        {"LogOnce test: texture has no data", kLogModeWarning, 5, true},
        {"LogOnce test: texture has no data", kLogModeWarning, 5, false},
        {"LogOnce test: texture has no data", kLogModeWarning, 6, true},
        {"LogOnce test: texture has no data", kLogModeError, 5, true},
        {"LogOnce test: Texture has no data", kLogModeWarning, 5, true},
        {"LogOnce test: texture has no data ", kLogModeWarning, 5, true},
        {"LogOnce test: texture has no dat", kLogModeWarning, 5, true},
        {"LogOnce test: texture has no data", kLogModeError, 5, false},
        {"LogOnce test: texture has no data", kLogModeWarning, 6, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.message << " mode " << row.mode << " id " << row.instanceID);
        // A new capture for each row keeps the count to that row's single call, while the set of
        // reported keys carries over from row to row.
        LogCapture capture;
        LogOnce(core::string(row.message), row.mode, row.instanceID);
        const std::vector<CapturedLogEntry> entries = capture.Entries();
        // ASSERT and not EXPECT, because entries[0] below must not be read from an empty vector.
        ASSERT_EQ(entries.size(), row.reported ? 1u : 0u);
        if (row.reported)
        {
            EXPECT_EQ(entries[0].message, row.message);
            EXPECT_EQ(entries[0].mode, row.mode);
            EXPECT_EQ(entries[0].errorNumber, 0);
            EXPECT_EQ(entries[0].file, "");
            EXPECT_EQ(entries[0].line, 0);
            EXPECT_EQ(entries[0].instanceID, row.instanceID);
        }
    }
}

TEST_F(LogOnceTest, ClearingTheReportedMessagesLetsAMessageReportOnceMore)
{
    const core::string message("LogOnce test: render target kind unsupported");
    LogCapture capture;
    LogOnce(message, kLogModeWarning, 1);
    LogOnce(message, kLogModeWarning, 1);
    EXPECT_EQ(capture.CountContaining(message.c_str()), 1u);

    // The capture keeps counting across the clear, so one more report takes the total from 1 to 2,
    // and the fourth call is silent again.
    ClearReportedMessages();
    LogOnce(message, kLogModeWarning, 1);
    LogOnce(message, kLogModeWarning, 1);
    EXPECT_EQ(capture.CountContaining(message.c_str()), 2u);
}

TEST_F(LogOnceTest, ConcurrentCallersReportEachKeyOnce)
{
    constexpr int kThreads = 6;
    constexpr int kKeys = 20;
    LogCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        // The lambda needs no capture: kKeys is a constexpr whose value alone is used. Each thread
        // builds its own message, so the threads share nothing but the log and the set.
        threads.emplace_back([] {
            const core::string message("LogOnce test: worker message");
            for (int round = 0; round < 10; ++round)
            {
                // The instance ID alone tells the keys apart, from 1000 to 1019. Six threads in
                // ten rounds make 1200 calls, of which 20 may report.
                for (int key = 0; key < kKeys; ++key)
                    LogOnce(message, kLogModeWarning, 1000 + key);
            }
        });
    }
    // Joining first means no report is still under way when the capture is counted; destroying a
    // thread that is still joinable would also terminate the process.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(capture.CountContaining("LogOnce test: worker message"), static_cast<size_t>(kKeys));
}

namespace
{
// Child side: after shutdown the set is gone and every call reports; prints the count on stderr.
void LogTwiceAfterCleanupAndPrint()
{
    RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    LogCapture capture;
    LogOnce(core::string("LogOnce test: after shutdown"), kLogModeWarning, 3);
    LogOnce(core::string("LogOnce test: after shutdown"), kLogModeWarning, 3);
    // Clearing must also work when there is no set: a crash here would keep the child from
    // printing its count and exiting with 0.
    ClearReportedMessages();
    fprintf(stderr, "reports: %zu\n", capture.CountContaining("LogOnce test: after shutdown"));
    fflush(stderr);
    // _exit runs no static destructors or atexit handlers, which would otherwise follow the
    // cleanup. It need not flush stdio either, hence the fflush before it.
    _exit(0);
}
}

TEST(LogOnceDeathTest, WithoutTheSetEveryCallReports)
{
    // EXPECT_EXIT runs the call in a child process, so the cleanup does not touch the other tests,
    // and it matches the text against the child's stderr.
    EXPECT_EXIT(LogTwiceAfterCleanupAndPrint(), testing::ExitedWithCode(0), "reports: 2\n");
}

TEST(LogOnceKey, KeysOrderByInstanceThenModeThenUnsignedMessageBytes)
{
    struct Row
    {
        const char* leftMessage;
        uint32_t leftMode;
        int32_t leftInstance;
        const char* rightMessage;
        uint32_t rightMode;
        int32_t rightInstance;
        bool less;
    };
    // Some pairs stand in both directions, because a strict order must hold one way and fail the
    // other. A key must not be less than itself either, or an ordered container could not
    // recognise a duplicate.
    const Row rows[] = {
        {"b", 1, 1, "a", 1, 2, true},        // instance decides before the message
        {"a", 1, 2, "b", 1, 1, false},
        {"a", 1, -1, "a", 1, 0, true},       // instance IDs are signed
        {"b", 1, 1, "a", 2, 1, true},        // then the mode
        {"a", 0x200, 1, "a", 1, 1, false},
        {"a", 1, 1, "b", 1, 1, true},        // then the bytes
        {"\x80", 1, 1, "a", 1, 1, false},    // unsigned: 0x80 sorts after 'a'
        {"a", 1, 1, "\x80", 1, 1, true},
        {"ab", 1, 1, "abc", 1, 1, true},     // a prefix sorts first
        {"abc", 1, 1, "ab", 1, 1, false},
        {"B", 1, 1, "a", 1, 1, true},        // no case folding
        {"a", 1, 1, "a", 1, 1, false},       // equal keys
        {"", 1, 1, "", 1, 1, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.leftMessage << " < " << row.rightMessage);
        const LogOnceKey left{core::string(row.leftMessage), row.leftMode, row.leftInstance};
        const LogOnceKey right{core::string(row.rightMessage), row.rightMode, row.rightInstance};
        EXPECT_EQ(left < right, row.less);
    }
}

TEST(LogOnceKey, EmbeddedNulBytesTakePartInTheOrder)
{
    // The length is given because a C string would end at the NUL, leaving "a" in both keys.
    const LogOnceKey shorter{core::string("a\0b", 3), 1, 1};
    const LogOnceKey longer{core::string("a\0c", 3), 1, 1};
    const LogOnceKey cut{core::string("a", 1), 1, 1};
    EXPECT_TRUE(shorter < longer);
    EXPECT_FALSE(longer < shorter);
    // A comparison that stopped at the NUL would find these two equal instead of putting the
    // prefix first.
    EXPECT_TRUE(cut < shorter);
}
