#pragma once
// The remote configuration's switch of the performance reports: "performance" / "enabled", true
// until a document says otherwise. A boolean is taken as it is, a text is true only as "true", a
// number when it is not 0, any other kind is false; a document without the section or the member,
// or whose section is not an object, leaves the switch.
//
//     {"performance":{"enabled":false}}
//
// Read on the thread that delivers the configuration, tested on the main thread: one atomic flag.
#include <atomic>

class ConfigSectionHandlers;
class JsonReadTransfer;

class PerformanceConfig
{
public:
    /// Joins the registry's "performance" section once.
    void RegisterListener(ConfigSectionHandlers& handlers);
    void UnregisterListener(ConfigSectionHandlers& handlers);
    bool IsListenerRegistered() const { return m_ListenerRegistered; }

    void Read(JsonReadTransfer& reader);
    bool IsEnabled() const { return m_Enabled.load(std::memory_order_relaxed); }

private:
    static void OnConfig(const void* config, const char* sectionName, JsonReadTransfer& reader);

    bool m_ListenerRegistered = false;
    std::atomic<bool> m_Enabled {true};
};
