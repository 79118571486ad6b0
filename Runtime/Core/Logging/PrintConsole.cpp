#include "Runtime/Core/Logging/PrintConsole.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "Runtime/Core/Logging/LogFilePath.h"
#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/Memory/Containers/String.h"

namespace
{
// Unset (null) until a log file is chosen or printing settles on standard output. Printing
// threads read these words without a lock; only the main thread writes them.
std::atomic<FILE*> g_LogFile{nullptr};
constinit SeamSlot<ConsolePrintHook> g_ConsolePrintSlot;
constinit SeamSlot<PlayerSettingsExistHook> g_PlayerSettingsExistSlot;

// The standard output that RedirectStdoutToFile put aside; -1 while none is recorded. The
// redirection swaps descriptors beneath the same stream, so the original's position travels with
// its descriptor and needs no record of its own (restoring a saved position would rewind over
// what WriteToOriginalStdout wrote meanwhile).
int g_SavedStdoutDescriptor = -1;

constexpr int kLongTextDefaultPieceLength = 1023;

bool IsLineBreakForLongText(char c)
{
    return c == '\r' || c == '\n';
}

FILE* ResolveLogFileForPrinting()
{
    FILE* stream = g_LogFile.load(std::memory_order_acquire);
    if (stream != nullptr)
        return stream;
    // Before the settings exist the choice of the log file may still come; afterwards an unset
    // log file is standard output for good.
    const PlayerSettingsExistHook query = g_PlayerSettingsExistSlot.Get();
    if (query != nullptr && query())
    {
        g_LogFile.store(stdout, std::memory_order_release);
        return stdout;
    }
    return nullptr;
}

void PrintConsoleTypedWithCopy(int type, const char* format, va_list arguments)
{
    const ConsolePrintHook hook = g_ConsolePrintSlot.Get();
    if (hook != nullptr)
    {
        // The hook may read its arguments; printing then needs a fresh list of its own.
        va_list hookArguments;
        va_copy(hookArguments, arguments);
        const bool print = hook(type, format, hookArguments);
        va_end(hookArguments);
        if (!print)
            return;
    }

    FILE* stream = ResolveLogFileForPrinting();
    if (stream == nullptr)
        stream = stdout;

    va_list printArguments;
    va_copy(printArguments, arguments);
    // One locked write and flush per text keeps texts of different threads whole.
    flockfile(stream);
    vfprintf(stream, format, printArguments);
    fflush(stream);
    funlockfile(stream);
    va_end(printArguments);
}
} // namespace

void PrintConsoleTyped(int type, const char* format, va_list arguments)
{
    PrintConsoleTypedWithCopy(type, format, arguments);
}

void PrintConsole(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    PrintConsoleTypedWithCopy(kConsoleTypePlain, format, arguments);
    va_end(arguments);
}

void PrintErrorConsole(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    PrintConsoleTypedWithCopy(kConsoleTypeError, format, arguments);
    va_end(arguments);
}

void PrintAssertConsole(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    PrintConsoleTypedWithCopy(kConsoleTypeAssert, format, arguments);
    va_end(arguments);
}

void PrintWarningConsole(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    PrintConsoleTypedWithCopy(kConsoleTypeWarning, format, arguments);
    va_end(arguments);
}

void PrintLogConsole(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    PrintConsoleTypedWithCopy(kConsoleTypeLog, format, arguments);
    va_end(arguments);
}

void PrintLogConsoleV(const char* format, va_list arguments)
{
    PrintConsoleTypedWithCopy(kConsoleTypeLog, format, arguments);
}

void SetConsolePrintHook(ConsolePrintHook hook)
{
    g_ConsolePrintSlot.Set(hook);
}

ConsolePrintHook GetConsolePrintHook()
{
    return g_ConsolePrintSlot.Get();
}

void PrintLongText(const char* text, int maximumLength)
{
    if (text == nullptr)
        return;
    // Only -1 is documented besides positive counts; any other non-positive count would never
    // advance, so it takes the default as well.
    const size_t pieceLength = maximumLength > 0 ? static_cast<size_t>(maximumLength) : kLongTextDefaultPieceLength;

    const char* cursor = text;
    while (IsLineBreakForLongText(*cursor))
        ++cursor;
    while (*cursor != '\0')
    {
        const char* lineEnd = cursor;
        while (*lineEnd != '\0' && !IsLineBreakForLongText(*lineEnd))
            ++lineEnd;
        const size_t lineLength = static_cast<size_t>(lineEnd - cursor);
        const size_t length = lineLength < pieceLength ? lineLength : pieceLength;
        const core::string piece(cursor, length, kMemString);
        PrintConsole("%s\n", piece.c_str());
        cursor += length;
        // A piece cut inside its line continues from the cut; one that reached the line's end
        // skips the whole run of line breaks, so empty lines never print.
        while (IsLineBreakForLongText(*cursor))
            ++cursor;
    }
}

void SetLogFilePath(const char* path)
{
    if (path == nullptr || path[0] == '\0' || std::strcmp(path, "-") == 0)
    {
        g_LogFile.store(stdout, std::memory_order_release);
        return;
    }
    CloseLogFile();
    SetLogFilePathText(path);
    // An unopenable file is not reported: printing falls back to standard output.
    g_LogFile.store(std::fopen(path, "w"), std::memory_order_release);
}

FILE* GetLogFile()
{
    // Callers write to the result: while nothing is chosen yet they get standard output for this
    // use only, as a printed text does.
    FILE* stream = ResolveLogFileForPrinting();
    return stream != nullptr ? stream : stdout;
}

bool IsLogFileSet()
{
    return g_LogFile.load(std::memory_order_acquire) != nullptr;
}

void CloseLogFile()
{
    FILE* previous = g_LogFile.exchange(nullptr, std::memory_order_acq_rel);
    // Standard output stays open: it is also the fallback of every unset log file.
    if (previous != nullptr && previous != stdout)
        std::fclose(previous);
}

void SetPlayerSettingsExistHook(PlayerSettingsExistHook hook)
{
    g_PlayerSettingsExistSlot.Set(hook);
}

bool RedirectStdoutToFile(const char* path)
{
    std::fflush(stdout);
    if (g_SavedStdoutDescriptor != -1 || path == nullptr)
        return false;
    const int fileDescriptor = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fileDescriptor < 0)
        return false;
    const int saved = dup(STDOUT_FILENO);
    if (saved < 0)
    {
        close(fileDescriptor);
        return false;
    }
    if (dup2(fileDescriptor, STDOUT_FILENO) < 0)
    {
        close(fileDescriptor);
        close(saved);
        return false;
    }
    close(fileDescriptor);
    g_SavedStdoutDescriptor = saved;
    return true;
}

void RestoreStdout()
{
    std::fflush(stdout);
    if (g_SavedStdoutDescriptor == -1)
        return;
    dup2(g_SavedStdoutDescriptor, STDOUT_FILENO);
    close(g_SavedStdoutDescriptor);
    // The stream may have failed on the redirected file; the console starts clean.
    std::clearerr(stdout);
    g_SavedStdoutDescriptor = -1;
}

void WriteToOriginalStdout(const char* text, size_t length)
{
    if (text == nullptr)
        return;
    if (g_SavedStdoutDescriptor == -1)
    {
        std::fputs(text, stdout);
        std::fflush(stdout);
        return;
    }
    size_t written = 0;
    while (written < length)
    {
        const ssize_t result = write(g_SavedStdoutDescriptor, text + written, length - written);
        if (result < 0 && errno == EINTR)
            continue;
        if (result <= 0)
            return;
        written += static_cast<size_t>(result);
    }
}
