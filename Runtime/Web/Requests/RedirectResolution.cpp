#include "Runtime/Web/Requests/RedirectResolution.h"

#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Text/StringUtilities.h"
#include "Runtime/Memory/Text/TextComparison.h"

namespace
{
SeamSlot<WebRedirectResolverHook> g_WebRedirectResolverHook;

// Index just past "scheme://" (0 without a scheme).
size_t RedirectAuthorityStart(const core::string& url)
{
    if (!HasURLScheme(url))
        return 0;
    size_t i = 0;
    while (url[i] != ':')
        ++i;
    return i + 3;
}

size_t RedirectAuthorityEnd(const core::string& url, size_t start)
{
    size_t i = start;
    while (i < url.size() && url[i] != '/' && url[i] != '?' && url[i] != '#')
        ++i;
    return i;
}

// Removes "." and ".." segments of an absolute path (the text after the authority, which begins
// with '/'); the query and fragment stay as they are.
core::string RemoveRedirectDotSegments(const char* path, size_t length)
{
    size_t query = 0;
    while (query < length && path[query] != '?' && path[query] != '#')
        ++query;
    dynamic_array<core::string> segments(kMemTempAlloc);
    size_t i = 0;
    while (i < query)
    {
        const size_t start = path[i] == '/' ? i + 1 : i;
        size_t end = start;
        while (end < query && path[end] != '/')
            ++end;
        const core::string segment(path + start, end - start, kMemTempAlloc);
        const bool last = end >= query;
        if (segment == "..")
        {
            if (!segments.empty())
                segments.pop_back();
            if (last)
                segments.push_back(core::string(kMemTempAlloc));
        }
        else if (segment == ".")
        {
            if (last)
                segments.push_back(core::string(kMemTempAlloc));
        }
        else
            segments.push_back(segment);
        i = end;
    }
    core::string result(kMemWebRequest);
    for (const core::string& segment : segments)
    {
        result.push_back('/');
        result.append(segment);
    }
    if (result.empty())
        result.push_back('/');
    result.append(path + query, length - query);
    return result;
}
} // namespace

void SetWebRedirectResolverHook(WebRedirectResolverHook hook)
{
    g_WebRedirectResolverHook.Set(hook);
}

core::string ResolveRedirectUrl(const core::string& url, const core::string& location)
{
    if (WebRedirectResolverHook hook = g_WebRedirectResolverHook.Get())
    {
        core::string result(kMemWebRequest);
        if (!hook(url, location, result))
            return core::string(kMemWebRequest);
        return result;
    }
    return ResolveRelativeURL(url, location);
}

core::string ResolveRelativeURL(const core::string& url, const core::string& location)
{
    if (HasURLScheme(location))
        return core::string(location, kMemWebRequest);
    const size_t authorityStart = RedirectAuthorityStart(url);
    const size_t authorityEnd = RedirectAuthorityEnd(url, authorityStart);
    core::string result(url.c_str(), authorityStart >= 3 ? authorityStart - 2 : 0, kMemWebRequest); // "scheme:"
    if (location.size() >= 2 && location[0] == '/' && location[1] == '/')
    {
        result.append(location);
        return result;
    }
    result.append(url.c_str() + result.size(), authorityEnd - result.size());
    if (!location.empty() && location[0] == '/')
    {
        result.append(RemoveRedirectDotSegments(location.c_str(), location.size()));
        return result;
    }
    size_t pathEnd = authorityEnd;
    while (pathEnd < url.size() && url[pathEnd] != '?' && url[pathEnd] != '#')
        ++pathEnd;
    size_t fragment = pathEnd;
    while (fragment < url.size() && url[fragment] != '#')
        ++fragment;
    if (location.empty() || location[0] == '#')
    {
        result.append(url.c_str() + authorityEnd, fragment - authorityEnd);
        result.append(location);
        return result;
    }
    if (location[0] == '?')
    {
        result.append(url.c_str() + authorityEnd, pathEnd - authorityEnd);
        result.append(location);
        return result;
    }
    // Merge: the base path up to its last '/', then the location.
    size_t lastSlash = pathEnd;
    while (lastSlash > authorityEnd && url[lastSlash - 1] != '/')
        --lastSlash;
    core::string merged(kMemTempAlloc);
    if (lastSlash == authorityEnd)
        merged.push_back('/');
    else
        merged.append(url.c_str() + authorityEnd, lastSlash - authorityEnd);
    merged.append(location);
    result.append(RemoveRedirectDotSegments(merged.c_str(), merged.size()));
    return result;
}

bool IsHttpOrHttpsURL(const core::string& url)
{
    return StrNICmp(url.c_str(), "http://", 7) == 0 || StrNICmp(url.c_str(), "https://", 8) == 0;
}

core::string URLAuthority(const core::string& url)
{
    const size_t start = RedirectAuthorityStart(url);
    if (start == 0)
        return core::string(kMemWebRequest);
    const size_t end = RedirectAuthorityEnd(url, start);
    core::string authority(url.c_str() + start, end - start, kMemWebRequest);
    for (char& c : authority)
        c = FoldCaseASCII(c);
    // Credentials in the URL do not make another host.
    for (size_t i = authority.size(); i > 0; --i)
    {
        if (authority[i - 1] == '@')
            return core::string(authority.c_str() + i, authority.size() - i, kMemWebRequest);
    }
    return authority;
}
