#pragma once
// Where cloud requests may go. Event posts and downloads carry the user's and the device's ids, so
// only https endpoints are reached (with the web layer's peer and host checks on); plain http is
// allowed to the loopback address alone, and only once a test switched it on for its own server.
#include "Runtime/Memory/Containers/String.h"

/// "https://" with a host; or "http://127.0.0.1" (then ":", "/" or the end) while loopback
/// http is allowed. Any thread.
bool IsCloudEndpointAllowed(const core::string& url);
/// Test mode: lets requests reach a plain http server on 127.0.0.1. Off by default.
void SetCloudLoopbackHttpAllowed(bool allowed);
