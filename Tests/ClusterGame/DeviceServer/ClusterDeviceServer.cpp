// A device server for the cluster game: it answers each subscribe datagram on 127.0.0.1:PORT
// with the reports given on its command line for that device and kind, and sends a disconnect to
// every subscriber when its time is up. It writes the datagrams byte by byte itself rather than
// through the player's code, so that a fault in the player's reading shows.
//
//   QueltClusterDeviceServer --port P --seconds S
//       [--tracker DEVICE SENSOR X Y Z QX QY QZ QW] [--axis DEVICE CHANNEL VALUE]
//       [--button DEVICE BUTTON STATE] ...
//
// A port of 0 takes one of the system's choice. The port held is logged to stdout first, as
// "LISTENING PORT", and each subscriber as "SUBSCRIBE DEVICE KIND ADDRESS:PORT".
#include <arpa/inet.h>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace
{
struct Report
{
    std::string device;
    int kind; // 0 analog, 1 button, 2 tracker
    std::vector<uint8_t> datagram;
};

void PutHeader(std::vector<uint8_t>& out, uint8_t type, const std::string& device)
{
    const uint8_t header[] = {'Q', 'C', 'D', 'V', 1, type, static_cast<uint8_t>(device.size())};
    out.insert(out.end(), header, header + sizeof(header));
    out.insert(out.end(), device.begin(), device.end());
}

void PutLittleEndian(std::vector<uint8_t>& out, uint64_t bits, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

void PutDouble(std::vector<uint8_t>& out, double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    PutLittleEndian(out, bits, 8);
}

bool ValidDevice(const char* device)
{
    const size_t length = std::strlen(device);
    return length >= 1 && length <= 127;
}

int Usage()
{
    std::fprintf(stderr, "usage: QueltClusterDeviceServer --port P --seconds S [--tracker DEVICE SENSOR X Y Z QX QY QZ QW] "
                         "[--axis DEVICE CHANNEL VALUE] [--button DEVICE BUTTON STATE]...\n");
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    int port = 0;
    double seconds = 0.0;
    std::vector<Report> reports;
    for (int i = 1; i < argc; ++i)
    {
        const std::string option = argv[i];
        const int left = argc - i - 1;
        if (option == "--port" && left >= 1)
            port = std::atoi(argv[++i]);
        else if (option == "--seconds" && left >= 1)
            seconds = std::atof(argv[++i]);
        else if (option == "--tracker" && left >= 9 && ValidDevice(argv[i + 1]))
        {
            Report report{argv[i + 1], 2, {}};
            PutHeader(report.datagram, 4, report.device);
            PutDouble(report.datagram, 0.0);
            PutLittleEndian(report.datagram, static_cast<uint32_t>(std::atoi(argv[i + 2])), 4);
            for (int value = 0; value < 7; ++value)
                PutDouble(report.datagram, std::atof(argv[i + 3 + value]));
            reports.push_back(report);
            i += 9;
        }
        else if (option == "--axis" && left >= 3 && ValidDevice(argv[i + 1]))
        {
            const int channel = std::atoi(argv[i + 2]);
            if (channel < 0 || channel >= 32)
                return Usage();
            Report report{argv[i + 1], 0, {}};
            PutHeader(report.datagram, 2, report.device);
            PutDouble(report.datagram, 0.0);
            report.datagram.push_back(static_cast<uint8_t>(channel + 1));
            for (int value = 0; value <= channel; ++value)
                PutDouble(report.datagram, value == channel ? std::atof(argv[i + 3]) : 0.0);
            reports.push_back(report);
            i += 3;
        }
        else if (option == "--button" && left >= 3 && ValidDevice(argv[i + 1]))
        {
            Report report{argv[i + 1], 1, {}};
            PutHeader(report.datagram, 3, report.device);
            PutDouble(report.datagram, 0.0);
            PutLittleEndian(report.datagram, static_cast<uint32_t>(std::atoi(argv[i + 2])), 4);
            PutLittleEndian(report.datagram, static_cast<uint32_t>(std::atoi(argv[i + 3])), 4);
            reports.push_back(report);
            i += 3;
        }
        else
            return Usage();
    }
    if (port < 0 || port > 65535 || seconds <= 0.0)
        return Usage();

    const int socket = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (socket < 0 || bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
    {
        std::perror("QueltClusterDeviceServer: bind");
        return 1;
    }
    socklen_t boundLength = sizeof(address);
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&address), &boundLength) != 0)
    {
        std::perror("QueltClusterDeviceServer: getsockname");
        return 1;
    }
    std::printf("LISTENING %d\n", ntohs(address.sin_port));
    std::fflush(stdout);

    std::vector<std::pair<sockaddr_in, std::string>> subscribers;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end)
    {
        pollfd waiting{socket, POLLIN, 0};
        if (poll(&waiting, 1, 50) <= 0)
            continue;
        uint8_t datagram[512];
        sockaddr_in sender{};
        socklen_t senderSize = sizeof(sender);
        const ssize_t size = recvfrom(socket, datagram, sizeof(datagram), 0, reinterpret_cast<sockaddr*>(&sender), &senderSize);
        // A subscribe: the header, the name, one kind byte; anything else is ignored.
        if (size < 8 || std::memcmp(datagram, "QCDV", 4) != 0 || datagram[4] != 1 || datagram[5] != 1 || datagram[6] == 0 ||
            static_cast<size_t>(size) != 8u + datagram[6] || datagram[7 + datagram[6]] > 2)
            continue;
        const std::string device(reinterpret_cast<const char*>(datagram + 7), datagram[6]);
        const int kind = datagram[7 + datagram[6]];
        char peer[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &sender.sin_addr, peer, sizeof(peer));
        std::printf("SUBSCRIBE %s %d %s:%d\n", device.c_str(), kind, peer, ntohs(sender.sin_port));
        std::fflush(stdout);
        subscribers.emplace_back(sender, device);
        for (const Report& report : reports)
            if (report.device == device && report.kind == kind)
                sendto(socket, report.datagram.data(), report.datagram.size(), 0, reinterpret_cast<sockaddr*>(&sender), sizeof(sender));
    }
    for (const auto& subscriber : subscribers)
    {
        std::vector<uint8_t> disconnect;
        PutHeader(disconnect, 5, subscriber.second);
        sendto(socket, disconnect.data(), disconnect.size(), 0, reinterpret_cast<const sockaddr*>(&subscriber.first), sizeof(subscriber.first));
    }
    close(socket);
    return 0;
}
