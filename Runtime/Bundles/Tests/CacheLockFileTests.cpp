/*
 * Runs CacheLockFile against real files in a scratch folder. One test holds a path with two
 * objects at once, in shared and in exclusive mode, and follows the file until the last holder
 * lets go; the other puts a symbolic link where the lock file belongs.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "Runtime/Bundles/CacheLockFile.h"
#include "Runtime/FileSystem/FileOperations.h"
#include "Runtime/Serialization/CacheIO/Tests/ScratchFileFixture.h"

namespace
{
class CacheLockFileTest : public ScratchFileTest
{
protected:
    core::string Path(const std::string& name) const { return core::string(ScratchPath(name).c_str()); }
    bool Exists(const std::string& name) const { return access(ScratchPath(name).c_str(), F_OK) == 0; }
};

TEST_F(CacheLockFileTest, HeldLocksAreCloseOnExecAndOnlyTheLastHolderDeletesTheFile)
{
    for (const bool exclusive : {false, true})
    {
        SCOPED_TRACE(exclusive ? "exclusive" : "shared");
        CacheLockFile first;
        ASSERT_TRUE(first.Acquire(Path("__lock"), exclusive));
        // A launched program must not keep the lock after the player lets go.
        EXPECT_NE(fcntl(first.GetDescriptor(), F_GETFD) & FD_CLOEXEC, 0);
        EXPECT_TRUE(IsFileLocked(Path("__lock")));

        CacheLockFile second;
        // Shared beside shared succeeds and shared beside exclusive fails, so the expected result
        // is the opposite of the first lock's mode. Releasing a refused lock must leave the file
        // in place too.
        EXPECT_EQ(second.Acquire(Path("__lock"), false), !exclusive);
        second.Release();
        EXPECT_TRUE(Exists("__lock"));
        EXPECT_TRUE(IsFileLocked(Path("__lock")));
        first.Release();
        EXPECT_FALSE(first.IsHeld());
        EXPECT_FALSE(Exists("__lock"));
    }
}

TEST_F(CacheLockFileTest, ALinkInPlaceOfTheLockFileIsNotFollowed)
{
    WriteScratchFile("elsewhere", {'x'});
    ASSERT_EQ(symlink(ScratchPath("elsewhere").c_str(), ScratchPath("__lock").c_str()), 0);
    CacheLockFile lock;
    EXPECT_FALSE(lock.Acquire(Path("__lock"), false));
    lock.Release();
    EXPECT_TRUE(Exists("elsewhere"));
    EXPECT_FALSE(IsFileLocked(Path("elsewhere")));
}
} // namespace
