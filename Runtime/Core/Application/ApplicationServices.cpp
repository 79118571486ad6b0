/*
 * Answers questions about settings, folders and time through a replaceable table of functions.
 * Each getter fetches the current table, calls its member when that is set and otherwise falls
 * back to a built-in answer. The built-in folders are kept in fixed buffers after the first
 * computation, so later changes to the environment do not show in them, while installed functions
 * are asked on every call.
 */
#include "Runtime/Core/Application/ApplicationServices.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unistd.h>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Paths/PathNames.h"

namespace
{
// All members null: every question gets the built-in answer.
constexpr ApplicationServices kBuiltInApplicationServices;
// Initialised at compile time, so a getter called from another file's static constructor already
// finds the built-in table.
constinit SeamSlot<const ApplicationServices*> g_ApplicationServicesSlot{&kBuiltInApplicationServices};

// A text computed once per process. A fixed buffer instead of a heap string, because a global
// string would be freed at exit after the memory manager is gone. Longer paths than the buffer
// takes cannot be opened on this platform anyway; they are recomputed on every call.
struct ApplicationServicesOnceText
{
    std::once_flag m_Once;
    char m_Text[4096];
    size_t m_Length = 0;
    bool m_Fits = false;
};

core::string GetApplicationServicesOnceText(ApplicationServicesOnceText& cache, core::string (*compute)())
{
    // Threads arriving during the first computation wait here, and the fields are not written
    // afterwards, so the reads below need no lock.
    std::call_once(cache.m_Once, [&cache, compute]() {
        const core::string text = compute();
        // Strictly less leaves room for the terminator: 4095 characters fit, 4096 do not. An empty
        // result fits as well, so a missing home directory is remembered and reported once per
        // folder.
        if (text.size() < sizeof(cache.m_Text))
        {
            std::memcpy(cache.m_Text, text.c_str(), text.size() + 1);
            cache.m_Length = text.size();
            cache.m_Fits = true;
        }
    });
    if (!cache.m_Fits)
        return compute();
    return core::string(cache.m_Text, cache.m_Length);
}

core::string ComputeApplicationServicesDataFolder()
{
    char buffer[4096];
    // readlink writes no terminator, so only the returned length says where the text ends. On
    // failure it returns -1, and the folder stays empty instead of becoming a bare "_Data".
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length <= 0)
        return core::string();
    return MakeDataFolderPath(core::string(buffer, static_cast<size_t>(length)));
}

core::string ComputeApplicationServicesConfigFolder()
{
    return GetUserFolderFromEnvironment("XDG_CONFIG_HOME", ".config", true);
}

core::string ComputeApplicationServicesCacheFolder()
{
    return GetUserFolderFromEnvironment("XDG_CACHE_HOME", ".cache", true);
}

// One cache per folder, since a once flag admits a single computation: a shared one would return
// the first folder computed for all three.
ApplicationServicesOnceText g_DataFolderText;
ApplicationServicesOnceText g_UserConfigFolderText;
ApplicationServicesOnceText g_UserCacheFolderText;
} // namespace

void SetApplicationServices(const ApplicationServices* services)
{
    g_ApplicationServicesSlot.Set(services);
}

const ApplicationServices& GetApplicationServices()
{
    return *g_ApplicationServicesSlot.Get();
}

core::string GetPlayerSettingsCompanyName()
{
    // Fetching the table once makes the null test and the call use the same one, even if another
    // is installed in between. The other getters do likewise.
    const ApplicationServices& services = GetApplicationServices();
    return services.m_GetCompanyName != nullptr ? services.m_GetCompanyName() : core::string();
}

core::string GetPlayerSettingsProductName()
{
    const ApplicationServices& services = GetApplicationServices();
    return services.m_GetProductName != nullptr ? services.m_GetProductName() : core::string();
}

core::string GetPlayerSettingsBundleVersion()
{
    const ApplicationServices& services = GetApplicationServices();
    return services.m_GetBundleVersion != nullptr ? services.m_GetBundleVersion() : core::string();
}

core::string GetDataFolderPath()
{
    const ApplicationServices& services = GetApplicationServices();
    if (services.m_GetDataFolderPath != nullptr)
        return services.m_GetDataFolderPath();
    return GetApplicationServicesOnceText(g_DataFolderText, &ComputeApplicationServicesDataFolder);
}

core::string MakeDataFolderPath(const core::string& executablePath)
{
    // "/opt/v1.2/Player.x86_64" becomes "/opt/v1.2/Player_Data"; the dot in the folder name is not
    // taken for an extension.
    core::string path = DeletePathNameExtension(executablePath);
    path += "_Data";
    return path;
}

core::string GetUserConfigFolder()
{
    const ApplicationServices& services = GetApplicationServices();
    if (services.m_GetUserConfigFolder != nullptr)
        return services.m_GetUserConfigFolder();
    return GetApplicationServicesOnceText(g_UserConfigFolderText, &ComputeApplicationServicesConfigFolder);
}

core::string GetUserCacheFolder()
{
    const ApplicationServices& services = GetApplicationServices();
    if (services.m_GetUserCacheFolder != nullptr)
        return services.m_GetUserCacheFolder();
    return GetApplicationServicesOnceText(g_UserCacheFolderText, &ComputeApplicationServicesCacheFolder);
}

core::string GetUserFolderFromEnvironment(const char* variableName, const char* homeSubfolder, bool appendProductFolder)
{
    // An empty variable counts as unset: joined with the product folder it would name a folder
    // relative to whatever the current directory happens to be.
    const char* value = std::getenv(variableName);
    // Here homeSubfolder and appendProductFolder play no part: a value of "/cfg" gives
    // "/cfg/quelt3d" even when the flag is false.
    if (value != nullptr && value[0] != '\0')
        return AppendPathName(core::string(value), core::string("quelt3d"));

    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0')
    {
        ReportFixedPlace("Can't get home directory!", kLogModeError);
        return core::string();
    }
    // With HOME "/home/u" and ".config" this is "/home/u/.config", and the flag extends it to
    // "/home/u/.config/quelt3d".
    core::string folder = AppendPathName(core::string(home), core::string(homeSubfolder));
    if (appendProductFolder)
        AppendPathName(folder, core::string("quelt3d"), folder);
    return folder;
}

double GetTimeSinceStartup()
{
    const ApplicationServices& services = GetApplicationServices();
    if (services.m_GetTimeSinceStartup != nullptr)
        return services.m_GetTimeSinceStartup();
    // The origin is the first call's own reading, so that call returns exactly 0.
    const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    // Set once, by the first call that reaches the built-in clock; calls answered by an installed
    // function do not start it. If that first reading is 5.0 seconds, a later one at 7.5 returns
    // 2.5.
    static const std::chrono::steady_clock::time_point s_Origin = now;
    return std::chrono::duration<double>(now - s_Origin).count();
}
