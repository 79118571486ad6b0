/*
 * Runs the Python test server as a child process and turns its log into data a test can check.
 * Start spawns python3 with standard output on a pipe, waits for the line that names the port, and
 * keeps the pid, port and log path the other methods work from. ReadRequestLog and ReadLogText
 * open the log file anew on every call, so they have to run before Stop, which deletes it. The
 * destructor stops the child as well.
 */
#include "Tests/WebServer/LocalHttpServer.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <poll.h>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Tests/TestPaths.h"

extern char** environ;

namespace
{
// Turns a backslash followed by n or r into a line feed or carriage return; before any other
// character the backslash is dropped and the character kept. A lone backslash at the end of the
// text stays.
std::string UnescapeLogText(const std::string& text)
{
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '\\' || i + 1 >= text.size())
        {
            result.push_back(text[i]);
            continue;
        }
        const char next = text[++i];
        result.push_back(next == 'n' ? '\n' : next == 'r' ? '\r' : next);
    }
    return result;
}

// Takes two digits per byte, so "0d0a" gives the bytes 13 and 10; a single digit left at the end
// is ignored.
std::string DecodeHex(const std::string& hex)
{
    std::string bytes;
    bytes.reserve(hex.size() / 2);
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}
} // namespace

std::string LoggedHttpRequest::Header(const char* name, bool* found) const
{
    for (const auto& header : headers)
    {
        if (strcasecmp(header.first.c_str(), name) == 0)
        {
            if (found != nullptr)
                *found = true;
            return header.second;
        }
    }
    if (found != nullptr)
        *found = false;
    return std::string();
}

bool LoggedHttpRequest::HasHeader(const char* name) const
{
    bool found = false;
    Header(name, &found);
    return found;
}

LocalHttpServer::LocalHttpServer()
{
    ClearProxyEnvironment();
}

LocalHttpServer::~LocalHttpServer()
{
    Stop();
}

void LocalHttpServer::ClearProxyEnvironment()
{
    for (const char* name : {"HTTP_PROXY", "HTTPS_PROXY", "http_proxy", "https_proxy", "QUELT_PROXYSERVER"})
        unsetenv(name);
    setenv("QUELT_NOPROXY", "127.0.0.1,localhost", 1);
}

bool LocalHttpServer::Start(int maxRequests, int lifetimeSeconds, const std::string& root)
{
    // An earlier child and its log must go before m_Pid and m_LogPath are overwritten, or nothing
    // could stop and delete them any more.
    Stop();
    m_StartError.clear();
    static std::atomic<int> s_ServerCount{0};
    // The pid keeps test processes apart, the counter the servers within one process.
    m_LogPath = "/tmp/quelt-web-server-" + std::to_string(getpid()) + "-" + std::to_string(s_ServerCount++) + ".log";
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
    {
        m_StartError = "pipe failed";
        return false;
    }
    const std::string script = TestSourcePath("Tests/WebServer/LocalHttpServer.py");
    const std::string requests = std::to_string(maxRequests);
    const std::string lifetime = std::to_string(lifetimeSeconds);
    // The array only points into the strings above, which therefore have to live until the spawn
    // call returns.
    const char* arguments[] = {"python3", script.c_str(), "--max-requests", requests.c_str(), "--lifetime",
        lifetime.c_str(), "--log", m_LogPath.c_str(), "--root", root.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "python3", &actions, nullptr, const_cast<char* const*>(arguments), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's copy of the write end closed, a child that exits early ends the read below
    // with 0 instead of leaving the loop to wait for the deadline.
    close(pipeEnds[1]);
    if (spawned != 0)
    {
        close(pipeEnds[0]);
        m_StartError = "python3 could not be started: " + std::to_string(spawned);
        return false;
    }
    m_Pid = pid;
    // Read "PORT <n>\n"; a slow machine may take a while to start the interpreter.
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline)
    {
        // Waiting in slices of 100 ms lets the loop look at the deadline even when the child
        // prints nothing.
        pollfd poller = {pipeEnds[0], POLLIN, 0};
        if (poll(&poller, 1, 100) <= 0)
            continue;
        char buffer[64];
        const ssize_t got = read(pipeEnds[0], buffer, sizeof(buffer));
        if (got <= 0)
            break;
        line.append(buffer, static_cast<size_t>(got));
    }
    close(pipeEnds[0]);
    if (line.rfind("PORT ", 0) != 0 || line.find('\n') == std::string::npos)
    {
        // Ends the child that was started but gave no usable port; m_StartError is set afterwards
        // and survives a later Stop.
        Stop();
        m_StartError = "the local HTTP server did not report its port: \"" + line + "\"";
        return false;
    }
    m_Port = static_cast<uint16_t>(std::stoi(line.substr(5)));
    return m_Port != 0;
}

void LocalHttpServer::Stop()
{
    if (m_Pid > 0)
    {
        kill(m_Pid, SIGTERM);
        int status = 0;
        // Reaps the child so no zombie stays; a signal can interrupt the wait, which is then
        // repeated.
        while (waitpid(m_Pid, &status, 0) < 0 && errno == EINTR)
        {
        }
        m_Pid = -1;
    }
    if (!m_LogPath.empty())
    {
        unlink(m_LogPath.c_str());
        m_LogPath.clear();
    }
    m_Port = 0;
}

std::string LocalHttpServer::URL(const std::string& pathAndQuery) const
{
    return "http://127.0.0.1:" + std::to_string(m_Port) + pathAndQuery;
}

std::vector<LoggedHttpRequest> LocalHttpServer::ReadRequestLog() const
{
    std::vector<LoggedHttpRequest> requests;
    std::ifstream log(m_LogPath);
    std::string line;
    // Fields gather here until END, so a request still being written is left out of the result.
    LoggedHttpRequest current;
    while (std::getline(log, line))
    {
        if (line.rfind("REQUEST ", 0) == 0)
        {
            current = LoggedHttpRequest();
            // Searches behind "REQUEST ": in "REQUEST GET /a b" the method is "GET" and everything
            // after the next space, "/a b", is the path.
            const size_t space = line.find(' ', 8);
            current.method = line.substr(8, space - 8);
            current.path = space != std::string::npos ? UnescapeLogText(line.substr(space + 1)) : std::string();
        }
        else if (line.rfind("PEER ", 0) == 0)
            current.peer = line.substr(5);
        else if (line.rfind("HEADER ", 0) == 0)
        {
            const size_t colon = line.find(": ", 7);
            if (colon != std::string::npos)
                current.headers.emplace_back(UnescapeLogText(line.substr(7, colon - 7)), UnescapeLogText(line.substr(colon + 2)));
            else
                current.headers.emplace_back(UnescapeLogText(line.substr(7)), std::string());
        }
        else if (line.rfind("BODY ", 0) == 0)
            current.body = DecodeHex(line.substr(5));
        else if (line == "END")
            requests.push_back(current);
    }
    return requests;
}

std::string LocalHttpServer::ReadLogText() const
{
    std::ifstream log(m_LogPath, std::ios::binary);
    std::ostringstream text;
    text << log.rdbuf();
    return text.str();
}

std::string LocalHttpServer::PatternBytes(size_t start, size_t count)
{
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i)
    {
        // The second term shifts the pattern every 251 bytes, so it does not simply repeat after
        // 256. Byte 251 is 1757 + 1 = 1758, which masks to 222.
        const size_t index = start + i;
        bytes[i] = static_cast<char>((index * 7 + index / 251) & 0xFF);
    }
    return bytes;
}
