/*
 * Measures a round trip by running the system's ping program as a child process and reading the
 * time from what it prints. RunPing checks the address, starts the child with its output on a
 * pipe, polls until it ends or time runs out, and has InterpretPingOutput turn the text into whole
 * milliseconds, or -1 on failure. The result is stored in a reference-counted Ping under its lock,
 * where other threads can ask for it. RunPing gives up one reference at its end, so the caller
 * must hold one for it.
 */
#include "Runtime/Networking/Legacy/Ping.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Memory/Text/FormatString.h"

namespace
{
constexpr const char* kSystemPingProgram = "/bin/ping";
// Tests may point RunPing at another program before any ping runs; the player never does.
std::atomic<const char*> s_PingProgram{kSystemPingProgram};

// A child that prints without end must not grow the output without bound.
constexpr size_t kMaximumPingOutput = 64 * 1024;

void ReadAvailable(int descriptor, core::string& output)
{
    char buffer[256];
    for (;;)
    {
        const ssize_t count = read(descriptor, buffer, sizeof(buffer));
        if (count <= 0)
            return;
        // Reading goes on past the limit so that the pipe is still emptied, but the bytes are
        // dropped. The test comes before the append, so the output can end up to 255 bytes over.
        if (output.size() < kMaximumPingOutput)
            output.append(buffer, static_cast<size_t>(count));
    }
}

void ReportSystemFailure(const char* format)
{
    // Taken first, since formatting the message may change errno.
    const int error = errno;
    ReportError(FormatString(format, strerror(error), error).c_str());
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsDottedIPv4(const char* text)
{
    int parts = 0;
    const char* at = text;
    for (;;)
    {
        int value = 0;
        int digits = 0;
        // Letting a fourth digit in allows the test below to refuse 1234, while value stays at
        // 9999 or less.
        while (IsDigit(*at) && digits < 4)
        {
            value = value * 10 + (*at - '0');
            ++digits;
            ++at;
        }
        if (digits == 0 || digits > 3 || value > 255)
            return false;
        ++parts;
        if (*at == '\0')
            return parts == 4;
        if (*at != '.' || parts == 4)
            return false;
        ++at;
    }
}

// Labels of letters, digits and hyphens, none starting or ending with a hyphen; the last label is
// not all digits, so a malformed address is not taken for a name.
bool IsHostName(const char* text)
{
    const size_t length = strlen(text);
    if (length == 0 || length > 253)
        return false;
    size_t labelLength = 0;
    bool labelAllDigits = true;
    char previous = '.';
    for (size_t i = 0; i <= length; ++i)
    {
        const char c = text[i];
        if (c == '.' || c == '\0')
        {
            if (labelLength == 0 || previous == '-' || (c == '\0' && labelAllDigits))
                return false;
            labelLength = 0;
            labelAllDigits = true;
        }
        else
        {
            const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            if (!letter && !IsDigit(c) && !(c == '-' && labelLength != 0))
                return false;
            if (++labelLength > 63)
                return false;
            labelAllDigits = labelAllDigits && IsDigit(c);
        }
        previous = c;
    }
    return true;
}
}

Ping::Ping(const char* address) : m_Address(address != nullptr ? address : "")
{
}

int Ping::GetTime()
{
    m_Lock.Lock();
    const int time = m_Time;
    m_Lock.Unlock();
    return time;
}

bool Ping::GetIsDone()
{
    m_Lock.Lock();
    const bool done = m_Done;
    m_Lock.Unlock();
    return done;
}

core::string Ping::GetIP()
{
    m_Lock.Lock();
    core::string address(m_Address);
    m_Lock.Unlock();
    return address;
}

void Ping::Retain()
{
    m_Lock.Lock();
    m_References.fetch_add(1, std::memory_order_relaxed);
    m_Lock.Unlock();
}

void Ping::Release()
{
    // Done without m_Lock, which lives in the object that the last release deletes. fetch_sub
    // gives the count before the drop, so 1 means the last reference.
    if (m_References.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

bool IsValidPingAddress(const char* address)
{
    if (address == nullptr)
        return false;
    return IsDottedIPv4(address) || IsHostName(address);
}

// When the run failed, the output is taken as the error text and reported.
int InterpretPingOutput(const char* output, bool runSucceeded)
{
    if (!runSucceeded)
    {
        ReportError(output);
        return -1;
    }
    const char* summary = nullptr;
    // Finds the last " = ". From "min/avg/max = 12.345/13.0" the scan below skips the equals sign
    // and reads 12.345, which is returned as 12.
    if (strlen(output) > 2)
        for (const char* at = strstr(output, " = "); at != nullptr; at = strstr(at + 1, " = "))
            summary = at;
    float milliseconds = 0.0f;
    if (summary == nullptr || sscanf(summary, "%*s%f", &milliseconds) != 1 || !(milliseconds >= 0.0f) ||
        milliseconds > 2147483647.0f)
    {
        ReportError(FormatString("Error parsing ping output!\n%s", output).c_str());
        return -1;
    }
    return static_cast<int>(milliseconds);
}

void SetPingProgramForTests(const char* path)
{
    // Kept in a buffer of its own: the caller's text need not outlive the call.
    static char s_TestProgram[4096];
    // Null or a path longer than 4095 characters brings back the system program.
    if (path == nullptr || strlen(path) >= sizeof(s_TestProgram))
    {
        s_PingProgram.store(kSystemPingProgram);
        return;
    }
    snprintf(s_TestProgram, sizeof(s_TestProgram), "%s", path);
    s_PingProgram.store(s_TestProgram);
}

// Blocks for up to about six seconds (12 pauses of half a second). Uses up one reference on every
// path, so the ping must not be touched afterwards without another.
void RunPing(Ping& ping)
{
    char address[256];
    ping.m_Lock.Lock();
    ping.m_Time = -1;
    ping.m_Done = false;
    // Copied so that the lock is not held while the child runs. An address over 255 characters is
    // cut, but the rest still exceeds the 253 that IsHostName accepts, so no shortened name is
    // pinged.
    snprintf(address, sizeof(address), "%s", ping.m_Address.c_str());
    ping.m_Lock.Unlock();

    int time = -1;
    int pipeEnds[2] = {-1, -1};
    const char* program = s_PingProgram.load();
    if (!IsValidPingAddress(address))
        ReportError(FormatString("Invalid ping address %s", address).c_str());
    else if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        ReportSystemFailure("Error creating pipe! (%s, %i)");
    else if (fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK) != 0 || fcntl(pipeEnds[1], F_SETFL, O_NONBLOCK) != 0)
        ReportSystemFailure("Unable to set non-blocking pipe! (%s, %i)");
    else
    {
        const pid_t child = fork();
        if (child == -1)
            ReportSystemFailure("Error forking process! (%s, %i)");
        else if (child == 0)
        {
            // The descriptors made by dup2 lack the close-on-exec flag, so they outlast execl
            // while the pipe's own ends do not.
            dup2(pipeEnds[1], STDOUT_FILENO);
            dup2(pipeEnds[1], STDERR_FILENO);
            close(pipeEnds[0]);
            // "--" ends the options: the address is never read as one.
            execl(program, program, "-qnc", "1", "--", address, static_cast<char*>(nullptr));
            // Reached only when execl failed. The text goes through the pipe, and exit code 1
            // makes the parent report it.
            const int error = errno;
            char message[512];
            const int length = snprintf(message, sizeof(message), "Error spawning child process '%s'! (%s, %i)", program,
                strerror(error), error);
            if (length > 0)
                (void)!write(STDOUT_FILENO, message, static_cast<size_t>(length) < sizeof(message) ? length : sizeof(message) - 1);
            // Unlike exit, this does not run the exit handlers inherited from the parent or flush
            // its buffered output.
            _exit(1);
        }
        else
        {
            close(pipeEnds[1]);
            pipeEnds[1] = -1;
            core::string output;
            int status = 0;
            bool ended = false;
            bool noSuchChild = false;
            // Up to 11 checks half a second apart find the child ended in time; one found at the
            // 12th is too late, and after the 12th pause it is killed.
            int countdown = 10;
            for (;;)
            {
                const pid_t waited = waitpid(child, &status, WNOHANG);
                if (waited == child || waited == -1)
                {
                    ended = true;
                    noSuchChild = waited == -1 && errno == ECHILD;
                    break;
                }
                ReadAvailable(pipeEnds[0], output);
                Thread::Sleep(0.5);
                if (--countdown == -2)
                    break;
            }
            // Picks up what the child printed between the last read and its end.
            ReadAvailable(pipeEnds[0], output);
            bool runFailed = false;
            if (countdown < 0)
            {
                runFailed = true;
                if (!ended)
                {
                    // The wait after the kill reaps the child, so that no zombie stays behind.
                    kill(child, SIGKILL);
                    waitpid(child, &status, 0);
                }
            }
            const bool exitedCleanly = ended && !noSuchChild && WIFEXITED(status) && WEXITSTATUS(status) == 0;
            // Without the child's status (someone else reaped it) the output alone decides.
            const bool succeeded = !runFailed && (exitedCleanly || noSuchChild);
            time = InterpretPingOutput(output.c_str(), succeeded);
        }
    }
    for (int end : pipeEnds)
        if (end != -1)
            close(end);

    ping.m_Lock.Lock();
    // Time and done change under one lock, so whoever sees the ping done also finds its final
    // time.
    ping.m_Time = time;
    ping.m_Done = true;
    ping.m_Lock.Unlock();
    ping.Release();
}
