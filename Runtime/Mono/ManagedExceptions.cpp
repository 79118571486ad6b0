/*
 * Builds and raises managed exceptions, and turns a thrown managed exception into a log entry.
 * Functions that take a format write it into a fixed stack buffer and have the runtime make the
 * exception object from that text; the raisers then end in RaiseScriptingExceptionObject. In the
 * other direction, LogManagedException lets GetManagedExceptionText call two managed helpers, one
 * for the message and raw trace, one for the stripped trace. The source file and line are then
 * parsed out of the stripped trace.
 */
#include "Runtime/Mono/ManagedExceptions.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedAssemblyList.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"

namespace
{
constexpr size_t kExceptionMessageCapacity = 5120;
constexpr int32_t kExtractFailureLine = 567;


// vsnprintf cuts a longer text to capacity - 1 bytes and always terminates it.
void FormatExceptionMessage(char (&buffer)[kExceptionMessageCapacity], const char* format, va_list arguments)
{
    va_list copy;
    // vsnprintf uses up the list it reads, so it works on a copy and the caller's list stays
    // usable until its own va_end.
    va_copy(copy, arguments);
    std::vsnprintf(buffer, sizeof(buffer), format, copy);
    va_end(copy);
}

// A null managed string becomes an empty engine string, so callers test for empty and cannot tell
// the two apart.
core::string ManagedStringToEngineString(ScriptingStringPtr string)
{
    if (string == nullptr)
        return core::string();
    char* text = GetManagedRuntimeApi().mono_string_to_utf8(string);
    core::string result(text != nullptr ? text : "");
    // The runtime allocated the UTF-8 text, so it goes back through the runtime's own free
    // function, after the engine string has copied it.
    GetManagedRuntimeApi().mono_quelt_g_free(text);
    return result;
}
} // namespace

ScriptingExceptionPtr FormatManagedException(const char* nameSpace, const char* className, const char* format, va_list arguments)
{
    char message[kExceptionMessageCapacity];
    FormatExceptionMessage(message, format, arguments);
    return GetManagedRuntimeApi().mono_exception_from_name_msg(GetManagedRuntimeApi().mono_get_corlib(), nameSpace, className, message);
}

// Each use defines one creator. A variadic function cannot pass its `...` on to another, so each
// opens its own va_list and hands that over.
#define QUELT_CREATE_SYSTEM_EXCEPTION(function, className)                                      \
    ScriptingExceptionPtr function(const char* format, ...)                                     \
    {                                                                                           \
        va_list arguments;                                                                      \
        va_start(arguments, format);                                                            \
        ScriptingExceptionPtr exception = FormatManagedException("System", className, format, arguments); \
        va_end(arguments);                                                                      \
        return exception;                                                                       \
    }
QUELT_CREATE_SYSTEM_EXCEPTION(CreateArgumentException, "ArgumentException")
QUELT_CREATE_SYSTEM_EXCEPTION(CreateInvalidOperationException, "InvalidOperationException")
QUELT_CREATE_SYSTEM_EXCEPTION(CreateNullReferenceException, "NullReferenceException")
QUELT_CREATE_SYSTEM_EXCEPTION(CreateIndexOutOfRangeException, "IndexOutOfRangeException")
#undef QUELT_CREATE_SYSTEM_EXCEPTION

ScriptingExceptionPtr CreateArgumentNullException(const char* parameterName)
{
    // The argument is the name of the parameter, not a message, so it is passed on as it is and a
    // percent sign in it has no meaning.
    return GetManagedRuntimeApi().mono_get_exception_argument_null(parameterName);
}

// Every raiser in this file ends here, so the promise not to return is kept in one place.
void RaiseScriptingExceptionObject(ScriptingExceptionPtr exception)
{
    GetManagedRuntimeApi().mono_raise_exception(exception);
    // The runtime never returns from raising; should it, the process must not run on.
    std::abort();
}

void RaiseManagedException(const char* nameSpace, const char* className, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    ScriptingExceptionPtr exception = FormatManagedException(nameSpace, className, format, arguments);
    // This has to come before the raise, since no statement after the raise is reached.
    va_end(arguments);
    RaiseScriptingExceptionObject(exception);
}

void RaiseSystemException(const char* className, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    ScriptingExceptionPtr exception = FormatManagedException("System", className, format, arguments);
    va_end(arguments);
    RaiseScriptingExceptionObject(exception);
}

void RaiseNullReferenceException()
{
    RaiseScriptingExceptionObject(GetManagedRuntimeApi().mono_exception_from_name_msg(GetManagedRuntimeApi().mono_get_corlib(), "System", "NullReferenceException", ""));
}

void RaiseNullReferenceIfNull(const void* pointer)
{
    if (pointer == nullptr)
        RaiseScriptingExceptionObject(
            GetManagedRuntimeApi().mono_exception_from_name_msg(GetManagedRuntimeApi().mono_get_corlib(), "System", "NullReferenceException", "(null)"));
}

// The raising twin of the creator macro above, with the namespace as a further parameter because
// SecurityException does not live in "System".
#define QUELT_RAISE_EXCEPTION(function, nameSpace, className)                                   \
    void function(const char* format, ...)                                                      \
    {                                                                                           \
        va_list arguments;                                                                      \
        va_start(arguments, format);                                                            \
        ScriptingExceptionPtr exception = FormatManagedException(nameSpace, className, format, arguments); \
        va_end(arguments);                                                                      \
        RaiseScriptingExceptionObject(exception);                                               \
    }
QUELT_RAISE_EXCEPTION(RaiseNullReferenceExceptionMessage, "System", "NullReferenceException")
QUELT_RAISE_EXCEPTION(RaiseArgumentException, "System", "ArgumentException")
QUELT_RAISE_EXCEPTION(RaiseInvalidOperationException, "System", "InvalidOperationException")
QUELT_RAISE_EXCEPTION(RaiseIndexOutOfRangeException, "System", "IndexOutOfRangeException")
QUELT_RAISE_EXCEPTION(RaiseNotImplementedException, "System", "NotImplementedException")
QUELT_RAISE_EXCEPTION(RaiseInvalidCastException, "System", "InvalidCastException")
QUELT_RAISE_EXCEPTION(RaiseSecurityException, "System.Security", "SecurityException")
#undef QUELT_RAISE_EXCEPTION

void RaiseArgumentNullException(const char* parameterName)
{
    RaiseScriptingExceptionObject(GetManagedRuntimeApi().mono_get_exception_argument_null(parameterName));
}

// Both strings are managed objects already, so they reach the exception's constructor without
// passing through the format buffer and its length limit.
void RaiseObjectDisposedException(ScriptingStringPtr first, ScriptingStringPtr second)
{
    RaiseScriptingExceptionObject(
        GetManagedRuntimeApi().mono_exception_from_name_two_strings(GetManagedRuntimeApi().mono_get_corlib(), "System", "ObjectDisposedException", first, second));
}

void RaiseQueltException(const char* format, ...)
{
    char message[kExceptionMessageCapacity];
    va_list arguments;
    va_start(arguments, format);
    FormatExceptionMessage(message, format, arguments);
    va_end(arguments);
    // FormatManagedException searches the core library only, so it cannot build this class. The
    // image comes from the assembly list instead, which means the core module has to be recorded
    // there first.
    RaiseScriptingExceptionObject(GetManagedRuntimeApi().mono_exception_from_name_msg(
        FindManagedAssemblyImage(kCoreModuleAssemblyName), "QueltEngine", "QueltException", message));
}

// For "A:B() (at Assets\\A.cs:12)", where the doubled backslash stands for one character, `file`
// becomes "Assets/A.cs" and `line` 12. When the result is false, neither output has been touched.
bool FindManagedStackTraceLocation(const core::string& strippedStackTrace, core::string& file, int32_t& line)
{
    const char* text = strippedStackTrace.c_str();
    // Three characters or fewer cannot hold the four-character marker "(at ".
    if (strippedStackTrace.size() <= 3)
        return false;
    const char* opening = std::strstr(text, "(at ");
    // A marker at the very end of the text has no file name after it.
    if (opening == nullptr || opening[4] == '\0')
        return false;
    const char* start = opening + 4;
    const char* colon = std::strchr(start, ':');
    if (colon == nullptr)
        return false;
    file.assign(start, static_cast<size_t>(colon - start));
    for (size_t i = 0; i < file.size(); ++i)
        if (file[i] == '\\')
            file[i] = '/';
    // strtol stops at the first character that is not a digit, here the closing parenthesis; with
    // no digits at all the line is 0.
    line = static_cast<int32_t>(std::strtol(colon + 1, nullptr, 10));
    return true;
}

// Without the core module, without the extraction method, or when that method throws, `text` stays
// as the caller passed it. Pass a fresh one, so that empty fields mean nothing was found.
void GetManagedExceptionText(ScriptingObjectPtr exception, ManagedExceptionText& text)
{
    if (FindManagedAssemblyImage(kCoreModuleAssemblyName) == nullptr)
        return;
    const CoreScriptingClasses& classes = GetCoreScriptingClasses();
    ScriptingMethodPtr extract = classes.Method(kCoreRowExtractStringFromExceptionInternal);
    if (extract == nullptr)
        return;
    // The helper writes its results into these two locals through the references added below, so
    // they have to stay in scope until the call is over.
    ScriptingStringPtr message = nullptr;
    ScriptingStringPtr stackTrace = nullptr;
    // The exception of the extraction itself is reported below, not logged as a script's.
    ManagedMethodCall extraction;
    extraction.InitForMethod(extract);
    // With logging left on, a throw inside the helper would go to LogManagedException, which calls
    // this function again and could go round without end.
    extraction.SetLogExceptions(false);
    extraction.AddObject(exception);
    extraction.AddRawReference(&message);
    extraction.AddRawReference(&stackTrace);
    ScriptingObjectPtr secondException = nullptr;
    extraction.Invoke(&secondException);
    if (secondException != nullptr)
    {
        const core::string report = core::string("Couldn't extract exception string from exception (another exception of class '") +
            GetManagedRuntimeApi().mono_class_get_name(GetManagedRuntimeApi().mono_object_get_class(secondException)) +
            "' was thrown while processing the stack trace)";
        ReportLogEntry(report.c_str(), 0, "", kExtractFailureLine, kLogModeError);
        return;
    }
    text.message = ManagedStringToEngineString(message);
    text.stackTrace = ManagedStringToEngineString(stackTrace);
    text.errorNumber = 0;
    // The stripped trace and the source place both derive from the raw trace, so without one they
    // keep their empty values.
    if (!text.stackTrace.empty())
    {
        ScriptingMethodPtr postprocess = classes.Method(kCoreRowPostprocessStacktrace);
        if (postprocess != nullptr)
        {
            ManagedMethodCall postprocessing;
            postprocessing.InitForMethod(postprocess);
            postprocessing.SetLogExceptions(false);
            postprocessing.AddManagedString(stackTrace);
            postprocessing.AddBoolean(true);
            ScriptingObjectPtr postprocessException = nullptr;
            ScriptingStringPtr stripped = postprocessing.InvokeAsString(&postprocessException);
            // A throw here costs only the stripped trace; the message and raw trace filled above
            // remain valid.
            if (postprocessException == nullptr)
                text.strippedStackTrace = ManagedStringToEngineString(stripped);
        }
        // The search leaves its outputs alone when it fails, so they are reset here to say that no
        // source place is known. Without a file system the search is not made.
        if (FileSystemExists() && !FindManagedStackTraceLocation(text.strippedStackTrace, text.file, text.line))
        {
            text.file.clear();
            text.line = 0;
        }
    }
}

// An entry is written even when no text could be extracted; it then holds the prefix alone, or an
// empty message.
void LogManagedException(ScriptingObjectPtr exception, int32_t instanceID, const char* prefix, bool fromNative)
{
    (void)fromNative;
    ManagedExceptionText text;
    GetManagedExceptionText(exception, text);
    // The prefix is joined on directly, so a separator has to be part of it: "Init: " and "bad"
    // give "Init: bad".
    core::string message = prefix != nullptr ? core::string(prefix) + text.message : text.message;
    // The stripped trace follows the message, as every log entry carries its trace after it.
    if (!text.strippedStackTrace.empty())
    {
        message += "\n";
        message += text.strippedStackTrace;
    }
    ReportLogEntry(message.c_str(), text.errorNumber, text.file.c_str(), text.line, kLogModeManagedException, instanceID);
}
