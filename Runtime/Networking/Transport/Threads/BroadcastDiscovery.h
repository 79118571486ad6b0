#pragma once
// The manager's broadcast discovery: one announcement packet sent through a broadcast-enabled
// socket to every broadcast address of the machine, once per interval. The script thread starts
// and stops it; the reactor alone sends, and it alone turns a stop request into idle.
#include <atomic>
#include <cstdint>

class UdpSocket;

enum BroadcastDiscoveryState : uint32_t
{
    kBroadcastIdle = 0,
    kBroadcastRunning = 1,
    kBroadcastStopRequested = 2,
};

struct BroadcastDiscovery
{
    std::atomic<uint32_t> state{kBroadcastIdle};
    /// Transport milliseconds of the last send; the start time when discovery starts, so that the
    /// first announcement goes out one interval later.
    uint32_t lastSendTime = 0;
    uint32_t interval = 0;
    /// Network byte order.
    uint16_t port = 0;
    UdpSocket* socket = nullptr;
    const uint8_t* packet = nullptr;
    uint32_t packetLength = 0;
};
