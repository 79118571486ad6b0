/*
 * Answers the identity questions with fixed values, except for the version, which is fetched from
 * the player settings on every call, and registers the one object with the runtime's lazy globals.
 */
#include "Runtime/Core/Application/ApplicationInfo.h"

#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"

namespace
{
// Starts null, which is what GetApplicationInfo returns until the runtime initialisation creates
// the object.
LazyGlobalObjectSlot g_ApplicationInfoSlot = {nullptr, kMemManager, 16, "ApplicationInfo"};
RegisterLazyGlobalObject<ApplicationInfo> g_ApplicationInfoRegistration(g_ApplicationInfoSlot);
} // namespace

core::string ApplicationInfo::GetIdentifier() const
{
    return core::string(kMemString);
}

core::string ApplicationInfo::GetVersion() const
{
    return GetPlayerSettingsBundleVersion();
}

core::string ApplicationInfo::GetInstallerName() const
{
    return core::string(kMemString);
}

int32_t ApplicationInfo::GetInstallMode() const
{
    return 0;
}

int32_t ApplicationInfo::GetSandboxType() const
{
    return 0;
}

ApplicationInfo* GetApplicationInfo()
{
    return GetLazyGlobalObject<ApplicationInfo>(g_ApplicationInfoSlot);
}
