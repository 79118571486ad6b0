#pragma once
// The kept path of the current log file: a heap copy (memory label Log) of the last path the log
// was switched to, null while none is kept. Only the text is stored here; opening and closing the
// file belong to the log output. Any thread: a mutex guards the copy.
#include "Runtime/Memory/Containers/String.h"

/// Replaces the kept path with a copy of `path`; null clears it.
void SetLogFilePathText(const char* path);
/// Replaces the kept path with a copy of `path` (up to its first zero byte).
void SetLogFilePathText(const core::string& path);
/// Frees the kept path.
void ClearLogFilePath();
/// True while a path is kept.
bool HasLogFilePath();
/// A copy of the kept path, or the empty string when none is kept.
core::string GetLogFilePath();
