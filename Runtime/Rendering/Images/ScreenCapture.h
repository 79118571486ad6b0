#pragma once
// Screenshots asked for by scripts: the request is remembered until the player-loop step after
// the end-of-frame delayed calls, which reads the frame back from the device (or renders it again
// S x S times with sub-pixel projection offsets for a super size S of 2..16) and hands the image
// to the store thread, which writes it as an RGB PNG. Requests, captures and the start of stores
// run on the main thread; only the store thread touches a store's image.
#include <cstdint>

#include "Runtime/Memory/Containers/StringFwd.h"

class Image;

/// The largest super size; requests are clamped to 0..kMaxScreenshotSuperSize.
constexpr int32_t kMaxScreenshotSuperSize = 16;

/// Remembers the absolute form of `path` and the clamped super size, replacing a pending request.
void RequestScreenshot(const core::string& path, int32_t superSize);
bool IsScreenshotPending();
/// The pending request's absolute path and super size; false when nothing is pending.
bool GetPendingScreenshot(core::string& path, int32_t& superSize);
/// Captures the pending request and starts its store; reports "Failed to capture screen shot"
/// when the device read fails. Nothing without a request.
void ProcessPendingScreenshot();
/// A new RGBA32 image of the screen (w x h, or w*S x h*S), bottom row first; null on failure.
Image* CaptureScreenshotImage(int32_t superSize);
/// Waits for the store thread's last PNG.
void WaitForScreenshotStore();

/// Puts the module's registrar, initialisation and cleanup into the module callback lists.
void RegisterScreenCaptureModule();
/// The module's initialisation and cleanup (the lists call these; tests call them directly).
void InitializeScreenCaptureModule();
void CleanupScreenCaptureModule();
