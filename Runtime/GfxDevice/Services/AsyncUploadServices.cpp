/*
 * Hands out the upload manager through a single slot that starts on a do-nothing object. Slot and
 * object are constant-initialised, so the getter can return a reference even during static
 * initialisation; an installed manager must outlive its stay there.
 */
#include "Runtime/GfxDevice/Services/AsyncUploadServices.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
class IdleAsyncUploads final : public AsyncUploadServices
{
public:
    constexpr IdleAsyncUploads() = default;
    void ProcessUploads(GfxDevice&, int32_t, int32_t, TextureID) override {}
    bool IsUploadComplete(AsyncUploadRequest*, uint32_t) override { return true; }
    void WaitBetweenRounds() override {}
};

constinit IdleAsyncUploads s_IdleAsyncUploads;
constinit SeamSlot<AsyncUploadServices*> s_AsyncUploadSlot {&s_IdleAsyncUploads};
} // namespace

void SetAsyncUploadServices(AsyncUploadServices* services)
{
    s_AsyncUploadSlot.Set(services);
}

AsyncUploadServices& GetAsyncUploadServices()
{
    return *s_AsyncUploadSlot.Get();
}
