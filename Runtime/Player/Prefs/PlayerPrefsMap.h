#pragma once
// One preferences map: text keys, ordered by unsigned bytes (a prefix first), to typed values. The
// process-wide map behind PlayerPrefs and every map of the "global.prefs" file are of this type.
//
// Every change made through the operations below sets the dirty flag, which nothing clears. Until
// the map is told that its stored file has been merged (MarkStoredFileMerged), it also remembers
// which keys the changes touched, so a file read later can be merged under them without undoing
// them (MergeStoredUnderChanges).
//
// No lock: one thread at a time (the main thread for the process-wide map).
#include <cstdint>
#include <map>
#include <set>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/STLAllocator.h"

/// The kind of a stored value; the names are the file's type names.
enum PlayerPrefsValueKind : int32_t
{
    kPlayerPrefsInvalid = 0,
    kPlayerPrefsInt = 1,
    kPlayerPrefsFloat = 2,
    kPlayerPrefsString = 3,
};

/// One stored value; the fields that do not belong to the kind carry no meaning.
struct PlayerPrefsValue
{
    /// A PlayerPrefsValueKind.
    int32_t kind = kPlayerPrefsInvalid;
    /// The value of a string.
    core::string stringValue = core::string(kMemString);
    /// The value of an int.
    int32_t intValue = 0;
    /// The value of a float.
    float floatValue = 0.0f;
};

/// The typed key and value store.
class PlayerPrefsMap
{
public:
    /// The entries by key.
    using Entries = std::map<core::string, PlayerPrefsValue, std::less<core::string>,
        stl_allocator<std::pair<const core::string, PlayerPrefsValue>, kMemUtility>>;

    /// Makes key hold exactly an int of value.
    void SetInt(const core::string& key, int32_t value);
    /// Makes key hold exactly a float of value.
    void SetFloat(const core::string& key, float value);
    /// Makes key hold exactly a copy of the string value.
    void SetString(const core::string& key, const core::string& value);

    /// The int under key; defaultValue when absent or of another kind.
    int32_t GetInt(const core::string& key, int32_t defaultValue) const;
    /// The float under key; defaultValue when absent or of another kind.
    float GetFloat(const core::string& key, float defaultValue) const;
    /// A copy (label String) of the string under key, else of defaultValue.
    core::string GetString(const core::string& key, const core::string& defaultValue) const;
    /// True when an entry exists under key, whatever its kind.
    bool HasKey(const core::string& key) const;

    /// Removes key's entry when there is one (and only then sets dirty).
    void DeleteKey(const core::string& key);
    /// Removes every entry; an empty map stays clean.
    void DeleteAll();

    /// Puts a value read from a file under key, replacing whatever was there; not a change.
    void StoreRead(const core::string& key, const PlayerPrefsValue& value);

    /// True once any change was made since the map was last written.
    bool IsDirty() const { return m_Dirty; }
    /// The map was written out: the next change makes it dirty again.
    void MarkWritten() { m_Dirty = false; }
    /// The entries in key order.
    const Entries& GetEntries() const { return m_Entries; }

    /// True once the stored file has been merged (or found missing or unreadable).
    bool HasMergedStoredFile() const { return m_StoredFileMerged; }
    /// Takes in the stored entries that no change made so far has touched: a key set or deleted
    /// before keeps its own state, and after a DeleteAll nothing stored comes back. Not a change.
    void MergeStoredUnderChanges(const PlayerPrefsMap& stored);
    /// Ends the tracking of touched keys; later changes simply apply.
    void MarkStoredFileMerged();

private:
    using KeySet = std::set<core::string, std::less<core::string>, stl_allocator<core::string, kMemUtility>>;

    PlayerPrefsValue& Change(const core::string& key, int32_t kind);
    void NoteTouched(const core::string& key);

    Entries m_Entries;
    KeySet m_TouchedKeys;
    bool m_Dirty = false;
    bool m_DeletedAllBeforeMerge = false;
    bool m_StoredFileMerged = false;
};
