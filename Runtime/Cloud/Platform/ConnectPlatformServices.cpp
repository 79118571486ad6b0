/*
 * One process-wide pointer selects the services in use; while it is null, queries get a shared
 * object with the base class's defaults, so the reference is valid.
 */
#include "Runtime/Cloud/Platform/ConnectPlatformServices.h"

#include <atomic>

namespace
{
const ConnectPlatformServices s_HeadlessMachine;
std::atomic<const ConnectPlatformServices*> s_Installed{nullptr};
} // namespace

const ConnectPlatformServices& GetConnectPlatformServices()
{
    const ConnectPlatformServices* installed = s_Installed.load(std::memory_order_acquire);
    return installed != nullptr ? *installed : s_HeadlessMachine;
}

void SetConnectPlatformServices(const ConnectPlatformServices* services)
{
    // The release store pairs with the getter's acquire load, so a thread that sees the pointer
    // also sees the object's earlier setup.
    s_Installed.store(services, std::memory_order_release);
}
