// The real player program, run on scratch games: how each kind of start ends and what it leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Runtime/Core/Threads/Tests/PollUntil.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/FileSystem/Tests/TestFileSystem.h"
#include "Runtime/Memory/Values/EngineVersion.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestFolder.h"
#include "Platform/Linux/Tests/TestXServer.h"
#include "Tests/SampleGame/SampleGame.h"
#include "Tests/TestPaths.h"

namespace
{
constexpr int kPlayerProgramTimedOut = -1000;

// A scratch folder per test holding a link to the built player, its own configuration and home
// folders, and whatever game a test writes beside the player. Players still running at the end
// are killed. The game's writer needs what the engine's start leaves behind (every class
// registered, the file system for the packed archive), whichever test of the runner runs first.
class PlayerProgramTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        m_FileSystem.Make();
        char pattern[] = "/tmp/QueltPlayerProgramXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
        ASSERT_EQ(mkdir(Path("config").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(Path("home").c_str(), 0755), 0);
        PlacePlayer("QueltPlayer");
    }

    void TearDown() override
    {
        for (const pid_t pid : m_Running)
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        nftw(m_Folder.c_str(), [](const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }, 16,
            FTW_DEPTH | FTW_PHYS);
        m_FileSystem.Release();
    }

    std::string Path(const std::string& name) const { return m_Folder + "/" + name; }

    // The player under another name in the scratch folder (its data folder is named after it).
    void PlacePlayer(const std::string& name)
    {
        const std::string built = TestProgramPath("QueltPlayer");
        if (link(built.c_str(), Path(name).c_str()) == 0)
            return;
        std::ifstream source(built, std::ios::binary);
        std::ofstream copy(Path(name), std::ios::binary);
        copy << source.rdbuf();
        copy.close();
        ASSERT_EQ(chmod(Path(name).c_str(), 0755), 0);
    }

    void WriteGame(const std::string& dataFolderName, const SampleGameOptions& options)
    {
        std::string error;
        ASSERT_TRUE(WriteSampleGame(Path(dataFolderName), options, &error)) << error;
    }

    // Starts the player `program` of the scratch folder with the arguments, its standard output
    // and error both going to the file `outputName`.
    pid_t Start(const std::string& program, const std::vector<std::string>& arguments, const std::string& outputName)
    {
        // Everything the child needs is made before fork: after it only exec-safe calls run.
        const std::string programPath = Path(program);
        std::vector<std::string> texts = {"./" + program};
        texts.insert(texts.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& text : texts)
            argv.push_back(text.data());
        argv.push_back(nullptr);
        // A sanitized player still checks its own leaks, but not the managed runtime's.
        std::vector<std::string> environment = {"XDG_CONFIG_HOME=" + Path("config"), "HOME=" + Path("home"),
            "PATH=/usr/bin:/bin", "LSAN_OPTIONS=suppressions=" + TestSourcePath("Tests/lsan-suppressions.txt"),
            "SDL_AUDIODRIVER=dummy"};
        environment.insert(environment.end(), m_ExtraEnvironment.begin(), m_ExtraEnvironment.end());
        std::vector<char*> envp;
        for (std::string& text : environment)
            envp.push_back(text.data());
        envp.push_back(nullptr);
        const std::string outputPath = Path(outputName);
        const std::string folder = m_Folder;

        const pid_t pid = fork();
        if (pid == 0)
        {
            const int output = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (output < 0 || dup2(output, STDOUT_FILENO) < 0 || dup2(output, STDERR_FILENO) < 0 || chdir(folder.c_str()) != 0)
                _exit(126);
            execve(programPath.c_str(), argv.data(), envp.data());
            _exit(127 + 1);
        }
        EXPECT_GT(pid, 0);
        if (pid > 0)
            m_Running.insert(pid);
        return pid;
    }

    // The exit status (128 + signal for a killed player), or kPlayerProgramTimedOut.
    int Wait(pid_t pid, double seconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;)
        {
            int status = 0;
            const pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid)
            {
                m_Running.erase(pid);
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (std::chrono::steady_clock::now() > deadline)
                return kPlayerProgramTimedOut;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    bool IsRunning(pid_t pid) const
    {
        int status = 0;
        return waitpid(pid, &status, WNOHANG) == 0;
    }

    int Run(const std::vector<std::string>& arguments, const std::string& outputName)
    {
        return Wait(Start("QueltPlayer", arguments, outputName), 60.0);
    }

    std::string Read(const std::string& name) const
    {
        std::ifstream file(Path(name), std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // Waits until the file holds the text; false when the player ended or the time ran out first.
    bool WaitForText(pid_t pid, const std::string& name, const std::string& text, double seconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline)
        {
            if (Read(name).find(text) != std::string::npos)
                return true;
            if (!IsRunning(pid))
                return Read(name).find(text) != std::string::npos;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // Every file named `name` below the folder.
    static void FindFiles(const std::string& folder, const std::string& name, std::vector<std::string>& found)
    {
        static thread_local std::vector<std::string>* s_Found;
        static thread_local const std::string* s_Name;
        s_Found = &found;
        s_Name = &name;
        nftw(folder.c_str(),
            [](const char* path, const struct stat*, int type, struct FTW* walk) {
                if (type == FTW_F && *s_Name == path + walk->base)
                    s_Found->push_back(path);
                return 0;
            },
            16, FTW_PHYS);
    }

    std::string m_Folder;
    /// Added to the players' environment (the X server of a windowed run).
    std::vector<std::string> m_ExtraEnvironment;
    std::set<pid_t> m_Running;
    TestFileSystem m_FileSystem;
};

// The names and values of the <pref> lines of a preferences file.
std::vector<std::pair<std::string, std::string>> PlayerProgramPrefs(const std::string& text)
{
    std::vector<std::pair<std::string, std::string>> prefs;
    size_t at = 0;
    while ((at = text.find("<pref name=\"", at)) != std::string::npos)
    {
        const size_t nameStart = at + 12;
        const size_t nameEnd = text.find('"', nameStart);
        const size_t valueStart = text.find('>', nameEnd) + 1;
        const size_t valueEnd = text.find("</pref>", valueStart);
        prefs.emplace_back(text.substr(nameStart, nameEnd - nameStart), text.substr(valueStart, valueEnd - valueStart));
        at = valueEnd;
    }
    return prefs;
}
} // namespace

TEST_F(PlayerProgramTest, WithoutADataFolderTheStartFailsWithStatus1)
{
    EXPECT_EQ(Run({"-batchmode", "-nographics"}, "output"), 1);
    EXPECT_NE(Read("output").find("There is no data folder\n"), std::string::npos) << Read("output");
}

TEST_F(PlayerProgramTest, ACleanedLogFileThatCannotBeOpenedEndsWithStatus127)
{
    // The log layer makes a missing folder, but not one where a file stands.
    std::ofstream(Path("file")).put('x');
    EXPECT_EQ(Run({"-batchmode", "-nographics", "-cleanedLogFile", Path("file/clean.log")}, "output"), 127);
    EXPECT_NE(Read("output").find("Unable to open log " + Path("file/clean.log") + "\n"), std::string::npos) << Read("output");
}

TEST_F(PlayerProgramTest, ABatchRunLogsItsStartInOrderQuitsOnTerminationAndStoresTheWindowPreferences)
{
    ASSERT_NO_FATAL_FAILURE(WriteGame("QueltPlayer_Data", SampleGameOptions()));
    const pid_t player = Start("QueltPlayer", {"-batchmode", "-nographics", "-logfile", Path("Player.log")}, "output");
    ASSERT_TRUE(WaitForText(player, "Player.log", "UnloadTime: ", 60.0)) << Read("Player.log") << Read("output");
    // Frames keep running after the first scene until something asks the player to quit.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(IsRunning(player));
    ASSERT_EQ(kill(player, SIGTERM), 0);
    EXPECT_EQ(Wait(player, 60.0), 0) << Read("Player.log") << Read("output");

    const std::string log = Read("Player.log");
    const size_t found = log.find("Found path: " + Path("QueltPlayer") + "\n");
    const size_t version = log.find(std::string("Initialize engine version: ") + GetEngineVersion() + "\n");
    const size_t unload = log.find("UnloadTime: ");
    EXPECT_NE(found, std::string::npos) << log;
    EXPECT_NE(version, std::string::npos) << log;
    EXPECT_LT(found, version) << log;
    EXPECT_LT(version, unload) << log;
    EXPECT_NE(log.find(" ms\n", unload), std::string::npos) << log;

    std::vector<std::string> prefsFiles;
    FindFiles(Path("config"), "prefs", prefsFiles);
    ASSERT_EQ(prefsFiles.size(), 1u);
    std::ifstream prefsFile(prefsFiles[0]);
    std::stringstream prefsText;
    prefsText << prefsFile.rdbuf();
    std::set<std::string> names;
    std::string monitor;
    for (const auto& [name, value] : PlayerProgramPrefs(prefsText.str()))
    {
        names.insert(name);
        if (name == "QueltSelectMonitor")
            monitor = value;
    }
    // The window's, and the analytics session's kept at the quit after the first scene started it.
    const std::set<std::string> expected = {"Screenmanager Is Fullscreen mode", "Screenmanager Resolution Height",
        "Screenmanager Resolution Width", "QueltSelectMonitor", "quelt.player_session_background_time",
        "quelt.player_session_elapsed_time", "quelt.player_sessionid"};
    EXPECT_EQ(names, expected) << prefsText.str();
    EXPECT_EQ(monitor, "-1");
}

TEST_F(PlayerProgramTest, ABatchRunWithoutGraphicsRunsOnTheNullDeviceUntilTerminated)
{
    ASSERT_NO_FATAL_FAILURE(WriteGame("QueltPlayer_Data", SampleGameOptions()));
    const pid_t player = Start("QueltPlayer", {"-batchmode", "-nographics", "-logfile", Path("out.log")}, "output");
    ASSERT_TRUE(WaitForText(player, "out.log", "UnloadTime: ", 60.0)) << Read("out.log") << Read("output");
    // Frames go on through the device's frame slot until the player is told to quit.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(IsRunning(player));
    ASSERT_EQ(kill(player, SIGTERM), 0);
    EXPECT_EQ(Wait(player, 60.0), 0) << Read("out.log") << Read("output");

    const std::string log = Read("out.log");
    const size_t forcing = log.find("Forcing GfxDevice: Null\n");
    const size_t device = log.find("NullGfxDevice:\n    Version:  NULL 1.0 [1.0]\n    Renderer: Null Device\n"
                                   "    Vendor:   Quelt Technologies\n");
    EXPECT_NE(forcing, std::string::npos) << log;
    EXPECT_NE(device, std::string::npos) << log;
    EXPECT_LT(forcing, device) << log;
    EXPECT_LT(device, log.find("UnloadTime: ")) << log;
    EXPECT_EQ(log.find("not built from editor"), std::string::npos) << log;
    // Batch mode is not interactive: the client runs without a worker thread.
    EXPECT_NE(log.find("GfxDevice: creating device client; threaded=0\n"), std::string::npos) << log;
}

// The names of the threads of a running process, from /proc.
std::vector<std::string> ThreadNamesOf(pid_t pid)
{
    std::vector<std::string> names;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* directory = opendir(tasks.c_str());
    if (directory == nullptr)
        return names;
    while (const dirent* entry = readdir(directory))
    {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream comm(tasks + "/" + entry->d_name + "/comm");
        std::string name;
        if (std::getline(comm, name))
            names.push_back(name);
    }
    closedir(directory);
    return names;
}

TEST_F(PlayerProgramTest, AForcedMultiThreadedDeviceRunsTheNullDeviceBehindAWorkerThread)
{
    ASSERT_NO_FATAL_FAILURE(WriteGame("QueltPlayer_Data", SampleGameOptions()));
    const pid_t player = Start("QueltPlayer", {"-batchmode", "-nographics", "-force-gfx-mt", "-logfile", Path("mt.log")}, "output");
    ASSERT_TRUE(WaitForText(player, "mt.log", "UnloadTime: ", 60.0)) << Read("mt.log") << Read("output");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(IsRunning(player));
    const std::vector<std::string> threads = ThreadNamesOf(player);
    const bool hasWorker = std::any_of(threads.begin(), threads.end(),
        [](const std::string& name) { return name.rfind("QueltGfxDeviceW", 0) == 0; });
    EXPECT_TRUE(hasWorker) << "the graphics worker thread runs";
    ASSERT_EQ(kill(player, SIGTERM), 0);
    EXPECT_EQ(Wait(player, 60.0), 0) << Read("mt.log") << Read("output");

    const std::string log = Read("mt.log");
    const size_t forcing = log.find("Forcing GfxDevice: Null\n");
    const size_t client = log.find("GfxDevice: creating device client; threaded=1\n");
    const size_t device = log.find("NullGfxDevice:\n    Version:  NULL 1.0 [1.0]\n");
    EXPECT_NE(forcing, std::string::npos) << log;
    EXPECT_NE(client, std::string::npos) << log;
    EXPECT_NE(device, std::string::npos) << log;
    EXPECT_LT(client, device) << log;
    EXPECT_LT(device, log.find("UnloadTime: ")) << log;
}

TEST_F(PlayerProgramTest, AForcedRendererTheBuildLacksStopsTheStartUnlessThereAreNoGraphics)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0')
        << "This test needs an X server: DISPLAY is not set. Run it through scripts/with-xserver.sh (make test does).";
    m_ExtraEnvironment = {std::string("DISPLAY=") + display, "LIBGL_ALWAYS_SOFTWARE=1"};
    SampleGameOptions options;
    options.graphicsAPIs = {21};
    ASSERT_NO_FATAL_FAILURE(WriteGame("QueltPlayer_Data", options));

    // The window's OpenGL context can be made, but the build has no OpenGL core device.
    EXPECT_EQ(Run({"-force-glcore", "-logfile", Path("forced.log")}, "forced"), 1) << Read("forced.log") << Read("forced");
    const std::string forced = Read("forced.log");
    const size_t notBuilt =
        forced.find("Forced GfxDevice 'OpenGL Core' was not built from editor, shaders will not be available");
    const size_t failed = forced.find("PlayerInitEngineGraphics: InitializeEngineGraphics failed\n");
    EXPECT_NE(forced.find("Forcing GfxDevice: OpenGL Core\n"), std::string::npos) << forced;
    EXPECT_NE(notBuilt, std::string::npos) << forced;
    EXPECT_NE(failed, std::string::npos) << forced;
    EXPECT_LT(notBuilt, failed) << forced;
    EXPECT_NE(forced.find("Failed to initialize player\n", failed), std::string::npos) << forced;
    EXPECT_EQ(forced.find("NullGfxDevice:"), std::string::npos) << forced;

    // Without graphics the null device is forced, which no build has to list.
    const pid_t player = Start("QueltPlayer", {"-force-glcore", "-nographics", "-logfile", Path("null.log")}, "null");
    ASSERT_TRUE(WaitForText(player, "null.log", "UnloadTime: ", 60.0)) << Read("null.log") << Read("null");
    ASSERT_EQ(kill(player, SIGTERM), 0);
    EXPECT_EQ(Wait(player, 60.0), 0) << Read("null.log") << Read("null");
    const std::string null = Read("null.log");
    EXPECT_NE(null.find("Forcing GfxDevice: Null\n"), std::string::npos) << null;
    EXPECT_NE(null.find("NullGfxDevice:\n"), std::string::npos) << null;
    EXPECT_EQ(null.find("not built from editor"), std::string::npos) << null;
}

TEST_F(PlayerProgramTest, AForcedVulkanWithoutAnyDeviceEndsWithStatus1)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0')
        << "This test needs an X server: DISPLAY is not set. Run it through scripts/with-xserver.sh (make test does).";
    // The loader finds no driver manifest, so no instance has a physical device.
    m_ExtraEnvironment = {std::string("DISPLAY=") + display, "VK_ICD_FILENAMES=" + Path("missing_icd.json"),
        "XDG_CACHE_HOME=" + Path("home")};
    SampleGameOptions options;
    options.graphicsAPIs = {21};
    ASSERT_NO_FATAL_FAILURE(WriteGame("QueltPlayer_Data", options));
    EXPECT_EQ(Run({"-force-vulkan", "-logfile", Path("out.log")}, "out"), 1) << Read("out.log") << Read("out");
    const std::string log = Read("out.log");
    const size_t detection = log.find("Vulkan detection: 0\n");
    EXPECT_NE(detection, std::string::npos) << log;
    EXPECT_NE(log.find("Forced renderer 21 is not supported, exiting", detection), std::string::npos) << log;
}

TEST_F(PlayerProgramTest, ThePlayerStartsTheManagedRuntimeOfItsDataFolder)
{
    ASSERT_NO_FATAL_FAILURE(WriteGame("QueltPlayer_Data", SampleGameOptions()));
    const pid_t player = Start("QueltPlayer", {"-batchmode", "-nographics", "-logfile", Path("Player.log")}, "output");
    ASSERT_TRUE(WaitForText(player, "Player.log", "UnloadTime: ", 60.0)) << Read("Player.log") << Read("output");
    ASSERT_EQ(kill(player, SIGTERM), 0);
    EXPECT_EQ(Wait(player, 60.0), 0) << Read("Player.log") << Read("output");
    const std::string output = Read("Player.log");
    const std::string paths = "Mono path[0] = '" + Path("QueltPlayer_Data/Managed") + "'\nMono config path = '" +
        Path("QueltPlayer_Data/Mono/etc") + "'\n";
    EXPECT_NE(output.find(paths), std::string::npos) << output;
}

// The lines of the log, in order.
std::vector<std::string> PlayerProgramLogLines(const std::string& log)
{
    std::vector<std::string> lines;
    std::istringstream stream(log);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

TEST_F(PlayerProgramTest, AScriptedGameRunsItsScriptsFrameByFrameAndQuitsThroughThem)
{
    SampleGameOptions options;
    options.withScripts = true;
    ASSERT_NO_FATAL_FAILURE(WriteGame("QueltPlayer_Data", options));
    // The game's script quits the player: no signal ends this run.
    ASSERT_EQ(Run({"-batchmode", "-nographics", "-logfile", Path("Player.log")}, "output"), 0) << Read("Player.log") << Read("output");
    const std::vector<std::string> lines = PlayerProgramLogLines(Read("Player.log"));
    const auto at = [&](const std::string& text) {
        return std::find(lines.begin(), lines.end(), text) - lines.begin();
    };
    const auto count = [&](const std::string& text) { return std::count(lines.begin(), lines.end(), text); };
    const auto startingWith = [&](const std::string& prefix) {
        std::vector<std::string> found;
        for (const std::string& line : lines)
            if (line.rfind(prefix, 0) == 0)
                found.push_back(line);
        return found;
    };

    // Each line once, in this order.
    const char* const ordered[] = {
        "Begin MonoManager ReloadAssembly",
        "Player.Awake",
        "Player.OnEnable",
        "Player.Start frame 1",
        "Player.Walk begins frame 1",
        // The message reaches both scripts of the GameObject.
        "Player.OnGreeting hello",
        "PlayerListener.OnGreeting hello",
        "Player.Update 1 frame 1",
        // `yield return null` resumes in the next frame, after its Update.
        "Player.Update 2 frame 2",
        "Player.Walk resumed frame 2",
        "Player.Walk waited enough on the game clock",
    };
    for (size_t i = 0; i < std::size(ordered); ++i)
    {
        SCOPED_TRACE(ordered[i]);
        EXPECT_EQ(count(ordered[i]), 1);
        if (i > 0)
        {
            EXPECT_LT(at(ordered[i - 1]), at(ordered[i]));
        }
    }
    // Scripts of one execution order wake in the order of the scene file.
    EXPECT_EQ(count("PlayerListener.Awake"), 1);
    EXPECT_LT(at("Player.Awake"), at("PlayerListener.Awake"));
    const std::vector<std::string> reloads = startingWith("- Completed reload, in ");
    ASSERT_EQ(reloads.size(), 1u);
    EXPECT_LT(at(ordered[0]), at(reloads[0]));
    EXPECT_LT(at(reloads[0]), at("Player.Awake"));

    // The repeated call fires on the delayed calls, twice at least before the quit.
    for (const char* tick : {"Player.Tick 1", "Player.Tick 2"})
    {
        SCOPED_TRACE(tick);
        EXPECT_EQ(count(tick), 1);
        EXPECT_LT(at("Player.Start frame 1"), at(tick));
    }

    // One Update per frame, the last one quitting: Update N of frame N for every N up to the quit.
    const std::vector<std::string> updates = startingWith("Player.Update ");
    ASSERT_GE(updates.size(), 10u);
    std::vector<std::string> expected;
    for (size_t frame = 1; frame <= updates.size(); ++frame)
        expected.push_back("Player.Update " + std::to_string(frame) + " frame " + std::to_string(frame));
    EXPECT_EQ(updates, expected);
    const std::string quit = "Player quits after " + std::to_string(updates.size()) + " updates";
    EXPECT_EQ(count(quit), 1);
    EXPECT_LT(at(updates.back()), at(quit));
}

// The data folder carries the assemblies' symbols, so a script's exception names the file and line
// of its frame; and the runtime runs the version the engine's assemblies target without first
// warning that the one asked for is unavailable.
TEST_F(PlayerProgramTest, AScriptExceptionIsLoggedWithItsFileAndLine)
{
    SampleGameOptions options;
    options.withScripts = true;
    options.scriptClasses = {"Player", "FailingAwake"};
    ASSERT_NO_FATAL_FAILURE(WriteGame("QueltPlayer_Data", options));
    ASSERT_EQ(Run({"-batchmode", "-nographics", "-logfile", Path("Player.log")}, "output"), 0) << Read("Player.log") << Read("output");
    const std::string log = Read("Player.log");
    const size_t failure = log.find("InvalidOperationException: the sample script failed");
    ASSERT_NE(failure, std::string::npos) << log;
    const size_t frame = log.find("FailingAwake:Awake () (at ", failure);
    ASSERT_NE(frame, std::string::npos) << log;
    const std::string at = log.substr(frame, log.find('\n', frame) - frame);
    EXPECT_NE(at.find("Player.cs:"), std::string::npos) << at;
    EXPECT_EQ(log.find("is unavailable"), std::string::npos) << log;
    EXPECT_NE(log.find("Player quits after"), std::string::npos) << log;
}

TEST_F(PlayerProgramTest, ARuntimeLibraryLackingThreeFunctionsNamesEachAndEndsWithStatus1)
{
    ASSERT_NO_FATAL_FAILURE(WriteGame("QueltPlayer_Data", SampleGameOptions()));
    ManagedRuntimeFolderOptions incomplete;
    incomplete.incomplete = true;
    std::string error;
    ASSERT_TRUE(WriteManagedRuntimeFolder(Path("QueltPlayer_Data"), TestProgramPath("ManagedRuntime"), incomplete, &error)) << error;
    const pid_t player = Start("QueltPlayer", {"-batchmode", "-nographics", "-logfile", Path("Player.log")}, "output");
    EXPECT_EQ(Wait(player, 60.0), 1) << Read("output");
    const std::string output = Read("Player.log");
    size_t position = 0;
    for (const char* line : {"mono: function mono_quelt_jit_cleanup not found\n", "mono: function mono_quelt_string_empty_wrapper not found\n",
             "mono: function mono_quelt_g_free not found\n", "mono: function lookup failed\n", "Failed to load mono\n"})
    {
        const size_t found = output.find(line, position);
        ASSERT_NE(found, std::string::npos) << line << " after offset " << position << " in:\n" << output;
        position = found;
    }
    EXPECT_EQ(output.find("Mono path["), std::string::npos) << output;
}

TEST_F(PlayerProgramTest, AGameWhoseAssetsAreOnlyThePackedArchiveStarts)
{
    SampleGameOptions options;
    options.packIntoArchive = true;
    ASSERT_NO_FATAL_FAILURE(WriteGame("QueltPlayer_Data", options));
    std::vector<std::string> dataFiles;
    FindFiles(Path("QueltPlayer_Data"), "data.quelt3d", dataFiles);
    ASSERT_EQ(dataFiles.size(), 1u);
    std::vector<std::string> managers;
    FindFiles(Path("QueltPlayer_Data"), "globalgamemanagers", managers);
    ASSERT_TRUE(managers.empty());
    const pid_t player = Start("QueltPlayer", {"-batchmode", "-nographics", "-logfile", Path("Player.log")}, "output");
    ASSERT_TRUE(WaitForText(player, "Player.log", "UnloadTime: ", 60.0)) << Read("Player.log") << Read("output");
    ASSERT_EQ(kill(player, SIGTERM), 0);
    EXPECT_EQ(Wait(player, 60.0), 0) << Read("Player.log") << Read("output");
}

TEST_F(PlayerProgramTest, ASecondSingleInstanceStartOfTheSameGameEndsWithStatus0BeforeItsCodeLoadsButAnotherGameStarts)
{
    ASSERT_NO_FATAL_FAILURE(WriteGame("QueltPlayer_Data", SampleGameOptions()));
    // A plug-in that never loads: preloading names it, so its line shows that preloading ran.
    ASSERT_EQ(mkdir(Path("QueltPlayer_Data/Plugins").c_str(), 0755), 0);
    std::ofstream(Path("QueltPlayer_Data/Plugins/libQueltProgramTestPlugin.so")) << "not a library";
    const pid_t first = Start("QueltPlayer", {"-batchmode", "-nographics", "-single-instance", "-logfile", Path("first.log")}, "first");
    ASSERT_TRUE(WaitForText(first, "first.log", "UnloadTime: ", 60.0)) << Read("first.log");
    const std::string firstText = Read("first.log") + Read("first");
    for (const char* line : {"Mono path[", "Unable to preload the following plugins:", "Initialize engine version: "})
        EXPECT_NE(firstText.find(line), std::string::npos) << line << "\n" << firstText;

    // The second start ends before the runtime, the plug-ins and the engine load.
    EXPECT_EQ(Run({"-batchmode", "-nographics", "-single-instance", "-logfile", Path("second.log")}, "second"), 0);
    const std::string secondText = Read("second.log") + Read("second");
    EXPECT_NE(secondText.find("Player is already running"), std::string::npos) << secondText;
    for (const char* line : {"Mono path[", "Unable to preload the following plugins:", "Initialize engine version: "})
        EXPECT_EQ(secondText.find(line), std::string::npos) << line << "\n" << secondText;
    EXPECT_TRUE(IsRunning(first));

    // The boot configuration's key alone asks for the lock as well.
    std::ofstream(Path("QueltPlayer_Data/boot.config"), std::ios::app) << "single-instance=\n";
    EXPECT_EQ(Run({"-batchmode", "-nographics", "-logfile", Path("boot.log")}, "boot"), 0);
    EXPECT_NE(Read("boot.log").find("Player is already running"), std::string::npos) << Read("boot.log");
    EXPECT_TRUE(IsRunning(first));

    // Another game's lock is its own.
    PlacePlayer("OtherGame");
    SampleGameOptions other;
    other.productName = "Other Sample Game";
    ASSERT_NO_FATAL_FAILURE(WriteGame("OtherGame_Data", other));
    const pid_t third = Start("OtherGame", {"-batchmode", "-nographics", "-single-instance", "-logfile", Path("third.log")}, "third");
    ASSERT_TRUE(WaitForText(third, "third.log", "UnloadTime: ", 60.0)) << Read("third.log");
    EXPECT_EQ(Read("third.log").find("Player is already running"), std::string::npos);

    ASSERT_EQ(kill(third, SIGTERM), 0);
    EXPECT_EQ(Wait(third, 60.0), 0);
    ASSERT_EQ(kill(first, SIGTERM), 0);
    EXPECT_EQ(Wait(first, 60.0), 0);
}

TEST_F(PlayerProgramTest, AnIncompatibleBuildIsRefusedWithOneMessageBeforeItsPluginsLoad)
{
    // Old data keeps the bytes after its version, and names a plug-in whose file is no library:
    // a load attempt reports "Couldn't open".
    SampleGameOptions options;
    options.incompatibleBuild = true;
    options.preloadedPlugins = {"QueltProgramTestPlugin"};
    ASSERT_NO_FATAL_FAILURE(WriteGame("QueltPlayer_Data", options));
    ASSERT_EQ(mkdir(Path("QueltPlayer_Data/Plugins").c_str(), 0755), 0);
    std::ofstream(Path("QueltPlayer_Data/Plugins/libQueltProgramTestPlugin.so")) << "not a library";
    EXPECT_EQ(Run({"-batchmode", "-nographics", "-logfile", "-"}, "output"), 1);
    const std::string output = Read("output");
    const size_t first = output.find("Incompatible build settings.");
    ASSERT_NE(first, std::string::npos) << output;
    EXPECT_EQ(output.find("Incompatible build settings.", first + 1), std::string::npos) << "said once\n" << output;
    EXPECT_EQ(output.find("Couldn't open"), std::string::npos) << "no plug-in is loaded\n" << output;
    EXPECT_EQ(output.find("Mismatched serialization"), std::string::npos) << output;
    EXPECT_EQ(output.find("Failed to initialize player"), std::string::npos) << output;

    // The same plug-in in a build the player accepts is tried, so the refusal above is what kept
    // it from loading.
    options.incompatibleBuild = false;
    ASSERT_NO_FATAL_FAILURE(WriteGame("QueltPlayer_Data", options));
    const pid_t player = Start("QueltPlayer", {"-batchmode", "-nographics", "-logfile", Path("accepted.log")}, "accepted");
    ASSERT_TRUE(WaitForText(player, "accepted.log", "UnloadTime: ", 60.0)) << Read("accepted.log");
    EXPECT_NE(Read("accepted.log").find("Couldn't open"), std::string::npos) << Read("accepted.log");
    ASSERT_EQ(kill(player, SIGTERM), 0);
    EXPECT_EQ(Wait(player, 60.0), 0);
}

TEST_F(PlayerProgramTest, AMissingFirstLevelOrItsSharedAssetsAreReportedAndTheGameGoesOn)
{
    struct Row
    {
        const char* what;
        std::vector<std::string> removed;
    };
    const Row rows[] = {
        {"no level0", {"level0"}},
        {"no sharedassets0.assets", {"sharedassets0.assets"}},
        {"neither", {"level0", "sharedassets0.assets"}},
    };
    const char* const kFiles[] = {"level0", "sharedassets0.assets"};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        ASSERT_NO_FATAL_FAILURE(WriteGame("QueltPlayer_Data", SampleGameOptions()));
        for (const std::string& name : row.removed)
            ASSERT_EQ(std::remove(Path("QueltPlayer_Data/" + name).c_str()), 0);
        const std::string log = std::string("missing-") + std::to_string(&row - rows) + ".log";
        const pid_t player = Start("QueltPlayer", {"-batchmode", "-nographics", "-logfile", Path(log)}, "output");
        // The first scene still becomes the active one, empty, and the game runs on.
        ASSERT_TRUE(WaitForText(player, log, "UnloadTime: ", 60.0)) << Read(log);
        ASSERT_EQ(kill(player, SIGTERM), 0);
        EXPECT_EQ(Wait(player, 60.0), 0);
        const std::string text = Read(log);
        for (const char* name : kFiles)
        {
            const bool missing = std::find(row.removed.begin(), row.removed.end(), name) != row.removed.end();
            const std::string reason = std::string("Failed to load '") + name + "' because the file does not exist.";
            EXPECT_EQ(text.find(reason) != std::string::npos, missing) << name << "\n" << text;
        }
    }
}

// A first level whose GameObject component list and Transform links are damaged (repaired while
// it loads) once crashed the player while the scene was integrated.
TEST_F(PlayerProgramTest, ADamagedFirstLevelIsRepairedWithItsMessagesAndTheGameGoesOn)
{
    ASSERT_NO_FATAL_FAILURE(WriteGame("QueltPlayer_Data", SampleGameOptions()));
    {
        std::ifstream damaged(TestSourcePath("Fuzz/Corpus/StoredObjectLoadFuzzer/transform-without-hierarchy"), std::ios::binary);
        ASSERT_TRUE(damaged.good());
        std::ofstream level(Path("QueltPlayer_Data/level0"), std::ios::binary | std::ios::trunc);
        level << damaged.rdbuf();
    }
    const pid_t player = Start("QueltPlayer", {"-batchmode", "-nographics", "-logfile", Path("Player.log")}, "output");
    ASSERT_TRUE(WaitForText(player, "Player.log", "UnloadTime: ", 60.0)) << Read("Player.log") << Read("output");
    ASSERT_EQ(kill(player, SIGTERM), 0);
    EXPECT_EQ(Wait(player, 60.0), 0) << Read("Player.log") << Read("output");
    EXPECT_NE(Read("Player.log").find("CheckConsistency: GameObject does not reference component Transform. Fixing."),
        std::string::npos)
        << Read("Player.log");
}

// A valid assembly without the engine's core classes in the core module's place: the start ends
// as a runtime that cannot load does, having said why once, and never aborts inside the runtime.
TEST_F(PlayerProgramTest, ACoreModuleLackingTheEnginesCoreClassesEndsTheStartWithStatus1)
{
    SampleGameOptions options;
    options.withScripts = true;
    ASSERT_NO_FATAL_FAILURE(WriteGame("QueltPlayer_Data", options));
    const std::string core = Path("QueltPlayer_Data/Managed/QueltEngine.CoreModule.dll");
    const std::string tilemap = Path("QueltPlayer_Data/Managed/QueltEngine.TilemapModule.dll");
    ASSERT_EQ(std::rename(core.c_str(), Path("core").c_str()), 0);
    ASSERT_EQ(std::rename(tilemap.c_str(), core.c_str()), 0);
    ASSERT_EQ(std::rename(Path("core").c_str(), tilemap.c_str()), 0);
    EXPECT_EQ(Run({"-batchmode", "-nographics", "-logfile", Path("Player.log")}, "output"), 1)
        << Read("Player.log") << Read("output");
    const std::string log = Read("Player.log");
    const std::string lacks = "The engine's core assembly lacks ";
    const size_t first = log.find(lacks);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(lacks, first + 1), std::string::npos) << "said once\n" << log;
    EXPECT_NE(log.find("QueltEngine.MonoBehaviour", first), std::string::npos) << log;
    EXPECT_EQ(log.find("Player.Awake"), std::string::npos) << log;
}

// The AI module's assembly is one of the engine's optional ones: a game shipped without it runs
// its scripts to their quit, and nothing asks after the navigation scripts' classes.
TEST_F(PlayerProgramTest, AGameShippedWithoutTheAIModulesAssemblyRunsItsScriptsWithoutAReport)
{
    SampleGameOptions options;
    options.withScripts = true;
    ASSERT_NO_FATAL_FAILURE(WriteGame("QueltPlayer_Data", options));
    for (const char* file : {"QueltEngine.AIModule.dll", "QueltEngine.AIModule.dll.mdb"})
        ASSERT_EQ(std::remove(Path(std::string("QueltPlayer_Data/Managed/") + file).c_str()), 0) << file;
    ASSERT_EQ(Run({"-batchmode", "-nographics", "-logfile", Path("Player.log")}, "output"), 0) << Read("Player.log") << Read("output");
    const std::string log = Read("Player.log");
    EXPECT_NE(log.find("Player quits after "), std::string::npos) << log;
    for (const char* report : {"Unable to find", "Loading script assembly", "QueltEngine.AI"})
        EXPECT_EQ(log.find(report), std::string::npos) << report << "\n" << log;
}

TEST_F(PlayerProgramTest, AFullscreenOptionIsKeptOverTheStoredPreferences)
{
    ASSERT_NO_FATAL_FAILURE(WriteGame("QueltPlayer_Data", SampleGameOptions()));
    // (the option's text, the preference stored at the end) A negative number is stored as given
    // at once, and the window choice reads any value but 0 as fullscreen.
    const std::pair<const char*, const char*> cases[] = {{"1", "1"}, {"0", "0"}, {"-1", "1"}};
    for (const auto& [fullscreen, expected] : cases)
    {
        SCOPED_TRACE(fullscreen);
        const std::string log = std::string("Player") + fullscreen + ".log";
        const pid_t player = Start("QueltPlayer",
            {"-batchmode", "-nographics", "-screen-fullscreen", fullscreen, "-logfile", Path(log)}, "output");
        ASSERT_TRUE(WaitForText(player, log, "UnloadTime: ", 60.0)) << Read(log);
        ASSERT_EQ(kill(player, SIGTERM), 0);
        ASSERT_EQ(Wait(player, 60.0), 0) << Read(log);

        std::vector<std::string> prefsFiles;
        FindFiles(Path("config"), "prefs", prefsFiles);
        ASSERT_EQ(prefsFiles.size(), 1u);
        std::ifstream prefsFile(prefsFiles[0]);
        std::stringstream prefsText;
        prefsText << prefsFile.rdbuf();
        std::string stored;
        for (const auto& [name, value] : PlayerProgramPrefs(prefsText.str()))
        {
            if (name == "Screenmanager Is Fullscreen mode")
                stored = value;
        }
        EXPECT_EQ(stored, expected) << prefsText.str();
    }
}

namespace
{
// The big-endian 32-bit field at `index` of a window dump's header.
uint32_t PlayerProgramDumpField(const std::string& dump, size_t index)
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(dump.data()) + index * 4;
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]);
}
} // namespace

TEST_F(PlayerProgramTest, AWindowedRunOpensTheGamesWindowOfTheAskedSizeWhichAScreenshotShows)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0')
        << "This test needs an X server: DISPLAY is not set. Run it through scripts/with-xserver.sh (make test does).";
    m_ExtraEnvironment = {std::string("DISPLAY=") + display, "LIBGL_ALWAYS_SOFTWARE=1"};
    ASSERT_NO_FATAL_FAILURE(WriteGame("QueltPlayer_Data", SampleGameOptions()));
    const pid_t player = Start("QueltPlayer",
        {"-screen-fullscreen", "0", "-screen-width", "640", "-screen-height", "480", "-logfile", Path("Player.log")},
        "output");
    ASSERT_TRUE(WaitForText(player, "Player.log", "UnloadTime: ", 60.0)) << Read("Player.log") << Read("output");
    const std::string log = Read("Player.log");
    EXPECT_NE(log.find("New context "), std::string::npos) << log;
    EXPECT_NE(log.find("resizing window to 640 x 480\n"), std::string::npos) << log;

    // The window is found by its title, the game's product name. The search walks every window of
    // the shared X server, where other tests' windows come and go: a window that vanished under the
    // walk fails that try with BadWindow, so it is tried again.
    const std::string screenshot = Path("window.xwd");
    const std::string command = "xwd -silent -name 'Sample Game' -out '" + screenshot + "' 2>/dev/null";
    ASSERT_TRUE(PollUntil([&] { return std::system(command.c_str()) == 0; })) << "no window titled Sample Game";
    const std::string dump = Read("window.xwd");
    ASSERT_GE(dump.size(), 100u);
    const uint32_t headerSize = PlayerProgramDumpField(dump, 0);
    EXPECT_EQ(PlayerProgramDumpField(dump, 1), 7u) << "window dump version";
    EXPECT_EQ(PlayerProgramDumpField(dump, 4), 640u) << "width";
    EXPECT_EQ(PlayerProgramDumpField(dump, 5), 480u) << "height";
    EXPECT_GE(dump.size(), headerSize + 640u * 480u * 4u) << "the pixels are all there";

    ASSERT_EQ(kill(player, SIGTERM), 0);
    EXPECT_EQ(Wait(player, 60.0), 0) << Read("Player.log") << Read("output");
    std::vector<std::string> prefsFiles;
    FindFiles(Path("config"), "prefs", prefsFiles);
    ASSERT_EQ(prefsFiles.size(), 1u);
    std::map<std::string, std::string> prefs;
    for (const auto& [name, value] : PlayerProgramPrefs(Read(prefsFiles[0].substr(m_Folder.size() + 1))))
        prefs[name] = value;
    EXPECT_EQ(prefs["Screenmanager Resolution Width"], "640");
    EXPECT_EQ(prefs["Screenmanager Resolution Height"], "480");
    EXPECT_EQ(prefs["Screenmanager Is Fullscreen mode"], "0");
}

TEST_F(PlayerProgramTest, TheScriptedGameRunsOnTheOpenGLCoreDeviceUntilItsScriptQuitsInEveryThreadingMode)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0')
        << "This test needs an X server: DISPLAY is not set. Run it through scripts/with-xserver.sh (make test does).";
    SampleGameOptions options;
    options.withScripts = true;
    // The device-event plug-in turns on the context's debug output as the device comes up and
    // writes down every GL error the driver reports, wherever it is raised.
    options.preloadedPlugins = {"QueltDeviceEventTestPlugin"};
    ASSERT_NO_FATAL_FAILURE(WriteGame("QueltPlayer_Data", options));
    ASSERT_EQ(mkdir(Path("QueltPlayer_Data/Plugins").c_str(), 0755), 0);
    {
        std::ifstream plugin(TestProgramPath("libQueltDeviceEventTestPlugin.so"), std::ios::binary);
        ASSERT_TRUE(plugin.good()) << "the device-event test plug-in is not built";
        std::ofstream copy(Path("QueltPlayer_Data/Plugins/libQueltDeviceEventTestPlugin.so"), std::ios::binary);
        copy << plugin.rdbuf();
    }

    const struct
    {
        const char* name;
        const char* threading;
        /// The client line the log must hold, or null when it must hold none.
        const char* clientLine;
        /// Whether the graphics worker thread runs; the default mode's choice is the player's.
        std::optional<bool> workerThread;
    } cases[] = {
        {"default", nullptr, nullptr, std::nullopt},
        {"direct", "-force-gfx-direct", nullptr, false},
        {"multi-threaded", "-force-gfx-mt", "GfxDevice: creating device client; threaded=1\n", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string glErrors = std::string(c.name) + ".glerrors";
        m_ExtraEnvironment = {std::string("DISPLAY=") + display, "LIBGL_ALWAYS_SOFTWARE=1", "QUELT_GL_ERROR_LOG=" + Path(glErrors)};
        const std::string logName = std::string(c.name) + ".log";
        std::vector<std::string> arguments = {"-force-glcore45", "-screen-width", "640", "-screen-height", "480", "-logfile", Path(logName)};
        if (c.threading != nullptr)
            arguments.push_back(c.threading);
        const pid_t player = Start("QueltPlayer", arguments, c.name);
        // The worker is looked for while the game runs: its script ends the run by itself.
        bool sawWorker = false;
        int status = kPlayerProgramTimedOut;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (std::chrono::steady_clock::now() < deadline)
        {
            const std::vector<std::string> threads = ThreadNamesOf(player);
            sawWorker |= std::any_of(threads.begin(), threads.end(),
                [](const std::string& name) { return name.rfind("QueltGfxDeviceW", 0) == 0; });
            status = Wait(player, 0.02);
            if (status != kPlayerProgramTimedOut)
                break;
        }
        const std::string log = Read(logName);
        EXPECT_EQ(0, status) << log << Read(c.name);
        if (c.workerThread.has_value())
        {
            EXPECT_EQ(*c.workerThread, sawWorker);
        }

        EXPECT_NE(log.find("Forcing GfxDevice: OpenGL Core\n"), std::string::npos) << log;
        const size_t renderer = log.find("Renderer: ");
        const size_t version = log.find("Version:  ", renderer);
        const size_t device = log.find("OPENGL LOG: Creating OpenGL 4.5 graphics device ; Context level  <OpenGL 4.5> ; Context handle ");
        EXPECT_NE(renderer, std::string::npos) << log;
        EXPECT_NE(version, std::string::npos) << log;
        EXPECT_NE(device, std::string::npos) << log;
        EXPECT_LT(version, device) << log;
        if (c.clientLine != nullptr)
        {
            EXPECT_NE(log.find(c.clientLine), std::string::npos) << log;
        }
        else if (c.threading != nullptr)
        {
            EXPECT_EQ(log.find("GfxDevice: creating device client"), std::string::npos) << log;
        }

        // The game went through its frames to the script's quit.
        const std::vector<std::string> lines = PlayerProgramLogLines(log);
        const auto updates = std::count_if(lines.begin(), lines.end(), [](const std::string& line) { return line.rfind("Player.Update ", 0) == 0; });
        EXPECT_GE(updates, 10) << log;
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) { return line.rfind("Player quits after ", 0) == 0; }))
            << log;
        for (const char* error : {"OPENGL NATIVE PLUG-IN ERROR", "OPENGL DEBUG", "GL_INVALID_", "GL_OUT_OF_MEMORY", "GLContext: failed to activate"})
            EXPECT_EQ(log.find(error), std::string::npos) << error << "\n" << log;
        // The driver's debug output was on from the device's start and reported no error at all.
        EXPECT_EQ(Read(glErrors), "debug output on\n");
    }
}

namespace
{
// The lines a run of the device-event plug-in wrote, in order.
std::vector<std::string> DeviceEventLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}
} // namespace

// The scripted game on the Vulkan device (and, as the plug-in's own control, on OpenGL core) in
// each way the player drives it, with the validation layer on through the environment and the
// caches in the scratch folder. A native plug-in of the game hears the device come up and go down.
TEST_F(PlayerProgramTest, TheScriptedGameRunsOnTheVulkanDeviceAndAPluginHearsItComeAndGo)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0')
        << "This test needs an X server: DISPLAY is not set. Run it through scripts/with-xserver.sh (make test does).";
    ASSERT_EQ(mkdir(Path("cache").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(Path("tmp").c_str(), 0755), 0);
    SampleGameOptions options;
    options.withScripts = true;
    options.preloadedPlugins = {"QueltDeviceEventTestPlugin"};
    ASSERT_NO_FATAL_FAILURE(WriteGame("QueltPlayer_Data", options));
    ASSERT_EQ(mkdir(Path("QueltPlayer_Data/Plugins").c_str(), 0755), 0);
    {
        std::ifstream plugin(TestProgramPath("libQueltDeviceEventTestPlugin.so"), std::ios::binary);
        ASSERT_TRUE(plugin.good()) << "the device-event test plug-in is not built";
        std::ofstream copy(Path("QueltPlayer_Data/Plugins/libQueltDeviceEventTestPlugin.so"), std::ios::binary);
        copy << plugin.rdbuf();
    }

    const struct
    {
        const char* name;
        std::vector<std::string> arguments;
        int renderer;
    } cases[] = {
        {"glcore", {"-force-glcore45"}, 17},
        {"vulkan", {"-force-vulkan"}, 21},
        {"vulkan-native-jobs", {"-force-vulkan", "-force-gfx-jobs", "native"}, 21},
        {"vulkan-mt", {"-force-vulkan", "-force-gfx-mt"}, 21},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string events = Path(std::string(c.name) + ".events");
        m_ExtraEnvironment = {std::string("DISPLAY=") + display, "LIBGL_ALWAYS_SOFTWARE=1", "XDG_CACHE_HOME=" + Path("cache"),
            "TMPDIR=" + Path("tmp"), "QUELT_DEVICE_EVENT_LOG=" + events, "VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation",
            "VK_LAYER_ENABLES=VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT"};
        const std::string logName = std::string(c.name) + ".log";
        std::vector<std::string> arguments = c.arguments;
        for (const char* argument : {"-screen-width", "640", "-screen-height", "480", "-logfile"})
            arguments.push_back(argument);
        arguments.push_back(Path(logName));
        const int status = Wait(Start("QueltPlayer", arguments, c.name), 90.0);
        const std::string log = Read(logName);
        const std::string output = Read(c.name);
        EXPECT_EQ(status, 0) << log << output;

        // The device came up once and went down once, for the renderer asked for, heard both ways.
        const std::string renderer = std::to_string(c.renderer);
        const std::vector<std::string> heard = DeviceEventLines(Read(std::string(c.name) + ".events"));
        for (const std::string& expected : {"callback 0 " + renderer, "device 0 " + renderer, "callback 1 " + renderer})
            EXPECT_EQ(std::count(heard.begin(), heard.end(), expected), 1) << expected << "\n" << Read(std::string(c.name) + ".events");
        const auto up = std::find(heard.begin(), heard.end(), "callback 0 " + renderer);
        const auto down = std::find(heard.begin(), heard.end(), "callback 1 " + renderer);
        EXPECT_LT(up, down);
        // The layer prints what it finds to the output when no messenger listens.
        for (const char* message : {"Validation Error", "Validation Warning", "VUID-", "SYNC-HAZARD"})
            EXPECT_EQ(output.find(message), std::string::npos) << message << "\n" << output;
        if (c.renderer != 21)
            continue;
        const std::string cache = Path("cache");
        for (const std::string& line : {std::string("Vulkan detection: 2\n"), std::string("Vulkan renderer=["),
                 std::string("Vulkan API version "), std::string("InitializeOrResetSwapChain 640x480 samples=1\n"),
                 std::string("Vulkan: default RenderTexture HDR format: "), std::string("Vulkan PSO: cache data not found [path=" + cache),
                 std::string("Vulkan PSO: No pipeline cache data available, skipping save to disk size[32]")})
            EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
        const size_t cachePath = log.find("Vulkan PSO: cache data not found [path=");
        if (cachePath != std::string::npos)
        {
            EXPECT_NE(log.substr(cachePath, log.find('\n', cachePath) - cachePath).find("/vulkan_pso_cache.bin]"), std::string::npos) << log;
        }
        EXPECT_EQ(log.find("VULKAN DEBUG:"), std::string::npos) << log;
    }
}

namespace
{
// The size of an xwd dump and how many of its pixels hold `rgb` (0xRRGGBB) in their low 24 bits.
struct PlayerWindowDump
{
    uint32_t width = 0;
    uint32_t height = 0;
    size_t pixelsOfColour = 0;
};

PlayerWindowDump PlayerCountDumpPixels(const std::string& dump, uint32_t rgb)
{
    PlayerWindowDump result;
    if (dump.size() < 100)
        return result;
    const uint32_t headerSize = PlayerProgramDumpField(dump, 0);
    const uint32_t msbFirst = PlayerProgramDumpField(dump, 7);
    const uint32_t bitsPerPixel = PlayerProgramDumpField(dump, 11);
    const uint32_t bytesPerLine = PlayerProgramDumpField(dump, 12);
    const uint32_t colorCount = PlayerProgramDumpField(dump, 19);
    const uint32_t width = PlayerProgramDumpField(dump, 4);
    const uint32_t height = PlayerProgramDumpField(dump, 5);
    const size_t start = size_t(headerSize) + size_t(colorCount) * 12;
    if (bitsPerPixel != 32 || bytesPerLine == 0 || bytesPerLine < uint64_t(width) * 4 || start > dump.size() ||
        (dump.size() - start) / bytesPerLine < height)
        return result;
    result.width = width;
    result.height = height;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(dump.data()) + start;
    for (uint32_t y = 0; y < height; ++y)
    {
        for (uint32_t x = 0; x < width; ++x)
        {
            const unsigned char* p = bytes + size_t(y) * bytesPerLine + size_t(x) * 4;
            const uint32_t value = msbFirst != 0 ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                                                 : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
            result.pixelsOfColour += (value & 0xFFFFFFu) == rgb ? 1 : 0;
        }
    }
    return result;
}
} // namespace

// The window system resizes the Vulkan player's window (lavapipe never answers out of date for
// it): the player rebuilds its swap chain at the new size and presents whole frames of it. What
// the frames hold is not compared: nothing draws yet, so an image is whatever its memory held.
// The window's background shows instead whether the player presented since the resize, because
// the server paints it over contents a resize loses, and a present of the old size leaves a band.
TEST_F(PlayerProgramTest, AVulkanWindowResizedByTheWindowSystemIsPresentedWholeAtTheNewSize)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0')
        << "This test needs an X server: DISPLAY is not set. Run it through scripts/with-xserver.sh (make test does).";
    ASSERT_EQ(mkdir(Path("cache").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(Path("tmp").c_str(), 0755), 0);
    m_ExtraEnvironment = {std::string("DISPLAY=") + display, "LIBGL_ALWAYS_SOFTWARE=1", "XDG_CACHE_HOME=" + Path("cache"),
        "TMPDIR=" + Path("tmp"), "VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation"};
    SampleGameOptions options;
    options.resizableWindow = true;
    // A game that pauses without the focus stops presenting, whatever its swap chain does.
    options.runInBackground = true;
    ASSERT_NO_FATAL_FAILURE(WriteGame("QueltPlayer_Data", options));
    TestXServer server(display);
    ASSERT_TRUE(server.IsOpen()) << "cannot open the X display " << display;

    const pid_t player = Start("QueltPlayer",
        {"-force-vulkan", "-screen-fullscreen", "0", "-screen-width", "640", "-screen-height", "480", "-logfile",
            Path("resized.log")},
        "resized");
    EXPECT_TRUE(WaitForText(player, "resized.log", "UnloadTime: ", 60.0)) << Read("resized.log") << Read("resized");
    unsigned long window = 0;
    EXPECT_TRUE(PollUntil([&] { return (window = server.FindWindowOfProcess(player)) != 0; })) << "no window of the player";
    ASSERT_NE(window, 0u);

    constexpr uint32_t kBackground = 0xFF00FF;
    const auto screenshot = [&] {
        const std::string command = "xwd -silent -id " + std::to_string(window) + " -out '" + Path("resized.xwd") + "' 2>/dev/null";
        return std::system(command.c_str()) == 0 ? PlayerCountDumpPixels(Read("resized.xwd"), kBackground) : PlayerWindowDump();
    };
    server.PaintWindowBackground(window, kBackground);
    server.ResizeWindow(window, 800, 600);
    EXPECT_TRUE(WaitForText(player, "resized.log", "InitializeOrResetSwapChain 800x600 samples=1\n", 60.0)) << Read("resized.log");
    PlayerWindowDump frame;
    const bool presented = PollUntil([&] {
        frame = screenshot();
        return frame.width == 800 && frame.height == 600 && frame.pixelsOfColour == 0;
    });
    EXPECT_TRUE(presented) << "the window at " << frame.width << "x" << frame.height << " still shows its background in "
                           << frame.pixelsOfColour << " pixels";

    ASSERT_EQ(kill(player, SIGTERM), 0);
    EXPECT_EQ(Wait(player, 60.0), 0) << Read("resized.log") << Read("resized");
    const std::string log = Read("resized.log");
    EXPECT_NE(log.find("InitializeOrResetSwapChain 640x480 samples=1\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("VULKAN DEBUG:"), std::string::npos) << log;
    for (const char* message : {"Validation Error", "Validation Warning", "VUID-"})
        EXPECT_EQ(Read("resized").find(message), std::string::npos) << message << "\n" << Read("resized");
}

// The splash screen holds the first scene back: its background fills the window from its first
// frame for the sequence's 4.5 seconds (two logo entries of two seconds and the half-second fade)
// before the first scene's scripts see their first frame. The engine logo covers a small box in the
// middle of the window once it has faded in, so the background is seen when it fills nearly all of it.
TEST_F(PlayerProgramTest, TheSplashBackgroundShowsForItsTwoAndAHalfSecondsBeforeTheFirstScenesFrame)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0')
        << "This test needs an X server: DISPLAY is not set. Run it through scripts/with-xserver.sh (make test does).";
    m_ExtraEnvironment = {std::string("DISPLAY=") + display, "LIBGL_ALWAYS_SOFTWARE=1"};
    SampleGameOptions options;
    options.splashScreen = true;
    options.withScripts = true;
    // The game runs its frames, and quits through its script, while another window has the focus.
    options.runInBackground = true;
    ASSERT_NO_FATAL_FAILURE(WriteGame("QueltPlayer_Data", options));
    TestXServer server(display);
    ASSERT_TRUE(server.IsOpen()) << "cannot open the X display " << display;

    const pid_t player = Start("QueltPlayer",
        {"-force-glcore45", "-screen-fullscreen", "0", "-screen-width", "640", "-screen-height", "480", "-logfile", Path("splash.log")},
        "splash");
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> backgroundSeen, firstSceneFrame;
    unsigned long window = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (!firstSceneFrame.has_value() && Clock::now() < deadline && IsRunning(player))
    {
        if (Read("splash.log").find("Player.Update 1 frame") != std::string::npos)
        {
            firstSceneFrame = Clock::now();
            break;
        }
        if (window == 0)
            window = server.FindWindowOfProcess(player);
        if (window != 0 && !backgroundSeen.has_value())
        {
            const std::string command = "xwd -silent -id " + std::to_string(window) + " -out '" + Path("splash.xwd") + "' 2>/dev/null";
            const PlayerWindowDump dump =
                std::system(command.c_str()) == 0 ? PlayerCountDumpPixels(Read("splash.xwd"), options.splashBackground) : PlayerWindowDump();
            if (dump.width == 640 && dump.height == 480 && dump.pixelsOfColour >= size_t(640) * 480 * 9 / 10)
                backgroundSeen = Clock::now();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(backgroundSeen.has_value()) << "the window never showed the splash background\n" << Read("splash.log");
    ASSERT_TRUE(firstSceneFrame.has_value()) << "the first scene ran no frame\n" << Read("splash.log") << Read("splash");
    // The background is seen a poll after its first frame and the scene's frame a poll after it ran,
    // so the gap is the sequence's 4.5 seconds less the first screenshot's delay (a busy machine's
    // slack is left); a sequence of its fade alone would leave half a second.
    const double shown = std::chrono::duration<double>(*firstSceneFrame - *backgroundSeen).count();
    EXPECT_GE(shown, 1.5) << Read("splash.log");
    EXPECT_LT(shown, 20.0) << Read("splash.log");
    EXPECT_EQ(Wait(player, 60.0), 0) << Read("splash.log") << Read("splash");
}
