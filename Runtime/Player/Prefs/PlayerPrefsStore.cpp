#include "Runtime/Player/Prefs/PlayerPrefsStore.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Player/Prefs/PlayerPrefsFile.h"

namespace
{
// Past this many kept files the first name is used again.
constexpr int kPlayerPrefsStoreMaxKeptFiles = 20;

void PlayerPrefsStoreNoteLoad(PlayerPrefsStore& store, PlayerPrefsFileLoad result)
{
    if (result == kPlayerPrefsFileUnreadable)
        store.m_StoredFileUnreadable = true;
    else if (result == kPlayerPrefsFileLoaded)
        store.m_StoredFileUnreadable = false;
}

// A name beside path that nothing holds yet, so a file kept aside in an earlier run stays too.
core::string PlayerPrefsStoreFreeKeptPath(const core::string& path)
{
    const core::string kept = path + ".unreadable";
    struct stat status;
    if (lstat(kept.c_str(), &status) != 0)
        return kept;
    for (int suffix = 2; suffix <= kPlayerPrefsStoreMaxKeptFiles; ++suffix)
    {
        const core::string numbered = FormatString("%s.%d", kept.c_str(), suffix);
        if (lstat(numbered.c_str(), &status) != 0)
            return numbered;
    }
    return kept;
}

// Moves an unreadable stored file out of the way of the next write; false when it must stay.
bool PlayerPrefsStoreSetAsideUnreadable(PlayerPrefsStore& store, const core::string& path)
{
    if (!store.m_StoredFileUnreadable)
        return true;
    store.m_StoredFileUnreadable = false;
    const core::string keptPath = PlayerPrefsStoreFreeKeptPath(path);
    if (std::rename(path.c_str(), keptPath.c_str()) != 0)
    {
        // Gone since it was read: there is nothing left to keep.
        if (errno == ENOENT)
            return true;
        store.m_StoredFileUnreadable = true;
        ReportFixedPlace(FormatString("PlayerPrefs: '%s' cannot be read and cannot be set aside (%s); the preferences are not saved.",
            path.c_str(), std::strerror(errno)).c_str(), kLogModeWarning);
        return false;
    }
    ReportFixedPlace(FormatString("PlayerPrefs: '%s' could not be read; it is kept as '%s'.", path.c_str(), keptPath.c_str()).c_str(),
        kLogModeWarning);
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
    // Written, the store is clean again, so the next sync without a change reads what others wrote.
    if (PlayerPrefsStoreSetAsideUnreadable(store, path) && WritePlayerPrefsFile(map, path))
        map.MarkWritten();
}
