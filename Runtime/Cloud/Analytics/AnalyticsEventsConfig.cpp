/*
 * Keeps the custom event bounds in step with the remote configuration. The registry calls the
 * static OnConfig with the registered object, which forwards to Read, and Read walks the nested
 * objects and stores each bound it finds. Registering and unregistering must be given the same
 * registry, since only a flag is remembered here, not the pointer.
 */
#include "Runtime/Cloud/Analytics/AnalyticsEventsConfig.h"

#include "Runtime/Cloud/Config/ConfigSectionHandlers.h"
#include "Runtime/Cloud/Config/LenientJsonReading.h"

namespace
{
constexpr char kAnalyticsSection[] = "analytics";

// The lenient count rule into an atomic bound: an absent member leaves it.
void ReadBound(JsonReadTransfer& reader, const char* name, std::atomic<uint32_t>& bound)
{
    // The current value seeds the read, so storing it back is harmless when the member is absent.
    // Load and store are separate steps, which relies on one writer at a time.
    uint32_t value = bound.load(std::memory_order_relaxed);
    ReadLenientCount(reader, name, value);
    bound.store(value, std::memory_order_relaxed);
}
} // namespace

void AnalyticsEventsConfig::RegisterListener(ConfigSectionHandlers* handlers)
{
    if (m_ListenerRegistered || handlers == nullptr)
        return;
    // The flag is set only when the registry accepts the record, so a refused registration can be
    // tried again.
    if (handlers->GetListeners(kAnalyticsSection).Register(&AnalyticsEventsConfig::OnConfig, this))
        m_ListenerRegistered = true;
}

void AnalyticsEventsConfig::UnregisterListener(ConfigSectionHandlers* handlers)
{
    if (!m_ListenerRegistered || handlers == nullptr)
        return;
    // Must name the same function and object as the registration, since that pair identifies the
    // record.
    handlers->GetListeners(kAnalyticsSection).Unregister(&AnalyticsEventsConfig::OnConfig, this);
    m_ListenerRegistered = false;
}

void AnalyticsEventsConfig::OnConfig(const void* config, const char* /*sectionName*/, JsonReadTransfer& reader)
{
    // The registry hands back the pointer the record registered with.
    const_cast<AnalyticsEventsConfig*>(static_cast<const AnalyticsEventsConfig*>(config))->Read(reader);
}

void AnalyticsEventsConfig::Read(JsonReadTransfer& reader)
{
    ReadLenientMember(reader, kAnalyticsSection, [&](JsonValue& analytics) {
        if (!analytics.IsObject())
            return;
        bool enabled = m_Enabled.load(std::memory_order_relaxed);
        ReadLenientFlag(reader, "enabled", enabled);
        m_Enabled.store(enabled, std::memory_order_relaxed);
        // The switch is already stored by now, so a document whose "events" is not an object still
        // changes it and leaves the four bounds alone.
        ReadLenientMember(reader, "events", [&](JsonValue& events) {
            if (!events.IsObject())
                return;
            ReadLenientMember(reader, "custom_event", [&](JsonValue& customEvent) {
                if (!customEvent.IsObject())
                    return;
                ReadBound(reader, "max_name_size", m_MaxNameSize);
                ReadBound(reader, "max_event_per_hour", m_MaxEventPerHour);
                ReadBound(reader, "max_num_of_items", m_MaxNumOfItems);
                ReadBound(reader, "max_total_items_size", m_MaxTotalItemsSize);
            });
        });
    });
}
