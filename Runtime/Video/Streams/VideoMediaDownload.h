#pragma once
// The seam through which the video player downloads a media URL whole: the web request module is
// above this one, so it installs VideoMediaDownloadServices (a services seam, listed in
// Runtime/Core/Services/README.md). URL in; progress while it runs; the bytes or an error out.
// Nothing installed: URL sources cannot be opened.
//
// A download is started, polled and released on the one thread that opens the decoder (a
// background worker); the services themselves may be called from any thread.
#include <cstdint>

/// One running download, owned by the services that started it until Release.
class VideoMediaDownload
{
public:
    enum State : int32_t
    {
        kRunning = 0,
        kDone = 1,
        kFailed = 2,
    };

    /// The state now, with the bytes received so far (the progress the caller's time-out watches).
    virtual State Poll(uint64_t& bytesReceived) = 0;
    /// The whole body once Poll answered kDone; null with size 0 before that or when empty.
    virtual const uint8_t* GetData() const = 0;
    virtual uint64_t GetDataSize() const = 0;
    /// Why it failed, once Poll answered kFailed.
    virtual const char* GetError() const = 0;
    /// Stops a running download; Poll answers kFailed afterwards.
    virtual void Abort() = 0;
    /// Ends the caller's use; the download and its bytes are gone afterwards.
    virtual void Release() = 0;

protected:
    ~VideoMediaDownload() = default;
};

class VideoMediaDownloadServices
{
public:
    /// Starts downloading the URL. A body past sizeCap bytes may be refused at once (when the size
    /// is known) or fail once received; null when the download cannot start.
    virtual VideoMediaDownload* StartDownload(const char* url, uint64_t sizeCap) = 0;

protected:
    ~VideoMediaDownloadServices() = default;
};

/// The installed services, or null.
VideoMediaDownloadServices* GetVideoMediaDownloadServices();
/// Installs the services (kept alive by the installer while installed); null uninstalls.
void SetVideoMediaDownloadServices(VideoMediaDownloadServices* services);
