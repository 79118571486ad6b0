#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <sys/file.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Platform/Linux/LaunchApplication.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Services/ApplicationLauncher.h"

namespace
{
// A fresh folder per test, made the working directory while the test runs (launched programs
// inherit it), and removed with everything in it afterwards.
class LaunchApplicationTest : public testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/QueltLaunchTestXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
        m_SavedCwd = cwd;
        ASSERT_EQ(chdir(m_Folder.c_str()), 0);
        m_SavedOpenCommand = GetDefaultOpenCommand();
    }
    void TearDown() override
    {
        SetDefaultOpenCommand(m_SavedOpenCommand);
        EXPECT_EQ(chdir(m_SavedCwd.c_str()), 0);
        if (DIR* dir = opendir(m_Folder.c_str()))
        {
            while (dirent* entry = readdir(dir))
            {
                const std::string name = entry->d_name;
                if (name != "." && name != "..")
                    unlink((m_Folder + "/" + name).c_str());
            }
            closedir(dir);
        }
        rmdir(m_Folder.c_str());
    }

    std::string Path(const char* name) const { return m_Folder + "/" + name; }

    static bool Exists(const std::string& path)
    {
        struct stat info;
        return stat(path.c_str(), &info) == 0;
    }

    // A program started without waiting gets a few seconds to leave its trace.
    static bool AppearsSoon(const std::string& path)
    {
        for (int i = 0; i < 500; ++i)
        {
            if (Exists(path))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    static std::vector<std::string> ListFolder(const std::string& folder)
    {
        std::vector<std::string> names;
        if (DIR* dir = opendir(folder.c_str()))
        {
            while (dirent* entry = readdir(dir))
            {
                const std::string name = entry->d_name;
                if (name != "." && name != "..")
                    names.push_back(name);
            }
            closedir(dir);
        }
        return names;
    }

    // True when this process has no child left, running or zombie.
    static bool HasNoChildren()
    {
        errno = 0;
        const pid_t result = waitpid(-1, nullptr, WNOHANG);
        return result == -1 && errno == ECHILD;
    }

    // The descriptor numbers open in the process `pid` ("self" for this one), leaving out the one
    // that lists them.
    static std::set<std::string> OpenDescriptors(const std::string& pid)
    {
        std::set<std::string> numbers;
        if (DIR* dir = opendir(("/proc/" + pid + "/fd").c_str()))
        {
            const std::string own = pid == "self" ? std::to_string(dirfd(dir)) : std::string();
            while (dirent* entry = readdir(dir))
            {
                const std::string name = entry->d_name;
                if (name != "." && name != ".." && name != own)
                    numbers.insert(name);
            }
            closedir(dir);
        }
        return numbers;
    }

    static std::string ReadFirstLine(const std::string& path)
    {
        std::string line;
        if (FILE* file = std::fopen(path.c_str(), "r"))
        {
            char buffer[256];
            if (std::fgets(buffer, sizeof(buffer), file) != nullptr)
                line = buffer;
            std::fclose(file);
        }
        while (!line.empty() && (line.back() == '\n' || line.back() == ' '))
            line.pop_back();
        return line;
    }

    std::string m_Folder;
    std::string m_SavedCwd;
    core::string m_SavedOpenCommand;
};

core::string EngineString(const std::string& text)
{
    return core::string(text.c_str(), text.size());
}
} // namespace

TEST_F(LaunchApplicationTest, TheDefaultOpenCommandIsTheDesktopOpener)
{
    EXPECT_EQ(m_SavedOpenCommand, "xdg-open");
}

TEST_F(LaunchApplicationTest, AnArgumentStaysOneArgumentWithOrWithoutQuotes)
{
    struct Row
    {
        bool quote;
        const char* expectedName;
    };
    const Row rows[] = {
        {false, "a b"},
        {true, "\"a b\""},  // the quote characters reach the program as part of the argument
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.quote ? "quoted" : "unquoted");
        const core::string arguments[] = {core::string("a b")};
        EXPECT_TRUE(LaunchApplication(core::string("touch"), arguments, row.quote, true));
        const std::vector<std::string> names = ListFolder(m_Folder);
        ASSERT_EQ(names.size(), 1u);
        EXPECT_EQ(names[0], row.expectedName);
        unlink(Path(row.expectedName).c_str());
    }
}

TEST_F(LaunchApplicationTest, NoShellInterpretsTheArguments)
{
    // Each argument becomes one file name, byte for byte: nothing splits, expands or runs them.
    const char* const texts[] = {
        "x; touch injected", "$HOME", "*", "$(touch substituted)", "`touch backquoted`", "two  spaces ",
        "\"double\" and 'single' quotes", "a|b&&c>d", "tab\there",
    };
    std::vector<core::string> arguments;
    for (const char* text : texts)
        arguments.push_back(core::string(text));
    EXPECT_TRUE(LaunchApplication(core::string("/usr/bin/touch"), arguments, false, true));
    for (const char* text : texts)
        EXPECT_TRUE(Exists(Path(text))) << text;
    EXPECT_EQ(ListFolder(m_Folder).size(), std::size(texts));
    EXPECT_TRUE(HasNoChildren());
}

TEST_F(LaunchApplicationTest, WaitingReturnsAfterTheProgramEndedWhateverItsStatus)
{
    struct Row
    {
        const char* script;
        const char* marker;
    };
    const Row rows[] = {
        {"sleep 0.2; echo done > finished0; exit 0", "finished0"},
        {"sleep 0.2; echo done > finished3; exit 3", "finished3"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.script);
        const core::string arguments[] = {core::string("-c"), core::string(row.script)};
        EXPECT_TRUE(LaunchApplication(core::string("/bin/sh"), arguments, false, true));
        EXPECT_TRUE(Exists(Path(row.marker)));
        EXPECT_TRUE(HasNoChildren());
    }
}

TEST_F(LaunchApplicationTest, WithoutWaitingTheProgramRunsAndNoChildIsLeftBehind)
{
    const core::string arguments[] = {core::string("-c"), core::string("sleep 1; echo x > late")};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(LaunchApplication(core::string("/bin/sh"), arguments, false, false));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // The call returned while the program was still sleeping...
    EXPECT_FALSE(Exists(Path("late")));
    EXPECT_LT(elapsed, std::chrono::milliseconds(1000));
    // ...and the program is no child of ours: nothing to reap, nothing left as a zombie.
    EXPECT_TRUE(HasNoChildren());
    EXPECT_TRUE(AppearsSoon(Path("late")));
}

TEST_F(LaunchApplicationTest, AProgramThatCannotRunIsReportedAndLeavesNoZombie)
{
    struct Row
    {
        const char* program;
        bool wait;
        const char* expectedMessage;
    };
    const Row rows[] = {
        {"/nonexistent/program", false, "Error: execv(/nonexistent/program): No such file or directory"},
        {"/nonexistent/program", true, "Error: execv(/nonexistent/program): No such file or directory"},
        {"quelt-no-such-program-on-the-path", false, "Error: execv(quelt-no-such-program-on-the-path): No such file or directory"},
        {"/tmp", false, "Error: execv(/tmp): Permission denied"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.program << (row.wait ? " waiting" : " not waiting"));
        const core::string arguments[] = {core::string("argument")};
        LogCapture capture;
        // The process was started, so the launch itself succeeded.
        const bool launched = LaunchApplication(core::string(row.program), arguments, false, row.wait);
        EXPECT_TRUE(launched);
        EXPECT_EQ(capture.Messages(), std::vector<std::string> {row.expectedMessage});
        EXPECT_TRUE(HasNoChildren());
    }
}

TEST_F(LaunchApplicationTest, TheOneArgumentFormRunsTheProgramWithThatArgument)
{
    EXPECT_TRUE(LaunchApplication(EngineString(Path("single")), core::string("touch")));
    EXPECT_TRUE(AppearsSoon(Path("single")));
    EXPECT_TRUE(HasNoChildren());
}

TEST_F(LaunchApplicationTest, TheOpeningFormRunsTheDefaultOpenCommandWithThePath)
{
    SetDefaultOpenCommand(core::string("touch"));
    EXPECT_EQ(GetDefaultOpenCommand(), "touch");
    EXPECT_TRUE(LaunchApplication(EngineString(Path("opened file"))));
    EXPECT_TRUE(AppearsSoon(Path("opened file")));
    EXPECT_TRUE(HasNoChildren());
}

TEST_F(LaunchApplicationTest, TheLowerLayersReachTheOpeningFormThroughTheirHook)
{
    ASSERT_NE(GetOpenWithDefaultApplicationHook(), nullptr);
    SetDefaultOpenCommand(core::string("touch"));
    EXPECT_TRUE(OpenWithDefaultApplication(EngineString(Path("through the hook"))));
    EXPECT_TRUE(AppearsSoon(Path("through the hook")));
    EXPECT_TRUE(HasNoChildren());
}

TEST_F(LaunchApplicationTest, TheProgramInheritsNoDescriptorOfTheLauncherItself)
{
    // The program records its id and then becomes a sleeper whose descriptors are exactly those it
    // was started with; any number that this process did not have open before the launch is one
    // the launcher let through (its status pipe).
    // A descriptor the engine opened without close-on-exec is not handed on either.
    const int plain = open(m_Folder.c_str(), O_RDONLY);
    ASSERT_GE(plain, 3);
    const core::string arguments[] = {core::string("-c"), core::string("echo $$ > pid.tmp && mv pid.tmp pid && exec sleep 3")};
    ASSERT_TRUE(LaunchApplication(core::string("/bin/sh"), arguments, false, false));
    ASSERT_TRUE(AppearsSoon(Path("pid")));
    const std::string pid = ReadFirstLine(Path("pid"));
    ASSERT_FALSE(pid.empty());
    bool sleeping = false;
    for (int i = 0; i < 500 && !sleeping; ++i)
    {
        sleeping = ReadFirstLine("/proc/" + pid + "/comm") == "sleep";
        if (!sleeping)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(sleeping);
    // The program may still open and close files of its own while it starts (locale data), so
    // only a descriptor that stays open across samples spread over a quarter of a second counts.
    std::set<std::string> inherited = OpenDescriptors(pid);
    for (int sample = 0; sample < 5; ++sample)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const std::set<std::string> now = OpenDescriptors(pid);
        std::set<std::string> kept;
        for (const std::string& number : inherited)
        {
            if (now.count(number) != 0)
                kept.insert(number);
        }
        inherited = kept;
    }
    close(plain);
    EXPECT_FALSE(inherited.empty());
    for (const std::string& number : inherited)
        EXPECT_TRUE(number == "0" || number == "1" || number == "2") << "descriptor " << number << " leaked into the program";
    kill(static_cast<pid_t>(std::atoi(pid.c_str())), SIGTERM);
}

TEST_F(LaunchApplicationTest, AProgramStillRunningDoesNotKeepALockTheLauncherHeld)
{
    // The lock is held through a descriptor without close-on-exec; the program outlives the
    // launcher's own hold. Were the descriptor inherited, the lock would stay taken.
    const std::string lockFile = Path("Lock");
    const int held = open(lockFile.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    const core::string arguments[] = {core::string("-c"), core::string("echo $$ > pid.tmp && mv pid.tmp pid && exec sleep 3")};
    ASSERT_TRUE(LaunchApplication(core::string("/bin/sh"), arguments, false, false));
    ASSERT_TRUE(AppearsSoon(Path("pid")));
    close(held);

    const int other = open(lockFile.c_str(), O_RDWR);
    ASSERT_GE(other, 0);
    EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0) << "the launched program still holds the lock";
    close(other);
    // The program shares the test's output; the test runner waits for it unless it ends here.
    kill(static_cast<pid_t>(std::atoi(ReadFirstLine(Path("pid")).c_str())), SIGTERM);
}

namespace
{
// A stand-in opener first on the executable path that records the one argument it was given.
class OpenURLTest : public LaunchApplicationTest
{
protected:
    void SetUp() override
    {
        LaunchApplicationTest::SetUp();
        const std::string script = Path("xdg-open");
        FILE* file = std::fopen(script.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs("#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"$(dirname \"$0\")/opened.tmp\"\n"
                   "mv \"$(dirname \"$0\")/opened.tmp\" \"$(dirname \"$0\")/opened\"\n", file);
        std::fclose(file);
        ASSERT_EQ(chmod(script.c_str(), 0755), 0);
        const char* path = std::getenv("PATH");
        m_SavedPath = path != nullptr ? path : "";
        setenv("PATH", (m_Folder + ":" + m_SavedPath).c_str(), 1);
    }
    void TearDown() override
    {
        setenv("PATH", m_SavedPath.c_str(), 1);
        LaunchApplicationTest::TearDown();
    }
    std::string m_SavedPath;
};
} // namespace

TEST_F(OpenURLTest, OnlyWebMailAndFileURLsReachTheOpenerAndTheyArriveVerbatim)
{
    struct Row
    {
        const char* url;
        bool opened;
    };
    const Row rows[] = {
        {"https://example.com/a b?q=$(touch x)&r=`id`;s", true},
        {"HTTP://EXAMPLE.COM", true},
        {"mailto:someone@example.com", true},
        {"file:///tmp/some file.txt", true},
        // Another scheme can name any program's handler.
        {"questgame://level/3?from=menu", false},
        {"javascript:alert(1)", false},
        {"httpx://example.com", false},
        // Without a scheme: a bare path (a launcher file in Downloads) or one of the opener's options.
        {"/home/user/Downloads/game.desktop", false},
        {"example.com", false},
        {"--help", false},
        {":http", false},
        {"", false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.url);
        EXPECT_EQ(IsOpenableURL(core::string(row.url)), row.opened);
        LogCapture capture;
        OpenURL(core::string(row.url));
        if (row.opened)
        {
            EXPECT_TRUE(capture.Messages().empty());
            ASSERT_TRUE(AppearsSoon(Path("opened")));
            EXPECT_EQ(ReadFirstLine(Path("opened")), std::string("1|") + row.url);
            unlink(Path("opened").c_str());
        }
        else
        {
            EXPECT_EQ(capture.Messages(),
                std::vector<std::string> {std::string("OpenURL refused '") + row.url + "': only http, https, mailto and file URLs are opened"});
            EXPECT_FALSE(Exists(Path("opened")));
        }
        EXPECT_TRUE(HasNoChildren());
    }
    // A zero byte would hand the opener a shorter URL than the script gave.
    static const char kCut[] = "https://example.com/\0--help";
    const core::string cut(kCut, sizeof(kCut) - 1);
    EXPECT_FALSE(IsOpenableURL(cut));
    EXPECT_FALSE(Exists(Path("x")));
}
