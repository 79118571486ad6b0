// QueltNetworkServer: runs one of the outside servers the legacy networking talks to, on
// 127.0.0.1 only, until its lifetime ends. The log names the bound address, and for the master
// server every peer it served.
//   QueltNetworkServer --role master|facilitator|tester|proxy --port PORT [--max-connections N] [--lifetime SECONDS] [--log FILE]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "Tools/NetworkServers/ConnectionTesterRole.h"
#include "Tools/NetworkServers/FacilitatorRole.h"
#include "Tools/NetworkServers/MasterServerRole.h"
#include "Tools/NetworkServers/ProxyRole.h"

namespace
{
// What the command line asked for. A negative `port` means none was given, because 0 is a valid
// choice that lets the system pick one; the other fields hold usable defaults, apart from `role`,
// which main checks.
struct ServerOptions
{
    std::string role;
    long port = -1;
    long maximumConnections = 32;
    double lifetimeSeconds = 60.0;
    std::string logPath;
};

// Accepts decimal text that strtol consumes whole and that lies within [low, high]: "80" passes,
// while "", "80x" and, for a port, "70000" fail. Text too large for a long is clamped by strtol to
// its limit, which the range check then refuses. `value` is written on success alone.
bool ParseNumber(const char* text, long low, long high, long& value)
{
    char* end = nullptr;
    const long parsed = strtol(text, &end, 10);
    if (end == text || *end != '\0' || parsed < low || parsed > high)
        return false;
    value = parsed;
    return true;
}

// Returns 2, so that a bad command line can be told from a failed bind, which exits with 1.
int Usage(const char* problem)
{
    fprintf(stderr, "QueltNetworkServer: %s\nusage: QueltNetworkServer --role master|facilitator|tester|proxy --port PORT "
        "[--max-connections N] [--lifetime SECONDS] [--log FILE]\n", problem);
    return 2;
}
}

int main(int argc, char** argv)
{
    ServerOptions options;
    for (int i = 1; i < argc; ++i)
    {
        const char* option = argv[i];
        if (i + 1 >= argc)
            return Usage("every option takes a value");
        // Options come in pairs, so the value is consumed here and the loop's own increment moves
        // to the next option.
        const char* value = argv[++i];
        long number = 0;
        if (strcmp(option, "--role") == 0)
            options.role = value;
        else if (strcmp(option, "--port") == 0 && ParseNumber(value, 0, 65535, number))
            options.port = number;
        else if (strcmp(option, "--max-connections") == 0 && ParseNumber(value, 1, 65535, number))
            options.maximumConnections = number;
        else if (strcmp(option, "--lifetime") == 0 && ParseNumber(value, 1, 86400, number))
            options.lifetimeSeconds = static_cast<double>(number);
        else if (strcmp(option, "--log") == 0)
            options.logPath = value;
        else
            return Usage((std::string("bad option or value: ") + option + " " + value).c_str());
    }
    if (options.port < 0)
        return Usage("--port is required");
    if (options.role != "master" && options.role != "tester" && options.role != "facilitator" && options.role != "proxy")
        return Usage(("unknown role '" + options.role + "': master, facilitator, tester or proxy").c_str());

    FILE* log = options.logPath.empty() ? nullptr : fopen(options.logPath.c_str(), "w");
    if (!options.logPath.empty() && log == nullptr)
        return Usage(("cannot write the log " + options.logPath).c_str());

    const bool master = options.role == "master";
    const bool facilitating = options.role == "facilitator";
    const bool relaying = options.role == "proxy";
    // The four roles are constructed whichever is chosen, but a single one is started and updated.
    MasterServerRole masterServer;
    ConnectionTesterRole tester;
    FacilitatorRole facilitator;
    ProxyRole proxy;
    // The narrowing is lossless, since parsing has limited both numbers to 65535.
    const uint16_t port = static_cast<uint16_t>(options.port);
    const uint16_t connections = static_cast<uint16_t>(options.maximumConnections);
    const bool started = master ? masterServer.Start(port, connections)
        : facilitating          ? facilitator.Start(port, connections)
        : relaying              ? proxy.Start(port, connections)
                                : tester.Start(port, connections);
    if (!started)
    {
        fprintf(stderr, "QueltNetworkServer: cannot bind 127.0.0.1:%ld\n", options.port);
        if (log != nullptr)
            fclose(log);
        return 1;
    }
    if (log != nullptr)
    {
        // The callback holds the raw `log` pointer, so the file has to stay open while the master
        // server can still report peers. Flushing after each line lets the log be read while the
        // server runs.
        masterServer.SetPeerLog([log](const std::string& line) {
            fprintf(log, "%s\n", line.c_str());
            fflush(log);
        });
        // The port is asked of the running role rather than taken from the options: with --port 0
        // the real number exists only once Start has bound it.
        const uint16_t bound = master ? masterServer.GetPort()
            : facilitating            ? facilitator.GetPort()
            : relaying                ? proxy.GetPort()
                                      : tester.GetPort();
        fprintf(log, "%s on 127.0.0.1:%u\n", options.role.c_str(), bound);
        fflush(log);
    }
    // The steady clock keeps the lifetime independent of changes to the system time.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(options.lifetimeSeconds);
    while (std::chrono::steady_clock::now() < end)
    {
        if (master)
            masterServer.Update();
        else if (facilitating)
            facilitator.Update();
        else if (relaying)
            proxy.Update();
        else
            tester.Update();
        // The roles are polled, so a short sleep keeps the loop from occupying a core while no
        // packets wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Roles that were never started are stopped too; for the proxy this just clears empty lists.
    // Stopping comes before the log is closed because the master server's callback writes to it.
    masterServer.Stop();
    tester.Stop();
    facilitator.Stop();
    proxy.Stop();
    if (log != nullptr)
    {
        fprintf(log, "lifetime over\n");
        fclose(log);
    }
    return 0;
}
