#include "Runtime/Player/Startup/PlayerPlatformServices.h"

#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Player/InputManager/InputManager.h"

namespace
{
// The base class's answers are the headless ones.
constinit PlayerPlatformServices s_HeadlessPlatformServices;
constinit SeamSlot<PlayerPlatformServices*> s_PlatformServicesSlot{&s_HeadlessPlatformServices};
} // namespace

void PlayerPlatformServices::ResetAllInputState()
{
    ClearPendingInputCounters();
    ResetMouseAccumulators();
    if (InputManager* inputManager = GetInputManagerPtr())
        inputManager->ResetInputState();
}

void PlayerPlatformServices::WaitForEvents(int32_t timeoutMilliseconds)
{
    // No window system brings events here: a paused headless player only waits out the time.
    Thread::Sleep(static_cast<double>(timeoutMilliseconds) / 1000.0);
}

void PlayerPlatformServices::GetMonoRuntimePaths(core::string& libraryPath, core::string& runtimeFolder)
{
    libraryPath.clear();
    runtimeFolder.clear();
}

void SetPlayerPlatformServices(PlayerPlatformServices* services)
{
    s_PlatformServicesSlot.Set(services);
}

PlayerPlatformServices& GetPlayerPlatformServices()
{
    return *s_PlatformServicesSlot.Get();
}
