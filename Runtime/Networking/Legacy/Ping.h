#pragma once
// One round-trip measurement to a host by the system's ping program, run in a child process on
// the network manager's ping thread while scripts poll the result. Reference counted: the script
// wrapper, the manager's queue and the running worker each hold one reference.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/Containers/String.h"

class Ping
{
public:
    /// One reference, the creator's.
    explicit Ping(const char* address);

    Ping(const Ping&) = delete;
    Ping& operator=(const Ping&) = delete;

    /// Round-trip time in whole milliseconds; -1 until a measurement succeeded.
    int GetTime();
    bool GetIsDone();
    core::string GetIP();

    void Retain();
    /// The release that drops the last reference deletes the ping.
    void Release();

private:
    friend void RunPing(Ping& ping);
    ~Ping() = default;

    Mutex m_Lock;
    int m_Time = -1;
    bool m_Done = false;
    core::string m_Address;
    std::atomic<int> m_References{1};
};

/// Measures one ping and marks it done, whatever the outcome; then releases the worker's
/// reference. Blocks for up to about 6 seconds.
void RunPing(Ping& ping);

/// True for a host name or dotted IPv4 text: the only texts handed to the ping program, which would
/// read anything else (a text starting with "-" above all) as its options.
bool IsValidPingAddress(const char* address);

/// The time a finished run's output gives (the minimum of the summary's round-trip figures, in
/// whole milliseconds), or -1 after logging why: the run's output when it failed, else the parse
/// error.
int InterpretPingOutput(const char* output, bool runSucceeded);

/// The program RunPing starts. Tests only: a path to another program (null: the system's).
void SetPingProgramForTests(const char* path);
