#pragma once
// The asynchronous texture-upload manager as the device layer drives it. The textures subsystem
// owns it and installs it; until then the stand-in runs nothing and reports every upload done, so
// a wait for an upload never blocks. The thread that drives the device.
#include <cstdint>

#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h" // TextureID

class GfxDevice;
struct AsyncUploadRequest;

class AsyncUploadServices
{
public:
    constexpr AsyncUploadServices() = default;
    constexpr virtual ~AsyncUploadServices() = default;
    /// Runs queued uploads on `device` for at most `timeSliceMilliseconds`, stopping early once the
    /// request of `stopTextureID` is uploaded (0 stops nothing).
    virtual void ProcessUploads(GfxDevice& device, int32_t timeSliceMilliseconds, int32_t bufferSize, TextureID stopTextureID) = 0;
    /// Whether the upload queued as (`upload`, `sequenceNumber`) has finished.
    virtual bool IsUploadComplete(AsyncUploadRequest* upload, uint32_t sequenceNumber) = 0;
    /// Waits for the oldest read in flight between two processing rounds.
    virtual void WaitBetweenRounds() = 0;
};

/// Installs the manager (kept, not copied); null restores the stand-in. Main thread.
void SetAsyncUploadServices(AsyncUploadServices* services);
/// The installed manager or the stand-in.
AsyncUploadServices& GetAsyncUploadServices();
