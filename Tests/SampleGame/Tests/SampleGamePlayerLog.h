#pragma once
// Reading a player's log in the sample game's tests: the lines a script logged with a prefix, and
// the messages of engine code.
#include <sstream>
#include <string>
#include <vector>

inline std::vector<std::string> SampleGameLinesStartingWith(const std::string& text, const std::string& prefix)
{
    std::vector<std::string> found;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        if (line.rfind(prefix, 0) == 0)
            found.push_back(line);
    return found;
}

// The messages of engine code in a player log (the scripts' own logs left out), in order: each
// entry's text is the line before its " " and "(Filename: ...)" lines.
inline std::vector<std::string> SampleGameEngineMessages(const std::string& log)
{
    std::vector<std::string> messages;
    std::istringstream stream(log);
    std::string previous, line;
    std::string text;
    while (std::getline(stream, line))
    {
        if (line.rfind("(Filename: ", 0) == 0)
        {
            if (line.find("DebugBindings") == std::string::npos)
                messages.push_back(text);
            continue;
        }
        if (line != " ")
            text = line;
    }
    return messages;
}
