#include "Platform/Linux/ProxyFromEnvironment.h"

#include <cstdlib>
#include <cstring>

#include "Runtime/Memory/Containers/String.h"

namespace
{
bool StartsWithText(const core::string& text, const char* prefix)
{
    const size_t length = std::strlen(prefix);
    return text.size() >= length && std::memcmp(text.c_str(), prefix, length) == 0;
}

const char* GetFirstSetVariable(const char* first, const char* second)
{
    const char* value = std::getenv(first);
    return value != nullptr ? value : std::getenv(second);
}
} // namespace

bool SplitProxyCredentials(const core::string& text, core::string& url, core::string& credentials)
{
    if (text.size() <= 2)
        return false;
    size_t colon = core::string::npos;
    for (size_t i = 0; i + 2 < text.size(); ++i)
    {
        if (text[i] == ':' && text[i + 1] == '/' && text[i + 2] == '/')
        {
            colon = i;
            break;
        }
    }
    if (colon == core::string::npos)
        return false;
    const size_t authority = colon + 3;
    const size_t at = text.find('@', authority);
    if (at == core::string::npos)
    {
        url = text;
        return true;
    }
    // Built apart first: the caller may pass one string as both text and url.
    core::string withoutCredentials(text.c_str(), authority);
    withoutCredentials.append(text.c_str() + at + 1, text.size() - at - 1);
    credentials.assign(text.c_str() + authority, at - authority);
    url = withoutCredentials;
    return true;
}

bool GetProxyFromEnvironment(const core::string& url, core::string& proxy, core::string& credentials)
{
    if (url.size() <= 6)
        return false;
    const char* value = nullptr;
    if (StartsWithText(url, "http://"))
        value = GetFirstSetVariable("HTTP_PROXY", "http_proxy");
    else if (url.size() > 7 && StartsWithText(url, "https://"))
        value = GetFirstSetVariable("HTTPS_PROXY", "https_proxy");
    if (value == nullptr)
        return false;
    return SplitProxyCredentials(core::string(value), proxy, credentials);
}
