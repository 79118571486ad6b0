/*
 * Tests the asynchronous read manager on real temporary files, through a back end that records
 * opens and reads. The fixture writes the files, installs the recorder and then creates the
 * manager; teardown destroys the manager before it restores the POSIX back end. Counts of recorded
 * opens reveal cache hits and evictions, and the order of recorded reads reveals the order of
 * service. A gate inside the recorder's Open holds the read thread at a known point, which lets
 * the concurrency tests look at commands that are still queued.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <ftw.h>
#include <unistd.h>
#include <vector>

#include "Runtime/Core/Files/AsyncReadManager.h"
#include "Runtime/Core/Files/FileAccess.h"
#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"

namespace
{
// Removes a test directory and everything in it, deepest first.
int RemoveAsyncReadTestTree(const std::string& root)
{
    // FTW_DEPTH visits the contents before their directory, because a directory that still has
    // entries cannot be removed. FTW_PHYS keeps the walk from following symbolic links out of the
    // tree. The walk stops at the first non-zero result and returns it, so 0 means that everything
    // went.
    return nftw(root.c_str(), [](const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); },
        16, FTW_DEPTH | FTW_PHYS);
}

#if defined(QUELT_TSAN)
constexpr int kReadTestRounds = 20;
#else
constexpr int kReadTestRounds = 200;
#endif

// Two more than the ten files that the cache tests find open at once, so going round all of them
// forces evictions.
constexpr int kReadTestFileCount = 12;
constexpr uint64_t kReadTestFileSize = 64;

// The byte at a position of test file i, distinct per file so a read from the wrong file shows.
uint8_t ReadTestByte(int file, uint64_t position)
{
    // The sum is cut to 8 bits. At one position the twelve files differ by 16 per index: at
    // position 0, file 3 gives 48 and file 11 gives 176. Within a file the 64 values do not
    // repeat, since 63 * 3 = 189 stays below 256.
    return static_cast<uint8_t>(file * 16 + position * 3);
}

// Forwards to the POSIX back end, records every open and read in order, and can hold the opens
// of one path until released, so a test can keep the read thread busy at a known point.
class RecordingFileBackend : public FileAccessServices
{
public:
    class Reader : public FileReader
    {
    public:
        explicit Reader(RecordingFileBackend& owner) : m_Owner(owner), m_Inner(GetPosixFileAccessServices().CreateReader()) {}
        // The inner reader came from the POSIX back end and goes back there, while the wrapper is
        // made with new and deleted in DestroyReader.
        ~Reader() override { GetPosixFileAccessServices().DestroyReader(m_Inner); }
        bool Open(const char* path) override
        {
            m_Path = path;
            // Recorded before the gate and before the real open, so an open that is held or that
            // fails counts too.
            m_Owner.Record("open " + m_Path);
            m_Owner.PassGate(m_Path);
            return m_Inner->Open(path);
        }
        uint64_t Read(uint64_t position, void* buffer, uint64_t size) override
        {
            m_Owner.Record("read " + m_Path);
            return m_Inner->Read(position, buffer, size);
        }
        void Close() override { m_Inner->Close(); }
        bool IsOpen() const override { return m_Inner->IsOpen(); }

    private:
        RecordingFileBackend& m_Owner;
        FileReader* m_Inner;
        std::string m_Path;
    };

    FileReader* CreateReader() override { return new Reader(*this); }
    void DestroyReader(FileReader* reader) override { delete reader; }
    bool IsDirectoryCreated(const char* path) override { return GetPosixFileAccessServices().IsDirectoryCreated(path); }
    bool CreateDirectoryRecursive(const char* path) override { return GetPosixFileAccessServices().CreateDirectoryRecursive(path); }

    void Record(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Events.push_back(event);
    }

    int Count(const std::string& event) const
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        int count = 0;
        for (const std::string& recorded : m_Events)
            count += recorded == event ? 1 : 0;
        return count;
    }

    // Hands out a copy made under the lock, so the caller can walk it while the read thread goes
    // on recording.
    std::vector<std::string> Events() const
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Events;
    }

    /// Opens of this path wait until ReleaseGate.
    void CloseGate(const std::string& path)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_GatePath = path;
        m_GateOpen = false;
        // Cleared so that WaitUntilHeld cannot answer for an earlier hold.
        m_HeldAtGate = false;
    }

    void ReleaseGate()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_GateOpen = true;
        // The held opener and WaitUntilHeld share this condition variable, so everyone is woken
        // and checks its own predicate.
        m_Changed.notify_all();
    }

    /// Waits until some thread is held at the gate.
    bool WaitUntilHeld()
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        // A thread that reached the gate before this call counts as well, since the predicate is
        // tested first. The time limit turns a read thread that never arrives into a false result
        // instead of a hanging test.
        return m_Changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_HeldAtGate; });
    }

private:
    void PassGate(const std::string& path)
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        if (m_GateOpen || path != m_GatePath)
            return;
        m_HeldAtGate = true;
        m_Changed.notify_all();
        // Waiting gives up m_Lock, so other threads can still record events and ReleaseGate can
        // get in.
        m_Changed.wait(lock, [this] { return m_GateOpen; });
    }

    mutable std::mutex m_Lock;
    std::condition_variable m_Changed;
    std::vector<std::string> m_Events;
    std::string m_GatePath;
    // Open from the start, so tests that never call CloseGate run without being held.
    bool m_GateOpen = true;
    bool m_HeldAtGate = false;
};

// Twelve small files in a fresh directory, the recording back end and a running manager.
class AsyncReadFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/quelt-asyncread-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Root = pattern;
        for (int i = 0; i < kReadTestFileCount; ++i)
        {
            FILE* file = std::fopen(Path(i).c_str(), "wb");
            ASSERT_NE(file, nullptr);
            for (uint64_t position = 0; position < kReadTestFileSize; ++position)
                std::fputc(ReadTestByte(i, position), file);
            std::fclose(file);
        }
        SetFileAccessServices(&m_Backend);
        m_Manager = CreateAsyncReadManager();
        ASSERT_NE(m_Manager, nullptr);
    }

    void TearDown() override
    {
        // A test that stopped at a failed assertion may have left the gate closed. Destroying the
        // manager would then wait without end for the held open.
        m_Backend.ReleaseGate();
        // Comes before the back end is switched, because the files still cached were opened
        // through m_Backend. When a test has destroyed the manager itself, this call runs with
        // none left.
        DestroyAsyncReadManager();
        SetFileAccessServices(nullptr);
        EXPECT_EQ(RemoveAsyncReadTestTree(m_Root), 0);
    }

    std::string Path(int file) const { return m_Root + "/file" + std::to_string(file) + ".bin"; }

    // Leaves status alone, so a test can plant a value there first and see whether the manager
    // replaces it.
    void Prepare(AsyncReadCommand& command, const std::string& path, uint64_t offset, uint64_t size, uint8_t* buffer)
    {
        command.fileName = path.c_str();
        command.offset = offset;
        command.size = size;
        command.buffer = buffer;
        command.cancelled = 0;
    }

    // Reads one byte range asynchronously and waits for it; the final status.
    uint32_t ReadAndWait(const std::string& path, uint64_t offset, uint64_t size, uint8_t* buffer)
    {
        AsyncReadCommand command;
        Prepare(command, path, offset, size, buffer);
        m_Manager->Request(command);
        // The command is a local that the read thread writes to, so this function must not return
        // before the command is finished.
        m_Manager->WaitDone(command);
        return command.status;
    }

    // The bytes are dropped; callers look at the status and at what the read did to the cache.
    uint32_t ReadFileAndWait(int file)
    {
        uint8_t buffer[kReadTestFileSize];
        return ReadAndWait(Path(file), 0, kReadTestFileSize, buffer);
    }

    // Counts from the start of the test, so a value of 1 after several reads means the later ones
    // found the file open.
    int Opens(int file) const { return m_Backend.Count("open " + Path(file)); }

    std::string m_Root;
    RecordingFileBackend m_Backend;
    AsyncReadManager* m_Manager = nullptr;
};

using AsyncReadManagerTest = AsyncReadFixture;
using AsyncReadManagerConcurrency = AsyncReadFixture;
}

TEST_F(AsyncReadManagerTest, ReadThreadIsNamedAndRunning)
{
    EXPECT_STREQ(m_Manager->GetReadThread().GetName(), "AsyncReadManager");
    EXPECT_TRUE(m_Manager->GetReadThread().IsRunning());
    EXPECT_EQ(GetAsyncReadManager(), m_Manager);
    // A second creation hands back the same manager.
    EXPECT_EQ(CreateAsyncReadManager(), m_Manager);
}

TEST_F(AsyncReadManagerTest, RequestFillsTheBufferAndReportsWhetherEveryByteCame)
{
    struct Row
    {
        uint64_t offset;
        uint64_t size;
        uint32_t status;
        uint64_t bytesExpected;  // bytes that must match the file
    };
    const Row rows[] = {
        {0, 64, kAsyncReadDone, 64},
        {10, 20, kAsyncReadDone, 20},
        {60, 10, kAsyncReadFailed, 4},  // short read keeps what was read
        {64, 1, kAsyncReadFailed, 0},
        {1000, 8, kAsyncReadFailed, 0},
        {5, 0, kAsyncReadDone, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "offset " << row.offset << " size " << row.size);
        uint8_t buffer[80];
        // The fill marks bytes the read must not touch. File 3 holds the values 48 to 237, so none
        // of its bytes can pass for 0xEE, which is 238. The buffer is longer than the file, which
        // leaves a tail to check in every row.
        std::memset(buffer, 0xEE, sizeof(buffer));
        EXPECT_EQ(ReadAndWait(Path(3), row.offset, row.size, buffer), row.status);
        for (uint64_t i = 0; i < row.bytesExpected; ++i)
            ASSERT_EQ(buffer[i], ReadTestByte(3, row.offset + i)) << "byte " << i;
        for (uint64_t i = row.bytesExpected; i < sizeof(buffer); ++i)
            ASSERT_EQ(buffer[i], 0xEE) << "byte " << i;
    }
    // Every row read the same file through one cached handle.
    EXPECT_EQ(Opens(3), 1);
}

TEST_F(AsyncReadManagerTest, EleventhFileEvictsTheLeastRecentlyUsedSlot)
{
    // Files 0 to 9 fill the ten slots, and file 10 then takes the slot of file 0, the one used
    // longest ago.
    for (int file = 0; file < 11; ++file)
        ASSERT_EQ(ReadFileAndWait(file), kAsyncReadDone) << "file " << file;
    for (int file = 0; file < 11; ++file)
        EXPECT_EQ(Opens(file), 1) << "file " << file;

    // File 1 stayed cached; file 0 was evicted by file 10 and opens anew, evicting file 2.
    ASSERT_EQ(ReadFileAndWait(1), kAsyncReadDone);
    EXPECT_EQ(Opens(1), 1);
    ASSERT_EQ(ReadFileAndWait(0), kAsyncReadDone);
    EXPECT_EQ(Opens(0), 2);
    ASSERT_EQ(ReadFileAndWait(3), kAsyncReadDone);
    EXPECT_EQ(Opens(3), 1);
    // Has to come after the check of file 3, because this reopen evicts a file of its own; done
    // earlier, it would have evicted file 3. Two opens also prove that the read of file 1
    // refreshed its slot, or file 1 would have been evicted in place of file 2.
    ASSERT_EQ(ReadFileAndWait(2), kAsyncReadDone);
    EXPECT_EQ(Opens(2), 2);
}

TEST_F(AsyncReadManagerTest, MissingFileFailsAndIsReportedOnEveryAttempt)
{
    const std::string missing = m_Root + "/missing.bin";
    const std::string message = "Could not open file " + missing + " for read";
    LogCapture capture;
    uint8_t buffer[8];
    EXPECT_EQ(ReadAndWait(missing, 0, 8, buffer), kAsyncReadFailed);
    EXPECT_EQ(capture.CountContaining(message), 1u);
    EXPECT_EQ(ReadAndWait(missing, 0, 8, buffer), kAsyncReadFailed);
    // A second message shows that the failure is not remembered: the path is tried and reported
    // again.
    EXPECT_EQ(capture.CountContaining(message), 2u);
    for (const CapturedLogEntry& entry : capture.Entries())
        EXPECT_EQ(entry.mode, kLogModeError);

    // The failed slot is free again; cached files keep working.
    EXPECT_EQ(ReadFileAndWait(4), kAsyncReadDone);
}

TEST_F(AsyncReadManagerTest, AnEmptyPathNeverReadsAnUnusedSlot)
{
    // Unused slots hold an empty path; matching one would "read" from a file that is not open.
    const uint64_t sizes[] = {0, 4};
    // Size 0 is the telling case. Zero bytes asked and zero bytes read agree, so a wrongly matched
    // slot would report kAsyncReadDone.
    for (uint64_t size : sizes)
    {
        SCOPED_TRACE(testing::Message() << "size " << size);
        LogCapture capture;
        uint8_t buffer[4];
        EXPECT_EQ(ReadAndWait("", 0, size, buffer), kAsyncReadFailed);
        EXPECT_TRUE(capture.Contains("Could not open file  for read"));

        AsyncReadCommand command;
        Prepare(command, "", 0, size, buffer);
        // The synchronous path has to refuse the empty name as well, and it adds the second
        // message counted below.
        m_Manager->SyncRead(command);
        EXPECT_EQ(command.status, kAsyncReadFailed);
        EXPECT_EQ(capture.CountContaining("Could not open file  for read"), 2u);
    }
}

TEST_F(AsyncReadManagerTest, ClosedAndFailedSlotsAreTakenBeforeAnyCachedFile)
{
    for (int file = 0; file < 10; ++file)
        ASSERT_EQ(ReadFileAndWait(file), kAsyncReadDone) << "file " << file;

    // A closed slot has stamp 0, so file 10 goes there instead of evicting file 0.
    m_Manager->CloseCachedFile(core::string(Path(5).c_str()));
    ASSERT_EQ(ReadFileAndWait(10), kAsyncReadDone);
    // Besides showing that file 0 survived, this read makes it the most recently used. File 1 is
    // now the oldest, which the failing open below depends on.
    ASSERT_EQ(ReadFileAndWait(0), kAsyncReadDone);
    EXPECT_EQ(Opens(0), 1);

    // A failed open takes the least recently used slot (file 1's) and leaves it at stamp 0, so the
    // next new file reuses that slot and file 2 stays cached.
    uint8_t buffer[4];
    BeginConsoleCapture();
    EXPECT_EQ(ReadAndWait(m_Root + "/missing.bin", 0, 4, buffer), kAsyncReadFailed);
    EndConsoleCapture();
    ASSERT_EQ(ReadFileAndWait(11), kAsyncReadDone);
    ASSERT_EQ(ReadFileAndWait(2), kAsyncReadDone);
    EXPECT_EQ(Opens(2), 1);
    // Two opens for file 1 confirm that the failed open did take its slot, although no file was
    // cached by that attempt.
    ASSERT_EQ(ReadFileAndWait(1), kAsyncReadDone);
    EXPECT_EQ(Opens(1), 2);
}

TEST_F(AsyncReadManagerTest, WaitDoneReturnsAtOnceForAFinishedCommand)
{
    // The value 3 shows that WaitDone also returns at once for a status that is neither of the two
    // results.
    const uint32_t statuses[] = {kAsyncReadDone, kAsyncReadFailed, 3};
    for (uint32_t status : statuses)
    {
        SCOPED_TRACE(testing::Message() << "status " << status);
        AsyncReadCommand command;
        command.status = status;
        // The semaphore was never posted, so a wait on it would never end.
        m_Manager->WaitDone(command);
        EXPECT_FALSE(command.waiting);
        EXPECT_EQ(command.status, status);
    }
}

TEST_F(AsyncReadManagerTest, CancelledCommandFailsWithoutTouchingItsBuffer)
{
    uint8_t buffer[16];
    std::memset(buffer, 0xAB, sizeof(buffer));
    AsyncReadCommand command;
    Prepare(command, Path(5), 0, sizeof(buffer), buffer);
    // Set before the request, so the read thread cannot pick the command up while it is still
    // uncancelled.
    command.cancelled = 1;
    // Request has to replace this leftover value. If it stayed, WaitDone would return at once, as
    // the test above shows, and the status check would fail.
    command.status = 3;
    m_Manager->Request(command);
    m_Manager->WaitDone(command);
    EXPECT_EQ(command.status, kAsyncReadFailed);
    for (uint8_t byte : buffer)
        ASSERT_EQ(byte, 0xAB);
    // No open at all means the command was turned down before its file was looked for.
    EXPECT_EQ(Opens(5), 0);

    // The same command may be requested again once it has finished.
    command.cancelled = 0;
    m_Manager->Request(command);
    m_Manager->WaitDone(command);
    EXPECT_EQ(command.status, kAsyncReadDone);
    // The last byte is 5 * 16 + 15 * 3 = 125, which differs from the 0xAB fill, so a read that
    // never reached the buffer would show.
    EXPECT_EQ(buffer[15], ReadTestByte(5, 15));
}

TEST_F(AsyncReadManagerTest, SyncReadUsesTheSharedCacheAndIgnoresCancellation)
{
    uint8_t buffer[8];
    AsyncReadCommand command;
    Prepare(command, Path(6), 8, sizeof(buffer), buffer);
    command.cancelled = 1;
    command.status = 3;
    m_Manager->SyncRead(command);
    EXPECT_EQ(command.status, kAsyncReadDone);
    EXPECT_EQ(buffer[0], ReadTestByte(6, 8));

    // The asynchronous path finds the file already open.
    EXPECT_EQ(ReadFileAndWait(6), kAsyncReadDone);
    EXPECT_EQ(Opens(6), 1);

    // Prepare also clears cancelled, so the failure below comes from the missing file alone.
    Prepare(command, m_Root + "/missing.bin", 0, 4, buffer);
    LogCapture capture;
    m_Manager->SyncRead(command);
    EXPECT_EQ(command.status, kAsyncReadFailed);
    EXPECT_TRUE(capture.Contains("Could not open file " + m_Root + "/missing.bin for read"));
}

TEST_F(AsyncReadManagerTest, ClosingCachedFilesMakesTheNextReadOpenThemAgain)
{
    ASSERT_EQ(ReadFileAndWait(7), kAsyncReadDone);
    ASSERT_EQ(ReadFileAndWait(8), kAsyncReadDone);

    m_Manager->CloseCachedFile(core::string(Path(7).c_str()));
    // Closing a path that is not cached must leave the other slots alone; the single open of file
    // 8 below confirms it.
    m_Manager->CloseCachedFile(core::string((m_Root + "/unknown.bin").c_str()));
    ASSERT_EQ(ReadFileAndWait(7), kAsyncReadDone);
    ASSERT_EQ(ReadFileAndWait(8), kAsyncReadDone);
    EXPECT_EQ(Opens(7), 2);
    EXPECT_EQ(Opens(8), 1);

    // Each file needs one more open after this: file 7 goes from 2 to 3 and file 8 from 1 to 2.
    m_Manager->CloseAllCachedFiles();
    ASSERT_EQ(ReadFileAndWait(7), kAsyncReadDone);
    ASSERT_EQ(ReadFileAndWait(8), kAsyncReadDone);
    EXPECT_EQ(Opens(7), 3);
    EXPECT_EQ(Opens(8), 2);
}

TEST_F(AsyncReadManagerTest, SetStatusPublishesTheOwnersValue)
{
    AsyncReadCommand command;
    command.status = 3;
    // The command was never requested, so the new value can come from this call only.
    m_Manager->SetStatus(command, kAsyncReadFailed);
    EXPECT_EQ(command.status, kAsyncReadFailed);
}

TEST_F(AsyncReadManagerConcurrency, QueuedCommandsStayPendingUntilServedInRequestOrder)
{
    // The read thread gets stuck opening the file of the first command, so the commands after it
    // can do nothing but queue.
    m_Backend.CloseGate(Path(0));
    uint8_t buffers[4][kReadTestFileSize];
    AsyncReadCommand commands[4];
    for (int i = 0; i < 4; ++i)
    {
        Prepare(commands[i], Path(i), 0, kReadTestFileSize, buffers[i]);
        commands[i].status = 3;
        m_Manager->Request(commands[i]);
        // No race with the read thread: none of these can finish while the gate is closed. Seeing
        // the queued status in place of 3 proves that Request sets it before returning.
        EXPECT_EQ(commands[i].status, kAsyncReadQueued);
    }
    // Without this wait the checks below could pass merely because the read thread had not started
    // on the queue yet.
    ASSERT_TRUE(m_Backend.WaitUntilHeld());
    // Request never waits for the busy read thread, and nothing finished while it is held.
    AsyncReadCommand late;
    uint8_t lateBuffer[4];
    Prepare(late, Path(9), 0, 4, lateBuffer);
    m_Manager->Request(late);
    for (const AsyncReadCommand& command : commands)
        EXPECT_EQ(command.status, kAsyncReadQueued);

    // A second thread waits on the last command until the held read is let through.
    std::thread waiter([&] { m_Manager->WaitDone(late); });
    m_Backend.ReleaseGate();
    waiter.join();
    EXPECT_EQ(late.status, kAsyncReadDone);
    for (int i = 0; i < 4; ++i)
    {
        m_Manager->WaitDone(commands[i]);
        EXPECT_EQ(commands[i].status, kAsyncReadDone);
        EXPECT_EQ(buffers[i][kReadTestFileSize - 1], ReadTestByte(i, kReadTestFileSize - 1));
    }

    std::vector<std::string> reads;
    for (const std::string& event : m_Backend.Events())
    {
        // rfind with position 0 tests for a prefix, and substr(5) drops the five characters of
        // "read ", leaving the path. Opens are skipped.
        if (event.rfind("read ", 0) == 0)
            reads.push_back(event.substr(5));
    }
    // The late command for file 9 comes last, as it was requested after the other four.
    const std::vector<std::string> expected = {Path(0), Path(1), Path(2), Path(3), Path(9)};
    EXPECT_EQ(reads, expected);
}

TEST_F(AsyncReadManagerConcurrency, DestroyServesEveryQueuedCommandFirst)
{
    constexpr int kQueued = 24;
    m_Backend.CloseGate(Path(0));
    std::unique_ptr<AsyncReadCommand[]> commands(new AsyncReadCommand[kQueued]);
    // One block with 8 bytes per command, 192 in all. It gets its full size here because the
    // queued commands keep pointers into it, and growing the vector would move it.
    std::vector<uint8_t> buffers(kQueued * 8);
    for (int i = 0; i < kQueued; ++i)
    {
        // Every fourth command asks past the end of its file and must fail rather than hang.
        const uint64_t offset = i % 4 == 3 ? kReadTestFileSize - 4 : 0;
        // Offset 60 leaves only 4 of the 8 bytes, so commands 3, 7, 11 and so on end as failed.
        // The 24 commands go round the twelve files twice.
        Prepare(commands[i], Path(i % kReadTestFileCount), offset, 8, &buffers[i * 8]);
        m_Manager->Request(commands[i]);
    }
    // Destruction should start while a read is in progress and the rest of the queue is still
    // unserved.
    ASSERT_TRUE(m_Backend.WaitUntilHeld());
    // Needs a thread of its own: the call blocks until the queue has been served, and this thread
    // still has to open the gate.
    std::thread destroyer([] { DestroyAsyncReadManager(); });
    // The destroyer is stuck behind the held read until it is released.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    m_Backend.ReleaseGate();
    destroyer.join();
    EXPECT_EQ(GetAsyncReadManager(), nullptr);
    // Joining the destroyer takes the place of WaitDone, as there is no manager left to wait
    // through. Each command must have its final status by then.
    for (int i = 0; i < kQueued; ++i)
        EXPECT_EQ(commands[i].status, i % 4 == 3 ? kAsyncReadFailed : kAsyncReadDone) << "command " << i;
}

TEST_F(AsyncReadManagerConcurrency, ManyThreadsRequestWaitAndSyncReadTogether)
{
    constexpr int kThreads = 4;
    std::vector<std::thread> threads;
    // Each thread writes only its own element, and the sums are read after the joins, so no lock
    // is needed.
    std::vector<int> errors(kThreads, 0);
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([this, t, &errors] {
            // One command and one buffer serve all rounds of a thread, which works because each
            // round ends with the command finished.
            AsyncReadCommand command;
            uint8_t buffer[8];
            for (int round = 0; round < kReadTestRounds; ++round)
            {
                // More files than cache slots, so evictions race with reads of other threads.
                const int file = (t * 5 + round) % kReadTestFileCount;
                // Offsets run from 0 to 55, so the 8 bytes end at 63 at the latest, inside the
                // 64-byte file, and every read has to succeed.
                const uint64_t offset = static_cast<uint64_t>(round % 56);
                Prepare(command, Path(file), offset, sizeof(buffer), buffer);
                // Rounds 0, 3, 6 and so on read synchronously. Of the others, even ones such as 2
                // and 4 block in WaitDone, and odd ones such as 1 and 5 poll the status instead.
                if (round % 3 == 0)
                {
                    m_Manager->SyncRead(command);
                }
                else
                {
                    m_Manager->Request(command);
                    if (round % 2 == 0)
                        m_Manager->WaitDone(command);
                    else
                        while (command.status == kAsyncReadQueued)
                            std::this_thread::yield();
                }
                // Thread 1 in round 2 reads file (5 + 2) % 12 = 7 at offset 2, so its last byte
                // must be 7 * 16 + 9 * 3 = 139. A slot switched to another file in the middle of a
                // read would show up here.
                if (command.status != kAsyncReadDone || buffer[7] != ReadTestByte(file, offset + 7))
                    ++errors[t];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(errors[t], 0) << "thread " << t;
}
