#pragma once
// printf-style formatting into engine strings and caller buffers, and positional templates.
// The work is done by the C library's vsnprintf; the string builders format into a fixed
// 10240-byte stack buffer, so a result is cut to 10239 characters, and only the result string
// allocates (when it is longer than 15 characters). All functions: any thread.
#include <cstdarg>
#include <cstddef>
#include "Runtime/Memory/Containers/StringFwd.h"

constexpr size_t kFormatStringBufferSize = 10240;

/// vsnprintf into the buffer; returns the full formatted length (may exceed size - 1 when cut).
int FormatToBuffer(char* buffer, size_t size, const char* format, va_list arguments);
/// The variadic form of FormatToBuffer.
int FormatToBufferVariadic(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
/// The length the formatted text would have; -1 when the C library reports an error.
int FormattedLength(const char* format, va_list arguments);

/// The formatted text (at most 10239 characters) in a new string under label String.
core::string FormatStringV(const char* format, va_list arguments);
/// The variadic form of FormatStringV.
core::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// FormatString under label TempAlloc: a long result lives in the calling thread's temporary
/// allocator, so it must be dropped on this thread within the frame.
core::string FormatStringTemp(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Expands {0} to {9} of the template with up to 10 C texts; the list ends with a null pointer.
/// Without arguments the template is returned unchanged (braces included). Label String.
core::string FormatWithPositionalArguments(const char* templateText, ...);
