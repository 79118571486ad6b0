#pragma once
// Short forms of ReportLogEntry for the engine's own messages. The common ones take the caller's
// file and line; ReportFixedPlace is for messages whose output must carry no place, or a fixed one,
// because their layout is part of what the log promises. Any thread.
#include <cstdint>
#include <source_location>

/// Reports `message` as an error at the caller's file and line.
void ReportError(const char* message, std::source_location where = std::source_location::current());
/// Reports `message` as a warning at the caller's file and line.
void ReportWarning(const char* message, std::source_location where = std::source_location::current());
/// Reports `message` as a plain log message at the caller's file and line.
void ReportMessage(const char* message, std::source_location where = std::source_location::current());
/// Reports `message` as an internal error (the engine's own failure) at the caller's file and line.
void ReportInternalError(const char* message, std::source_location where = std::source_location::current());
/// Reports `message` with the mode bits (LogMode) and exactly the given place: the empty file and
/// line 0 when the message concerns no place.
void ReportFixedPlace(const char* message, uint32_t mode, const char* file = "", int32_t line = 0,
    int32_t instanceID = 0);
