/*
 * Runs numbered commands through a SolverCommandThread and checks what came out the other end.
 * EnqueueRecord builds a payload from an index, and RecordCommand rebuilds the same payload on the
 * executing side, so a lost, torn or reordered command shows up in the CommandLog. The log has no
 * lock: a test reads it after an unthreaded Enqueue, a Flush or a Stop, when no command is
 * running.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GI/Kit/SolverCommandThread.h"

namespace
{
// What the commands saw, in the order they ran; only the thread running commands writes it.
struct CommandLog
{
    std::vector<uint32_t> m_Order;
    std::vector<std::thread::id> m_Threads;
    uint32_t m_BadPayloads = 0;
};

// Payload: a 4-byte index, then `index % 3000` bytes of the pattern (index + i) & 255.
std::vector<unsigned char> CommandPayload(uint32_t index)
{
    // The length varies with the index, so ring entries differ in size: index 0 gives 4 bytes,
    // index 999 gives 1003.
    std::vector<unsigned char> payload(4 + index % 3000);
    std::memcpy(payload.data(), &index, 4);
    for (size_t i = 4; i < payload.size(); ++i)
        payload[i] = (unsigned char)((index + i) & 255);
    return payload;
}

void RecordCommand(void* context, const void* payload, uint32_t size)
{
    CommandLog& log = *static_cast<CommandLog*>(context);
    uint32_t index = 0;
    std::memcpy(&index, payload, 4);
    const std::vector<unsigned char> expected = CommandPayload(index);
    // The size is compared first, so memcmp runs only over a length both buffers have.
    if (size != expected.size() || std::memcmp(payload, expected.data(), size) != 0)
        ++log.m_BadPayloads;
    // A command with a bad payload is still logged, which keeps the order check separate from the
    // payload check.
    log.m_Order.push_back(index);
    log.m_Threads.push_back(std::this_thread::get_id());
}

// Commands 0 to count - 1 ran, in that order, each with its own payload.
void ExpectRanInOrder(const CommandLog& log, uint32_t count)
{
    // Ends this helper on a mismatch, so the loop below can't index past the log.
    ASSERT_EQ(log.m_Order.size(), count);
    for (uint32_t i = 0; i < count; ++i)
        EXPECT_EQ(log.m_Order[i], i);
    EXPECT_EQ(log.m_BadPayloads, 0u);
}

bool EnqueueRecord(Enlighten::SolverCommandThread& commands, uint32_t index)
{
    const std::vector<unsigned char> payload = CommandPayload(index);
    // The vector dies when this function returns, so a threaded Enqueue must have taken its own
    // copy of the bytes by then.
    return commands.Enqueue(&RecordCommand, payload.data(), uint32_t(payload.size()));
}
} // namespace

TEST(SolverCommandThread, UnthreadedACommandHasRunWhenItsEnqueueReturns)
{
    CommandLog log;
    Enlighten::SolverCommandThread commands(&log);
    EXPECT_FALSE(commands.IsThreaded());
    for (uint32_t i = 0; i < 3; ++i)
    {
        ASSERT_TRUE(EnqueueRecord(commands, i));
        ASSERT_EQ(log.m_Order.size(), i + 1);
        EXPECT_EQ(log.m_Threads.back(), std::this_thread::get_id());
    }
    commands.Flush();
    commands.Stop();
    EXPECT_EQ(log.m_BadPayloads, 0u);
}

TEST(SolverCommandThread, ANullCommandOrAnOversizedPayloadIsRefused)
{
    CommandLog log;
    Enlighten::SolverCommandThread commands(&log);
    EXPECT_FALSE(commands.Enqueue(nullptr, nullptr, 0));
    EXPECT_FALSE(commands.Enqueue(&RecordCommand, nullptr, 4));
    // One byte over the limit, the smallest size that has to be refused.
    std::vector<unsigned char> large(Enlighten::SolverCommandThread::kMaxPayloadBytes + 1, 0);
    LogCapture capture;
    EXPECT_FALSE(commands.Enqueue(&RecordCommand, large.data(), uint32_t(large.size())));
    EXPECT_TRUE(capture.Contains("payload is larger than the command ring allows"));
    EXPECT_TRUE(log.m_Order.empty());
}

TEST(SolverCommandThreadConcurrency, CommandsRunInOrderOnTheThreadAndFlushWaitsForThem)
{
    CommandLog log;
    Enlighten::SolverCommandThread commands(&log);
    ASSERT_TRUE(commands.Start());
    ASSERT_TRUE(commands.IsThreaded());
    EXPECT_TRUE(commands.Start()) << "a running thread stays as it is";
    // About 1.5 MB of payloads through the 64 KiB ring: it wraps and the main thread waits on it.
    const uint32_t count = 1000;
    for (uint32_t i = 0; i < count; ++i)
        ASSERT_TRUE(EnqueueRecord(commands, i));
    // Without this wait, reading the log would race with the thread still appending to it.
    commands.Flush();
    ExpectRanInOrder(log, count);
    for (const std::thread::id& id : log.m_Threads)
    {
        EXPECT_EQ(id, log.m_Threads.front());
        EXPECT_NE(id, std::this_thread::get_id());
    }
}

TEST(SolverCommandThreadConcurrency, StopRunsWhatIsQueuedAndLaterCommandsRunAtOnce)
{
    CommandLog log;
    Enlighten::SolverCommandThread commands(&log);
    ASSERT_TRUE(commands.Start());
    for (uint32_t i = 0; i < 50; ++i)
        ASSERT_TRUE(EnqueueRecord(commands, i));
    // No Flush comes first: Stop alone has to run all 50 commands before the log is read.
    commands.Stop();
    EXPECT_FALSE(commands.IsThreaded());
    ASSERT_EQ(log.m_Order.size(), 50u);
    ASSERT_TRUE(EnqueueRecord(commands, 50));
    ASSERT_EQ(log.m_Order.size(), 51u);
    EXPECT_EQ(log.m_Threads.back(), std::this_thread::get_id());

    // Started again, the ring begins empty and the order holds on.
    ASSERT_TRUE(commands.Start());
    for (uint32_t i = 51; i < 60; ++i)
        ASSERT_TRUE(EnqueueRecord(commands, i));
    commands.Flush();
    // One log spans three phases: 0 to 49 on the first thread, 50 on the caller, 51 to 59 after
    // the restart.
    ExpectRanInOrder(log, 60);
}
