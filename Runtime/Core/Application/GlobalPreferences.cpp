#include "Runtime/Core/Application/GlobalPreferences.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Core/Files/FileAccess.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Paths/PathNames.h"
#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"

namespace
{
constinit SeamSlot<const PreferencesFileServices*> g_PreferencesFileServicesSlot;

// Owns one map for the length of a call, so every path out releases it.
class GlobalPreferencesScopedMap
{
public:
    GlobalPreferencesScopedMap()
    {
        const PreferencesFileServices* services = g_PreferencesFileServicesSlot.Get();
        if (services != nullptr && services->m_CreateMap != nullptr && services->m_DestroyMap != nullptr)
        {
            m_Destroy = services->m_DestroyMap;
            m_Map = services->m_CreateMap();
        }
    }
    ~GlobalPreferencesScopedMap()
    {
        if (m_Map != nullptr)
            m_Destroy(m_Map);
    }
    GlobalPreferencesScopedMap(const GlobalPreferencesScopedMap&) = delete;
    GlobalPreferencesScopedMap& operator=(const GlobalPreferencesScopedMap&) = delete;

    PreferencesFileMap* Get() const { return m_Map; }

private:
    PreferencesFileMap* m_Map = nullptr;
    void (*m_Destroy)(PreferencesFileMap*) = nullptr;
};

void ReportGlobalPreferencesError(const core::string& message)
{
    ReportFixedPlace(message.c_str(), kLogModeError);
}

// Writes the map beside path and renames it over path, so the old file stays whole until the new
// one is complete.
bool WriteGlobalPreferencesFileReplacing(const PreferencesFileMap& map, const core::string& path, const struct stat* oldStatus)
{
    core::string temporaryPath = path;
    temporaryPath += ".XXXXXX";
    const int descriptor = mkstemp(temporaryPath.data());
    if (descriptor < 0)
    {
        ReportGlobalPreferencesError(FormatString("SetGlobalPreference: cannot create a temporary file beside '%s' (%s).",
            path.c_str(), std::strerror(errno)));
        return false;
    }
    // The replacement keeps the permissions the user gave the old file.
    if (oldStatus != nullptr)
        fchmod(descriptor, oldStatus->st_mode & 07777);
    close(descriptor);

    if (!map.Write(temporaryPath))
    {
        unlink(temporaryPath.c_str());
        return false;
    }
    // The new contents reach the disk before the name points at them: otherwise a crash right after
    // the rename could leave an empty file where the old one was.
    const int written = open(temporaryPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (written >= 0)
    {
        fsync(written);
        close(written);
    }
    if (std::rename(temporaryPath.c_str(), path.c_str()) != 0)
    {
        ReportGlobalPreferencesError(FormatString("SetGlobalPreference: cannot replace '%s' (%s).", path.c_str(),
            std::strerror(errno)));
        unlink(temporaryPath.c_str());
        return false;
    }
    return true;
}
} // namespace

void SetPreferencesFileServices(const PreferencesFileServices* services)
{
    g_PreferencesFileServicesSlot.Set(services);
}

core::string GetGlobalPreferencesPath()
{
    const core::string folder = GetUserConfigFolder();
    if (folder.empty())
        return core::string();
    return AppendPathName(folder, core::string("global.prefs"));
}

core::string GetGlobalPreference(const char* key)
{
    const core::string path = GetGlobalPreferencesPath();
    if (path.empty())
        return core::string();
    GlobalPreferencesScopedMap map;
    if (map.Get() == nullptr || !map.Get()->Load(path))
        return core::string();
    return core::string(map.Get()->GetString(key, core::string()), kMemString);
}

bool GetGlobalBoolPreference(const char* key, bool defaultValue)
{
    const core::string value = GetGlobalPreference(key);
    if (value == "yes")
        return true;
    if (value == "no")
        return false;
    return defaultValue;
}

bool SetGlobalPreference(const char* key, const core::string& value)
{
    // An unknown folder has been reported where it was looked up; a bare "global.prefs" would land
    // in whatever the current directory is.
    const core::string path = GetGlobalPreferencesPath();
    if (path.empty())
        return false;
    GlobalPreferencesScopedMap map;
    if (map.Get() == nullptr)
    {
        ReportGlobalPreferencesError(FormatString("SetGlobalPreference: no preferences file format is installed; '%s' is not stored.", key));
        return false;
    }

    struct stat oldStatus;
    const bool fileExists = lstat(path.c_str(), &oldStatus) == 0;
    if (!map.Get()->Load(path) && fileExists)
    {
        // Writing now would replace every other setting in the file with this one key.
        ReportGlobalPreferencesError(FormatString("SetGlobalPreference: '%s' cannot be read; it is left unchanged and '%s' is not stored.",
            path.c_str(), key));
        return false;
    }
    map.Get()->SetString(key, value);

    const core::string folder = DeleteLastPathNameComponent(path);
    if (!folder.empty() && !CreateDirectoryRecursive(folder))
    {
        ReportGlobalPreferencesError(FormatString("SetGlobalPreference: cannot create the folder '%s'.", folder.c_str()));
        return false;
    }

    // A link is the user's choice of where the file lives: the file it names is replaced, not the
    // link (whose own mode bits, all set, would otherwise become the new file's).
    core::string target = path;
    if (fileExists && S_ISLNK(oldStatus.st_mode))
    {
        char* resolved = realpath(path.c_str(), nullptr);
        if (resolved == nullptr || stat(resolved, &oldStatus) != 0)
        {
            ReportGlobalPreferencesError(FormatString("SetGlobalPreference: cannot follow the link '%s' (%s).", path.c_str(),
                std::strerror(errno)));
            std::free(resolved);
            return false;
        }
        target = core::string(resolved);
        std::free(resolved);
    }
    return WriteGlobalPreferencesFileReplacing(*map.Get(), target, fileExists ? &oldStatus : nullptr);
}

bool SetGlobalBoolPreference(const char* key, bool value)
{
    return SetGlobalPreference(key, core::string(value ? "yes" : "no"));
}
