/*
 * Queues device reports per remote and hands them to registered callbacks when the remote's
 * mainloop runs. Reports reach a queue either from the remote's own link, drained at the start of
 * mainloop, or from the static feed functions, which find their targets in a process-wide list of
 * live remotes. Each remote enters that list in its constructor and leaves it in its destructor.
 * Connection state likewise has two origins, the link's flag and a shared set of server names, and
 * either one is enough.
 */
#include "Runtime/Networking/Cluster/ClusterDeviceSource.h"

#include "Runtime/Networking/Cluster/ClusterDeviceLink.h"

#include <algorithm>
#include <set>

namespace
{
// The limit is for one remote in one mainloop: with 300 datagrams waiting, 256 are read and 44
// stay in the socket.
constexpr int32_t kClusterDeviceDatagramsPerPass = 256;

struct SourceState
{
    // Not owned: the pointers are valid because each remote removes itself when destroyed.
    std::vector<ClusterDeviceRemote*> remotes;
    std::set<std::string> connectedServers;
};

SourceState& State()
{
    // Allocated once and never freed, so a remote destroyed during static teardown can still take
    // itself off the list.
    static SourceState* state = new SourceState();
    return *state;
}

std::string ServerOf(const std::string& address)
{
    // "wand@localhost:4000" gives "localhost:4000"; an address without an at sign gives an empty
    // text, which IsConnected on the source answers with false.
    const size_t at = address.find('@');
    return at == std::string::npos ? std::string() : address.substr(at + 1);
}
} // namespace

ClusterDeviceRemote::ClusterDeviceRemote(ClusterDeviceKind kind, const char* address) : m_Kind(kind), m_Address(address != nullptr ? address : "")
{
    State().remotes.push_back(this);
    // Stays null when the server text is not one the link can use. The remote then still works, on
    // fed reports alone.
    m_Link = ClusterDeviceLink::Open(kind, m_Address);
}

ClusterDeviceRemote::~ClusterDeviceRemote()
{
    std::vector<ClusterDeviceRemote*>& remotes = State().remotes;
    remotes.erase(std::remove(remotes.begin(), remotes.end(), this), remotes.end());
}

bool ClusterDeviceRemote::RegisterAnalogHandler(void* user, AnalogHandler handler)
{
    if (m_Kind != kClusterDeviceAnalog || handler == nullptr)
        return false;
    // The sensor field matters to tracker handlers only; -1 fills it here. Handlers are kept in
    // order of registration, and registering one twice makes it run twice per report.
    m_Handlers.push_back({user, handler, nullptr, nullptr, -1});
    return true;
}

bool ClusterDeviceRemote::RegisterButtonHandler(void* user, ButtonHandler handler)
{
    if (m_Kind != kClusterDeviceButton || handler == nullptr)
        return false;
    m_Handlers.push_back({user, nullptr, handler, nullptr, -1});
    return true;
}

bool ClusterDeviceRemote::RegisterTrackerHandler(void* user, TrackerHandler handler, int32_t sensor)
{
    if (m_Kind != kClusterDeviceTracker || handler == nullptr)
        return false;
    m_Handlers.push_back({user, nullptr, nullptr, handler, sensor});
    return true;
}

void ClusterDeviceRemote::mainloop()
{
    if (m_Link != nullptr)
    {
        // Bounded, so that a sender faster than the frame drains cannot hold the frame; the rest
        // waits in the socket for the next pass.
        ClusterDeviceDatagram datagram;
        int32_t budget = kClusterDeviceDatagramsPerPass;
        // Switching on the remote's kind is enough, because the link returns only reports of the
        // kind it was opened with. They queue behind the reports fed since the last pass.
        while (m_Link->Receive(datagram, budget))
            switch (m_Kind)
            {
            case kClusterDeviceAnalog: m_Analog.push_back(datagram.analog); break;
            case kClusterDeviceButton: m_Buttons.push_back(datagram.button); break;
            case kClusterDeviceTracker: m_Trackers.push_back(datagram.tracker); break;
            }
    }
    // A handler may feed more reports; they wait for the next pass, as a server's later packets do.
    std::vector<ClusterAnalogReport> analog;
    std::vector<ClusterButtonReport> buttons;
    std::vector<ClusterTrackerReport> trackers;
    // Swapping empties the member queues before any handler runs, so the loops below walk vectors
    // that a feed from inside a handler cannot grow. Only the queue of the remote's own kind ever
    // holds anything.
    analog.swap(m_Analog);
    buttons.swap(m_Buttons);
    trackers.swap(m_Trackers);
    for (const ClusterAnalogReport& report : analog)
        for (const Handler& handler : m_Handlers)
            if (handler.analog != nullptr)
                handler.analog(handler.user, report);
    for (const ClusterButtonReport& report : buttons)
        for (const Handler& handler : m_Handlers)
            if (handler.button != nullptr)
                handler.button(handler.user, report);
    // A negative sensor takes all reports: for a report of sensor 2, handlers registered with -1
    // and 2 run, and one with 0 does not.
    for (const ClusterTrackerReport& report : trackers)
        for (const Handler& handler : m_Handlers)
            if (handler.tracker != nullptr && (handler.sensor < 0 || handler.sensor == report.sensor))
                handler.tracker(handler.user, report);
}

bool ClusterDeviceRemote::IsConnected() const
{
    return (m_Link != nullptr && m_Link->IsConnected()) || ClusterDeviceSource::IsConnected(ServerOf(m_Address));
}

void ClusterDeviceSource::SetConnected(const std::string& server, bool connected)
{
    if (connected)
        State().connectedServers.insert(server);
    else
        State().connectedServers.erase(server);
}

bool ClusterDeviceSource::IsConnected(const std::string& server)
{
    // Without the empty check, marking an empty name connected would connect every remote whose
    // address has no server part.
    return !server.empty() && State().connectedServers.count(server) != 0;
}

void ClusterDeviceSource::FeedAnalog(const std::string& address, const ClusterAnalogReport& report)
{
    // The clamp needs a copy, since the caller's report is const. A count of 8 with 3 channels
    // becomes 3, while a count of 2 with 3 channels stays 2.
    ClusterAnalogReport kept = report;
    // A count that claims more channels than the report carries would make a handler read past them.
    kept.channelCount = std::min<int32_t>(kept.channelCount, static_cast<int32_t>(kept.channels.size()));
    for (ClusterDeviceRemote* remote : State().remotes)
        if (remote->m_Kind == kClusterDeviceAnalog && remote->m_Address == address)
            remote->m_Analog.push_back(kept);
}

void ClusterDeviceSource::FeedButton(const std::string& address, const ClusterButtonReport& report)
{
    // The address must match to the letter. When no live remote matches, the report is dropped,
    // not held for one created later.
    for (ClusterDeviceRemote* remote : State().remotes)
        if (remote->m_Kind == kClusterDeviceButton && remote->m_Address == address)
            remote->m_Buttons.push_back(report);
}

void ClusterDeviceSource::FeedTracker(const std::string& address, const ClusterTrackerReport& report)
{
    for (ClusterDeviceRemote* remote : State().remotes)
        if (remote->m_Kind == kClusterDeviceTracker && remote->m_Address == address)
            remote->m_Trackers.push_back(report);
}

int32_t ClusterDeviceSource::CountRemotes(const std::string& address)
{
    int32_t count = 0;
    for (ClusterDeviceRemote* remote : State().remotes)
        count += remote->m_Address == address ? 1 : 0;
    return count;
}

void ClusterDeviceSource::Reset()
{
    // Touches neither queued reports nor the links' own flags, so a remote whose link is connected
    // still answers true.
    State().connectedServers.clear();
}
