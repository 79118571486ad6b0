#pragma once
// The one clock every transport time comes from: 32-bit milliseconds, the engine's time since
// start-up times 1000. Hosts and connections take it at construction; tests pass one they drive by
// hand, so that timer, resend, ping and bandwidth cases are exact and take no wall time. Any thread.
#include <cstdint>

struct TransportClock
{
    /// The current time; `user` is the clock's own state.
    uint32_t (*now)(void* user) = nullptr;
    void* user = nullptr;

    uint32_t Now() const { return now(user); }
    /// The engine's clock.
    static TransportClock System();
};

/// A clock a test sets and advances.
struct ManualTransportClock
{
    uint32_t time = 0;
    TransportClock Get() { return {&ManualTransportClock::Read, this}; }
    static uint32_t Read(void* user) { return static_cast<ManualTransportClock*>(user)->time; }
};
