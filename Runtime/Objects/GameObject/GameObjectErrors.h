#pragma once
// The GameObject's refusals: errors with the concerned object's instance ID as context (0 for
// none) and the caller's place. Main thread.
#include <cstdint>
#include <source_location>

/// Reports `message` as an error with `instanceID` as context.
void ReportGameObjectError(const char* message, int32_t instanceID,
    std::source_location where = std::source_location::current());
