#pragma once
// The archive code's error reports: fixed messages without a place, as the log promises them.
#include "Runtime/Memory/Containers/StringFwd.h"

/// Reports the message as an error log entry with no file and line.
void ReportArchiveError(const core::string& message);
/// Reports the format with the path as its one "%s".
void ReportArchiveErrorWithPath(const char* format, const char* path);
