#include <gtest/gtest.h>

#include "Runtime/Web/Requests/RedirectResolution.h"

TEST(RedirectResolution, ALocationResolvesAgainstTheURLThatAnswered)
{
    struct Row
    {
        const char* url;
        const char* location;
        const char* expected;
    };
    const Row rows[] = {
        {"http://a.example/x/y?q=1", "https://b.example/z", "https://b.example/z"},
        {"http://a.example/x/y?q=1", "//b.example/z", "http://b.example/z"},
        {"http://a.example:8080/x/y?q=1", "/z", "http://a.example:8080/z"},
        {"http://a.example/x/y?q=1", "z", "http://a.example/x/z"},
        {"http://a.example/x/y?q=1", "../z?k", "http://a.example/z?k"},
        {"http://a.example/x/y", "./", "http://a.example/x/"},
        {"http://a.example/x/y", "?n=2", "http://a.example/x/y?n=2"},
        {"http://a.example/x/y?q#f", "#g", "http://a.example/x/y?q#g"},
        {"http://a.example", "z", "http://a.example/z"},
        {"http://a.example/x/y", "/a/./b/../c", "http://a.example/a/c"},
        {"http://a.example/x/y", "/../../..", "http://a.example/"},
        {"http://a.example/x/y", "file:///etc/hostname", "file:///etc/hostname"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.url) + " + " + row.location);
        EXPECT_STREQ(row.expected,
            ResolveRelativeURL(core::string(row.url, kMemTempAlloc), core::string(row.location, kMemTempAlloc)).c_str());
    }
}

TEST(RedirectResolution, OnlyHttpAndHttpsAreFollowedAndHostsCompareWithoutCredentials)
{
    EXPECT_TRUE(IsHttpOrHttpsURL(core::string("HTTP://a", kMemTempAlloc)));
    EXPECT_TRUE(IsHttpOrHttpsURL(core::string("https://a", kMemTempAlloc)));
    EXPECT_FALSE(IsHttpOrHttpsURL(core::string("file:///etc/hostname", kMemTempAlloc)));
    EXPECT_FALSE(IsHttpOrHttpsURL(core::string("ftp://a", kMemTempAlloc)));
    EXPECT_FALSE(IsHttpOrHttpsURL(core::string("httpx://a", kMemTempAlloc)));
    EXPECT_STREQ("a.example:81", URLAuthority(core::string("http://user:pw@A.Example:81/x?y", kMemTempAlloc)).c_str());
    EXPECT_STREQ("", URLAuthority(core::string("/x", kMemTempAlloc)).c_str());
}

TEST(RedirectResolution, AnInstalledResolverIsAskedAndItsFailureGivesAnEmptyURL)
{
    SetWebRedirectResolverHook([](const core::string&, const core::string&, core::string&) { return false; });
    EXPECT_TRUE(ResolveRedirectUrl(core::string("http://a/", kMemTempAlloc), core::string("b", kMemTempAlloc)).empty());
    SetWebRedirectResolverHook([](const core::string&, const core::string& location, core::string& result) {
        result = location;
        result.append("!");
        return true;
    });
    EXPECT_STREQ("b!", ResolveRedirectUrl(core::string("http://a/", kMemTempAlloc), core::string("b", kMemTempAlloc)).c_str());
    SetWebRedirectResolverHook(nullptr);
    EXPECT_STREQ("http://a/b", ResolveRedirectUrl(core::string("http://a/", kMemTempAlloc), core::string("b", kMemTempAlloc)).c_str());
}
