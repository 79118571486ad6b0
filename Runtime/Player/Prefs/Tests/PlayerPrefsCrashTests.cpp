#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Player/Prefs/PlayerPrefsFile.h"
#include "Runtime/Player/Prefs/PlayerPrefsMap.h"
#include "Runtime/Player/Prefs/Tests/PlayerPrefsTestFolder.h"

namespace
{
// A file of some hundred kilobytes, so a write takes long enough to be cut in the middle.
PlayerPrefsMap PlayerPrefsCrashLargeMap(const char* tag)
{
    PlayerPrefsMap map;
    for (int index = 0; index < 4000; ++index)
    {
        const core::string key = FormatString("key %05d", index);
        map.SetString(key, FormatString("%s value %d, padded to take some room in the file", tag, index));
    }
    return map;
}

// Two contents of one file and the texts they write, to tell which of them a file holds.
struct PlayerPrefsCrashContents
{
    PlayerPrefsCrashContents(const char* oldTag, const char* newTag)
        : oldMap(PlayerPrefsCrashLargeMap(oldTag))
        , newMap(PlayerPrefsCrashLargeMap(newTag))
        , oldText(WritePlayerPrefsXml(oldMap).c_str())
        , newText(WritePlayerPrefsXml(newMap).c_str())
    {
    }

    PlayerPrefsMap oldMap;
    PlayerPrefsMap newMap;
    std::string oldText;
    std::string newText;
};

// Runs `body` in a forked child that ends with it (exit status 0 if `body` returns); answers the
// child's process ID, negative when fork fails. The child shares nothing with the runner after.
template<class Body>
pid_t PlayerPrefsCrashSpawn(Body&& body)
{
    const pid_t child = fork();
    if (child == 0)
    {
        body();
        _exit(0);
    }
    return child;
}

int32_t s_PlayerPrefsCrashStopStage = -1;

void PlayerPrefsCrashKillAtStage(int32_t stage, const char*)
{
    if (stage == s_PlayerPrefsCrashStopStage)
        raise(SIGKILL);
}

// What the file at path holds: "old", "new", or a description of what is wrong with it.
std::string PlayerPrefsCrashClassify(const std::string& path, const std::string& oldText, const std::string& newText)
{
    PlayerPrefsMap map;
    if (!LoadPlayerPrefsFile(map, core::string(path.c_str())))
        return "a file that does not load";
    const std::string text(WritePlayerPrefsXml(map).c_str());
    if (text == oldText)
        return "old";
    if (text == newText)
        return "new";
    return "a file with other contents";
}

TEST(PlayerPrefsCrash, AWriteKilledAtAnyStageLeavesTheOldOrTheNewFileWhole)
{
    struct Row
    {
        int32_t stage;
        const char* expected;
    };
    const Row rows[] = {
        {kPlayerPrefsWritePartlyWritten, "old"},
        {kPlayerPrefsWriteFlushed, "old"},
        {kPlayerPrefsWriteRenamed, "new"},
    };
    const PlayerPrefsCrashContents contents("old", "new");
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.stage);
        PlayerPrefsTestFolder folder;
        const core::string path(folder.File("prefs").c_str());
        ASSERT_TRUE(WritePlayerPrefsFile(contents.oldMap, path));

        const pid_t child = PlayerPrefsCrashSpawn([&] {
            s_PlayerPrefsCrashStopStage = row.stage;
            SetPlayerPrefsWriteStageHook(&PlayerPrefsCrashKillAtStage);
            WritePlayerPrefsFile(contents.newMap, path);
        });
        ASSERT_GE(child, 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), SIGKILL);
        EXPECT_EQ(PlayerPrefsCrashClassify(folder.File("prefs"), contents.oldText, contents.newText), row.expected);
    }
}

TEST(PlayerPrefsCrash, AWriterKilledAtRandomMomentsNeverLeavesABrokenFile)
{
    const PlayerPrefsCrashContents contents("first", "second");
    PlayerPrefsTestFolder folder;
    const core::string path(folder.File("prefs").c_str());
    ASSERT_TRUE(WritePlayerPrefsFile(contents.oldMap, path));

    for (int round = 0; round < 12; ++round)
    {
        SCOPED_TRACE(round);
        const pid_t child = PlayerPrefsCrashSpawn([&] {
            for (;;)
            {
                WritePlayerPrefsFile(contents.newMap, path);
                WritePlayerPrefsFile(contents.oldMap, path);
            }
        });
        ASSERT_GE(child, 0);
        // Kill after 1 to 12 milliseconds: inside some write, at a different point each round.
        const timespec pause = {0, (1 + round) * 1000000L};
        nanosleep(&pause, nullptr);
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        const std::string found = PlayerPrefsCrashClassify(folder.File("prefs"), contents.oldText, contents.newText);
        EXPECT_TRUE(found == "old" || found == "new") << found;
    }
}
// A write that fails part-way leaves the old file whole and nothing beside it, and says why.
TEST(PlayerPrefsWriteFailure, AFullDiskOrAFolderThatCannotBeWrittenKeepsTheOldFileAndIsReported)
{
    struct Row
    {
        const char* name;
        bool fullDisk;
        const char* message;
    };
    const Row rows[] = {
        {"full disk", true, "PlayerPrefs: cannot write '"},
        {"folder not writable", false, "PlayerPrefs: cannot create '"},
    };
    const PlayerPrefsCrashContents contents("old", "new");
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        PlayerPrefsTestFolder folder;
        const core::string path(folder.File("prefs").c_str());
        ASSERT_TRUE(WritePlayerPrefsFile(contents.oldMap, path));

        // The limits are set in a child so they cannot touch the test runner.
        const pid_t child = PlayerPrefsCrashSpawn([&] {
            if (row.fullDisk)
            {
                // Files may grow to 4 KB only: the write fails as it would on a full disk.
                signal(SIGXFSZ, SIG_IGN);
                const rlimit limit = {4096, 4096};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            else
            {
                // Without the right to write into the folder; a privileged runner gives its
                // privileges up first, since they would override the folder's mode.
                chmod(folder.Path().c_str(), 0555);
                if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
                    _exit(3);
            }
            LogCapture log;
            const bool written = WritePlayerPrefsFile(contents.newMap, path);
            _exit(written ? 1 : log.Contains(std::string(row.message) + folder.File("prefs.")) ? 0 : 2);
        });
        ASSERT_GE(child, 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the write claims success; 2: the report is missing";
        EXPECT_EQ(folder.Read("prefs"), contents.oldText);
        EXPECT_EQ(folder.Listing(), "prefs;");
    }
}
} // namespace
