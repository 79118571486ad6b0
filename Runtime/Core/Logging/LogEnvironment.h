#pragma once
// Environment variables that name log files. The player's start-up does not consult them (its log
// files come from the command line alone); tools and tests may. Any thread.
#include "Runtime/Memory/Containers/StringFwd.h"

/// The value of an environment variable (label String); unset and empty both give the empty string.
core::string GetEnvironmentVariableString(const char* name);
/// The value of QUELT_LOG_FILE.
core::string GetLogFilePathFromEnvironment();
/// The value of QUELT_CLEANED_LOG_FILE.
core::string GetCleanedLogFilePathFromEnvironment();
