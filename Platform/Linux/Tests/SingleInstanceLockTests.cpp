// The single-instance lock: held by another process, free, released, or not to be had at all.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Platform/Linux/SingleInstanceLock.h"
#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"

namespace
{
class SingleInstanceLockTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the unique name over the six X's, so the pattern has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/QueltLockTestXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
        // The file is not created here, so each test starts with the name free and decides who
        // creates it. The name must match the one OpenSingleInstanceLockFile puts in the folder.
        m_LockFile = m_Folder + "/Lock";
    }
    void TearDown() override
    {
        // rmdir removes just an empty folder, so the lock file goes first. A test that puts
        // anything else in the folder has to remove it itself.
        std::remove(m_LockFile.c_str());
        rmdir(m_Folder.c_str());
    }

    // Whether a separate process can take the lock on the file right now.
    bool AnotherProcessCanLock() const
    {
        // The child opens the file anew. An flock belongs to the open file description, so this
        // second opening conflicts with a lock held by the parent, although the child also
        // inherits the parent's descriptor.
        const pid_t child = fork();
        if (child == 0)
        {
            const int descriptor = open(m_LockFile.c_str(), O_RDONLY);
            // _exit leaves without running the test runner's exit handlers or flushing its copied
            // output buffers. The exit drops the lock, so the probe leaves nothing held.
            _exit(descriptor >= 0 && flock(descriptor, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
        }
        int status = 0;
        // A failed fork, a missing file or a child killed by a signal also gives false. That is
        // why the test expects true once the lock is gone, and not just false while it is held.
        return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    std::string m_Folder;
    std::string m_LockFile;
};
} // namespace

TEST_F(SingleInstanceLockTest, AFreeFileIsTakenHeldUntilTheLockGoesAndLeftBehind)
{
    ConsoleCapture console;
    // Held by pointer so that the test can end the lock's life halfway through and look at the
    // file afterwards.
    std::unique_ptr<SingleInstanceLock> lock(OpenSingleInstanceLockFile(core::string(m_Folder.c_str())));
    EXPECT_EQ(lock->GetPath(), (m_Folder + "/Lock").c_str());
    struct stat info;
    ASSERT_EQ(stat(m_LockFile.c_str(), &info), 0);
    // The mask keeps the bits of the group and of others: 0600 & 0077 is 0, while 0644 & 0077
    // would be 044.
    EXPECT_EQ(info.st_mode & 0077, 0u) << "the lock file is the user's own";

    // The result tells whether another instance holds the lock, so false is the answer that lets
    // the player go on.
    EXPECT_FALSE(lock->AcquireSingleInstanceLock());
    EXPECT_FALSE(AnotherProcessCanLock());
    // Asking again while holding it is no conflict.
    EXPECT_FALSE(lock->AcquireSingleInstanceLock());
    lock.reset();
    EXPECT_TRUE(AnotherProcessCanLock());
    EXPECT_EQ(stat(m_LockFile.c_str(), &info), 0);
    EXPECT_EQ(console.Text(), "");
}

TEST_F(SingleInstanceLockTest, ALockHeldElsewhereMeansAnotherInstanceAndPrintsNothing)
{
    // Two pipes fix the order of events: the child reports on the first that it has tried the
    // lock, and the parent tells it on the second to leave.
    int holding[2];
    int release[2];
    ASSERT_EQ(pipe(holding), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t holder = fork();
    if (holder == 0)
    {
        const int descriptor = open(m_LockFile.c_str(), O_RDWR | O_CREAT, 0600);
        const char ready = descriptor >= 0 && flock(descriptor, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
        // The answer is sent even when locking failed, so the parent fails on the 'n' and does not
        // wait for a byte that never comes.
        if (write(holding[1], &ready, 1) != 1)
            _exit(1);
        char done = 0;
        // The descriptor stays open while this read blocks, and that keeps the lock held during
        // the parent's check.
        _exit(read(release[0], &done, 1) == 1 ? 0 : 1);
    }
    ASSERT_GT(holder, 0);
    char ready = 0;
    ASSERT_EQ(read(holding[0], &ready, 1), 1);
    ASSERT_EQ(ready, 'y');
    {
        ConsoleCapture console;
        SingleInstanceLock lock{core::string(m_LockFile.c_str())};
        EXPECT_TRUE(lock.AcquireSingleInstanceLock());
        EXPECT_EQ(console.Text(), "");
    }

    const char done = 'd';
    ASSERT_EQ(write(release[1], &done, 1), 1);
    int status = 0;
    // The kernel closes a process's descriptors before it can be reaped, so after this wait the
    // lock is certainly dropped.
    ASSERT_EQ(waitpid(holder, &status, 0), holder);
    for (const int descriptor : {holding[0], holding[1], release[0], release[1]})
        close(descriptor);
    // Once the other process is gone (a crash included) the file is free again.
    SingleInstanceLock lock{core::string(m_LockFile.c_str())};
    EXPECT_FALSE(lock.AcquireSingleInstanceLock());
}

TEST_F(SingleInstanceLockTest, AFileThatCannotBeCreatedIsReportedAndNeverBlocks)
{
    const std::string missing = m_Folder + "/missing/Lock";
    ConsoleCapture console;
    SingleInstanceLock lock{core::string(missing.c_str())};
    // The constructor has already tried to open the file. Without a descriptor the request below
    // answers false, so a folder that cannot be used does not keep the player from starting.
    EXPECT_EQ(lock.GetDescriptor(), -1);
    EXPECT_FALSE(lock.AcquireSingleInstanceLock());
    EXPECT_EQ(console.Text(), "Error opening " + missing + ": No such file or directory\n");
}

// What lies under the name "Lock" already is never emptied, and a link is not followed: the
// player would otherwise empty or create a file elsewhere.
TEST_F(SingleInstanceLockTest, AnExistingFileKeepsItsContentAndALinkIsRefused)
{
    const std::string target = m_Folder + "/precious";
    const std::string missing = m_Folder + "/never-made";
    struct Row
    {
        const char* label;
        enum { kHardLink, kLink, kDanglingLink } kind;
        bool opened;
    };
    const Row rows[] = {
        {"a hard link to another file", Row::kHardLink, true},
        {"a link to another file", Row::kLink, false},
        {"a link to a missing file", Row::kDanglingLink, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.label);
        // link and symlink fail when the name exists, so the previous row's entry goes first. This
        // removes the name itself, not what it points to.
        std::remove(m_LockFile.c_str());
        {
            // Written afresh for each row, so damage done in one row cannot show up in the next.
            FILE* file = std::fopen(target.c_str(), "w");
            ASSERT_NE(file, nullptr);
            std::fputs("the user's own text", file);
            std::fclose(file);
        }
        if (row.kind == Row::kHardLink)
            ASSERT_EQ(link(target.c_str(), m_LockFile.c_str()), 0);
        else
            ASSERT_EQ(symlink(row.kind == Row::kLink ? target.c_str() : missing.c_str(), m_LockFile.c_str()), 0);
        ConsoleCapture console;
        {
            SingleInstanceLock lock{core::string(m_LockFile.c_str())};
            EXPECT_EQ(lock.GetDescriptor() >= 0, row.opened);
            EXPECT_FALSE(lock.AcquireSingleInstanceLock());
        }
        if (row.opened)
            EXPECT_EQ(console.Text(), "");
        else
            EXPECT_EQ(console.Text(), "Error opening " + m_LockFile + ": " + std::strerror(ELOOP) + "\n");
        struct stat info;
        ASSERT_EQ(stat(target.c_str(), &info), 0);
        // The text is 19 bytes long; opening the lock with truncation would leave 0 here.
        EXPECT_EQ(info.st_size, 19);
        // Following the dangling link while creating the lock file would have made this one.
        EXPECT_NE(access(missing.c_str(), F_OK), 0);
    }
    std::remove(target.c_str());
}

TEST_F(SingleInstanceLockTest, TheLockDescriptorClosesWhenAProgramIsExecuted)
{
    SingleInstanceLock lock{core::string(m_LockFile.c_str())};
    ASSERT_GE(lock.GetDescriptor(), 0);
    // A program started by the player would otherwise inherit the descriptor, and with it the
    // lock, and could keep the next player out after this one has ended.
    EXPECT_NE(fcntl(lock.GetDescriptor(), F_GETFD) & FD_CLOEXEC, 0);
}
