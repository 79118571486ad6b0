#pragma once
// Test helper: the local HTTP server of the web request tests (LocalHttpServer.py beside this
// file), started on a free port of 127.0.0.1 and stopped when the object goes. Its request log
// tells a test what reached the server.
//
//     LocalHttpServer server;
//     ASSERT_TRUE(server.Start());
//     request->SetURL(server.URL("/bytes?length=10").c_str());
//     ... server.ReadRequestLog()[0].Header("User-Agent") ...
//
// Starting it also clears the proxy variables of the test process and exempts the loopback
// addresses, so that no proxy of the machine ever carries a test request. Main thread. The tests
// and the web benchmarks use it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

/// One request as the server received it.
struct LoggedHttpRequest
{
    std::string method;
    std::string path;
    /// The client's address and port, "127.0.0.1:40312".
    std::string peer;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    /// The value of the first header named `name` (any letter case); `found` tells whether one was.
    std::string Header(const char* name, bool* found = nullptr) const;
    bool HasHeader(const char* name) const;
};

class LocalHttpServer
{
public:
    LocalHttpServer();
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    /// Starts the server for at most `maxRequests` requests and `lifetimeSeconds`, serving the files
    /// of `root` (none when empty) on /file; false when it did not report its port (GetStartError
    /// says why).
    bool Start(int maxRequests = 1000, int lifetimeSeconds = 120, const std::string& root = std::string());
    const std::string& GetStartError() const { return m_StartError; }
    /// Stops the server; Start may run again afterwards.
    void Stop();

    uint16_t GetPort() const { return m_Port; }
    /// "http://127.0.0.1:<port>" and the path.
    std::string URL(const std::string& pathAndQuery) const;
    /// Every request logged so far, in arrival order.
    std::vector<LoggedHttpRequest> ReadRequestLog() const;
    /// The request log as the server wrote it so far (see LocalHttpServer.py).
    std::string ReadLogText() const;

    /// The bytes the routes /bytes, /trickle and /short send: byte i is (i * 7 + i / 251) & 0xFF.
    static std::string PatternBytes(size_t start, size_t count);
    /// Clears the proxy variables and sets QUELT_NOPROXY to the loopback names.
    static void ClearProxyEnvironment();

private:
    int m_Pid = -1;
    uint16_t m_Port = 0;
    std::string m_LogPath;
    std::string m_StartError;
};
