#pragma once
// Where a redirect leads: the Location of a response resolved against the URL that answered it.
// The script layer installs its managed resolution; without it the native one serves. Main thread
// (the request queues the resolution there).
#include "Runtime/Memory/Containers/String.h"

/// Resolves `location` against `url` into `result`; false when the resolution failed (the
/// request then goes on with an empty URL).
using WebRedirectResolverHook = bool (*)(const core::string& url, const core::string& location, core::string& result);
/// Null restores the native resolution.
void SetWebRedirectResolverHook(WebRedirectResolverHook hook);

/// The installed resolution, or ResolveRelativeURL; an empty text when it failed.
core::string ResolveRedirectUrl(const core::string& url, const core::string& location);
/// An absolute location ("scheme://...") replaces the URL; "//host/..." keeps the scheme;
/// "/path" keeps scheme and host; "?query" keeps the path; anything else replaces the URL's last
/// path segment. Dot segments are removed from the resulting path.
core::string ResolveRelativeURL(const core::string& url, const core::string& location);
/// True for URLs of the http and https schemes (any letter case).
bool IsHttpOrHttpsURL(const core::string& url);
/// The host and port of a URL in lower case ("" when it has none).
core::string URLAuthority(const core::string& url);
