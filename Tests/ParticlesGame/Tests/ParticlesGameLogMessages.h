#pragma once
// The messages of a player's log, in order: each message ends with its "(Filename: ...)" line,
// and its text is the last non-blank line before that one.
#include <sstream>
#include <string>
#include <vector>

#include "Tests/ParticlesGame/ParticlesGameTable.h"

inline std::vector<std::string> ParticlesGameLogMessages(const std::string& log)
{
    std::vector<std::string> messages;
    std::istringstream lines(log);
    std::string message;
    for (std::string line; std::getline(lines, line);)
    {
        if (line.rfind("(Filename: ", 0) != 0)
        {
            if (line != " " && !line.empty())
                message = line;
            continue;
        }
        messages.push_back(message);
        message.clear();
    }
    return messages;
}

// Those other than the scripts' CHECK lines: a run's log holds nothing else the tests let pass.
inline std::vector<std::string> ParticlesGameOtherMessages(const std::string& log)
{
    std::vector<std::string> others;
    for (const std::string& message : ParticlesGameLogMessages(log))
    {
        if (message.rfind(kParticlesGameLogPrefix, 0) != 0)
            others.push_back(message);
    }
    return others;
}
