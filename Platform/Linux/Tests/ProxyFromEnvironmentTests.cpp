// The proxy of a request URL from the proxy variables, and the credentials split off it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Platform/Linux/ProxyFromEnvironment.h"
#include "Runtime/Memory/Containers/String.h"

namespace
{
// Sets the four proxy variables for one case and restores them afterwards.
class ProxyEnvironmentTest : public testing::Test
{
protected:
    static constexpr const char* kVariables[] = {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy"};

    void SetUp() override
    {
        for (size_t i = 0; i < std::size(kVariables); ++i)
        {
            const char* value = std::getenv(kVariables[i]);
            m_Saved[i] = value != nullptr;
            m_Values[i] = value != nullptr ? value : "";
        }
    }
    void TearDown() override
    {
        for (size_t i = 0; i < std::size(kVariables); ++i)
            Set(kVariables[i], m_Saved[i] ? m_Values[i].c_str() : nullptr);
    }
    static void Set(const char* name, const char* value)
    {
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }

    bool m_Saved[4] = {};
    std::string m_Values[4];
};
} // namespace

TEST(ProxyCredentials, TheUserPartIsSplitOffAfterTheScheme)
{
    struct Row
    {
        const char* text;
        bool expected;
        const char* url;
        const char* credentials;
    };
    const Row rows[] = {
        {"http://user:secret@proxy.example:3128", true, "http://proxy.example:3128", "user:secret"},
        {"http://proxy.example:3128", true, "http://proxy.example:3128", "(unchanged)"},
        {"socks5://a@b", true, "socks5://b", "a"},
        {"http://@host", true, "http://host", ""},
        {"proxy.example:3128", false, "(unchanged)", "(unchanged)"},
        {"user@proxy:80", false, "(unchanged)", "(unchanged)"},
        {"a:/", false, "(unchanged)", "(unchanged)"},
        {"://", true, "://", "(unchanged)"},
        {"ab", false, "(unchanged)", "(unchanged)"},
        {"", false, "(unchanged)", "(unchanged)"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.text);
        core::string url("(unchanged)");
        core::string credentials("(unchanged)");
        EXPECT_EQ(SplitProxyCredentials(core::string(row.text), url, credentials), row.expected);
        EXPECT_EQ(url, row.url);
        EXPECT_EQ(credentials, row.credentials);
    }
    // One string as both the text and the url.
    core::string both("http://u:p@h:1");
    core::string credentials;
    EXPECT_TRUE(SplitProxyCredentials(both, both, credentials));
    EXPECT_EQ(both, "http://h:1");
    EXPECT_EQ(credentials, "u:p");
}

TEST_F(ProxyEnvironmentTest, EachSchemeReadsOnlyItsOwnVariablesUpperCaseFirst)
{
    struct Row
    {
        const char* upperHttp;
        const char* lowerHttp;
        const char* upperHttps;
        const char* lowerHttps;
        const char* url;
        bool expected;
        const char* proxy;
        const char* credentials;
    };
    const Row rows[] = {
        {"http://u:p@plain:80", nullptr, "http://secure:443", nullptr, "http://site.example/", true, "http://plain:80", "u:p"},
        {"http://plain:80", nullptr, "http://secure:443", nullptr, "https://site.example/", true, "http://secure:443", "(none)"},
        {nullptr, "http://lower:80", nullptr, nullptr, "http://site.example/", true, "http://lower:80", "(none)"},
        {"http://upper:80", "http://lower:80", nullptr, nullptr, "http://site.example/", true, "http://upper:80", "(none)"},
        {nullptr, nullptr, nullptr, "http://lower:443", "https://site.example/", true, "http://lower:443", "(none)"},
        {"http://plain:80", "http://plain:80", nullptr, nullptr, "https://site.example/", false, "(none)", "(none)"},
        {nullptr, nullptr, "http://secure:443", nullptr, "http://site.example/", false, "(none)", "(none)"},
        {"plain:80", nullptr, nullptr, nullptr, "http://site.example/", false, "(none)", "(none)"},
        {"http://plain:80", nullptr, "http://secure:443", nullptr, "ftp://site.example/", false, "(none)", "(none)"},
        {"http://plain:80", nullptr, nullptr, nullptr, "http:/", false, "(none)", "(none)"},
        {"http://plain:80", nullptr, nullptr, nullptr, "HTTP://site.example/", false, "(none)", "(none)"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.url << " with " << (row.upperHttp ? row.upperHttp : "-") << " "
                                        << (row.lowerHttp ? row.lowerHttp : "-") << " "
                                        << (row.upperHttps ? row.upperHttps : "-") << " "
                                        << (row.lowerHttps ? row.lowerHttps : "-"));
        Set("HTTP_PROXY", row.upperHttp);
        Set("http_proxy", row.lowerHttp);
        Set("HTTPS_PROXY", row.upperHttps);
        Set("https_proxy", row.lowerHttps);
        core::string proxy("(none)");
        core::string credentials("(none)");
        EXPECT_EQ(GetProxyFromEnvironment(core::string(row.url), proxy, credentials), row.expected);
        EXPECT_EQ(proxy, row.proxy);
        EXPECT_EQ(credentials, row.credentials);
    }
}
