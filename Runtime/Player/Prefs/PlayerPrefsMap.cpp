/*
 * Each setter goes through Change, which marks the map dirty, notes the key and hands back a blank
 * value to fill. StoreRead sets neither mark, so data from a file does not count as a change.
 * Before the first merge, the noted keys and the delete-all flag decide which stored entries may
 * enter; MarkStoredFileMerged then drops both.
 */
#include "Runtime/Player/Prefs/PlayerPrefsMap.h"

// The reference points into a std::map node and stays valid until that entry is erased. Setting an
// equal value still marks the map dirty.
PlayerPrefsValue& PlayerPrefsMap::Change(const core::string& key, int32_t kind)
{
    m_Dirty = true;
    NoteTouched(key);
    auto found = m_Entries.find(key);
    if (found == m_Entries.end())
        found = m_Entries.emplace(core::string(key, kMemString), PlayerPrefsValue()).first;
    PlayerPrefsValue& value = found->second;
    // The whole value is replaced, so a string left from an earlier kind does not linger.
    value = PlayerPrefsValue();
    value.kind = kind;
    return value;
}

void PlayerPrefsMap::NoteTouched(const core::string& key)
{
    if (!m_StoredFileMerged)
        m_TouchedKeys.insert(core::string(key, kMemString));
}

void PlayerPrefsMap::SetInt(const core::string& key, int32_t value)
{
    Change(key, kPlayerPrefsInt).intValue = value;
}

void PlayerPrefsMap::SetFloat(const core::string& key, float value)
{
    Change(key, kPlayerPrefsFloat).floatValue = value;
}

void PlayerPrefsMap::SetString(const core::string& key, const core::string& value)
{
    // Copied first: value may be the very string held under key.
    core::string copy(value, kMemString);
    Change(key, kPlayerPrefsString).stringValue = std::move(copy);
}

int32_t PlayerPrefsMap::GetInt(const core::string& key, int32_t defaultValue) const
{
    const auto found = m_Entries.find(key);
    // Kinds are not converted: a key holding the float 3.0 gives defaultValue here, although
    // HasKey finds it.
    return found != m_Entries.end() && found->second.kind == kPlayerPrefsInt ? found->second.intValue : defaultValue;
}

float PlayerPrefsMap::GetFloat(const core::string& key, float defaultValue) const
{
    const auto found = m_Entries.find(key);
    return found != m_Entries.end() && found->second.kind == kPlayerPrefsFloat ? found->second.floatValue : defaultValue;
}

core::string PlayerPrefsMap::GetString(const core::string& key, const core::string& defaultValue) const
{
    const auto found = m_Entries.find(key);
    if (found != m_Entries.end() && found->second.kind == kPlayerPrefsString)
        return core::string(found->second.stringValue, kMemString);
    return core::string(defaultValue, kMemString);
}

bool PlayerPrefsMap::HasKey(const core::string& key) const
{
    return m_Entries.find(key) != m_Entries.end();
}

void PlayerPrefsMap::DeleteKey(const core::string& key)
{
    const auto found = m_Entries.find(key);
    if (found == m_Entries.end())
        return;
    m_Entries.erase(found);
    m_Dirty = true;
    NoteTouched(key);
}

void PlayerPrefsMap::DeleteAll()
{
    if (m_Entries.empty())
        return;
    m_Entries.clear();
    m_Dirty = true;
    if (!m_StoredFileMerged)
        m_DeletedAllBeforeMerge = true;
}

void PlayerPrefsMap::StoreRead(const core::string& key, const PlayerPrefsValue& value)
{
    auto found = m_Entries.find(key);
    if (found == m_Entries.end())
        m_Entries.emplace(core::string(key, kMemString), value);
    else
        found->second = value;
}

void PlayerPrefsMap::MergeStoredUnderChanges(const PlayerPrefsMap& stored)
{
    // After a set to 1, DeleteAll and b set to 2, a file holding a and c adds nothing: only b
    // remains.
    if (m_DeletedAllBeforeMerge)
        return;
    for (const auto& [key, value] : stored.m_Entries)
    {
        // With a set to 5 beforehand and a file holding a = 1 and b = 2, a stays 5 and b enters as
        // 2.
        if (m_TouchedKeys.find(key) == m_TouchedKeys.end())
            StoreRead(key, value);
    }
}

// Call it after MergeStoredUnderChanges, which needs the keys and the flag cleared here.
void PlayerPrefsMap::MarkStoredFileMerged()
{
    m_StoredFileMerged = true;
    m_DeletedAllBeforeMerge = false;
    m_TouchedKeys.clear();
}
