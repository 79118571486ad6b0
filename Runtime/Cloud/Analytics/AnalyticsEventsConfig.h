#pragma once
// The bounds of custom events that the remote configuration's "analytics" section sets: the
// analytics switch, the longest name, the events per hour, and the most parameters and largest
// total size of one event. A document that lacks a member leaves that bound as an earlier one set
// it; a member of another kind converts by the lenient rules (a boolean limit becomes 0).
//
//     {"analytics":{"enabled":true,"events":{"custom_event":{"max_name_size":100,"max_event_per_hour":100,
//                                                            "max_num_of_items":10,"max_total_items_size":500}}}}
//
// The section is read on the thread that delivers the configuration and the bounds are checked on
// the main thread; each is a single 32-bit or boolean field, read whole.
#include <atomic>
#include <cstdint>

class ConfigSectionHandlers;
class JsonReadTransfer;

class AnalyticsEventsConfig
{
public:
    static constexpr uint32_t kDefaultMaxNameSize = 100;
    static constexpr uint32_t kDefaultMaxEventPerHour = 100;
    static constexpr uint32_t kDefaultMaxNumOfItems = 10;
    static constexpr uint32_t kDefaultMaxTotalItemsSize = 500;

    /// Joins the registry's "analytics" section once; nothing for a null registry.
    void RegisterListener(ConfigSectionHandlers* handlers);
    void UnregisterListener(ConfigSectionHandlers* handlers);
    bool IsListenerRegistered() const { return m_ListenerRegistered; }

    /// Takes the bounds the reader's document holds under "analytics".
    void Read(JsonReadTransfer& reader);

    bool IsEnabled() const { return m_Enabled.load(std::memory_order_relaxed); }
    uint32_t GetMaxNameSize() const { return m_MaxNameSize.load(std::memory_order_relaxed); }
    uint32_t GetMaxEventPerHour() const { return m_MaxEventPerHour.load(std::memory_order_relaxed); }
    uint32_t GetMaxNumOfItems() const { return m_MaxNumOfItems.load(std::memory_order_relaxed); }
    uint32_t GetMaxTotalItemsSize() const { return m_MaxTotalItemsSize.load(std::memory_order_relaxed); }

private:
    static void OnConfig(const void* config, const char* sectionName, JsonReadTransfer& reader);

    bool m_ListenerRegistered = false;
    std::atomic<bool> m_Enabled{true};
    std::atomic<uint32_t> m_MaxNameSize{kDefaultMaxNameSize};
    std::atomic<uint32_t> m_MaxEventPerHour{kDefaultMaxEventPerHour};
    std::atomic<uint32_t> m_MaxNumOfItems{kDefaultMaxNumOfItems};
    std::atomic<uint32_t> m_MaxTotalItemsSize{kDefaultMaxTotalItemsSize};
};
