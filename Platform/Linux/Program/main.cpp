// The player program: the Linux platform services and the managed runtime, then the player's own
// main.
#include "Platform/Linux/LinuxPlayerPlatformServices.h"
#include "Runtime/Mono/MonoRuntimeServices.h"
#include "Runtime/Player/Startup/PlayerMain.h"

namespace
{
LinuxPlayerPlatformServices g_LinuxPlayerPlatformServices;
MonoRuntimeServices g_MonoRuntimeServices;
LinuxGfxDeviceServices g_LinuxGfxDeviceServices;
} // namespace

int main(int argc, char** argv)
{
    SetPlayerPlatformServices(&g_LinuxPlayerPlatformServices);
    SetManagedRuntimeServices(&g_MonoRuntimeServices);
    SetGfxDeviceServices(&g_LinuxGfxDeviceServices);
    const int status = PlayerMain(argc, argv);
    SetGfxDeviceServices(nullptr);
    SetManagedRuntimeServices(nullptr);
    SetPlayerPlatformServices(nullptr);
    return status;
}
