#pragma once
// The remote settings: the typed key/value pairs the project publishes in the "prefs" section of
// the service's configuration. Each configuration holding a "prefs" object replaces every pair, and
// the update is announced on the main thread afterwards. Queries are typed with no conversion: an
// integer does not answer a float query, nor a text "true" a boolean one; each answers the caller's
// default.
//
//     settings.Register(handlers);     // the analytics service, when it joins the session
//     settings.GetInt("lives", 3);     // scripts, on the main thread
//
// Updates run on the thread that reads the configuration, queries on the main thread; one lock
// guards the pairs.
#include <cstdint>
#include <map>

#include "Runtime/Cloud/Config/CloudNameOrder.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/STLAllocator.h"

class ConfigSectionHandlers;
class JsonReadTransfer;

enum RemoteSettingsValueType : int32_t
{
    kRemoteSettingsIntValue = 0,
    kRemoteSettingsFloatValue = 1,
    kRemoteSettingsBoolValue = 2,
    kRemoteSettingsStringValue = 3,
};

struct RemoteSettingsValue
{
    RemoteSettingsValueType m_Type = kRemoteSettingsIntValue;
    union
    {
        int32_t m_Int;
        double m_Float;
        bool m_Bool;
    };
    core::string m_Text;

    RemoteSettingsValue() : m_Float(0.0) {}
};

/// Told on the main thread after every update; the connect bindings install the managed
/// notification. Null (the default) tells nobody.
using RemoteSettingsUpdatedFunction = void (*)();
void SetRemoteSettingsUpdatedFunction(RemoteSettingsUpdatedFunction function);

class RemoteSettings
{
public:
    RemoteSettings() = default;
    RemoteSettings(const RemoteSettings&) = delete;
    RemoteSettings& operator=(const RemoteSettings&) = delete;

    /// Joins the registry's "prefs" section once; nothing for a null registry.
    void Register(ConfigSectionHandlers* handlers);
    void Unregister(ConfigSectionHandlers* handlers);
    bool IsRegistered() const { return m_Registered; }

    /// The "prefs" section's reader: replaces the pairs when the reader's node holds a "prefs"
    /// object, then queues the announcement; anything else changes nothing and announces nothing.
    void UpdateFromConfig(JsonReadTransfer& reader);

    int32_t GetInt(const core::string& key, int32_t defaultValue);
    float GetFloat(const core::string& key, float defaultValue);
    bool GetBool(const core::string& key, bool defaultValue);
    core::string GetString(const core::string& key, const core::string& defaultValue);
    bool HasKey(const core::string& key);
    size_t GetCount();
    /// Appends every key in byte-wise order.
    void GetKeys(dynamic_array<core::string>& keys);

private:
    using Entries = std::map<core::string, RemoteSettingsValue, CloudNameOrder,
        stl_allocator<std::pair<const core::string, RemoteSettingsValue>, kMemCloudService>>;

    static void OnConfigSection(const void* store, const char* sectionName, JsonReadTransfer& reader);
    static void NotifyUpdated(void* store);
    /// The entry of that type under the key, or null; the lock is held by the caller.
    const RemoteSettingsValue* Find(const core::string& key, RemoteSettingsValueType type) const;

    Mutex m_Lock;
    Entries m_Entries;
    bool m_Registered = false;
};
