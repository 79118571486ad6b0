// The manager's lifetime and the seams through which the layers below reach it: the device's
// upload operations, the asynchronous asset loads that wait for texture uploads, the bundle
// unloading that closes files, and the frame's upload step.
#include "Runtime/Bundles/AssetBundleUnloading.h"
#include "Runtime/GfxDevice/Services/AsyncUploadServices.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Player/Loading/TextureUploadServices.h"
#include "Runtime/Player/Settings/QualitySetting.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Rendering/Textures/Streaming/AsyncUploadManager.h"

namespace
{
// Adapts the upload manager to the service interfaces that lower layers call, so they need not
// know the manager's type. Creation builds the manager first and then installs three seams;
// clean-up withdraws those still pointing here before destroying it. A pass or a wait looks the
// manager up on each call and does nothing when there is none, while completion is judged from the
// request pointer and sequence number alone.
class ManagerAsyncUploads final : public AsyncUploadServices
{
public:
    void ProcessUploads(GfxDevice& device, int32_t timeSliceMilliseconds, int32_t bufferSize, TextureID stopTextureID) override
    {
        if (AsyncUploadManager* manager = GetAsyncUploadManager())
            manager->ProcessUploads(device, timeSliceMilliseconds, bufferSize, stopTextureID);
    }
    bool IsUploadComplete(AsyncUploadRequest* upload, uint32_t sequenceNumber) override
    {
        return AsyncUploadHandle {upload, sequenceNumber}.IsDone();
    }
    void WaitBetweenRounds() override
    {
        if (AsyncUploadManager* manager = GetAsyncUploadManager())
            manager->WaitForOldestRead();
    }
};

// Fills the ticket only when an upload is still pending. On false the ticket is left untouched, so
// the caller must not read it.
bool GetPendingTextureUpload(Object& object, TextureUploadTicket& ticket)
{
    const AsyncUploadHandle handle = AsyncUploadManager::GetTextureUploadHandle(&object);
    if (handle.IsDone())
        return false;
    // The pair is the handle taken apart; IsTextureUploadFinished rebuilds the same handle from
    // it, so both fields must be kept together.
    ticket.request = handle.request;
    ticket.fence = handle.sequenceNumber;
    return true;
}

bool IsTextureUploadFinished(const TextureUploadTicket& ticket)
{
    return AsyncUploadHandle {static_cast<AsyncUploadRequest*>(ticket.request), uint32_t(ticket.fence)}.IsDone();
}

void CloseUploadFile(const char* path)
{
    // The result of CloseFile is dropped: when a read in flight uses the file it stays open, and
    // the caller is not told.
    if (AsyncUploadManager* manager = GetAsyncUploadManager(); manager != nullptr && path != nullptr)
        manager->CloseFile(core::string(path));
}

ManagerAsyncUploads s_ManagerAsyncUploads;
constinit TextureUploadServices s_TextureUploadServices {&GetPendingTextureUpload, &IsTextureUploadFinished};
// A copy of the unloading seam with this layer's member added.
AssetBundleUnloadServices s_AssetBundleUnloadServices;

void CreateAsyncUploadManagerAndSeams(void*)
{
    CreateAsyncUploadManager();
    // Without a manager no seam is installed, so whatever was there before stays in force.
    if (GetAsyncUploadManager() == nullptr)
        return;
    SetAsyncUploadServices(&s_ManagerAsyncUploads);
    SetTextureUploadServices(&s_TextureUploadServices);
    // Copying the installed table first keeps its other callbacks working once this one replaces
    // it. Only the file-closing member is overwritten.
    if (const AssetBundleUnloadServices* installed = GetAssetBundleUnloadServices())
        s_AssetBundleUnloadServices = *installed;
    s_AssetBundleUnloadServices.m_NotifyFileClosing = &CloseUploadFile;
    SetAssetBundleUnloadServices(&s_AssetBundleUnloadServices);
}

void DestroyAsyncUploadManagerAndSeams(void*)
{
    // Each seam is withdrawn only if it is still this one, so a replacement installed later
    // survives.
    if (GetAssetBundleUnloadServices() == &s_AssetBundleUnloadServices)
    {
        s_AssetBundleUnloadServices.m_NotifyFileClosing = nullptr;
        // The table stays installed if it carries an unlock callback copied from the earlier
        // table, now without the file-closing one; otherwise the seam is cleared.
        SetAssetBundleUnloadServices(s_AssetBundleUnloadServices.m_UnlockCachedVersion != nullptr ? &s_AssetBundleUnloadServices
                                                                                                  : nullptr);
    }
    if (GetTextureUploadServices() == &s_TextureUploadServices)
        SetTextureUploadServices(nullptr);
    if (&GetAsyncUploadServices() == &s_ManagerAsyncUploads)
        SetAsyncUploadServices(nullptr);
    DestroyAsyncUploadManager();
}

RegisterRuntimeInitializeAndCleanup s_AsyncUploadManagerRegistration(&CreateAsyncUploadManagerAndSeams,
    &DestroyAsyncUploadManagerAndSeams, 0);
} // namespace

void ProcessAsyncUploadsForFrame()
{
    GfxDevice* device = GetGfxDevice();
    const QualitySettings* quality = GetQualitySettingsForReading();
    if (device == nullptr)
        return;
    // Without quality settings the pass uses a slice of 2 milliseconds and a ring of 4 megabytes.
    const int32_t slice = quality != nullptr ? quality->GetCurrent().asyncUploadTimeSlice : 2;
    const int32_t megabytes = quality != nullptr ? quality->GetCurrent().asyncUploadBufferSize : 4;
    device->ProcessAsyncUploads(slice, megabytes, false);
}
