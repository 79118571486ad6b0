// The headless check harness: the player runs a written game whose first scene holds one script,
// the check runner of the binding check assembly, which runs every check group against the real
// bindings, logs one PASS (or FAIL) line per group and quits the game.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "artifacts/generated/common/runtime/Tests/CheckBundleWriter.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestFolder.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Tests/SampleGame/SampleGame.h"
#include "Tests/TestPaths.h"

namespace
{
// The groups of the families built so far; every group the runner reports must pass either way.
const char* const kExpectedCheckGroups[] = {"AnimationCurve", "Behaviour", "Debug", "GameObject", "Gradient", "LineUtility",
    "Math", "Object", "Profiler", "Random", "ScriptingRuntime", "SortingLayer", "TextAsset", "Time", "Transform",
    // Asset bundles, caching, scenes, resources and asynchronous operations.
    "AssetBundle", "AsyncOperation", "Caching", "ColorUtility", "Resources", "SceneManager"};

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix)
{
    std::vector<std::string> found;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        if (line.rfind(prefix, 0) == 0)
            found.push_back(line);
    return found;
}

class BindingCheckHarness : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        if (!FileSystemExists())
        {
            CreateFileSystem();
            m_MadeFileSystem = true;
        }
    }

    void TearDown() override
    {
        if (m_MadeFileSystem)
            DestroyFileSystem();
    }

    bool m_MadeFileSystem = false;
};

TEST_F(BindingCheckHarness, EveryCheckGroupPassesInTheHeadlessPlayerWhichQuitsThroughTheScript)
{
    ScratchFolder scratch("QueltBindingChecks");
    ASSERT_FALSE(scratch.Path().empty());
    const std::string folder = scratch.Path();
    ASSERT_EQ(mkdir((folder + "/home").c_str(), 0755), 0);

    SampleGameOptions options;
    options.withScripts = true;
    options.scriptAssembly = TestProgramPath("BindingChecks/QueltBindingChecks.dll");
    options.scriptClasses = {"BindingCheckRunner"};
    // What the asset-bundle and resource checks load: the resource index's assets (their texts
    // are the checks' own) and a bundle beside the player.
    options.resources = {{"checks/greeting", "hello from the resources"}, {"checks/prefab", "", true},
        {"checks/sub/other", "below a folder"}, {"checksextra/outside", "beside the folder"}};
    ASSERT_TRUE(WriteCheckBundle(folder + "/checks.bundle", "checks", "assets/checks/hello.txt", "hello from a bundle"));
    std::string error;
    ASSERT_TRUE(WriteSampleGame(folder + "/QueltPlayer_Data", options, &error)) << error;

    // The player finds its data folder by its own name, so it runs from a copy beside the game.
    const ProgramRun copy = RunCommandLine("cp '" + TestProgramPath("QueltPlayer") + "' '" + folder + "/QueltPlayer'");
    ASSERT_EQ(copy.waitStatus, 0) << copy.output;
    const ProgramRun run = RunProgram("cd '" + folder + "' && HOME='" + folder + "/home' XDG_CONFIG_HOME='" + folder +
        "/home' XDG_CACHE_HOME='" + folder + "/home/cache' timeout 120 ./QueltPlayer -batchmode -nographics -logfile out.log");
    const std::string log = ReadWholeFile(folder + "/out.log");
    ASSERT_EQ(run.waitStatus, 0) << run.output << log;

    const std::vector<std::string> passed = LinesStartingWith(log, "PASS ");
    EXPECT_EQ(LinesStartingWith(log, "FAIL "), std::vector<std::string>()) << log;
    for (const char* group : kExpectedCheckGroups)
        EXPECT_EQ(std::count(passed.begin(), passed.end(), std::string("PASS ") + group), 1) << group << "\n" << log;
    // The refusals that log instead of raising, each once per run of its check.
    EXPECT_EQ(LinesStartingWith(log, "A game object can only be in one layer. The layer needs to be in the range [0...31]").size(), 1u)
        << log;
    EXPECT_EQ(LinesStartingWith(log, "Changing desired transform hierarchy capacity (1) to the current transform count (2)").size(), 1u)
        << log;
    EXPECT_EQ(LinesStartingWith(log, "AddComponent with MonoBehaviour is not allowed. Create a class that derives from MonoBehaviour "
        "and add it instead.").size(), 1u) << log;
    EXPECT_EQ(LinesStartingWith(log, "AddComponent asking for \"String\" which is not a Quelt engine type.").size(), 1u) << log;
    struct LoggedRefusal
    {
        const char* text;
        size_t count;
    };
    const LoggedRefusal refusals[] = {
        {"Time.timeScale is out of range. Needs to be between 0 and 100.", 3},
        {"Look rotation viewing vector is zero", 1},
        {"Profiler is not supported in this build", 3},
        {"Max number of color keys is 8 (given 9)", 1},
        {"SetKeys: Invalid input ColorKey array", 2},
        {"Cache expiration may not be higher then 12960000", 2},
        {"Cannot remove the default cache.", 1},
        {"Priority can't be set to negative value", 2},
    };
    for (const LoggedRefusal& refusal : refusals)
        EXPECT_EQ(LinesStartingWith(log, refusal.text).size(), refusal.count) << refusal.text << "\n" << log;
    // A script's entry, from any thread, is placed at the log binding's own place.
    const std::string workerEntry = "DebugChecks: logged from a worker thread\n";
    const size_t worker = log.find(workerEntry);
    ASSERT_NE(worker, std::string::npos) << log;
    const std::string place = "(Filename: artifacts/generated/common/runtime/DebugBindings.gen Line: 51)";
    const size_t placed = log.find(place, worker);
    ASSERT_NE(placed, std::string::npos) << log.substr(worker, 200);
    EXPECT_EQ(log.substr(worker + workerEntry.size(), placed - worker - workerEntry.size()).find_first_not_of(" \n"), std::string::npos)
        << "the entry's place follows its text: " << log.substr(worker, 200);
    const std::vector<std::string> done = LinesStartingWith(log, "Binding checks done: ");
    ASSERT_EQ(done.size(), 1u) << log;
    EXPECT_EQ(done[0], "Binding checks done: " + std::to_string(passed.size()) + " groups") << log;
}
} // namespace
