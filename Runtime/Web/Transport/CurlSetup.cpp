/*
 * Manages what libcurl and OpenSSL need process-wide, and the proxy settings of single transfers.
 * AcquireCurlGlobal and ReleaseCurlGlobal must be paired: the first user initialises libcurl with
 * allocators under the "Curl" label, the last one cleans it up. SetupCurlProxy asks the
 * environment first and the installed hook second. The TLS locks follow the runtime's own start
 * and end through a static registration.
 */
#include "Runtime/Web/Transport/CurlSetup.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <pthread.h>

#include <curl/curl.h>
#include <openssl/crypto.h>
#include <openssl/ssl.h>

#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Memory/Text/TextComparison.h"

namespace
{
SeamSlot<ProxyFromEnvironmentHook> g_ProxyFromEnvironmentHook;

// Guards the user count and libcurl's global initialisation and clean-up, which must not overlap.
Mutex& CurlGlobalMutex()
{
    // A function-local static is built on first use, so the mutex is ready even for a caller
    // running during static initialisation.
    static Mutex s_Mutex;
    return s_Mutex;
}
int g_CurlGlobalUsers = 0;

void* CurlMalloc(size_t size)
{
    // A request for zero bytes is raised to one, so null from here means out of memory and nothing
    // else.
    return AllocateMemory(size == 0 ? 1 : size, kDefaultMemoryAlignment, kMemCurl, kAllocateOptionReturnNullIfOutOfMemory);
}

void CurlFree(void* pointer)
{
    FreeMemory(pointer, kMemCurl);
}

void* CurlRealloc(void* pointer, size_t size)
{
    // A size of zero keeps a one-byte block and does not act as a free, so the caller still owns a
    // pointer it must free.
    return ReallocateMemory(pointer, size == 0 ? 1 : size, kDefaultMemoryAlignment, kMemCurl, kAllocateOptionReturnNullIfOutOfMemory);
}

char* CurlStrdup(const char* text)
{
    const size_t length = std::strlen(text);
    char* copy = static_cast<char*>(CurlMalloc(length + 1));
    if (copy != nullptr)
        std::memcpy(copy, text, length + 1);
    return copy;
}

void* CurlCalloc(size_t count, size_t size)
{
    // Refuses a product that would overflow: with a 64-bit size_t, 2^60 elements of 16 bytes would
    // wrap to 0 and give a block far too small. The size test also prevents a division by zero.
    if (size != 0 && count > SIZE_MAX / size)
        return nullptr;
    return AllocateZeroedMemory(count == 0 ? 1 : count, size == 0 ? 1 : size, kDefaultMemoryAlignment, kMemCurl,
        kAllocateOptionReturnNullIfOutOfMemory);
}

Mutex* g_TLSLocks = nullptr;
int g_TLSLockCount = 0;

// With OpenSSL 3 the setters below take no callback: these stay for a library that asks for them.
[[maybe_unused]] void TLSLockingCallback(int mode, int index, const char* /*file*/, int /*line*/)
{
    // With no locks built the count is 0, so every index is turned away here before the null array
    // is touched.
    if (index < 0 || index >= g_TLSLockCount)
        return;
    // The mode is a set of flags; without the CRYPTO_LOCK bit the call is an unlock.
    if (mode & CRYPTO_LOCK)
        g_TLSLocks[index].Lock();
    else
        g_TLSLocks[index].Unlock();
}

[[maybe_unused]] void TLSThreadIdCallback(CRYPTO_THREADID* id)
{
    CRYPTO_THREADID_set_numeric(id, static_cast<unsigned long>(pthread_self()));
}

void InitTLSThreadLocksCallback(void*)
{
    InitTLSThreadLocks();
}

void CleanupTLSThreadLocksCallback(void*)
{
    CleanupTLSThreadLocks();
}

RegisterRuntimeInitializeAndCleanup s_TLSThreadLocksRegistration(&InitTLSThreadLocksCallback, &CleanupTLSThreadLocksCallback, 0);
} // namespace

void AcquireCurlGlobal()
{
    MutexAutoLock lock(CurlGlobalMutex());
    // Only the step from 0 to 1 goes on to initialise. Later users wait on the mutex until that
    // has finished.
    if (++g_CurlGlobalUsers != 1)
        return;
    // The allocators can only be given at global initialisation, and all five belong together,
    // since memory from one is resized or freed by another.
    if (curl_global_init_mem(CURL_GLOBAL_SSL, &CurlMalloc, &CurlFree, &CurlRealloc, &CurlStrdup, &CurlCalloc) != CURLE_OK)
        ReportError("Unable to initialize curl");
}

void ReleaseCurlGlobal()
{
    MutexAutoLock lock(CurlGlobalMutex());
    // A release without a matching acquire is ignored, so the count cannot go negative and spoil
    // the next first-user test.
    if (g_CurlGlobalUsers <= 0)
        return;
    if (--g_CurlGlobalUsers == 0)
        curl_global_cleanup();
}

int GetCurlGlobalUserCount()
{
    MutexAutoLock lock(CurlGlobalMutex());
    return g_CurlGlobalUsers;
}

void SetProxyFromEnvironmentHook(ProxyFromEnvironmentHook hook)
{
    g_ProxyFromEnvironmentHook.Set(hook);
}

core::string MaskProxyCredentials(const char* proxy)
{
    core::string text(proxy, kMemTempAlloc);
    const char* scheme = std::strstr(proxy, "://");
    const size_t hostStart = scheme != nullptr ? static_cast<size_t>(scheme - proxy) + 3 : 0;
    // The credentials end at the last '@' before the host's path.
    size_t hostEnd = hostStart;
    while (hostEnd < text.size() && text[hostEnd] != '/')
        ++hostEnd;
    size_t at = core::string::npos;
    for (size_t i = hostStart; i < hostEnd; ++i)
    {
        // Keeps overwriting the position, so a password that itself contains '@' is masked up to
        // the last one.
        if (text[i] == '@')
            at = i;
    }
    if (at == core::string::npos)
        return text;
    core::string masked(proxy, hostStart, kMemTempAlloc);
    masked.append("***");
    masked.append(proxy + at, text.size() - at);
    return masked;
}

void SetupCurlProxy(CURL* handle, const char* url)
{
    // A file URL is read locally, so it gets neither a proxy nor an exclusion list.
    if (StrNICmp(url, "file://", 7) == 0)
        return;
    const char* noProxy = std::getenv("QUELT_NOPROXY");
    if (noProxy != nullptr)
        PrintConsole("Setting up noproxy from QUELT_NOPROXY environment variable. Setting to: %s\n", noProxy);
    // Set before any proxy is chosen, so the exclusions hold for the environment's proxy and the
    // hook's alike. An empty variable still counts as set and replaces the "localhost" default.
    curl_easy_setopt(handle, CURLOPT_NOPROXY, noProxy != nullptr ? noProxy : "localhost");
    if (const char* proxyServer = std::getenv("QUELT_PROXYSERVER"))
    {
        // Only the console gets the masked text; the handle below needs the credentials to log in
        // to the proxy.
        PrintConsole("Setting up proxyserver from QUELT_PROXYSERVER environment variable. Setting to: %s\n",
            MaskProxyCredentials(proxyServer).c_str());
        curl_easy_setopt(handle, CURLOPT_PROXY, proxyServer);
        return;
    }
    // Read once into a local, so the null check and the call use the same hook even if another is
    // set meanwhile.
    ProxyFromEnvironmentHook hook = g_ProxyFromEnvironmentHook.Get();
    if (hook == nullptr)
        return;
    core::string proxy(kMemTempAlloc);
    core::string credentials(kMemTempAlloc);
    if (!hook(core::string(url, kMemTempAlloc), proxy, credentials))
        return;
    // libcurl copies string options, so these temporary strings may end with this function.
    curl_easy_setopt(handle, CURLOPT_PROXY, proxy.c_str());
    if (!credentials.empty())
        curl_easy_setopt(handle, CURLOPT_PROXYUSERPWD, credentials.c_str());
}

void InitTLSThreadLocks()
{
    SSL_library_init();
    // OpenSSL 3 defines this count as the constant 1, so a single mutex is built there.
    const int count = CRYPTO_num_locks();
    // A repeated call keeps the existing array, because replacing it would leak the mutexes and
    // lose any lock held.
    if (g_TLSLocks != nullptr || count <= 0)
        return;
    // Process-long: under the thread label, so the "Curl" count shows only libcurl's own memory.
    void* block = AllocateMemory(sizeof(Mutex) * static_cast<size_t>(count), alignof(Mutex), kMemThread);
    if (block == nullptr)
        return;
    g_TLSLocks = static_cast<Mutex*>(block);
    for (int i = 0; i < count; ++i)
        new (&g_TLSLocks[i]) Mutex();
    // The count is published after the mutexes are constructed and before the callback is
    // installed, so the callback cannot reach an unconstructed one.
    g_TLSLockCount = count;
    static_cast<void>(CRYPTO_THREADID_set_callback(&TLSThreadIdCallback));
    CRYPTO_set_locking_callback(&TLSLockingCallback);
}

void CleanupTLSThreadLocks()
{
    // The callbacks go first, so OpenSSL has no way to a mutex that is being destroyed.
    static_cast<void>(CRYPTO_THREADID_set_callback(nullptr));
    CRYPTO_set_locking_callback(nullptr);
    // The mutexes were built by placement new in raw memory, so their destructors must be called
    // by hand before the block is freed. The resets afterwards let InitTLSThreadLocks build a new
    // array.
    for (int i = 0; i < g_TLSLockCount; ++i)
        g_TLSLocks[i].~Mutex();
    FreeMemory(g_TLSLocks, kMemThread);
    g_TLSLocks = nullptr;
    g_TLSLockCount = 0;
}
