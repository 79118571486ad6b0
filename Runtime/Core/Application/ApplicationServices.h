#pragma once
// What the application's folders and information need from subsystems that sit above this layer:
// the player settings' texts, the data folder, the per-user folders and the clock since start-up.
// The player installs its own functions at start-up (SetApplicationServices); every function it
// leaves null keeps the built-in behaviour:
//   company, product, bundle version  empty (no player settings exist yet);
//   data folder                       the executable's path without its extension, plus "_Data";
//   user config / cache folder        the XDG rules of GetUserFolderFromEnvironment;
//   time since start-up               a monotonic clock, 0 on the first call.
// The built-in folders are computed once per process; tests use GetUserFolderFromEnvironment and
// MakeDataFolderPath, which compute afresh.
#include "Runtime/Memory/Containers/StringFwd.h"

/// Functions a higher subsystem installs; a null member keeps the built-in behaviour.
struct ApplicationServices
{
    /// The player settings text "companyName".
    core::string (*m_GetCompanyName)() = nullptr;
    /// The player settings text "productName".
    core::string (*m_GetProductName)() = nullptr;
    /// The player settings text "bundleVersion" (under its own label).
    core::string (*m_GetBundleVersion)() = nullptr;
    /// The data folder of the build.
    core::string (*m_GetDataFolderPath)() = nullptr;
    /// The per-user configuration folder.
    core::string (*m_GetUserConfigFolder)() = nullptr;
    /// The per-user cache folder.
    core::string (*m_GetUserCacheFolder)() = nullptr;
    /// Seconds since start-up.
    double (*m_GetTimeSinceStartup)() = nullptr;
};

/// Installs the functions (kept, not copied: they must outlive their installation; null restores
/// every built-in one). Main thread, at start-up or shut-down (tests restore the previous set).
void SetApplicationServices(const ApplicationServices* services);
/// The installed functions (a set of all null members when none are). Any thread.
const ApplicationServices& GetApplicationServices();

/// The player settings text "companyName"; empty while no settings exist. Main thread.
core::string GetPlayerSettingsCompanyName();
/// The player settings text "productName"; empty while no settings exist. Main thread.
core::string GetPlayerSettingsProductName();
/// The player settings text "bundleVersion"; empty while no settings exist. Main thread.
core::string GetPlayerSettingsBundleVersion();

/// The data folder path, computed once. Any thread.
core::string GetDataFolderPath();
/// The executable path without the extension of its last component, plus "_Data". Any thread.
core::string MakeDataFolderPath(const core::string& executablePath);

/// The per-user configuration folder ("quelt3d" under the configuration home), computed once. Any thread.
core::string GetUserConfigFolder();
/// The per-user cache folder ("quelt3d" under the cache home), computed once. Any thread.
core::string GetUserCacheFolder();
/// The variable's value joined with "quelt3d" when it is set and not empty; otherwise HOME joined
/// with homeSubfolder and, when appendProductFolder, "quelt3d"; empty after reporting
/// "Can't get home directory!" when HOME is unset or empty. Reads the environment on every call.
/// Any thread.
core::string GetUserFolderFromEnvironment(const char* variableName, const char* homeSubfolder, bool appendProductFolder);

/// Seconds since start-up (0 on the first call of the built-in clock). Any thread.
double GetTimeSinceStartup();
