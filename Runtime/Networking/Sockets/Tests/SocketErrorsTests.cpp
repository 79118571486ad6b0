/*
 * Checks how a failed socket call turns into a log entry and a return value, with errno as the
 * state that links the steps. The tests set errno by hand or provoke it with a real accept, call
 * the helper straight after, and compare the captured entries and the errno left behind. A log
 * capture is set up before errno, so that nothing runs between the error and the call under test.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Networking/Sockets/SocketErrors.h"

namespace
{
// Takes the system text from strerror, so the expectation follows the platform. On Linux, "connect
// failed" with ECONNREFUSED gives "Socket: connect failed, error: Connection refused(111)".
std::string ExpectedSocketErrorText(const char* message, int error)
{
    return std::string("Socket: ") + message + ", error: " + strerror(error) + "(" + std::to_string(error) + ")";
}
}

TEST(SocketErrors, ReportSocketErrorLogsOneErrorEntryWithTheSystemTextAndIdentifier)
{
    LogCapture capture;
    errno = ECONNREFUSED;
    EXPECT_TRUE(ReportSocketError("connect failed", 0xCAFEu));
    EXPECT_EQ(errno, ECONNREFUSED) << "the failing call's error stays readable after the report";
    const std::vector<CapturedLogEntry> entries = capture.Entries();
    // Stops the test here on a wrong count, since the lines below index the first entry.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, ExpectedSocketErrorText("connect failed", ECONNREFUSED));
    EXPECT_EQ(entries[0].mode, static_cast<uint32_t>(kLogModeError));
    // The error number travels in the message text; the entry's own number field stays 0.
    EXPECT_EQ(entries[0].errorNumber, 0);
    EXPECT_EQ(entries[0].identifier, 0xCAFEu);
}

TEST(SocketErrors, CheckSocketResultClearsErrnoOnSuccessAndReportsOnlyUnignoredFailures)
{
    struct Row
    {
        const char* name;
        int result;
        int error;
        const char* message;
        // An errno value that counts as "no failure" when the result is -1; 0 ignores nothing in
        // these rows.
        int ignored;
        bool failed;
        size_t entries;
        // Success resets errno to 0, while a failure keeps it, even when it is ignored or has no
        // message.
        int errnoAfter;
    };
    const Row rows[] = {
        {"zero result", 0, EINVAL, "bind failed", 0, false, 0, 0},
        {"positive result", 7, EAGAIN, "bind failed", 0, false, 0, 0},
        {"failure reported", -1, EINVAL, "bind failed", 0, true, 1, EINVAL},
        {"ignored error", -1, EAGAIN, "accept failed", EAGAIN, false, 0, EAGAIN},
        {"other than the ignored error", -1, EBADF, "accept failed", EAGAIN, true, 1, EBADF},
        {"no message", -1, EINVAL, nullptr, 0, true, 0, EINVAL},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        LogCapture capture;
        errno = row.error;
        EXPECT_EQ(CheckSocketResult(row.result, row.message, row.ignored), row.failed);
        EXPECT_EQ(errno, row.errnoAfter);
        ASSERT_EQ(capture.Entries().size(), row.entries);
        // Also keeps the row with the null message out of the string concatenation, which needs a
        // real text.
        if (row.entries == 1)
        {
            EXPECT_EQ(capture.Entries()[0].message, ExpectedSocketErrorText(row.message, row.error));
        }
    }
}

TEST(SocketErrors, NonBlockingAcceptWithNothingPendingIsNotAFailureWhenEagainIsIgnored)
{
    // Without SOCK_NONBLOCK the accept below would wait for a client that never comes.
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_NE(listener, -1);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    LogCapture capture;
    const int accepted = accept(listener, nullptr, nullptr);
    EXPECT_EQ(accepted, -1);
    EXPECT_FALSE(CheckSocketResult(accepted, "accept failed", EAGAIN));
    EXPECT_TRUE(capture.Empty());
    close(listener);
}

TEST(SocketErrors, TransientAndInterruptedErrorsAreToldApart)
{
    struct Row
    {
        int error;
        bool transient;
        bool interrupted;
    };
    // EINTR is in both groups, so a caller that treats interruption differently has to test for it
    // before the wider transient check.
    const Row rows[] = {{EAGAIN, true, false}, {EINPROGRESS, true, false}, {EINTR, true, true},
        {ECONNREFUSED, false, false}, {0, false, false}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.error);
        // The two predicates take no argument and read the errno stored here.
        EXPECT_EQ(SetSocketErrno(row.error), row.error);
        EXPECT_EQ(GetSocketErrno(), row.error);
        EXPECT_EQ(IsTransientSocketError(), row.transient);
        EXPECT_EQ(IsInterruptedSocketError(), row.interrupted);
    }
    EXPECT_STREQ(SocketErrorString(EADDRINUSE).c_str(), strerror(EADDRINUSE));
}
