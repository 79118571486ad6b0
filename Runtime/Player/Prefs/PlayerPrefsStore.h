#pragma once
// The process-wide preferences: the map and what the last look at its file found. Sync decides
// between loading and writing:
//   - the first Sync of a run always reads the stored file first and merges it under the changes
//     made so far, so an early setter never replaces the stored keys with only its own;
//   - later, a clean map loads (merging the file), a changed one rewrites the file whole.
// A stored file that exists but cannot be read is kept beside it as "<name>.unreadable" (or
// "<name>.unreadable.2" and on when that is taken) before the first write replaces it, so the
// user's old preferences are never destroyed unseen.
//
// No lock: main thread for the process-wide store; a test's own store on its own thread.
#include "Runtime/Memory/Containers/StringFwd.h"
#include "Runtime/Player/Prefs/PlayerPrefsMap.h"

/// A map and the state of its file.
struct PlayerPrefsStore
{
    /// The values.
    PlayerPrefsMap m_Map;
    /// The last load found a file that cannot be read; it is set aside before the next write.
    bool m_StoredFileUnreadable = false;
};

/// Loads or writes the store's file at path (see above).
void SyncPlayerPrefsStore(PlayerPrefsStore& store, const core::string& path);
