#pragma once
// The proxy a web request goes through, from the standard proxy variables: "HTTP_PROXY" (else
// "http_proxy") for plain-HTTP URLs, "HTTPS_PROXY" (else "https_proxy") for secure ones. A user
// name and password in the variable's value come back apart from the proxy address, so that the
// request layer can hand them over as credentials rather than inside a URL. Any thread: it only
// reads the environment (the web requests call it on the workers that prepare their transfers).
#include "Runtime/Memory/Containers/StringFwd.h"

/// True when a proxy applies to `url`: then `proxy` is the variable's value without its
/// "user:password@" part and `credentials` that part without the '@' (left as it was when the
/// value has none). False, with both left as they were, for other schemes, URLs of 6 characters
/// or fewer, unset variables and values without "://".
bool GetProxyFromEnvironment(const core::string& url, core::string& proxy, core::string& credentials);
/// Splits "scheme://user:password@host:port" into url "scheme://host:port" and credentials
/// "user:password"; without an '@' after the "://" the whole text is the url and the credentials
/// stay as they were. False, with both left as they were, when the text has no "://".
bool SplitProxyCredentials(const core::string& text, core::string& url, core::string& credentials);
