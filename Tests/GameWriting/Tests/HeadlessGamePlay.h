#pragma once
// Test helper: the build's player, headless (-batchmode -nographics), on a game the build wrote
// beside the test programs: a copy of the player in a scratch folder beside a link to the game's
// data folder (the player finds it by its own name), the per-user folders in the scratch folder,
// and the log read back. The records a game's scripts log start with the game's prefix, their
// fields separated by '|'.
//
//     const HeadlessGamePlay play = PlayHeadlessGame("NavigationGame/QueltPlayer_Data", "QueltNavigationGameRun", 240);
//     ASSERT_EQ(play.run.waitStatus, 0) << play.run.output << play.log;
//
// Test thread.
#include <sched.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Mono/Tests/ManagedRuntimeTestFolder.h"
#include "Tests/TestPaths.h"

struct HeadlessGamePlay
{
    ProgramRun run;
    std::string log;
};

/// `dataFolder` is the game's data folder under the test programs, `seconds` how long the player
/// may run, `launcher` words put before the player on its command line (PinToAllowedProcessors).
inline HeadlessGamePlay PlayHeadlessGame(const std::string& dataFolder, const std::string& scratchPrefix, int seconds,
    const std::string& launcher = "")
{
    HeadlessGamePlay play;
    ScratchFolder scratch(scratchPrefix);
    const std::string folder = scratch.Path();
    if (folder.empty())
        return play;
    const ProgramRun copy = RunCommandLine("cp '" + TestProgramPath("QueltPlayer") + "' '" + folder + "/QueltPlayer' && ln -s '" +
        TestProgramPath(dataFolder) + "' '" + folder + "/QueltPlayer_Data'");
    if (copy.waitStatus != 0)
    {
        play.run = copy;
        return play;
    }
    play.run = RunProgram("HOME='" + folder + "' XDG_CONFIG_HOME='" + folder + "' timeout " + std::to_string(seconds) + " " + launcher +
        "'" + folder + "/QueltPlayer' -batchmode -nographics -logfile '" + folder + "/out.log'");
    std::ifstream file(folder + "/out.log", std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    play.log = text.str();
    return play;
}

/// The launcher words that pin the player to the first `processors` processors this process may
/// run on ("taskset -c 3,5 "), or "" when it may run on fewer: a test is given some processors of
/// the machine, not necessarily the first ones.
inline std::string PinToAllowedProcessors(int processors)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (processors < 1 || sched_getaffinity(0, sizeof(allowed), &allowed) != 0 || CPU_COUNT(&allowed) < processors)
        return std::string();
    std::string list;
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < processors; ++cpu)
        if (CPU_ISSET(cpu, &allowed))
        {
            list += (taken++ == 0 ? "" : ",") + std::to_string(cpu);
        }
    return "taskset -c " + list + " ";
}

/// A logged record's fields.
inline std::vector<std::string> SplitGameRecordFields(const std::string& text)
{
    std::vector<std::string> fields;
    std::string field;
    std::istringstream stream(text);
    while (std::getline(stream, field, '|'))
        fields.push_back(field);
    return fields;
}
