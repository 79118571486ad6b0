#include "Runtime/Cloud/Transport/CloudEndpointPolicy.h"

#include <atomic>
#include <cstring>

namespace
{
std::atomic<bool> s_LoopbackHttpAllowed{false};

bool StartsWithNoCase(const char* text, const char* prefix)
{
    for (; *prefix != '\0'; ++text, ++prefix)
    {
        const char c = *text >= 'A' && *text <= 'Z' ? char(*text - 'A' + 'a') : *text;
        if (c != *prefix)
            return false;
    }
    return true;
}
} // namespace

bool IsCloudEndpointAllowed(const core::string& url)
{
    const char* text = url.c_str();
    if (StartsWithNoCase(text, "https://"))
    {
        const char host = text[8];
        return host != '\0' && host != '/' && host != ':';
    }
    if (!s_LoopbackHttpAllowed.load(std::memory_order_acquire) || !StartsWithNoCase(text, "http://127.0.0.1"))
        return false;
    const char next = text[std::strlen("http://127.0.0.1")];
    return next == '\0' || next == ':' || next == '/';
}

void SetCloudLoopbackHttpAllowed(bool allowed)
{
    s_LoopbackHttpAllowed.store(allowed, std::memory_order_release);
}
