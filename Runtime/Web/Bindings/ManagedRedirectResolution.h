#pragma once
// Redirects resolved by the web request module's managed "WebRequestUtils.RedirectTo", installed
// as the request's redirect resolution when the module registers its script bindings. Without a
// running runtime or the method, the native resolution serves. Main thread.
#include "Runtime/Memory/Containers/String.h"

/// The WebRedirectResolverHook of the script layer: false (after logging the managed exception
/// with "QueltWebRequest redirect failed: ") when RedirectTo threw.
bool ResolveRedirectThroughManagedCode(const core::string& url, const core::string& location, core::string& result);
