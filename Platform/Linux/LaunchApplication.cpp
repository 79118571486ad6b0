#include "Platform/Linux/LaunchApplication.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Services/ApplicationLauncher.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Memory/Text/TextComparison.h"

// Between fork and exec the child may only make calls that are safe in a copy of a threaded
// process: no allocation, no locks. So the argument vector is built beforehand, and a failure in
// the child is not logged there but sent to the parent as a fixed-size record over a pipe that
// closes on a successful exec. The parent reads the pipe until it closes, which happens as soon
// as the program has started or failed to start, never later.
//
// Without waiting, the child forks the program and exits at once; the parent reaps that
// intermediate child, and the program, orphaned, is reaped by the system when it ends.

namespace
{
// Exit status of a child whose exec failed: the exit value -1.
constexpr int kLaunchExecFailedStatus = 255;

enum LaunchFailureStage : int32_t
{
    kLaunchFailureFork = 1,
    kLaunchFailureExec = 2,
};

struct LaunchFailureRecord
{
    int32_t stage;
    int32_t errorNumber;
};

struct LaunchArgumentVector
{
    char** argv = nullptr;
    void* block = nullptr;
};

// One block holds the pointer array and every text, so the child touches nothing else.
bool BuildLaunchArgumentVector(const core::string& program, std::span<const core::string> arguments, bool quote,
    LaunchArgumentVector& out)
{
    const size_t pointerCount = arguments.size() + 2;
    size_t textBytes = program.size() + 1;
    for (const core::string& argument : arguments)
        textBytes += argument.size() + 1 + (quote ? 2 : 0);
    const size_t pointerBytes = pointerCount * sizeof(char*);
    void* block = AllocateMemory(pointerBytes + textBytes, alignof(char*), kMemDefault, kAllocateOptionNone, __FILE__, __LINE__);
    if (block == nullptr)
        return false;

    char** argv = static_cast<char**>(block);
    char* text = static_cast<char*>(block) + pointerBytes;
    argv[0] = text;
    std::memcpy(text, program.c_str(), program.size() + 1);
    text += program.size() + 1;
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const core::string& argument = arguments[i];
        argv[i + 1] = text;
        if (quote)
            *text++ = '"';
        std::memcpy(text, argument.c_str(), argument.size());
        text += argument.size();
        if (quote)
            *text++ = '"';
        *text++ = '\0';
    }
    argv[pointerCount - 1] = nullptr;
    out.argv = argv;
    out.block = block;
    return true;
}

void ReportLaunchForkFailure(const core::string& program)
{
    const core::string message = core::string("LaunchApplication failed to launch ") + program;
    ReportFixedPlace(message.c_str(), kLogModeError);
}

void ReportLaunchExecFailure(const core::string& program, int errorNumber)
{
    char reason[256];
    const char* reasonText = strerror_r(errorNumber, reason, sizeof(reason));
    const core::string message = core::string("Error: execv(") + program + "): " + reasonText;
    ReportFixedPlace(message.c_str(), kLogModeError);
}

// Child side: only async-signal-safe calls from here on.
[[noreturn]] void SendLaunchFailureAndExit(int pipeWrite, int32_t stage, int errorNumber)
{
    const LaunchFailureRecord record = {stage, errorNumber};
    ssize_t written;
    do
        written = write(pipeWrite, &record, sizeof(record));
    while (written < 0 && errno == EINTR);
    _exit(kLaunchExecFailedStatus);
}

[[noreturn]] void ExecLaunchProgram(char** argv, int pipeWrite, int descriptorLimit)
{
    MarkInheritedDescriptorsCloseOnExec(descriptorLimit);
    execvp(argv[0], argv);
    SendLaunchFailureAndExit(pipeWrite, kLaunchFailureExec, errno);
}

// Reads the child's failure record, if any; false when the pipe closed without one.
bool ReceiveLaunchFailure(int pipeRead, LaunchFailureRecord& record)
{
    size_t received = 0;
    unsigned char* bytes = reinterpret_cast<unsigned char*>(&record);
    while (received < sizeof(record))
    {
        const ssize_t count = read(pipeRead, bytes + received, sizeof(record) - received);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        received += static_cast<size_t>(count);
    }
    return received == sizeof(record);
}

pid_t WaitForLaunchChild(pid_t child)
{
    pid_t result;
    int status = 0;
    do
        result = waitpid(child, &status, 0);
    while (result < 0 && errno == EINTR);
    return result;
}

struct LaunchOutcome
{
    // 0 when the program started, else the failing stage.
    int32_t stage = 0;
    int32_t errorNumber = 0;
    bool reaped = false;
};

LaunchOutcome SpawnLaunchProgram(const core::string& program, std::span<const core::string> arguments, bool quote,
    bool waitForExit)
{
    LaunchOutcome outcome;
    LaunchArgumentVector vector;
    int pipeEnds[2];
    if (!BuildLaunchArgumentVector(program, arguments, quote, vector))
    {
        outcome.stage = kLaunchFailureFork;
        outcome.errorNumber = ENOMEM;
        return outcome;
    }
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
    {
        outcome.stage = kLaunchFailureFork;
        outcome.errorNumber = errno;
        FreeMemory(vector.block, kMemDefault);
        return outcome;
    }
    const int descriptorLimit = GetInheritedDescriptorLimit();

    const pid_t child = fork();
    if (child == 0)
    {
        close(pipeEnds[0]);
        if (waitForExit)
            ExecLaunchProgram(vector.argv, pipeEnds[1], descriptorLimit);
        const pid_t grandchild = fork();
        if (grandchild == 0)
            ExecLaunchProgram(vector.argv, pipeEnds[1], descriptorLimit);
        if (grandchild < 0)
            SendLaunchFailureAndExit(pipeEnds[1], kLaunchFailureFork, errno);
        _exit(0);
    }

    const int forkError = errno;
    close(pipeEnds[1]);
    if (child < 0)
    {
        close(pipeEnds[0]);
        FreeMemory(vector.block, kMemDefault);
        outcome.stage = kLaunchFailureFork;
        outcome.errorNumber = forkError;
        return outcome;
    }

    LaunchFailureRecord failure = {};
    const bool failed = ReceiveLaunchFailure(pipeEnds[0], failure);
    close(pipeEnds[0]);
    FreeMemory(vector.block, kMemDefault);
    // Waiting reaps the program itself, or the intermediate child that has already exited.
    outcome.reaped = WaitForLaunchChild(child) == child;
    if (failed)
    {
        outcome.stage = failure.stage;
        outcome.errorNumber = failure.errorNumber;
    }
    return outcome;
}

// Never destroyed: a launch may come from another static destructor.
struct DefaultOpenCommandState
{
    Mutex mutex;
    core::string command{"xdg-open"};
};

DefaultOpenCommandState& GetDefaultOpenCommandState()
{
    alignas(DefaultOpenCommandState) static unsigned char s_Storage[sizeof(DefaultOpenCommandState)];
    static DefaultOpenCommandState* s_State = new (s_Storage) DefaultOpenCommandState();
    return *s_State;
}

bool OpenWithDefaultApplicationLinux(const core::string& path)
{
    return LaunchApplication(path);
}

// Holds "xdg-open" from static initialisation on, and offers the opener to the lower layers.
[[maybe_unused]] const bool g_LaunchApplicationRegistered = [] {
    GetDefaultOpenCommandState();
    SetOpenWithDefaultApplicationHook(&OpenWithDefaultApplicationLinux);
    return true;
}();
} // namespace

bool LaunchApplication(const core::string& program, std::span<const core::string> arguments, bool quoteArguments,
    bool waitForExit)
{
    const LaunchOutcome outcome = SpawnLaunchProgram(program, arguments, quoteArguments, waitForExit);
    if (outcome.stage == kLaunchFailureFork)
    {
        ReportLaunchForkFailure(program);
        return false;
    }
    // The process was started even when the program could not run in it.
    if (outcome.stage == kLaunchFailureExec)
        ReportLaunchExecFailure(program, outcome.errorNumber);
    return outcome.reaped;
}

bool LaunchApplication(const core::string& argument, const core::string& program)
{
    return LaunchApplication(program, std::span<const core::string>(&argument, 1), false, false);
}

bool LaunchApplication(const core::string& path)
{
    return LaunchApplication(GetDefaultOpenCommand(), std::span<const core::string>(&path, 1), false, false);
}

core::string GetDefaultOpenCommand()
{
    DefaultOpenCommandState& state = GetDefaultOpenCommandState();
    MutexAutoLock lock(state.mutex);
    return core::string(state.command, kMemString);
}

void SetDefaultOpenCommand(const core::string& command)
{
    DefaultOpenCommandState& state = GetDefaultOpenCommandState();
    MutexAutoLock lock(state.mutex);
    state.command = command;
}

bool IsOpenableURL(const core::string& url)
{
    // A zero byte would end the argument early, after the check saw the whole text.
    if (url.find('\0') != core::string::npos)
        return false;
    static const char* const kOpenableSchemes[] = {"http", "https", "mailto", "file"};
    const size_t colon = url.find(':');
    if (colon == core::string::npos || colon == 0)
        return false;
    for (const char* scheme : kOpenableSchemes)
    {
        if (std::strlen(scheme) == colon && StrNICmp(url.c_str(), scheme, colon) == 0)
            return true;
    }
    return false;
}

void OpenURL(const core::string& url)
{
    if (!IsOpenableURL(url))
    {
        const core::string message =
            FormatString("OpenURL refused '%s': only http, https, mailto and file URLs are opened", url.c_str());
        ReportFixedPlace(message.c_str(), kLogModeError);
        return;
    }
    const LaunchOutcome outcome = SpawnLaunchProgram(core::string("xdg-open"), std::span<const core::string>(&url, 1), false, false);
    if (outcome.stage == kLaunchFailureFork)
    {
        char reason[256];
        const core::string message = FormatString("Error spawning child process: %s",
            strerror_r(outcome.errorNumber, reason, sizeof(reason)));
        ReportFixedPlace(message.c_str(), kLogModeError);
    }
    else if (outcome.stage == kLaunchFailureExec)
    {
        ReportLaunchExecFailure(core::string("xdg-open"), outcome.errorNumber);
    }
}

int GetInheritedDescriptorLimit()
{
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > (1u << 20))
        return 1 << 20;
    return static_cast<int>(limit.rlim_cur);
}

void MarkInheritedDescriptorsCloseOnExec(int descriptorLimit)
{
    // One call on kernels that have it; older ones get each descriptor marked in turn.
    if (close_range(3, ~0u, CLOSE_RANGE_CLOEXEC) == 0)
        return;
    for (int descriptor = 3; descriptor < descriptorLimit; ++descriptor)
    {
        const int flags = fcntl(descriptor, F_GETFD);
        if (flags >= 0 && (flags & FD_CLOEXEC) == 0)
            fcntl(descriptor, F_SETFD, flags | FD_CLOEXEC);
    }
}
