/*
 * Holds the typed pairs of one configuration section and answers queries for them. The section
 * registry calls the static OnConfigSection, which passes the reader to UpdateFromConfig on the
 * store that registered; that rebuilds m_Entries under m_Lock and queues NotifyUpdated on the
 * background worker's request queue. NotifyUpdated calls the function in s_Updated, which every
 * store shares. Queries take the same lock, and the typed ones go through Find.
 */
#include "Runtime/Cloud/RemoteSettings/RemoteSettings.h"

#include <atomic>
#include <cstring>

#include "Runtime/Cloud/Config/ConfigSectionHandlers.h"
#include "Runtime/Core/Jobs/BackgroundWorker.h"
#include "Runtime/Json/Transfer/JsonReadTransfer.h"

namespace
{
constexpr char kPrefsSection[] = "prefs";
std::atomic<RemoteSettingsUpdatedFunction> s_Updated{nullptr};

// A key or text up to its first NUL byte.
core::string TextUpToNul(const char* text, size_t length)
{
    // The seven bytes "cut", NUL, "off" give "cut"; without a NUL the whole length is taken.
    const void* nul = std::memchr(text, '\0', length);
    return core::string(text, nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - text) : length);
}
} // namespace

void SetRemoteSettingsUpdatedFunction(RemoteSettingsUpdatedFunction function)
{
    s_Updated.store(function, std::memory_order_release);
}

void RemoteSettings::Register(ConfigSectionHandlers* handlers)
{
    if (m_Registered || handlers == nullptr)
        return;
    // The flag follows the registry's answer, so a refused registration can be tried again.
    if (handlers->GetListeners(kPrefsSection).Register(&RemoteSettings::OnConfigSection, this))
        m_Registered = true;
}

void RemoteSettings::Unregister(ConfigSectionHandlers* handlers)
{
    if (!m_Registered || handlers == nullptr)
        return;
    // Callback and store pointer together name the entry, so another store's listener on the
    // section stays.
    handlers->GetListeners(kPrefsSection).Unregister(&RemoteSettings::OnConfigSection, this);
    m_Registered = false;
}

void RemoteSettings::OnConfigSection(const void* store, const char* sectionName, JsonReadTransfer& reader)
{
    if (store == nullptr || std::strcmp(sectionName, kPrefsSection) != 0)
        return;
    // The registry hands back the pointer the store registered with.
    const_cast<RemoteSettings*>(static_cast<const RemoteSettings*>(store))->UpdateFromConfig(reader);
}

void RemoteSettings::UpdateFromConfig(JsonReadTransfer& reader)
{
    // The reader stands on the node that contains the section, not on the section itself.
    const JsonValue* prefs = reader.FindChild(kPrefsSection);
    if (prefs == nullptr || !prefs->IsObject())
        return;
    // Held until the function returns, so a query sees the old pairs or the new ones, never a
    // half-filled map. Two queries in a row may still fall on either side of an update.
    MutexAutoLock lock(m_Lock);
    m_Entries.clear();
    for (const auto& member : prefs->GetObject())
    {
        RemoteSettingsValue value;
        const JsonValue& json = member.value;
        // The first matching type decides: 1 is kept as an integer, 2.0 as a float, and 3000000000
        // matches none of the four.
        if (json.IsInt())
        {
            value.m_Type = kRemoteSettingsIntValue;
            value.m_Int = json.GetInt();
        }
        else if (json.IsDouble())
        {
            value.m_Type = kRemoteSettingsFloatValue;
            value.m_Float = json.GetDouble();
        }
        else if (json.IsBool())
        {
            value.m_Type = kRemoteSettingsBoolValue;
            value.m_Bool = json.GetBool();
        }
        else if (json.IsString())
        {
            value.m_Type = kRemoteSettingsStringValue;
            value.m_Text = TextUpToNul(json.GetString(), json.GetStringLength());
        }
        else
        {
            // Null, objects, arrays and integers past 32 bits that are not held as doubles: no
            // query could answer them, so they are not kept.
            continue;
        }
        // emplace leaves an existing key alone, so {"z":1,"z":2} keeps 1. Names that become equal
        // once cut at a NUL collide the same way.
        m_Entries.emplace(TextUpToNul(member.name.GetString(), member.name.GetStringLength()), std::move(value));
    }
    // Announced later from the main thread, where the store is not read.
    if (BackgroundWorker* worker = GetBackgroundWorker())
        worker->QueueRequest(&RemoteSettings::NotifyUpdated, this);
}

void RemoteSettings::NotifyUpdated(void* /*store*/)
{
    // Loaded once, so the pointer tested is the pointer called even if another is installed
    // meanwhile.
    if (const RemoteSettingsUpdatedFunction updated = s_Updated.load(std::memory_order_acquire))
        updated();
}

const RemoteSettingsValue* RemoteSettings::Find(const core::string& key, RemoteSettingsValueType type) const
{
    const auto found = m_Entries.find(key);
    // The pointer leads into the map and the next update invalidates it, so callers copy the value
    // out before they release the lock.
    return found != m_Entries.end() && found->second.m_Type == type ? &found->second : nullptr;
}

int32_t RemoteSettings::GetInt(const core::string& key, int32_t defaultValue)
{
    MutexAutoLock lock(m_Lock);
    const RemoteSettingsValue* value = Find(key, kRemoteSettingsIntValue);
    return value != nullptr ? value->m_Int : defaultValue;
}

float RemoteSettings::GetFloat(const core::string& key, float defaultValue)
{
    MutexAutoLock lock(m_Lock);
    const RemoteSettingsValue* value = Find(key, kRemoteSettingsFloatValue);
    return value != nullptr ? static_cast<float>(value->m_Float) : defaultValue;
}

bool RemoteSettings::GetBool(const core::string& key, bool defaultValue)
{
    MutexAutoLock lock(m_Lock);
    const RemoteSettingsValue* value = Find(key, kRemoteSettingsBoolValue);
    return value != nullptr ? value->m_Bool : defaultValue;
}

core::string RemoteSettings::GetString(const core::string& key, const core::string& defaultValue)
{
    MutexAutoLock lock(m_Lock);
    const RemoteSettingsValue* value = Find(key, kRemoteSettingsStringValue);
    // The returned string is built before the lock is released, while the entry still exists.
    return value != nullptr ? value->m_Text : defaultValue;
}

bool RemoteSettings::HasKey(const core::string& key)
{
    MutexAutoLock lock(m_Lock);
    return m_Entries.find(key) != m_Entries.end();
}

size_t RemoteSettings::GetCount()
{
    MutexAutoLock lock(m_Lock);
    return m_Entries.size();
}

void RemoteSettings::GetKeys(dynamic_array<core::string>& keys)
{
    MutexAutoLock lock(m_Lock);
    // Keys already in the caller's array stay in front.
    for (const auto& entry : m_Entries)
        keys.push_back(entry.first);
}
