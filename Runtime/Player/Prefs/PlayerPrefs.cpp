/*
 * Typed preference calls are forwarded to the map inside one lazily registered global store, and
 * that store is paired with a per-user folder when it has to meet its file. The accessors fetch
 * the map afresh on each call and check it for null, so none of them depends on the store's
 * lifetime. Sync takes the other path: store first, then folder, then SyncPlayerPrefsStore with
 * both. The folder cache and the delete callbacks are function-local statics, separate from the
 * store.
 */
#include "Runtime/Player/Prefs/PlayerPrefs.h"

#include "Runtime/Core/Application/ApplicationFolders.h"
#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Core/Files/FileAccess.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Paths/PathNames.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Player/Prefs/PlayerPrefsStore.h"

namespace
{
// Defined ahead of the registration below, which takes it by reference: globals in one source file
// are initialised in order of definition.
LazyGlobalObjectSlot g_PlayerPrefsStoreSlot = {nullptr, kMemUtility, alignof(PlayerPrefsStore), "PlayerPrefs"};
RegisterLazyGlobalObject<PlayerPrefsStore> g_PlayerPrefsStoreRegistration(g_PlayerPrefsStoreSlot);

PlayerPrefsStore* GetPlayerPrefsStore()
{
    return GetLazyGlobalObject<PlayerPrefsStore>(g_PlayerPrefsStoreSlot);
}

// The folder is remembered once it exists; it is looked up again only when what names it changes.
struct PlayerPrefsFolderCache
{
    // m_Base and m_Relative are the inputs m_Folder was built from, and a hit requires m_Base to
    // match. An empty m_Folder means nothing has been remembered yet.
    core::string m_Base = core::string(kMemString);
    core::string m_Relative = core::string(kMemString);
    core::string m_Folder = core::string(kMemString);
};

PlayerPrefsFolderCache& GetPlayerPrefsFolderCache()
{
    static PlayerPrefsFolderCache cache;
    return cache;
}

bool PlayerPrefsCreateFolderLevel(const core::string& folder)
{
    // An existing level returns before the message, so the console names only folders that were
    // missing.
    if (IsDirectoryCreated(folder))
        return true;
    PrintConsole("PlayerPrefs - Creating folder: %s\n", folder.c_str());
    return CreateDirectoryRecursive(folder);
}
} // namespace

core::string GetPlayerPrefsFolder()
{
    const core::string base = GetUserConfigFolder();
    if (base.empty())
        return core::string();
    core::string company = GetPlayerSettingsCompanyName();
    core::string product = GetPlayerSettingsProductName();
    PlayerPrefsFolderCache& cache = GetPlayerPrefsFolderCache();
    // Neither name means the player settings are gone (the quit sequence writes the preferences
    // once more after the engine is down): the game's own folder still holds its preferences.
    if (company.empty() && product.empty() && !cache.m_Folder.empty() && cache.m_Base == base && IsDirectoryCreated(cache.m_Folder))
        return core::string(cache.m_Folder, kMemString);
    // Reached with both names empty only when no remembered folder was usable. A single missing
    // name is replaced alone: an empty company with product "Game" becomes "unknown" and "Game".
    if (company.empty())
        company = "unknown";
    if (product.empty())
        product = "unknown";
    const core::string relative = MakeCompanyProductFolder(company, product, kApplicationNamingRuleCount - 1);

    // The directory is tested even when the names match, so a folder removed during the run is
    // created again below.
    if (!cache.m_Folder.empty() && cache.m_Base == base && cache.m_Relative == relative && IsDirectoryCreated(cache.m_Folder))
        return core::string(cache.m_Folder, kMemString);

    // For "Acme/Game" the company level is "Acme". Without a slash the whole relative path is
    // used, and both levels name the same folder.
    const size_t separator = relative.find('/');
    const core::string companyFolder = AppendPathName(base, core::string(relative.c_str(), separator == core::string::npos ? relative.size() : separator));
    const core::string folder = AppendPathName(base, relative);
    // Parents come first, and the first failure stops the chain with the cache untouched.
    if (!PlayerPrefsCreateFolderLevel(base) || !PlayerPrefsCreateFolderLevel(companyFolder) || !PlayerPrefsCreateFolderLevel(folder))
        return core::string();

    cache.m_Base = base;
    cache.m_Relative = relative;
    cache.m_Folder = folder;
    return folder;
}

bool PlayerPrefs::SetInt(const core::string& key, int32_t value)
{
    if (PlayerPrefsMap* map = GetMap())
        map->SetInt(key, value);
    return true;
}

bool PlayerPrefs::SetFloat(const core::string& key, float value)
{
    if (PlayerPrefsMap* map = GetMap())
        map->SetFloat(key, value);
    return true;
}

bool PlayerPrefs::SetString(const core::string& key, const core::string& value)
{
    if (PlayerPrefsMap* map = GetMap())
        map->SetString(key, value);
    return true;
}

int32_t PlayerPrefs::GetInt(const core::string& key, int32_t defaultValue)
{
    const PlayerPrefsMap* map = GetMap();
    return map != nullptr ? map->GetInt(key, defaultValue) : defaultValue;
}

float PlayerPrefs::GetFloat(const core::string& key, float defaultValue)
{
    const PlayerPrefsMap* map = GetMap();
    return map != nullptr ? map->GetFloat(key, defaultValue) : defaultValue;
}

core::string PlayerPrefs::GetString(const core::string& key, const core::string& defaultValue)
{
    const PlayerPrefsMap* map = GetMap();
    // The fallback copy is given the kMemString label explicitly, whatever label defaultValue
    // carries.
    return map != nullptr ? map->GetString(key, defaultValue) : core::string(defaultValue, kMemString);
}

core::string PlayerPrefs::GetString(const core::string& key)
{
    return GetString(key, core::string(kMemString));
}

bool PlayerPrefs::HasKey(const core::string& key)
{
    const PlayerPrefsMap* map = GetMap();
    return map != nullptr && map->HasKey(key);
}

void PlayerPrefs::DeleteKey(const core::string& key)
{
    if (PlayerPrefsMap* map = GetMap())
        map->DeleteKey(key);
}

CallbackArray<bool>& GetPlayerPrefsDeleteAllCallbacks()
{
    // Constructed on first call, so registering from another file's static initialiser is
    // possible.
    static CallbackArray<bool> callbacks;
    return callbacks;
}

void PlayerPrefs::DeleteAll()
{
    // Runs while the values can still be read; what a callback stores in the second pass comes
    // after the deletion and stays. Both passes run even without a map.
    GetPlayerPrefsDeleteAllCallbacks().Invoke(false);
    if (PlayerPrefsMap* map = GetMap())
        map->DeleteAll();
    GetPlayerPrefsDeleteAllCallbacks().Invoke(true);
}

void PlayerPrefs::Sync()
{
    PlayerPrefsStore* store = GetPlayerPrefsStore();
    // Tested before the folder lookup, which can create directories.
    if (store == nullptr)
        return;
    const core::string folder = GetPlayerPrefsFolder();
    // The store is left as it was, so a later Sync can try again with the same values.
    if (folder.empty())
    {
        PrintConsole("Unable to synchronize player prefs\n");
        return;
    }
    SyncPlayerPrefsStore(*store, AppendPathName(folder, core::string("prefs")));
}

PlayerPrefsMap* PlayerPrefs::GetMap()
{
    PlayerPrefsStore* store = GetPlayerPrefsStore();
    // Points into the store itself, so it must not be kept beyond the store's life.
    return store != nullptr ? &store->m_Map : nullptr;
}
