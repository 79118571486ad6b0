#include <gtest/gtest.h>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Web/Transport/CurlSetup.h"

TEST(CurlSetup, ProxyCredentialsArePrintedMasked)
{
    struct Row
    {
        const char* proxy;
        const char* printed;
    };
    const Row rows[] = {
        {"http://user:secret@proxy.example:3128", "http://***@proxy.example:3128"},
        {"user:secret@proxy.example:3128", "***@proxy.example:3128"},
        {"http://proxy.example:3128", "http://proxy.example:3128"},
        {"http://a@b:pw@proxy.example/path@x", "http://***@proxy.example/path@x"},
        {"", ""},
    };
    for (const Row& row : rows)
        EXPECT_STREQ(row.printed, MaskProxyCredentials(row.proxy).c_str()) << row.proxy;
}

TEST(CurlSetup, TheLastUserCleansUpAndTheNextOneInitialisesAgain)
{
    const int before = GetCurlGlobalUserCount();
    AcquireCurlGlobal();
    AcquireCurlGlobal();
    EXPECT_EQ(before + 2, GetCurlGlobalUserCount());
    ReleaseCurlGlobal();
    ReleaseCurlGlobal();
    EXPECT_EQ(before, GetCurlGlobalUserCount());
    // An unmatched release does not go below zero.
    if (before == 0)
    {
        ReleaseCurlGlobal();
        EXPECT_EQ(0, GetCurlGlobalUserCount());
    }
}
