/*
 * Decides by a URL's prefix and the one character after it whether a request may go out; an atomic
 * switch, off at start, opens the loopback case for the whole process.
 */
#include "Runtime/Cloud/Transport/CloudEndpointPolicy.h"

#include <atomic>
#include <cstring>

#include "Runtime/Memory/Text/TextComparison.h"

namespace
{
std::atomic<bool> s_LoopbackHttpAllowed{false};
} // namespace

bool IsCloudEndpointAllowed(const core::string& url)
{
    const char* text = url.c_str();
    if (BeginsWithCaseInsensitive(text, "https://"))
    {
        const char host = text[8];
        return host != '\0' && host != '/' && host != ':';
    }
    if (!s_LoopbackHttpAllowed.load(std::memory_order_acquire) || !BeginsWithCaseInsensitive(text, "http://127.0.0.1"))
        return false;
    const char next = text[std::strlen("http://127.0.0.1")];
    return next == '\0' || next == ':' || next == '/';
}

void SetCloudLoopbackHttpAllowed(bool allowed)
{
    s_LoopbackHttpAllowed.store(allowed, std::memory_order_release);
}
