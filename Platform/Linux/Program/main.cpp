// The player program: the Linux platform services, then the player's own main.
#include "Platform/Linux/LinuxPlayerPlatformServices.h"
#include "Runtime/Player/Startup/PlayerMain.h"

namespace
{
LinuxPlayerPlatformServices g_LinuxPlayerPlatformServices;
} // namespace

int main(int argc, char** argv)
{
    SetPlayerPlatformServices(&g_LinuxPlayerPlatformServices);
    const int status = PlayerMain(argc, argv);
    SetPlayerPlatformServices(nullptr);
    return status;
}
