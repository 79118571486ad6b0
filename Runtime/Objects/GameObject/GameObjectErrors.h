#pragma once
// The GameObject's refusals: errors with the concerned object's instance ID as context (0 for
// none). They carry no source place, so the log shows each one exactly as its fixed text reads.
// Main thread.
#include <cstdint>

/// Reports `message` as an error with `instanceID` as context, with no file and line 0.
void ReportGameObjectError(const char* message, int32_t instanceID);
