#pragma once
// Where crash reports go out: the player's poster starts a POST of the JSON body through the web
// request layer and forgets it (the layer completes and frees the request); tests install their
// own. Any thread: reports are posted from the thread that logged the exception.
#include "Runtime/Memory/Containers/String.h"

class CrashReportPoster
{
public:
    virtual ~CrashReportPoster() = default;
    /// Starts a POST of `body` ("Content-Type: application/json") to `url`; true when it started.
    virtual bool Post(const core::string& url, const core::string& body) = 0;
};

/// The installed poster, or the web request layer's.
CrashReportPoster& GetCrashReportPoster();
/// Null restores the web request layer's. Main thread, while no reporter exists.
void SetCrashReportPoster(CrashReportPoster* poster);
