#pragma once
// The device layer that cluster input reads from. No tracking-device library is packaged for this
// player, so the remotes below are its own: a remote is made for a device address
// "device@server", takes change handlers, delivers the reports queued for it inside `mainloop`,
// and answers whether its server is connected. Reports come from two places: a device server of
// this player's own datagram format (ClusterDeviceDatagram.h) when the server text is
// "HOST:PORT", and one process-wide source that native tests feed directly. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/// The longest device address ("device@server") a remote accepts; a longer one is refused.
constexpr size_t kClusterDeviceAddressMaxLength = 127;

struct ClusterAnalogReport
{
    double time = 0.0;
    int32_t channelCount = 0;
    /// The reported channels; channelCount may claim fewer than these hold, never more.
    std::vector<double> channels;
};

struct ClusterButtonReport
{
    double time = 0.0;
    int32_t button = 0;
    int32_t state = 0;
};

struct ClusterTrackerReport
{
    double time = 0.0;
    int32_t sensor = 0;
    double position[3] = {0.0, 0.0, 0.0};
    double rotation[4] = {0.0, 0.0, 0.0, 1.0};
};

enum ClusterDeviceKind : int32_t
{
    kClusterDeviceAnalog = 0,
    kClusterDeviceButton = 1,
    kClusterDeviceTracker = 2,
};

class ClusterDeviceLink;

/// One remote of one kind for one device address.
class ClusterDeviceRemote
{
public:
    using AnalogHandler = void (*)(void* user, const ClusterAnalogReport& report);
    using ButtonHandler = void (*)(void* user, const ClusterButtonReport& report);
    using TrackerHandler = void (*)(void* user, const ClusterTrackerReport& report);

    ClusterDeviceRemote(ClusterDeviceKind kind, const char* address);
    virtual ~ClusterDeviceRemote();
    ClusterDeviceRemote(const ClusterDeviceRemote&) = delete;
    ClusterDeviceRemote& operator=(const ClusterDeviceRemote&) = delete;

    ClusterDeviceKind GetKind() const { return m_Kind; }
    const std::string& GetAddress() const { return m_Address; }
    /// Handlers of another kind than the remote's are refused (false).
    bool RegisterAnalogHandler(void* user, AnalogHandler handler);
    bool RegisterButtonHandler(void* user, ButtonHandler handler);
    /// `sensor` -1 takes every sensor's reports.
    bool RegisterTrackerHandler(void* user, TrackerHandler handler, int32_t sensor);
    /// Delivers the queued reports to the handlers, in the order fed.
    virtual void mainloop();
    /// The remote's server has connected (sent a report, or was set connected on the source) and
    /// not disconnected since.
    bool IsConnected() const;

private:
    friend class ClusterDeviceSource;
    struct Handler
    {
        void* user;
        AnalogHandler analog;
        ButtonHandler button;
        TrackerHandler tracker;
        int32_t sensor;
    };
    ClusterDeviceKind m_Kind;
    std::string m_Address;
    std::vector<Handler> m_Handlers;
    std::vector<ClusterAnalogReport> m_Analog;
    std::vector<ClusterButtonReport> m_Buttons;
    std::vector<ClusterTrackerReport> m_Trackers;
    std::unique_ptr<ClusterDeviceLink> m_Link;
};

/// The in-process feed beside the device servers: queues reports to the live remotes of an
/// address, as a server's datagrams would, for callers without a server (native tests).
class ClusterDeviceSource
{
public:
    /// The server of `server` (the text after the at sign) is reachable or not.
    static void SetConnected(const std::string& server, bool connected);
    static bool IsConnected(const std::string& server);
    /// Queues a report to every remote of that kind and address; the values arrive with the
    /// remote's next mainloop.
    static void FeedAnalog(const std::string& address, const ClusterAnalogReport& report);
    static void FeedButton(const std::string& address, const ClusterButtonReport& report);
    static void FeedTracker(const std::string& address, const ClusterTrackerReport& report);
    /// Remotes alive now for an address, of every kind.
    static int32_t CountRemotes(const std::string& address);
    /// Forgets every connection state (remotes stay registered).
    static void Reset();
};
