/*
 * Copies environment values into owned strings, so callers hold no pointer into the environment
 * that a later setenv could invalidate; a null name reads as unset.
 */
#include "Runtime/Core/Logging/LogEnvironment.h"

#include <cstdlib>

#include "Runtime/Memory/Containers/String.h"

core::string GetEnvironmentVariableString(const char* name)
{
    const char* value = name != nullptr ? std::getenv(name) : nullptr;
    return core::string(value != nullptr ? value : "", kMemString);
}

core::string GetLogFilePathFromEnvironment()
{
    return GetEnvironmentVariableString("QUELT_LOG_FILE");
}

core::string GetCleanedLogFilePathFromEnvironment()
{
    return GetEnvironmentVariableString("QUELT_CLEANED_LOG_FILE");
}
