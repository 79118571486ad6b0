/*
 * Adapts PlayerPrefsMap to the PreferencesFileMap interface and passes a table of create and
 * destroy functions to SetPreferencesFileServices during static initialisation. A caller makes a
 * map through the table, loads, changes and writes it through virtual calls, then gives it back to
 * the table's destroy function.
 */
#include "Runtime/Player/Prefs/PlayerPrefsFileServices.h"

#include <new>

#include "Runtime/Core/Application/GlobalPreferences.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Player/Prefs/PlayerPrefsFile.h"
#include "Runtime/Player/Prefs/PlayerPrefsMap.h"

namespace
{
class PlayerPrefsFileMap final : public PreferencesFileMap
{
public:
    bool Load(const core::string& path) override { return LoadPlayerPrefsFile(m_Map, path); }
    core::string GetString(const char* key, const core::string& defaultValue) const override
    {
        return m_Map.GetString(core::string(key, kMemString), defaultValue);
    }
    void SetString(const char* key, const core::string& value) override { m_Map.SetString(core::string(key, kMemString), value); }
    bool Write(const core::string& path) const override { return WritePlayerPrefsFile(m_Map, path); }

private:
    PlayerPrefsMap m_Map;
};

PreferencesFileMap* CreatePlayerPrefsFileMap()
{
    // The object is built in place in this block, so it must end in DestroyPlayerPrefsFileMap, not
    // in delete; a null block yields a null map.
    void* block = AllocateMemory(sizeof(PlayerPrefsFileMap), alignof(PlayerPrefsFileMap), kMemUtility);
    return block != nullptr ? new (block) PlayerPrefsFileMap() : nullptr;
}

void DestroyPlayerPrefsFileMap(PreferencesFileMap* map)
{
    if (map == nullptr)
        return;
    map->~PreferencesFileMap();
    FreeMemory(map, kMemUtility);
}

// Filled in at compile time, so the table is complete before any static constructor can use it.
constinit const PreferencesFileServices kPlayerPrefsFileServices = {&CreatePlayerPrefsFileMap, &DestroyPlayerPrefsFileMap};

struct PlayerPrefsFileServicesInstaller
{
    PlayerPrefsFileServicesInstaller() { SetPreferencesFileServices(&kPlayerPrefsFileServices); }
};
PlayerPrefsFileServicesInstaller g_PlayerPrefsFileServicesInstaller;
} // namespace

const PreferencesFileServices& GetPlayerPrefsFileServices()
{
    return kPlayerPrefsFileServices;
}
