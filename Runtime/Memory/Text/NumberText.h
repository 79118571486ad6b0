#pragma once
// Numbers as text: the fixed printf forms the engine prints numbers with, the byte counts of the
// memory reports, and a small float reader without exponents. Results are new strings under
// label String unless stated; a number is printed into a 255-byte stack buffer. Any thread.
#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/Containers/StringFwd.h"

/// "%i".
core::string IntToString(int32_t value);
/// "%u".
core::string UnsignedIntToString(uint32_t value);
/// "%lli".
core::string Int64ToString(int64_t value);
/// "%llu".
core::string UInt64ToString(uint64_t value);
/// "%f" (six decimals).
core::string DoubleToString(double value);
/// "NaN", "-Infinity" or "Infinity" beyond the finite floats, else `format` applied to the value
/// widened to double.
core::string FloatToString(const char* format, float value);

/// Reads [+|-]digits[.digits] with no exponent and no whitespace; stops at the first character
/// that does not fit. `consumed`, when not null, receives the characters read (sign and '.' count).
float SimpleStringToFloat(const char* text, int* consumed);

/// A byte count for reports: "Unknown" below 0, else B, KB, MB or GB. All but "Unknown" come
/// under label TempAlloc, so the result is dropped on the calling thread within the frame.
core::string FormatBytes(int64_t size);
