#pragma once
// The state-trace sub-command of the animation check program.
#include <string>

/// Reads a text clip of the clip-sample form and gives its first and last key times.
bool ReadTextClipTimes(const char* path, float& start, float& stop);
/// Steps a text controller at 1/30 s under a parameter script, printing one line per frame; 0 on
/// success, 1 with a message on stderr when a file cannot be read or names something unknown.
int StateTrace(const char* controllerPath, const char* scriptPath);
