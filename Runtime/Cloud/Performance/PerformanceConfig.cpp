/*
 * Joins the configuration's "performance" section and turns its "enabled" member into the flag
 * that IsEnabled reads. Registration hands over OnConfig with this as the user pointer, and
 * OnConfig forwards what is delivered to Read.
 */
#include "Runtime/Cloud/Performance/PerformanceConfig.h"

#include <cstring>

#include "Runtime/Cloud/Config/ConfigSectionHandlers.h"
#include "Runtime/Cloud/Config/LenientJsonReading.h"

namespace
{
constexpr char kPerformanceSection[] = "performance";

bool SwitchOf(const JsonValue& value)
{
    if (value.IsBool())
        return value.GetBool();
    if (value.IsString())
        return std::strcmp(value.GetString(), "true") == 0;
    if (value.IsNumber())
        return value.GetDouble() != 0.0;
    return false;
}
} // namespace

void PerformanceConfig::RegisterListener(ConfigSectionHandlers& handlers)
{
    if (m_ListenerRegistered)
        return;
    // Keeps what Register returned, so after a false a later call tries again.
    m_ListenerRegistered = handlers.GetListeners(kPerformanceSection).Register(&PerformanceConfig::OnConfig, this);
}

void PerformanceConfig::UnregisterListener(ConfigSectionHandlers& handlers)
{
    if (!m_ListenerRegistered)
        return;
    handlers.GetListeners(kPerformanceSection).Unregister(&PerformanceConfig::OnConfig, this);
    m_ListenerRegistered = false;
}

void PerformanceConfig::OnConfig(const void* config, const char*, JsonReadTransfer& reader)
{
    // The object was registered through a non-const this, so casting const away to write the flag
    // is defined.
    const_cast<PerformanceConfig*>(static_cast<const PerformanceConfig*>(config))->Read(reader);
}

void PerformanceConfig::Read(JsonReadTransfer& reader)
{
    // The type name is state of the reader, changed for the nested reads and put back for whoever
    // reads next.
    const char* const typeName = reader.GetCurrentTypeName();
    reader.SetCurrentTypeName("ConfigValue");
    ReadLenientMember(reader, kPerformanceSection, [&](JsonValue& section) {
        if (!section.IsObject())
            return;
        reader.SetCurrentTypeName("bool");
        ReadLenientMember(reader, "enabled", [&](JsonValue& enabled) { m_Enabled.store(SwitchOf(enabled), std::memory_order_relaxed); });
    });
    reader.SetCurrentTypeName(typeName);
}
