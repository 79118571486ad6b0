// The single-instance lock: held by another process, free, or not to be had at all.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Platform/Linux/SingleInstanceLock.h"

TEST(SingleInstanceLock, AnotherHolderBlocksAMissingFolderDoesNotAndAFreeFileIsTaken)
{
    char pattern[] = "/tmp/QueltLockTestXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const std::string lockFile = folder + "/Lock";

    // A file that cannot be opened does not stop the player.
    EXPECT_FALSE(AcquireSingleInstanceLockFile((folder + "/missing/Lock").c_str()));

    // Another process holds the lock until told to let go through the pipe.
    int holding[2];
    int release[2];
    ASSERT_EQ(pipe(holding), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t holder = fork();
    if (holder == 0)
    {
        const int descriptor = open(lockFile.c_str(), O_RDWR | O_CREAT, 0644);
        const char ready = descriptor >= 0 && flock(descriptor, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
        if (write(holding[1], &ready, 1) != 1)
            _exit(1);
        char done = 0;
        _exit(read(release[0], &done, 1) == 1 ? 0 : 1);
    }
    ASSERT_GT(holder, 0);
    char ready = 0;
    ASSERT_EQ(read(holding[0], &ready, 1), 1);
    ASSERT_EQ(ready, 'y');
    EXPECT_TRUE(AcquireSingleInstanceLockFile(lockFile.c_str()));

    const char done = 'd';
    ASSERT_EQ(write(release[1], &done, 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(holder, &status, 0), holder);
    for (const int descriptor : {holding[0], holding[1], release[0], release[1]})
        close(descriptor);

    // Free again: this process takes it, and asking again while it holds it is no conflict.
    EXPECT_FALSE(AcquireSingleInstanceLockFile(lockFile.c_str()));
    EXPECT_FALSE(AcquireSingleInstanceLockFile(lockFile.c_str()));
    std::remove(lockFile.c_str());
    rmdir(folder.c_str());
}
