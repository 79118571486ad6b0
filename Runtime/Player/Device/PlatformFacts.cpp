#include "Runtime/Player/Device/PlatformFacts.h"

#include <atomic>

#include "Runtime/Memory/Containers/String.h"

namespace
{
struct RuntimePlatformName
{
    int32_t platform;
    const char* name;
};

// Every runtime platform number the device report may meet, by kind of build.
constexpr RuntimePlatformName kRuntimePlatformNames[] = {
    {0, "MacDesktopEditor"},
    {1, "MacDesktopPlayer"},
    {2, "WindowsPlayer"},
    {7, "WindowsEditor"},
    {8, "MobilePhonePlayer"},
    {11, "MobileOpenPlayer"},
    {kLinuxPlayerPlatform, "LinuxPlayer"},
    {16, "LinuxEditor"},
    {17, "WebBrowserPlayer"},
    {18, "StorePlayerX86"},
    {19, "StorePlayerX64"},
    {20, "StorePlayerARM"},
    {23, "EmbeddedDevicePlayer"},
    {28, "TelevisionPlayer"},
    {30, "HandheldConsolePlayer"},
    {31, "HomeConsolePlayer"},
    {32, "HybridConsolePlayer"},
};

// -1 until the first query, as the device report expects of a value found out at run time.
std::atomic<int32_t> s_OperatingSystemFamily{-1};
} // namespace

int32_t GetRuntimePlatform()
{
    return kLinuxPlayerPlatform;
}

const char* GetRuntimePlatformName()
{
    return "LinuxPlayer";
}

int32_t GetOperatingSystemFamily()
{
    int32_t family = s_OperatingSystemFamily.load(std::memory_order_relaxed);
    if (family < 0)
    {
        family = kLinuxOperatingSystemFamily;
        s_OperatingSystemFamily.store(family, std::memory_order_relaxed);
    }
    return family;
}

core::string PlatformNumberToName(int32_t platform)
{
    for (const RuntimePlatformName& entry : kRuntimePlatformNames)
    {
        if (entry.platform == platform)
            return core::string(entry.name);
    }
    return core::string("Unknown");
}

bool HasDeviceReportCapability()
{
    return false;
}
