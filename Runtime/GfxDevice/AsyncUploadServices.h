#pragma once
// The asynchronous texture-upload manager as the device layer drives it. The textures subsystem
// owns it and installs it; until then the stand-in runs nothing and reports every upload done, so
// a wait for an upload never blocks. The thread that drives the device.
#include <cstdint>

class GfxDevice;
struct AsyncUploadRequest;

class AsyncUploadServices
{
public:
    constexpr AsyncUploadServices() = default;
    constexpr virtual ~AsyncUploadServices() = default;
    /// Runs queued uploads on `device` for at most `timeSliceMilliseconds`.
    virtual void ProcessUploads(GfxDevice& device, int32_t timeSliceMilliseconds, int32_t bufferSize, bool persistentBuffer) = 0;
    /// Whether `upload` has finished.
    virtual bool IsUploadComplete(AsyncUploadRequest* upload, int32_t bufferSize) = 0;
    /// Waits a little between two processing rounds.
    virtual void WaitBetweenRounds() = 0;
};

/// Installs the manager (kept, not copied); null restores the stand-in. Main thread.
void SetAsyncUploadServices(AsyncUploadServices* services);
/// The installed manager or the stand-in.
AsyncUploadServices& GetAsyncUploadServices();
