// The device datagrams and the UDP link of a device remote: every malformed datagram is refused
// whole, and a remote over loopback subscribes, takes only its own server's reports of its device
// and kind, and follows the server's connect and disconnect.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Networking/Cluster/ClusterDeviceDatagram.h"
#include "Runtime/Networking/Cluster/ClusterDeviceLink.h"
#include "Runtime/Networking/Cluster/ClusterDeviceSource.h"

namespace
{
// Builds datagrams byte by byte, apart from the code under test.
struct DatagramBytes
{
    std::vector<uint8_t> data;

    // Writes seven fixed bytes, then the name, so "Wand" takes 11. Offset 3 is the last magic byte
    // and offset 6 the name length; the refusal rows below overwrite these.
    DatagramBytes& Header(uint8_t type, const std::string& device, uint8_t version = 1)
    {
        data.insert(data.end(), {'Q', 'C', 'D', 'V', version, type, static_cast<uint8_t>(device.size())});
        data.insert(data.end(), device.begin(), device.end());
        return *this;
    }
    DatagramBytes& U8(uint8_t value)
    {
        data.push_back(value);
        return *this;
    }
    // Low byte first, whatever the machine's own order. The cast to unsigned gives a negative
    // value its two's complement bytes: -3 becomes FD FF FF FF.
    DatagramBytes& I32(int32_t value)
    {
        for (int i = 0; i < 4; ++i)
            data.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i)));
        return *this;
    }
    // Sends the bit pattern of the double, low byte first: 0.25 is six zero bytes, then D0 and 3F.
    DatagramBytes& F64(double value)
    {
        uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof(bits));
        for (int i = 0; i < 8; ++i)
            data.push_back(static_cast<uint8_t>(bits >> (8 * i)));
        return *this;
    }
    // Drops bytes from the end and leaves the length and count fields as they were. The count must
    // not exceed the size, or the subtraction wraps.
    DatagramBytes& Cut(size_t count)
    {
        data.resize(data.size() - count);
        return *this;
    }
};

// The count byte is taken from the list, even past the 32 channels the decoder accepts, so the
// same helper can build the refused 33-channel datagram.
DatagramBytes AnalogDatagram(const std::string& device, std::vector<double> channels)
{
    DatagramBytes bytes;
    bytes.Header(kClusterDeviceAnalogReport, device).F64(0.25).U8(static_cast<uint8_t>(channels.size()));
    for (double channel : channels)
        bytes.F64(channel);
    return bytes;
}

DatagramBytes ButtonDatagram(const std::string& device, int32_t button, int32_t state)
{
    // The chained calls return a reference to the temporary, so its bytes are moved into the
    // result before it dies.
    return std::move(DatagramBytes().Header(kClusterDeviceButtonReport, device).F64(1.0).I32(button).I32(state));
}

DatagramBytes TrackerDatagram(const std::string& device, int32_t sensor)
{
    DatagramBytes bytes;
    bytes.Header(kClusterDeviceTrackerReport, device).F64(2.0).I32(sensor);
    // Three position values, then four of rotation. The rotation has length one (0.36 + 0.64), and
    // its two non-zero parts differ, so swapping them would show.
    for (double value : {1.0, 2.0, 3.0, 0.0, 0.6, 0.0, 0.8})
        bytes.F64(value);
    return bytes;
}

// One valid datagram of each type comes first, then the size limits, then a table in which every
// row must be refused.
TEST(ClusterDeviceDatagram, DecodesEachTypeAndRefusesEveryMalformedDatagramWhole)
{
    ClusterDeviceDatagram out;
    // Both temporaries live until the end of the full expression, so the pointer stays valid
    // during the call.
    ASSERT_TRUE(DecodeClusterDeviceDatagram(AnalogDatagram("Wand", {0.5, -1.0, 3.0}).data.data(), AnalogDatagram("Wand", {0.5, -1.0, 3.0}).data.size(), out));
    EXPECT_EQ(out.type, kClusterDeviceAnalogReport);
    EXPECT_EQ(out.device, "Wand");
    EXPECT_EQ(out.analog.time, 0.25);
    EXPECT_EQ(out.analog.channelCount, 3);
    EXPECT_EQ(out.analog.channels, (std::vector<double>{0.5, -1.0, 3.0}));

    const DatagramBytes button = ButtonDatagram("Wand", 7, 1);
    ASSERT_TRUE(DecodeClusterDeviceDatagram(button.data.data(), button.data.size(), out));
    EXPECT_EQ(out.type, kClusterDeviceButtonReport);
    EXPECT_EQ(out.button.button, 7);
    EXPECT_EQ(out.button.state, 1);

    const DatagramBytes tracker = TrackerDatagram("Head", -3);
    ASSERT_TRUE(DecodeClusterDeviceDatagram(tracker.data.data(), tracker.data.size(), out));
    EXPECT_EQ(out.type, kClusterDeviceTrackerReport);
    EXPECT_EQ(out.tracker.sensor, -3); // in range or not is the change handler's question
    EXPECT_EQ(out.tracker.position[2], 3.0);
    EXPECT_EQ(out.tracker.rotation[1], 0.6);
    EXPECT_EQ(out.tracker.rotation[3], 0.8);

    uint8_t subscribe[kClusterDeviceDatagramMaxSize];
    const size_t subscribeSize = EncodeClusterDeviceSubscribe("Head", kClusterDeviceTracker, subscribe);
    // Compared with bytes built by hand, which fixes the wire number of the tracker kind at 2. The
    // refused table then tries 3.
    EXPECT_EQ(std::vector<uint8_t>(subscribe, subscribe + subscribeSize), DatagramBytes().Header(kClusterDeviceSubscribe, "Head").U8(2).data);
    ASSERT_TRUE(DecodeClusterDeviceDatagram(subscribe, subscribeSize, out));
    EXPECT_EQ(out.kind, kClusterDeviceTracker);
    // A size of 0 reports a name that cannot be sent: an empty one or, on the next line, one of
    // 128 characters. The longest allowed is 127.
    EXPECT_EQ(EncodeClusterDeviceSubscribe("", kClusterDeviceAnalog, subscribe), 0u);
    EXPECT_EQ(EncodeClusterDeviceSubscribe(std::string(128, 'd'), kClusterDeviceAnalog, subscribe), 0u);

    const std::string longest(127, 'd');
    std::vector<double> most(32, 1.0);
    const DatagramBytes largest = AnalogDatagram(longest, most);
    // The largest valid datagram: 7 header bytes, 127 of name, 8 of time, 1 of count and 32
    // channels of 8 bytes, 399 in all.
    ASSERT_EQ(largest.data.size(), kClusterDeviceDatagramMaxSize);
    EXPECT_TRUE(DecodeClusterDeviceDatagram(largest.data.data(), largest.data.size(), out));
    const DatagramBytes disconnect = DatagramBytes().Header(kClusterDeviceDisconnect, "Head");
    EXPECT_TRUE(DecodeClusterDeviceDatagram(disconnect.data.data(), disconnect.data.size(), out));
    EXPECT_EQ(out.type, kClusterDeviceDisconnect);

    // This and the next two start from a valid datagram and change a single byte, so only that
    // byte can be the reason for the refusal.
    DatagramBytes badMagic = ButtonDatagram("Wand", 1, 1);
    badMagic.data[3] = 'X';
    DatagramBytes nameLongerThanDatagram = ButtonDatagram("Wand", 1, 1);
    // Claims 200 name bytes in a datagram of 27, so a decoder that trusted the length would read
    // past the end.
    nameLongerThanDatagram.data[6] = 200;
    DatagramBytes nameZero = ButtonDatagram("Wand", 1, 1);
    nameZero.data[6] = 0;
    // Makes 33 channels for the table. It has to come after the largest valid datagram was built
    // from the same list.
    most.push_back(1.0);
    // The short and long rows miss the exact size on either side. In "count beyond the values" the
    // count still says 2 while one channel is left; "beyond the largest" is 400 bytes, one over
    // the limit.
    const struct
    {
        const char* why;
        std::vector<uint8_t> bytes;
    } refused[] = {
        {"empty", {}},
        {"header cut", DatagramBytes().Header(kClusterDeviceButtonReport, "W").Cut(3).data},
        {"magic", badMagic.data},
        {"version", DatagramBytes().Header(kClusterDeviceDisconnect, "Head", 2).data},
        {"type 0", DatagramBytes().Header(0, "Head").data},
        {"type 6", DatagramBytes().Header(6, "Head").data},
        {"name past the end", nameLongerThanDatagram.data},
        {"empty name", nameZero.data},
        {"name of 128", DatagramBytes().Header(kClusterDeviceDisconnect, std::string(128, 'd')).data},
        {"subscribe kind 3", DatagramBytes().Header(kClusterDeviceSubscribe, "Head").U8(3).data},
        {"subscribe without kind", DatagramBytes().Header(kClusterDeviceSubscribe, "Head").data},
        {"33 channels", AnalogDatagram("Wand", most).data},
        {"count beyond the values", AnalogDatagram("Wand", {1.0, 2.0}).Cut(8).data},
        {"analog a byte short", AnalogDatagram("Wand", {1.0}).Cut(1).data},
        {"analog a byte over", AnalogDatagram("Wand", {1.0}).U8(0).data},
        {"button short", ButtonDatagram("Wand", 1, 1).Cut(4).data},
        {"tracker short", TrackerDatagram("Head", 0).Cut(8).data},
        {"tracker over", TrackerDatagram("Head", 0).U8(0).data},
        {"disconnect over", DatagramBytes().Header(kClusterDeviceDisconnect, "Head").U8(0).data},
        {"beyond the largest", AnalogDatagram(longest, std::vector<double>(32, 1.0)).U8(0).data},
    };
    for (const auto& row : refused)
        EXPECT_FALSE(DecodeClusterDeviceDatagram(row.bytes.data(), row.bytes.size(), out)) << row.why;
}

// Takes an IPv4 address or "localhost" with a port from 1 to 65535. The larger ports must be
// refused, not cut to 16 bits, where 65536 would become 0 and 123456 would become 57920.
TEST(ClusterDeviceDatagram, ServerTextsTheLinkTakes)
{
    const struct
    {
        const char* server;
        bool taken;
        uint16_t port;
    } rows[] = {
        {"127.0.0.1:3883", true, 3883},
        {"localhost:9", true, 9},
        {"10.1.2.3:65535", true, 65535},
        {"127.0.0.1", false, 0},
        {":80", false, 0},
        {"127.0.0.1:", false, 0},
        {"127.0.0.1:0", false, 0},
        {"127.0.0.1:65536", false, 0},
        {"127.0.0.1:123456", false, 0},
        {"127.0.0.1:8a", false, 0},
        {"tracker.example:80", false, 0}, // names are not looked up
        {"300.0.0.1:80", false, 0},
    };
    for (const auto& row : rows)
    {
        uint32_t host = 0;
        uint16_t port = 0;
        EXPECT_EQ(ParseClusterDeviceServer(row.server, host, port), row.taken) << row.server;
        // The outputs are checked only for texts that are taken; nothing is asked of them after a
        // refusal.
        if (row.taken)
        {
            // The parser gives the port in network byte order, as a socket address needs it.
            EXPECT_EQ(ntohs(port), row.port) << row.server;
        }
    }
}

// A UDP socket on 127.0.0.1 standing for a device server.
class DeviceServerSocket
{
public:
    // The port is left at 0, so the system picks a free one and getsockname reads it back. Tests
    // therefore need no fixed port.
    DeviceServerSocket()
    {
        m_Socket = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_Socket, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        socklen_t size = sizeof(m_Address);
        getsockname(m_Socket, reinterpret_cast<sockaddr*>(&m_Address), &size);
    }
    ~DeviceServerSocket() { close(m_Socket); }
    uint16_t Port() const { return ntohs(m_Address.sin_port); }

    // The next datagram within two seconds, with its sender; empty when none came.
    std::vector<uint8_t> Receive(sockaddr_in* sender = nullptr)
    {
        pollfd waiting{m_Socket, POLLIN, 0};
        // Covers both a timeout, which returns 0, and an error, which returns -1.
        if (poll(&waiting, 1, 2000) != 1)
            return {};
        // Well above the 399 bytes of the largest datagram, so nothing valid is cut.
        uint8_t buffer[1024];
        sockaddr_in from{};
        socklen_t size = sizeof(from);
        const ssize_t received = recvfrom(m_Socket, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &size);
        if (sender != nullptr)
            *sender = from;
        // A failed receive returns -1, which must not reach the pointer arithmetic; it gives an
        // empty list.
        return std::vector<uint8_t>(buffer, buffer + (received > 0 ? received : 0));
    }
    void Send(const std::vector<uint8_t>& bytes, const sockaddr_in& to)
    {
        sendto(m_Socket, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    }

private:
    int m_Socket = -1;
    sockaddr_in m_Address{};
};

struct HeardReports
{
    std::vector<ClusterAnalogReport> reports;
};

// The handler gets its target through the untyped user pointer, so it must be registered with a
// HeardReports object that outlives its use by the remote.
void HearAnalogReport(void* user, const ClusterAnalogReport& report)
{
    static_cast<HeardReports*>(user)->reports.push_back(report);
}

// Runs the remote's mainloop until a report is heard or two seconds pass.
void PollRemoteUntilHeard(ClusterDeviceRemote& remote, const HeardReports& heard, size_t count)
{
    // A steady clock keeps the limit right if the system time is changed. When it passes the loop
    // just ends, and the caller's check on the count fails instead of the test hanging.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (heard.reports.size() < count && std::chrono::steady_clock::now() < end)
    {
        remote.mainloop();
        usleep(1000);
    }
}

// Follows one remote through subscribing, filtering, connecting, losing the server and subscribing
// again.
TEST(ClusterDeviceLink, ARemoteTakesOnlyItsServersReportsOfItsDeviceAndKindAndFollowsTheConnection)
{
    DeviceServerSocket server;
    // Same loopback address as the server but another port, so a remote that compared addresses
    // alone would take its reports.
    DeviceServerSocket stranger;
    ClusterDeviceRemote remote(kClusterDeviceAnalog, ("Wand@127.0.0.1:" + std::to_string(server.Port())).c_str());
    HeardReports heard;
    ASSERT_TRUE(remote.RegisterAnalogHandler(&heard, &HearAnalogReport));
    EXPECT_FALSE(remote.IsConnected());

    // The first pass sends the subscription. Its sender address is the remote's own socket, the
    // only way the test learns where to send reports.
    remote.mainloop();
    sockaddr_in subscriber{};
    EXPECT_EQ(server.Receive(&subscriber), DatagramBytes().Header(kClusterDeviceSubscribe, "Wand").U8(0).data);
    // Having subscribed is not enough; the connection begins with a report that is taken.
    EXPECT_FALSE(remote.IsConnected());

    // Ahead of the one report it may take, in order: another sender, a malformed datagram,
    // another device, another kind, a datagram larger than any valid one.
    stranger.Send(AnalogDatagram("Wand", {9.0}).data, subscriber);
    // The value 9.0 marks analog reports that must not be heard; the one valid report carries 0.5
    // and 0.75.
    server.Send(AnalogDatagram("Wand", {9.0}).Cut(1).data, subscriber);
    server.Send(AnalogDatagram("Pad", {9.0}).data, subscriber);
    server.Send(ButtonDatagram("Wand", 0, 1).data, subscriber);
    server.Send(AnalogDatagram(std::string(127, 'W'), std::vector<double>(32, 9.0)).U8(0).data, subscriber);
    server.Send(AnalogDatagram("Wand", {0.5, 0.75}).data, subscriber);
    PollRemoteUntilHeard(remote, heard, 1);
    // All the datagrams were queued ahead of the valid report, so hearing exactly one shows that
    // the others were read and dropped.
    ASSERT_EQ(heard.reports.size(), 1u);
    EXPECT_EQ(heard.reports[0].channels, (std::vector<double>{0.5, 0.75}));
    EXPECT_TRUE(remote.IsConnected());

    // Connected, it stops subscribing; a disconnect ends the connection and it subscribes again.
    remote.mainloop();
    server.Send(DatagramBytes().Header(kClusterDeviceDisconnect, "Wand").data, subscriber);
    // A disconnect calls no report handler, so the loop watches IsConnected instead, again with a
    // time limit.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (remote.IsConnected() && std::chrono::steady_clock::now() < end)
        remote.mainloop();
    EXPECT_FALSE(remote.IsConnected());
    remote.mainloop();
    EXPECT_EQ(server.Receive(), DatagramBytes().Header(kClusterDeviceSubscribe, "Wand").U8(0).data);
    // Still one: neither the disconnect nor the new subscription produced a report.
    EXPECT_EQ(heard.reports.size(), 1u);
}

// Every datagram read counts against the caller's budget, the dropped ones too: a stranger
// flooding the port must not keep the frame reading.
TEST(ClusterDeviceLink, DroppedDatagramsSpendTheBudgetAndTheReportAfterThemWaitsForTheNextCall)
{
    DeviceServerSocket server;
    DeviceServerSocket stranger;
    std::unique_ptr<ClusterDeviceLink> link = ClusterDeviceLink::Open(kClusterDeviceAnalog, "Wand@127.0.0.1:" + std::to_string(server.Port()));
    ASSERT_NE(link, nullptr);
    ClusterDeviceDatagram out;
    int32_t budget = 8;
    // With nothing waiting the budget is untouched, but the call still sends the subscription that
    // the server reads below.
    EXPECT_FALSE(link->Receive(out, budget));
    EXPECT_EQ(budget, 8) << "nothing was waiting";
    sockaddr_in subscriber{};
    // Must succeed before going on, since every send below uses the address it fills in.
    ASSERT_FALSE(server.Receive(&subscriber).empty());

    constexpr int32_t kFlood = 40;
    for (int32_t i = 0; i < kFlood; ++i)
        stranger.Send(AnalogDatagram("Wand", {9.0}).data, subscriber);
    server.Send(AnalogDatagram("Wand", {0.5}).data, subscriber);
    // Exactly enough for the stranger's 40 datagrams, so the server's report, the 41st, stays in
    // the socket.
    budget = kFlood;
    EXPECT_FALSE(link->Receive(out, budget));
    EXPECT_EQ(budget, 0);
    budget = kFlood;
    // The new budget pays for one read, the waiting report, which leaves 39. The last call then
    // finds nothing.
    ASSERT_TRUE(link->Receive(out, budget));
    EXPECT_EQ(out.analog.channels, (std::vector<double>{0.5}));
    EXPECT_EQ(budget, kFlood - 1);
    EXPECT_FALSE(link->Receive(out, budget));
}

// Open succeeds with no server set up, since a UDP link needs no answer to exist.
TEST(ClusterDeviceLink, ALinkLivesUnderTheClusterInputLabelUntilItIsFreed)
{
    const int64_t before = GetMemoryLabelLiveBytes(kMemClusterInput);
    std::unique_ptr<ClusterDeviceLink> link = ClusterDeviceLink::Open(kClusterDeviceButton, "Pad@127.0.0.1:9");
    ASSERT_NE(link, nullptr);
    // At least the size of the object, because the link may hold further memory under the same
    // label. After the reset the total must match the start exactly, so none of it may remain.
    EXPECT_GE(GetMemoryLabelLiveBytes(kMemClusterInput), before + static_cast<int64_t>(sizeof(ClusterDeviceLink)));
    link.reset();
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemClusterInput), before);
}

// "tracker-room" has no port, so no UDP link can be made and the remote takes its reports from
// ClusterDeviceSource.
TEST(ClusterDeviceLink, AServerTextThatIsNoAddressLeavesTheRemoteToTheFedSource)
{
    ClusterDeviceRemote remote(kClusterDeviceAnalog, "Wand@tracker-room");
    HeardReports heard;
    remote.RegisterAnalogHandler(&heard, &HearAnalogReport);
    ClusterAnalogReport report;
    report.channelCount = 1;
    report.channels = {4.0};
    // Reports are fed under the full name, device and server, while the connection below is set
    // for the server part alone.
    ClusterDeviceSource::FeedAnalog("Wand@tracker-room", report);
    remote.mainloop();
    ASSERT_EQ(heard.reports.size(), 1u);
    EXPECT_EQ(heard.reports[0].channels[0], 4.0);
    // Unlike a report over UDP, a fed report does not make the remote connected; only SetConnected
    // does.
    EXPECT_FALSE(remote.IsConnected());
    ClusterDeviceSource::SetConnected("tracker-room", true);
    EXPECT_TRUE(remote.IsConnected());
    // The source is reached through static calls and is not tied to this remote, so what was fed
    // here is cleared before other tests run.
    ClusterDeviceSource::Reset();
}
} // namespace
