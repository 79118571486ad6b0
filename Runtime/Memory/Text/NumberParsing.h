#pragma once
// Decimal number tests and conversions of C texts. Configuration values, command-line options
// and stored texts pass through here, so malformed text yields 0 rather than a report.
// Pure functions: any thread.
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/Containers/String.h"

/// True when the length bytes at text are a decimal number: digits, a sign only as the first
/// byte, at most one '.' or ',' in all, at least one digit. Embedded NUL bytes make it false.
bool IsNumber(const char* text, size_t length);
/// IsNumber of a C text (null or empty is not a number).
bool IsNumber(const char* text);
/// IsNumber of the string's bytes (all of them, up to its length).
bool IsNumber(const core::string& text);

/// The text as strtol in base 10 would read it, cut to its low 32 bits (larger values wrap).
int32_t StringToInt(const char* text);
/// The text as strtoul in base 10 would read it, cut to its low 32 bits.
uint32_t StringToUnsignedInt(const char* text);
/// The text as strtoll in base 10 would read it (out-of-range values saturate).
int64_t StringToInt64(const char* text);
/// The text as strtoull in base 10 would read it (out-of-range values saturate).
uint64_t StringToUInt64(const char* text);
