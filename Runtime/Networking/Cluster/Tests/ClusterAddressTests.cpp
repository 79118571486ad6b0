// Cluster node addresses: what ParseClusterAddress takes, what it refuses and with which message.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Networking/Cluster/ClusterAddress.h"

// Each row gives a text, the expected result and outputs, and the log message a refusal must
// leave. A port of "*" becomes 0, which is also the port left by a refusal, so only the return
// value tells the two apart.
TEST(ClusterAddress, ParsesHostAndPortAndRefusesMalformedTexts)
{
    struct Case
    {
        const char* text;
        bool valid;
        const char* host;
        uint16_t port;
        // Null means that nothing at all may be logged.
        const char* message;
    };
    const Case cases[] = {
        {"192.168.0.2:7000", true, "192.168.0.2", 7000, nullptr},
        {"*:7000", true, "*", 7000, nullptr},
        {"*:*", true, "*", 0, nullptr},
        {"udp://10.0.0.1:65535", true, "10.0.0.1", 65535, nullptr},
        {"a/b/127.0.0.1:9", true, "127.0.0.1", 9, nullptr},
        {"localhost:7000", false, "", 0, "Invalid IP or Port"},
        {"127.0.0.1", false, "", 0, "Invalid IP format"},
        {"127.0.0.1:123456", false, "", 0, "Invalid IP or Port"},
        {"127.0.0.1:65536", false, "", 0, "Invalid IP or Port"},
        {"127.0.0.1:99999", false, "", 0, "Invalid IP or Port"},
        {"127.0.0.1:7*", false, "", 0, "Invalid IP or Port"},
        {"111111111111111111111111:1", false, "", 0, "Invalid IP or Port"},
        {"1.2.3.4:-1", false, "", 0, "Invalid IP or Port"},
    };
    for (const Case& c : cases)
    {
        // Made anew for each row, so the count covers that row's messages only.
        LogCapture capture;
        // Starting values no row expects: they show that a refusal also writes its outputs, an
        // empty host and port 0.
        char host[24] = "unchanged";
        uint16_t port = 1;
        EXPECT_EQ(ParseClusterAddress(c.text, host, port), c.valid) << c.text;
        EXPECT_STREQ(host, c.host) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
        if (c.message != nullptr)
            EXPECT_EQ(capture.CountContaining(c.message), 1u) << c.text;
        else
            EXPECT_TRUE(capture.Empty()) << c.text;
    }
}
