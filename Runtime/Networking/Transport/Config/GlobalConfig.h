#pragma once
// The transport-wide settings a script fills before the transport starts: threads, reactor,
// limits and the timer wheel's range, and the two hooks an embedding application may set.
#include <cstdint>

struct HostEvent;

/// Called every time an event is put into a host's event queue.
using EventAvailableHook = void (*)(int32_t hostId, const HostEvent* event);
/// Called when a connection that asked to be told can take messages again.
using ReadyForSendHook = void (*)(int32_t hostId, uint16_t connectionId, int32_t notificationFlag, int32_t value);

/// The reactor models; any value above kPollReactor is read as the event-driven one.
enum ReactorModel : uint8_t
{
    kSelectReactor = 0,
    kFixRateReactor = 1,
    kPollReactor = 2,
};

/// Hosts a transport may hold at most.
constexpr uint16_t kMaxTransportHosts = 255;

struct GlobalConfig
{
    /// The defaults of a new record; hooks that do nothing.
    GlobalConfig();
    /// Copies every field for a starting transport: a null hook becomes the do-nothing one,
    /// MaxHosts above 255 is reported and lowered, and a MinTimerTimeout of 0, which the timer
    /// wheel divides by, becomes 1 with a report.
    static GlobalConfig CopyValidated(const GlobalConfig& source);

    uint32_t m_ThreadAwakeTimeout = 10;
    uint8_t m_ReactorModel = kSelectReactor;
    uint16_t m_ReactorMaximumReceivedMessages = 1024;
    /// Capacity of each host's socket output queue; 0 = unbounded.
    uint16_t m_ReactorMaximumSentMessages = 1024;
    uint16_t m_MaxPacketSize = 2000;
    uint16_t m_MaxHosts = 16;
    uint8_t m_ThreadPoolSize = 1;
    uint32_t m_MinTimerTimeout = 1;
    uint32_t m_MaxTimerTimeout = 12000;
    uint32_t m_MinNetSimulatorTimeout = 1;
    uint32_t m_MaxNetSimulatorTimeout = 12000;
    EventAvailableHook m_EventAvailable;
    ReadyForSendHook m_ReadyForSend;
};

/// The reactor model a configured value selects.
ReactorModel GetEffectiveReactorModel(uint8_t value);
