// The player program: the Linux platform services, then the player's own main.
#include "Platform/Linux/LinuxPlayerPlatformServices.h"
#include "Runtime/Player/Startup/PlayerMain.h"

namespace
{
LinuxPlayerPlatformServices g_LinuxPlayerPlatformServices;
LinuxGfxDeviceServices g_LinuxGfxDeviceServices;
} // namespace

int main(int argc, char** argv)
{
    SetPlayerPlatformServices(&g_LinuxPlayerPlatformServices);
    SetGfxDeviceServices(&g_LinuxGfxDeviceServices);
    const int status = PlayerMain(argc, argv);
    SetGfxDeviceServices(nullptr);
    SetPlayerPlatformServices(nullptr);
    return status;
}
