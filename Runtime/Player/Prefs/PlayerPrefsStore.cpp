#include "Runtime/Player/Prefs/PlayerPrefsStore.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Player/Prefs/PlayerPrefsFile.h"

namespace
{
void PlayerPrefsStoreNoteLoad(PlayerPrefsStore& store, PlayerPrefsFileLoad result)
{
    if (result == kPlayerPrefsFileUnreadable)
        store.m_StoredFileUnreadable = true;
    else if (result == kPlayerPrefsFileLoaded)
        store.m_StoredFileUnreadable = false;
}

// Moves an unreadable stored file out of the way of the next write; false when it must stay.
bool PlayerPrefsStoreSetAsideUnreadable(PlayerPrefsStore& store, const core::string& path)
{
    if (!store.m_StoredFileUnreadable)
        return true;
    const core::string keptPath = path + ".unreadable";
    if (std::rename(path.c_str(), keptPath.c_str()) != 0 && errno != ENOENT)
    {
        ReportFixedPlace(FormatString("PlayerPrefs: '%s' cannot be read and cannot be set aside (%s); the preferences are not saved.",
            path.c_str(), std::strerror(errno)).c_str(), kLogModeWarning);
        return false;
    }
    ReportFixedPlace(FormatString("PlayerPrefs: '%s' could not be read; it is kept as '%s'.", path.c_str(), keptPath.c_str()).c_str(),
        kLogModeWarning);
    store.m_StoredFileUnreadable = false;
    return true;
}
} // namespace

void SyncPlayerPrefsStore(PlayerPrefsStore& store, const core::string& path)
{
    PlayerPrefsMap& map = store.m_Map;
    if (!map.HasMergedStoredFile())
    {
        PlayerPrefsMap stored;
        PlayerPrefsStoreNoteLoad(store, LoadPlayerPrefsFileStatus(stored, path));
        map.MergeStoredUnderChanges(stored);
        map.MarkStoredFileMerged();
        if (!map.IsDirty())
            return;
    }
    else if (!map.IsDirty())
    {
        PlayerPrefsStoreNoteLoad(store, LoadPlayerPrefsFileStatus(map, path));
        return;
    }
    if (PlayerPrefsStoreSetAsideUnreadable(store, path))
        WritePlayerPrefsFile(map, path);
}
