// Socket streams over loopback TCP pairs: the rings' growth and limits, the end of a stream whose
// peer closed with bytes still waiting, SendFully and ReceiveFully with and without time-outs, the
// threaded stream's echo and shutdown, the listening socket; and, in the Concurrency suite, many
// threaded streams started and stopped without a lost wake-up.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Networking/Sockets/BufferedSocketStream.h"
#include "Runtime/Networking/Sockets/SocketStream.h"
#include "Runtime/Networking/Sockets/TcpConnect.h"
#include "Runtime/Networking/Sockets/TcpListenSocket.h"
#include "Runtime/Networking/Sockets/ThreadedSocketStream.h"

namespace
{
/// Two connected descriptors on 127.0.0.1.
struct TcpPair
{
    // Port 0 lets the system choose, and GetPort supplies the number to connect to. Connecting
    // before accepting works in one thread because the kernel completes the handshake for a
    // listening socket and queues the connection. The accepted descriptor does not depend on the
    // listener, which ends with this constructor.
    TcpPair()
    {
        TcpListenSocket listener;
        EXPECT_TRUE(listener.Listen("127.0.0.1", 0, true));
        near = TcpConnect("127.0.0.1", static_cast<uint16_t>(listener.GetPort()), 2000, false, true);
        far = listener.Accept();
        EXPECT_GE(near, 0);
        EXPECT_GE(far, 0);
    }
    /// The descriptor a stream did not adopt.
    ~TcpPair()
    {
        if (far >= 0)
            close(far);
    }
    // Hands the descriptor over to the caller and forgets it, so a second call returns -1. The
    // destructor does not touch this end.
    int TakeNear()
    {
        const int descriptor = near;
        near = -1;
        return descriptor;
    }
    int near = -1;
    // A test that closes this end or gives it to a stream must set it to -1, or the destructor
    // would close the same number twice.
    int far = -1;
};

// Gives byte i the value i * 31 + 7 modulo 256: 7, 38, 69, and 30 at index 9 (286 - 256).
// Neighbouring bytes differ, so a lost or doubled byte shows up in a comparison.
std::vector<uint8_t> Pattern(size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 31 + 7);
    return bytes;
}

// Needs the whole message to match and the mode to be exactly the error mode, so an entry with
// further mode bits does not count.
bool HasStreamEntry(const LogCapture& log, const std::string& message)
{
    for (const CapturedLogEntry& entry : log.Entries())
        if (entry.message == message && entry.mode == kLogModeError)
            return true;
    return false;
}

TEST(SocketStream, TheSendRingGrowsByDoublingUpToItsMaximumAndRefusesWhatDoesNotFit)
{
    const std::vector<uint8_t> bytes = Pattern(3000);
    struct Row
    {
        uint32_t maximum;
        // The expected return value of each Send in turn; 0 means that the ring was full.
        std::vector<int32_t> sends;
        // Total size of the blocks before draining. The maximum limits the stored bytes and not
        // the blocks: 3000 bytes sit in 1024 + 1024 + 2048 = 4096, and a maximum of 1000 still
        // gets a block of 1024.
        uint32_t capacity;
    };
    // One ring copy per Send: the first block's 1024 bytes, then a new block of 1024, then 2048.
    const Row rows[] = {
        {1u << 20, {1024, 1024, 952}, 4096},
        {1000, {1000, 0, 0}, 1024},
        {3000, {1024, 1024, 952}, 4096},
    };
    for (const Row& row : rows)
    {
        TcpPair pair;
        BufferedSocketStream stream(pair.TakeNear(), row.maximum, 4096);
        uint32_t offset = 0;
        for (int32_t expected : row.sends)
        {
            const int32_t sent = stream.Send(bytes.data() + offset, 3000 - offset);
            EXPECT_EQ(sent, expected) << row.maximum;
            // A refused Send adds nothing, so offset stays equal to the number of bytes the ring
            // has taken.
            offset += static_cast<uint32_t>(sent > 0 ? sent : 0);
        }
        EXPECT_EQ(stream.GetSendRing().GetCapacity(), row.capacity) << row.maximum;
        EXPECT_EQ(stream.GetSendRing().GetStoredBytes(), offset);
        // Tests the exact edge. With a maximum of 1000 and 1000 bytes stored, a send of 0 bytes
        // still fits and one of 1 byte does not.
        EXPECT_EQ(stream.CanSendNonBlocking(row.maximum - offset), true);
        EXPECT_EQ(stream.CanSendNonBlocking(row.maximum - offset + 1), false);
        // What the ring took reaches the peer whole and in order once the stream is polled.
        std::vector<uint8_t> arrived(offset);
        size_t got = 0;
        while (got < offset && stream.Poll(5))
        {
            // MSG_DONTWAIT returns control to the loop when nothing has arrived. A blocking recv
            // would stop the polling that moves the bytes out of the ring.
            const ssize_t read = recv(pair.far, arrived.data() + got, offset - got, MSG_DONTWAIT);
            if (read > 0)
                got += static_cast<size_t>(read);
        }
        ASSERT_EQ(got, offset);
        EXPECT_EQ(memcmp(arrived.data(), bytes.data(), offset), 0) << row.maximum;
        // The rows that grew to 4096 shrink to their newest block of 2048; the row with a single
        // block keeps its 1024.
        EXPECT_EQ(stream.GetSendRing().GetCapacity(), 2048u <= row.capacity ? 2048u : row.capacity)
            << "drained blocks go once a newer one follows; the newest stays";
    }
}

TEST(SocketStream, APeerThatClosesLeavesItsLastBytesToBeReadThenTheStreamEnds)
{
    TcpPair pair;
    BufferedSocketStream stream(pair.TakeNear(), 4096, 4096);
    // -1 means that no bytes are there yet, as distinct from the 0 that marks the end of the
    // stream further down.
    EXPECT_EQ(stream.Receive(nullptr, 0), -1) << "nothing yet";
    ASSERT_EQ(send(pair.far, "0123456789", 10, 0), 10);
    close(pair.far);
    pair.far = -1;
    // The bound of 1000 rounds makes a close that goes unnoticed fail the assertion below rather
    // than loop for ever.
    for (int i = 0; i < 1000 && !stream.IsClosing(); ++i)
        stream.Poll(5);
    ASSERT_TRUE(stream.IsClosing());
    EXPECT_TRUE(stream.IsConnected()) << "bytes still wait";
    char buffer[32] = {};
    EXPECT_EQ(stream.Receive(buffer, sizeof(buffer)), 10);
    EXPECT_EQ(std::string(buffer, 10), "0123456789");
    // The ten bytes come out first, and the end is reported by the next call. After that the
    // stream is neither closing nor connected.
    EXPECT_EQ(stream.Receive(buffer, sizeof(buffer)), 0) << "the end of the stream";
    EXPECT_FALSE(stream.IsConnected());
    EXPECT_FALSE(stream.IsClosing());
    EXPECT_EQ(stream.Send("x", 1), -1);

    // The direct kind: its receive of the close shuts it down.
    TcpPair direct;
    SocketStream plain(direct.TakeNear(), true);
    ASSERT_EQ(plain.Send("abc", 3), 3);
    char echo[3];
    // No Poll stands between Send and this recv, because the direct stream writes to the socket
    // itself.
    ASSERT_EQ(recv(direct.far, echo, 3, MSG_WAITALL), 3);
    close(direct.far);
    direct.far = -1;
    EXPECT_EQ(plain.Receive(echo, 3), 0);
    EXPECT_FALSE(plain.IsConnected());
    EXPECT_TRUE(plain.Shutdown()) << "a second shutdown is no failure";
}

TEST(SocketStreamConcurrency, FullTransfersFinishOrGiveUpAtTheirTimeOut)
{
    TcpPair pair;
    BufferedSocketStream stream(pair.TakeNear(), 1024, 1024);
    char byte = 0;
    const uint64_t start = SocketStream::GetNanoseconds();
    EXPECT_FALSE(ReceiveFully(stream, &byte, 1, 50));
    // 50 ms are 50,000,000 ns. Only the lower bound is checked, since a busy machine may take
    // longer.
    EXPECT_GE(SocketStream::GetNanoseconds() - start, 50u * 1000000u);
    EXPECT_TRUE(stream.IsConnected()) << "a time-out leaves the stream as it was";

    // More than both rings hold, through SendFully's polling, read whole on the other side.
    const std::vector<uint8_t> bytes = Pattern(200000);
    TcpPair far;
    SocketStream reader(far.far, true);
    // The reader owns the descriptor now, so the pair must not close it.
    far.far = -1;
    BufferedSocketStream writer(far.TakeNear(), 1024, 1024);
    std::vector<uint8_t> arrived(bytes.size());
    Thread receiving;
    // Shared with the receiving thread without a lock: the thread writes done, and the test reads
    // it only after WaitForExit. The job, the reader and the buffer live on this stack, so the
    // thread has to end before the test does.
    struct Job
    {
        SocketStream* stream;
        std::vector<uint8_t>* buffer;
        bool done = false;
    } job{&reader, &arrived};
    receiving.Run(
        [](void* data) -> void* {
            Job& work = *static_cast<Job*>(data);
            work.done = ReceiveFully(*work.stream, work.buffer->data(), static_cast<uint32_t>(work.buffer->size()), 10000);
            return nullptr;
        },
        &job);
    // 200000 bytes pass through a ring of 1024, so the call must keep emptying the ring while the
    // other thread reads.
    EXPECT_TRUE(SendFully(writer, bytes.data(), static_cast<uint32_t>(bytes.size()), 10000));
    // SendFully may return while the last bytes are still in the ring. Without this loop nothing
    // would send them, and the receiver would wait until its time-out.
    while (writer.GetSendRing().GetStoredBytes() != 0 && writer.Poll(5))
    {
    }
    // Must come before the two checks below, which read what the thread wrote.
    receiving.WaitForExit(false);
    EXPECT_TRUE(job.done);
    EXPECT_EQ(arrived, bytes);
    EXPECT_TRUE(ReceiveFully(reader, nullptr, 0, 0)) << "nothing to receive is done at once";
}

TEST(SocketStreamConcurrency, AThreadedStreamEchoesThroughItsThreadsAndStopsPromptly)
{
    TcpPair pair;
    // From here each stream's own reader and writer threads move the bytes between ring and
    // socket, so the test never has to poll to make progress.
    ThreadedSocketStream near(pair.TakeNear(), 1u << 16, 1u << 16);
    ThreadedSocketStream far(pair.far, 1u << 16, 1u << 16);
    pair.far = -1;
    const std::vector<uint8_t> bytes = Pattern(3000);
    ASSERT_TRUE(SendFully(near, bytes.data(), 3000, 5000));
    std::vector<uint8_t> middle(3000);
    ASSERT_TRUE(ReceiveFully(far, middle.data(), 3000, 5000));
    ASSERT_TRUE(SendFully(far, middle.data(), 3000, 5000));
    std::vector<uint8_t> back(3000);
    ASSERT_TRUE(ReceiveFully(near, back.data(), 3000, 5000));
    EXPECT_EQ(back, bytes);
    // On a threaded stream Poll transfers nothing and just returns whether the stream is
    // connected.
    EXPECT_TRUE(near.Poll(0));

    // A shutdown wakes the writer that waits for data and ends both threads.
    EXPECT_TRUE(near.Shutdown());
    EXPECT_FALSE(near.IsConnected());
    EXPECT_EQ(near.Send("x", 1), -1);
    char byte = 0;
    EXPECT_FALSE(ReceiveFully(far, &byte, 1, 5000)) << "the far side sees the end of the stream";
}

TEST(SocketStream, AListeningSocketListensOnceAndAcceptsWithoutWaitingWhenAskedTo)
{
    TcpListenSocket listener;
    ASSERT_TRUE(listener.Listen("127.0.0.1", 0, false));
    EXPECT_GT(listener.GetPort(), 0);
    {
        // This capture has its own scope, so the "already listening" entry is not counted by the
        // one set up for the bind failure below.
        LogCapture log;
        EXPECT_FALSE(listener.Listen("127.0.0.1", 0, false));
        EXPECT_TRUE(HasStreamEntry(log, "already listening"));
        EXPECT_EQ(listener.Accept(), -1) << "nobody waits";
        EXPECT_EQ(log.Entries().size(), 1u) << "an empty non-blocking accept is no failure";
    }
    TcpListenSocket taken;
    LogCapture log;
    EXPECT_FALSE(taken.Listen("127.0.0.1", static_cast<uint16_t>(listener.GetPort()), true));
    ASSERT_EQ(log.Entries().size(), 1u);
    // rfind with position 0 is a prefix test; the system's error text after the prefix is left
    // open.
    EXPECT_EQ(log.Entries()[0].message.rfind("Socket: bind failed, error: ", 0), 0u) << log.Entries()[0].message;
}

TEST(SocketStreamConcurrency, ThreadedStreamsStartAndStopWithoutALostWakeUp)
{
    // Even cycles send one byte through the writer thread, odd ones go straight to destruction,
    // which makes 500 of each.
    for (int cycle = 0; cycle < 1000; ++cycle)
    {
        int descriptors[2] = {-1, -1};
        // A local socket pair needs no listener and no port, so a thousand cycles use up none.
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, descriptors), 0);
        ThreadedSocketStream stream(descriptors[0], 4096, 4096);
        const char sent = static_cast<char>(cycle);
        // Alternately, the writer waits for data that comes, and the stream stops while it waits.
        if (cycle % 2 == 0)
        {
            if (!SendFully(stream, &sent, 1, 5000))
            {
                ADD_FAILURE() << "cycle " << cycle;
                // The break skips the close at the end of the loop body, so the peer's end is
                // closed here.
                close(descriptors[1]);
                break;
            }
            char got = 0;
            if (recv(descriptors[1], &got, 1, MSG_WAITALL) != 1 || got != sent)
                ADD_FAILURE() << "cycle " << cycle;
        }
        // Runs before the stream's destructor, which shuts the stream down and waits for both
        // threads. A writer that missed its wake-up would hold up the test there.
        close(descriptors[1]);
    }
}
} // namespace
