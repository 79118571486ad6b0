/*
 * Renders numbers and byte sizes as text and reads simple decimals back. The number printers share
 * one template that formats into a small stack buffer; the float form first picks out values that
 * need fixed words, and byte sizes go through FormatStringTemp instead. The float reader works by
 * hand, without the C library.
 */
#include "Runtime/Memory/Text/NumberText.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"

namespace
{
constexpr size_t kNumberTextBufferSize = 255;

// Prints one number with the format and turns the (possibly cut) text into a String-labelled string.
template<typename T>
core::string NumberTextPrint(const char* format, T value)
{
    // Holds 254 characters and the NUL. "%f" of the largest double needs 316, so that text is cut.
    char buffer[kNumberTextBufferSize];
    int length = snprintf(buffer, sizeof(buffer), format, value);
    if (length < 0)
        length = 0;
    if (static_cast<size_t>(length) >= sizeof(buffer))
        length = static_cast<int>(sizeof(buffer) - 1);
    return core::string(buffer, static_cast<size_t>(length), kMemString);
}
}

core::string IntToString(int32_t value)
{
    return NumberTextPrint("%i", value);
}

core::string UnsignedIntToString(uint32_t value)
{
    return NumberTextPrint("%u", value);
}

core::string Int64ToString(int64_t value)
{
    // int64_t may be long or long long depending on the platform; the cast makes the argument
    // match "%lli".
    return NumberTextPrint("%lli", static_cast<long long>(value));
}

core::string UInt64ToString(uint64_t value)
{
    return NumberTextPrint("%llu", static_cast<unsigned long long>(value));
}

core::string DoubleToString(double value)
{
    return NumberTextPrint("%f", value);
}

core::string FloatToString(const char* format, float value)
{
    // Tested first because NaN compares false with everything and would slip past both range
    // checks.
    if (std::isnan(value))
        return core::string("NaN", kMemString);
    if (value < -FLT_MAX)
        return core::string("-Infinity", kMemString);
    if (value > FLT_MAX)
        return core::string("Infinity", kMemString);
    // The format must contain exactly one conversion, and it must take a double.
    return NumberTextPrint(format, static_cast<double>(value));
}

// Reads an optional sign, digits and a fraction; no leading spaces, no exponent. "-12.5x" gives
// -12.5 with 5 consumed, "1e3" gives 1 with 1 consumed. `text` must not be null.
float SimpleStringToFloat(const char* text, int* consumed)
{
    const char* cursor = text;
    bool negative = false;
    if (*cursor == '+' || *cursor == '-')
    {
        negative = *cursor == '-';
        ++cursor;
    }
    double value = 0.0;
    while (*cursor >= '0' && *cursor <= '9')
    {
        value = value * 10.0 + (*cursor - '0');
        ++cursor;
    }
    if (*cursor == '.')
    {
        ++cursor;
        // Weight of the next fraction digit: "0.25" adds 2 × 0.1, then 5 × 0.01.
        double weight = 0.1;
        while (*cursor >= '0' && *cursor <= '9')
        {
            value += (*cursor - '0') * weight;
            weight *= 0.1;
            ++cursor;
        }
    }
    if (negative)
        value = -value;
    if (consumed != nullptr)
        *consumed = static_cast<int>(cursor - text);
    return static_cast<float>(value);
}

core::string FormatBytes(int64_t size)
{
    if (size < 0)
        return core::string("Unknown", kMemString);
    // Each unit takes over at half its size: 512 prints "0.5 KB" and 524288 prints "0.5 MB".
    if (size < 512)
        return FormatStringTemp("%ld B", static_cast<long>(size));
    if (size < 524288)
        return FormatStringTemp("%01.1f KB", static_cast<double>(size) / 1024.0);
    // The integer division drops the bytes below a whole KB before the fraction is computed.
    if (size < 536870912)
        return FormatStringTemp("%01.1f MB", static_cast<double>(size / 1024) / 1024.0);
    return FormatStringTemp("%01.2f GB", static_cast<double>(size / 1048576) / 1024.0);
}
