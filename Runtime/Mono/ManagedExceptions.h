#pragma once
// Managed exceptions in both directions: internal calls raise them into their managed caller, and
// exceptions that end a call from native code into managed code are turned into log text.
//
// Raising unwinds straight into managed code: no destructor of the raising native frames runs.
// An internal call therefore releases every native resource it holds (engine strings, arrays,
// locks) before it raises: it builds the exception with a Create... function inside its scope
// and calls RaiseScriptingExceptionObject last, or calls a Raise... function only where nothing
// needs releasing. The raisers themselves format into a stack buffer and hold nothing.
// Messages are formatted printf-style and cut to 5119 bytes.
#include <cstdarg>
#include <cstdint>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ScriptingTypes.h"

/// An exception of the core library class `nameSpace`.`className` with the formatted message.
ScriptingExceptionPtr FormatManagedException(const char* nameSpace, const char* className, const char* format, va_list arguments);
ScriptingExceptionPtr CreateArgumentException(const char* format, ...) __attribute__((format(printf, 1, 2)));
ScriptingExceptionPtr CreateInvalidOperationException(const char* format, ...) __attribute__((format(printf, 1, 2)));
ScriptingExceptionPtr CreateNullReferenceException(const char* format, ...) __attribute__((format(printf, 1, 2)));
ScriptingExceptionPtr CreateIndexOutOfRangeException(const char* format, ...) __attribute__((format(printf, 1, 2)));
ScriptingExceptionPtr CreateArgumentNullException(const char* parameterName);

[[noreturn]] void RaiseManagedException(const char* nameSpace, const char* className, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
[[noreturn]] void RaiseSystemException(const char* className, const char* format, ...) __attribute__((format(printf, 2, 3)));
/// A NullReferenceException with an empty message.
[[noreturn]] void RaiseNullReferenceException();
[[noreturn]] void RaiseNullReferenceExceptionMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// Raises a NullReferenceException "(null)" when `pointer` is null; returns otherwise.
void RaiseNullReferenceIfNull(const void* pointer);
[[noreturn]] void RaiseArgumentException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseArgumentNullException(const char* parameterName);
[[noreturn]] void RaiseInvalidOperationException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseIndexOutOfRangeException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseNotImplementedException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseInvalidCastException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseSecurityException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseObjectDisposedException(ScriptingStringPtr first, ScriptingStringPtr second);
/// The engine's own QueltEngine.QueltException, from the core engine assembly.
[[noreturn]] void RaiseQueltException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseScriptingExceptionObject(ScriptingExceptionPtr exception);

/// What a log entry takes of an exception: its message, traces, error number and source place.
struct ManagedExceptionText
{
    core::string message;
    core::string strippedStackTrace;
    core::string stackTrace;
    int32_t errorNumber = 0;
    core::string file;
    int32_t line = 0;
};

/// Fills `text` from the exception through the core assembly's StackTraceUtility; leaves it
/// empty (after logging why) when that itself throws. Main thread or an attached thread.
void GetManagedExceptionText(ScriptingObjectPtr exception, ManagedExceptionText& text);
/// The file and line of the first "(at file:line)" frame of a stripped trace; false when none.
bool FindManagedStackTraceLocation(const core::string& strippedStackTrace, core::string& file, int32_t& line);
/// Logs the exception as one exception entry (mode 0x20100) with its message (after `prefix`
/// when given), traces, file and line, attributed to `instanceID`.
void LogManagedException(ScriptingObjectPtr exception, int32_t instanceID, const char* prefix, bool fromNative);
