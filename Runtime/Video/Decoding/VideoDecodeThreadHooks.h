#pragma once
// The replaceable object that tells the decode thread pool how many threads to run and hears each
// thread start and end. The pool reads the installed hooks when it starts; installing is not
// locked, so install before the first playback.

class VideoDecodeThreadHooks
{
public:
    virtual int GetDecodeThreadCount() = 0;
    virtual void OnDecodeThreadStarted(const char* threadName) = 0;
    virtual void OnDecodeThreadEnding() = 0;

protected:
    // Hooks are static objects or a test's fixture member, never destroyed through this interface.
    ~VideoDecodeThreadHooks() = default;
};

/// The installed hooks; the built-in ones (4 threads, silent notifications) while none is installed.
VideoDecodeThreadHooks& GetVideoDecodeThreadHooks();
/// Installs other hooks (kept alive by the caller while installed); null restores the built-in ones.
void SetVideoDecodeThreadHooks(VideoDecodeThreadHooks* hooks);
/// Restores the built-in hooks.
void ClearVideoDecodeThreadHooks();
