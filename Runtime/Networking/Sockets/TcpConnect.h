#pragma once
// Non-blocking TCP connects with a time-out. Failures of one attempt are logged with the
// address's identifier (SocketAddressIdentifier), and a later success to the same address removes
// them. Any thread.
#include <cstdint>

/// Connects to an IPv4 address text and port. A time-out of -1 returns at once with the connect
/// in progress; otherwise the descriptor is connected, or -1.
int TcpConnect(const char* address, uint16_t port, int timeoutMilliseconds, bool quiet, bool reportConnectFailure);
/// The same with an address record of the given length.
int TcpConnect(const void* address, uint32_t addressLength, int timeoutMilliseconds, bool quiet,
    bool reportConnectFailure);
/// Waits for a connect in progress (0 ms means 10 µs): 0 when connected; -1 with errno set to
/// the pending error, or EINPROGRESS on time-out.
int WaitForConnect(int descriptor, int milliseconds);
