#include "Runtime/Player/Startup/PlayerLifecycleServices.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
// The base class's answers are the neutral ones.
constinit PlayerLifecycleServices s_NeutralLifecycleServices;
constinit SeamSlot<PlayerLifecycleServices*> s_LifecycleServicesSlot{&s_NeutralLifecycleServices};

PlayerLifecycleServices* s_Installed[kMaxPlayerLifecycleServices] = {};
int s_InstalledCount = 0;

// Asks every installed module; each answers neutrally about what it does not own.
class CombinedLifecycleServices final : public PlayerLifecycleServices
{
public:
    bool HasVRDevice() const override { return Any(&PlayerLifecycleServices::HasVRDevice); }
    bool VRMayChangePauseState(int32_t from, int32_t to) override
    {
        for (int i = 0; i < s_InstalledCount; ++i)
        {
            if (!s_Installed[i]->VRMayChangePauseState(from, to))
                return false;
        }
        return true;
    }
    void VRPauseChanged(bool paused) override { Each(&PlayerLifecycleServices::VRPauseChanged, paused); }
    bool VRRunsInBackground() const override { return Any(&PlayerLifecycleServices::VRRunsInBackground); }
    bool VRTakesOverFirstScene() const override { return Any(&PlayerLifecycleServices::VRTakesOverFirstScene); }
    void VRStartFirstSceneTakeOver() override { Each(&PlayerLifecycleServices::VRStartFirstSceneTakeOver); }
    void VRPrepareDeviceForWindow() override { Each(&PlayerLifecycleServices::VRPrepareDeviceForWindow); }
    void PauseAudio(bool muted) override { Each(&PlayerLifecycleServices::PauseAudio, muted); }
    void QuitAudio() override { Each(&PlayerLifecycleServices::QuitAudio); }
    void PauseVideo(bool muted) override { Each(&PlayerLifecycleServices::PauseVideo, muted); }
    void PausePlayableGraphs(bool paused) override { Each(&PlayerLifecycleServices::PausePlayableGraphs, paused); }
    void NotifyNetworkManagerQuitting(GameManager& manager) override
    {
        Each(&PlayerLifecycleServices::NotifyNetworkManagerQuitting, manager);
    }

private:
    static bool Any(bool (PlayerLifecycleServices::*question)() const)
    {
        for (int i = 0; i < s_InstalledCount; ++i)
        {
            if ((s_Installed[i]->*question)())
                return true;
        }
        return false;
    }
    template <typename... Arguments, typename... Values>
    static void Each(void (PlayerLifecycleServices::*call)(Arguments...), Values&&... values)
    {
        for (int i = 0; i < s_InstalledCount; ++i)
            (s_Installed[i]->*call)(values...);
    }
};
constinit CombinedLifecycleServices s_CombinedLifecycleServices;

// One module's services answer directly; only several go through the combination.
void PublishInstalled()
{
    s_LifecycleServicesSlot.Set(s_InstalledCount == 0   ? nullptr
                                : s_InstalledCount == 1 ? s_Installed[0]
                                                        : &s_CombinedLifecycleServices);
}
} // namespace

bool AddPlayerLifecycleServices(PlayerLifecycleServices* services)
{
    if (services == nullptr)
        return false;
    for (int i = 0; i < s_InstalledCount; ++i)
    {
        if (s_Installed[i] == services)
            return true;
    }
    if (s_InstalledCount == kMaxPlayerLifecycleServices)
        return false;
    s_Installed[s_InstalledCount++] = services;
    PublishInstalled();
    return true;
}

void RemovePlayerLifecycleServices(PlayerLifecycleServices* services)
{
    for (int i = 0; i < s_InstalledCount; ++i)
    {
        if (s_Installed[i] != services)
            continue;
        for (int next = i + 1; next < s_InstalledCount; ++next)
            s_Installed[next - 1] = s_Installed[next];
        s_Installed[--s_InstalledCount] = nullptr;
        PublishInstalled();
        return;
    }
}

void SetPlayerLifecycleServices(PlayerLifecycleServices* services)
{
    while (s_InstalledCount > 0)
        s_Installed[--s_InstalledCount] = nullptr;
    if (services != nullptr)
        s_Installed[s_InstalledCount++] = services;
    PublishInstalled();
}

PlayerLifecycleServices& GetPlayerLifecycleServices()
{
    return *s_LifecycleServicesSlot.Get();
}
