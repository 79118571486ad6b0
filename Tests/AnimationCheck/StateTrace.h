#pragma once
// The state-trace sub-command of the animation check program, and the readers of its text
// controller and parameter script, which the animator-run sub-command shares.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Animation/StateMachine/Tests/ControllerBuilder.h"

class ControllerDriver;

struct TextController
{
    ControllerBuild build;
    std::vector<std::string> stateNames;
    /// The clip files the states name, in first-use order (the clip indices of the build).
    std::vector<std::string> clipPaths;
    std::map<std::string, uint32_t> parameterTypes;
};

struct ScriptEntry
{
    int frame;
    std::string name;
    std::string value;
    bool trigger;
};

/// The CRC-32 of a name, as the controller's ids are made.
uint32_t NameId(const std::string& name);
/// Reads a text controller; false with "state-trace: line N: ..." on stderr.
bool ReadTextController(const char* path, TextController& controller);
/// Reads "f=N NAME=VALUE" and "f=N trigger NAME" lines.
bool ReadParameterScript(const char* path, std::vector<ScriptEntry>& entries);
/// Sets the entry's parameter on the driver; false for an unknown or mistyped one.
bool ApplyParameter(ControllerDriver& driver, const TextController& controller, const ScriptEntry& entry);

/// Reads a text clip of the clip-sample form and gives its first and last key times.
bool ReadTextClipTimes(const char* path, float& start, float& stop);
/// Steps a text controller at 1/30 s under a parameter script, printing one line per frame; 0 on
/// success, 1 with a message on stderr when a file cannot be read or names something unknown.
int StateTrace(const char* controllerPath, const char* scriptPath);
