/*
 * Exercises TcpConnect and WaitForConnect against real loopback sockets, checking the descriptor,
 * errno, the log entries and the identifiers passed to the removal hook. An identifier derived
 * from address and port ties these together: a failed connect tags its entries with it, and a
 * later success passes the same value to the hook. The hook writes to a global list, so a
 * RemovalHookScope has to be alive before the connect whose withdrawals are checked.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "Runtime/Core/Logging/LogHooks.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Networking/Sockets/Socket.h"
#include "Runtime/Networking/Sockets/SocketAddress.h"
#include "Runtime/Networking/Sockets/TcpConnect.h"

namespace
{
// At namespace scope because the hook function receives nothing but the identifier and has no
// other place to store it.
std::vector<uint32_t> g_RemovedIdentifiers;

void RecordRemovedIdentifier(uint32_t identifier)
{
    g_RemovedIdentifiers.push_back(identifier);
}

// Records the identifiers whose entries a successful connect withdraws.
struct RemovalHookScope
{
    // Empties the list before installing the hook, so that identifiers from an earlier test or row
    // are not counted.
    RemovalHookScope()
    {
        g_RemovedIdentifiers.clear();
        SetRemoveLogEntriesHook(&RecordRemovedIdentifier);
    }
    // Removes the hook, so that connects outside the scope no longer add to the list.
    ~RemovalHookScope() { SetRemoveLogEntriesHook(nullptr); }
};

// A TCP listener on 127.0.0.1 at a port the system chose.
struct LoopbackListener
{
    // The port is set only when socket, bind and listen have all succeeded; otherwise it stays -1,
    // which the tests catch with ASSERT_GT. Nothing calls accept, since the kernel completes
    // loopback connects into the backlog by itself.
    LoopbackListener()
    {
        descriptor = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (descriptor != -1 && bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
            listen(descriptor, 4) == 0)
            port = GetSocketPort(descriptor);
    }
    ~LoopbackListener()
    {
        if (descriptor != -1)
            close(descriptor);
    }
    int descriptor = -1;
    int port = -1;
};

// A loopback port nothing listens on: a listener's port once it is closed.
int ClosedLoopbackPort()
{
    // The return value is copied before the destructor closes the listener, so the caller gets a
    // number that has just stopped listening.
    LoopbackListener listener;
    return listener.port;
}

// Builds the same IPv4 record a connect would use and derives the identifier from it. 16 is the
// size of a sockaddr_in; any other length gives 0.
uint32_t LoopbackIdentifier(int port)
{
    unsigned char record[kSocketAddressBufferSize];
    if (ParseSocketAddress("127.0.0.1", port, record, sizeof(record), AF_INET) != 16)
        return 0;
    return SocketAddressIdentifier(record);
}
}

TEST(TcpConnect, ConnectsToALoopbackListenerAndWithdrawsEarlierErrorsForThatAddress)
{
    LoopbackListener listener;
    ASSERT_GT(listener.port, 0);
    RemovalHookScope hook;
    LogCapture capture;
    // A stale error set on purpose, so that the 0 expected below proves that a successful connect
    // clears errno.
    errno = EINVAL;
    const int descriptor = TcpConnect("127.0.0.1", static_cast<uint16_t>(listener.port), 5000, false, true);
    ASSERT_NE(descriptor, -1);
    EXPECT_EQ(errno, 0);
    EXPECT_TRUE(capture.Empty());
    ASSERT_EQ(g_RemovedIdentifiers.size(), 1u);
    EXPECT_EQ(g_RemovedIdentifiers[0], LoopbackIdentifier(listener.port));
    close(descriptor);
}

TEST(TcpConnect, WithoutATimeOutTheDescriptorComesBackAtOnce)
{
    LoopbackListener listener;
    ASSERT_GT(listener.port, 0);
    const int descriptor = TcpConnect("127.0.0.1", static_cast<uint16_t>(listener.port), -1, false, true);
    ASSERT_NE(descriptor, -1);
    // With a time-out of -1 the connect may still be in progress when the descriptor is returned,
    // so the caller finishes it with this wait.
    EXPECT_EQ(WaitForConnect(descriptor, 5000), 0);
    close(descriptor);
}

TEST(TcpConnect, RefusedConnectLogsTwoEntriesTaggedWithTheAddressUnlessQuiet)
{
    const int port = ClosedLoopbackPort();
    ASSERT_GT(port, 0);
    struct Row
    {
        // Either quiet set or report cleared is enough to suppress both entries; the return value
        // and errno stay the same.
        bool quiet;
        bool report;
        size_t entries;
    };
    const Row rows[] = {{false, true, 2}, {true, true, 0}, {false, false, 0}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.quiet) + " " + std::to_string(row.report));
        RemovalHookScope hook;
        LogCapture capture;
        EXPECT_EQ(TcpConnect("127.0.0.1", static_cast<uint16_t>(port), 5000, row.quiet, row.report), -1);
        // errno must still hold the connect's own error after the logging and clean-up inside
        // TcpConnect.
        EXPECT_EQ(errno, ECONNREFUSED);
        EXPECT_TRUE(g_RemovedIdentifiers.empty());
        const std::vector<CapturedLogEntry> entries = capture.Entries();
        ASSERT_EQ(entries.size(), row.entries);
        // The first entry carries the system's error text, the second the plain message. Both have
        // the address identifier, so one withdrawal can cover the two.
        if (row.entries == 2)
        {
            EXPECT_EQ(entries[0].message,
                std::string("Socket: connect failed, error: ") + strerror(ECONNREFUSED) + "(" + std::to_string(ECONNREFUSED) + ")");
            EXPECT_EQ(entries[1].message, "connect failed");
            for (const CapturedLogEntry& entry : entries)
            {
                EXPECT_EQ(entry.mode, static_cast<uint32_t>(kLogModeError));
                EXPECT_EQ(entry.identifier, LoopbackIdentifier(port));
            }
        }
    }
}

TEST(TcpConnect, WaitForConnectTimesOutWithEinprogress)
{
    // A listening descriptor never becomes writable, as a connect that cannot finish.
    LoopbackListener listener;
    ASSERT_GT(listener.port, 0);
    // A time-out of 0 looks once and returns. Running out of time is reported as EINPROGRESS, one
    // of the errors that IsTransientSocketError accepts.
    EXPECT_EQ(WaitForConnect(listener.descriptor, 0), -1);
    EXPECT_EQ(errno, EINPROGRESS);
    EXPECT_EQ(WaitForConnect(listener.descriptor, 20), -1);
    EXPECT_EQ(errno, EINPROGRESS);
}
