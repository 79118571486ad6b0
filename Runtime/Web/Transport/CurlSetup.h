#pragma once
// What every libcurl user of the process shares: libcurl's global state, counted by its users
// (initialised when the count goes from 0 to 1, cleaned up when it returns to 0, so a new user
// after a clean-up works again), the proxy settings read from the environment, and the TLS
// library's thread locks. libcurl's own allocations go through the memory manager under the label
// "Curl".
#include "Runtime/Memory/Containers/StringFwd.h"

typedef void CURL;

/// Adds a user of libcurl; the first user runs the global initialisation ("Unable to initialize
/// curl" when libcurl refuses). Any thread.
void AcquireCurlGlobal();
/// Drops a user; the last one runs the global clean-up. Any thread.
void ReleaseCurlGlobal();
/// Users counted now. Any thread.
int GetCurlGlobalUserCount();

/// The proxy for a URL from the standard proxy variables: true with the proxy address and the
/// credentials ("user:password", or left empty) when one applies. Called on worker threads, so an
/// installed function may only read the environment.
using ProxyFromEnvironmentHook = bool (*)(const core::string& url, core::string& proxy, core::string& credentials);
/// Installs the proxy lookup (null: none, no proxy from the standard variables). The player program
/// at start-up, the tests.
void SetProxyFromEnvironmentHook(ProxyFromEnvironmentHook hook);

/// Applies the proxy settings to an easy handle: none for "file://" URLs; the no-proxy list from
/// QUELT_NOPROXY (else "localhost"); QUELT_PROXYSERVER when set, else the proxy the hook names for
/// the URL. Prints which variables it used, with any "user:password@" of a proxy address written
/// as "***@". Any thread.
void SetupCurlProxy(CURL* handle, const char* url);
/// The text with the "user:password@" after its "://" (or at its start) replaced by "***@".
core::string MaskProxyCredentials(const char* proxy);

/// Installs and removes the TLS library's locking callbacks; registered at runtime initialisation
/// (order 0). With OpenSSL 3 the library locks itself and the setters do nothing.
void InitTLSThreadLocks();
void CleanupTLSThreadLocks();
