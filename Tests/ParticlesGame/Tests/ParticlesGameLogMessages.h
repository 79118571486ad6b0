#pragma once
// The messages of a particles game's player log other than the scripts' CHECK lines: the player
// logs each message followed by its "(Filename: ...)" line, and a log holds nothing else the
// tests let pass.
#include <sstream>
#include <string>
#include <vector>

#include "Tests/ParticlesGame/ParticlesGameTable.h"

inline std::vector<std::string> ParticlesGameOtherMessages(const std::string& log)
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
        if (message.rfind(kParticlesGameLogPrefix, 0) != 0)
            messages.push_back(message);
        message.clear();
    }
    return messages;
}
