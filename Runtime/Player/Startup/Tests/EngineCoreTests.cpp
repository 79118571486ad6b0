// The engine core's shutdown is tied to its own start.
#include <gtest/gtest.h>

#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Player/Prefs/PlayerPrefs.h"
#include "Runtime/Player/Startup/EngineCore.h"

TEST(EngineCoreShutdown, WithoutTheCoresOwnStartItLeavesEverythingRunning)
{
    // The test runner starts its core by hand, as embedders of the engine may: a shutdown call
    // there must not run the clean-ups or take the file system away from under them.
    ASSERT_FALSE(IsEngineCoreInitialized());
    const bool madeFileSystem = !FileSystemExists();
    if (madeFileSystem)
        CreateFileSystem();
    // The preferences map is one of the objects the registered clean-ups free.
    ASSERT_NE(PlayerPrefs::GetMap(), nullptr);
    ShutdownEngineCore();
    EXPECT_TRUE(FileSystemExists());
    EXPECT_NE(PlayerPrefs::GetMap(), nullptr);
    EXPECT_FALSE(IsEngineCoreInitialized());
    if (madeFileSystem)
        DestroyFileSystem();
}
