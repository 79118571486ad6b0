#pragma once
// One captured exception as the crash-report endpoint receives it, and the key that tells a
// repetition from a new exception. The members are written in their declared order:
//
//     {"project_id":"p","deviceid":"d","clouduserid":"","sdk_ver":"q1.0","platformid":13,
//      "sessionid":7,"message":"...","stack_trace":"...","version":"","build_guid":"","os":"",
//      "cpu":"","gfx":"","counter":1}
#include <cstddef>
#include <cstdint>
#include <utility>

#include "Runtime/Memory/Containers/String.h"

/// The longest message and stack trace a report carries: longer ones are cut byte-wise.
inline constexpr size_t kCrashReportMessageLimit = 255;
inline constexpr size_t kCrashReportStackTraceLimit = 65535;
/// How much of each text tells two exceptions apart.
inline constexpr size_t kCrashReportKeyMessageBytes = 255;
inline constexpr size_t kCrashReportKeyStackTraceBytes = 4096;

/// (message hash, stack-trace hash), ordered by the first and then the second.
using CrashReportKey = std::pair<uint64_t, uint64_t>;

CrashReportKey ComputeCrashReportKey(const char* message, size_t messageLength, const char* stackTrace, size_t stackTraceLength);

struct CrashReport
{
    core::string project_id;
    core::string deviceid;
    core::string clouduserid;
    core::string sdk_ver;
    uint32_t platformid = 0;
    uint64_t sessionid = 0;
    core::string message;
    core::string stack_trace;
    core::string version;
    core::string build_guid;
    core::string os;
    core::string cpu;
    core::string gfx;
    /// Occurrences not posted yet.
    uint32_t counter = 1;

    /// Compact JSON text of every member in order.
    core::string ToJson() const;
};

/// A report of this exception with the device's, the build's and the session's facts as they
/// are now; the texts are cut to their limits.
CrashReport BuildCrashReport(const core::string& projectId, uint64_t sessionId, const char* message, size_t messageLength,
    const char* stackTrace, size_t stackTraceLength);
