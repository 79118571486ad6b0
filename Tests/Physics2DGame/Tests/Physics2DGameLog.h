#pragma once
// Test helper: the 2D physics game's levels played by the build's player, headless, and their
// Player.log split into the recorders' lines ("step=STEP WHAT name=value ...") and every other
// message. Test thread.
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Tests/GameWriting/Tests/HeadlessGamePlay.h"

// One recorder line: its step, what it reports and its name=value fields.
struct Physics2DRecord
{
    int step = -1;
    std::string what;
    std::map<std::string, std::string> fields;
};

struct Physics2DPlay
{
    ProgramRun run;
    std::string log;
    std::string recordText;
    std::vector<Physics2DRecord> records;
    // What the log holds besides the recorder's lines, one entry per message.
    std::vector<std::string> otherMessages;
};

inline Physics2DRecord ParsePhysics2DRecord(const std::string& line)
{
    Physics2DRecord record;
    std::istringstream words(line);
    std::string word;
    words >> word;
    record.step = std::atoi(word.c_str() + std::string("step=").size());
    words >> record.what;
    while (words >> word)
    {
        const size_t equals = word.find('=');
        if (equals != std::string::npos)
            record.fields[word.substr(0, equals)] = word.substr(equals + 1);
    }
    return record;
}

/// Plays the level in `dataFolder` (under the test programs), `launcher` put before the player.
inline Physics2DPlay PlayPhysics2DLevel(const std::string& dataFolder, const std::string& scratchPrefix, int seconds,
    const std::string& launcher = "")
{
    Physics2DPlay play;
    const HeadlessGamePlay headless = PlayHeadlessGame(dataFolder, scratchPrefix, seconds, launcher);
    play.run = headless.run;
    play.log = headless.log;
    // Every message ends with its "(Filename: ...)" line; the recorder's come from the debug
    // bindings.
    std::istringstream lines(play.log);
    std::string message;
    for (std::string line; std::getline(lines, line);)
    {
        if (line.rfind("(Filename: ", 0) == 0)
        {
            if (message.rfind("step=", 0) == 0 && line.find("DebugBindings") != std::string::npos)
            {
                play.recordText += message + "\n";
                play.records.push_back(ParsePhysics2DRecord(message));
            }
            else
                play.otherMessages.push_back(message);
            message.clear();
        }
        else if (line != " " && !line.empty())
            message = line;
    }
    return play;
}

inline float Physics2DFieldNumber(const Physics2DRecord& record, const char* name)
{
    const auto found = record.fields.find(name);
    return found != record.fields.end() ? std::strtof(found->second.c_str(), nullptr) : std::nanf("");
}
