#pragma once
// What a web stream needs of an asset-bundle load fed with downloaded bytes. The bundle subsystem
// implements it (its converting and caching loads) and installs the factory that makes one; this
// layer is below it and sees only this declaration.
//
// Threads: Feed and Finish on the download thread; the rest on the main thread, except
// GetExpectedSize (any thread).
#include <cstdint>

#include "Runtime/Memory/Containers/String.h"

struct Hash128;

class WebStreamLoad
{
public:
    /// Takes the next downloaded bytes; false when the load refuses them (GetStreamError says why).
    virtual bool FeedStream(const uint8_t* bytes, uint64_t count) = 0;
    /// No more bytes: completes the archive; false when it fails (GetStreamError says why).
    virtual bool FinishStream() = 0;
    /// The reason of the last refusal or failure.
    virtual core::string GetStreamError() const = 0;
    /// The size the archive announces; 0 before its header has been read.
    virtual uint64_t GetStreamExpectedSize() const = 0;
    /// Whether the finished bundle was stored in (or served from) the bundle cache.
    virtual bool IsStreamCached() const = 0;
    virtual void SetStreamPriority(int32_t priority) = 0;
    /// Completes the load on the calling thread (logging its error) and answers the loaded bundle's
    /// instance ID, 0 when none came out.
    virtual int32_t CompleteStreamAndGetBundleInstanceID() = 0;
    /// Drops the stream's hold on the load; the load goes when nothing else holds it.
    virtual void ReleaseStream() = 0;

protected:
    ~WebStreamLoad() = default;
};

/// Makes the load for a stream of the URL: the CRC the bundle must match, and with `cached` the
/// cache name and version hash to store it under. Null when none can be made. Installed by the
/// bundle subsystem.
using WebStreamLoadFactoryHook = WebStreamLoad* (*)(const char* url, uint32_t crc, bool cached,
    const core::string& cacheName, const Hash128& hash);
/// Installs the factory (null: none; downloaded archives then stay plain data downloads).
void SetWebStreamLoadFactoryHook(WebStreamLoadFactoryHook hook);
WebStreamLoadFactoryHook GetWebStreamLoadFactoryHook();
