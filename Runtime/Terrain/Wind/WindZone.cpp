/*
 * Reset gives a zone its defaults, and CheckConsistency puts back single defaults where a setting
 * is not finite. Joining and leaving go to the wind manager, whose list holds plain pointers, so a
 * zone must leave it before it is destroyed.
 */
#include "Runtime/Terrain/Wind/WindZone.h"

#include <cmath>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Terrain/Wind/WindManager.h"

namespace
{
constexpr PersistentTypeID kWindZoneClassID = 182;
} // namespace

// The wind module's registration registers the class: it has no registrar of its own.
QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(WindZone, kWindZoneClassID)

void RegisterWindZoneClass()
{
    RegisterCatalogueClass(kWindZoneClassID, &WindZone::CreateInstance, int32_t(sizeof(WindZone)),
        ClassCallbacks{nullptr, nullptr, nullptr});
}

WindZone::WindZone(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode)
{
}

WindZone::~WindZone() = default;

void WindZone::Reset()
{
    Super::Reset();
    m_Mode = kDirectional;
    m_Radius = 20.0f;
    m_WindMain = 1.0f;
    m_WindTurbulence = 1.0f;
    m_WindPulseMagnitude = 0.5f;
    m_WindPulseFrequency = 0.01f;
}

void WindZone::CheckConsistency()
{
    Super::CheckConsistency();
    // Each row refers to the member itself, so assigning to value repairs the zone. The fallbacks
    // repeat the numbers in Reset and the header's initialisers: change all three together. m_Mode
    // needs no row, being an integer.
    const struct
    {
        float& value;
        const char* name;
        float fallback;
    } settings[] = {{m_Radius, "m_Radius", 20.0f}, {m_WindMain, "m_WindMain", 1.0f},
        {m_WindTurbulence, "m_WindTurbulence", 1.0f}, {m_WindPulseMagnitude, "m_WindPulseMagnitude", 0.5f},
        {m_WindPulseFrequency, "m_WindPulseFrequency", 0.01f}};
    for (const auto& setting : settings)
    {
        // Finite values pass whatever their sign or size: a radius of -5 stays, a NaN one becomes
        // 20.
        if (std::isfinite(setting.value))
            continue;
        // Formatted before the assignment below, while the bad value is still there to report.
        const core::string message = FormatString("Wind zone setting %s is %g; it is reset to %g", setting.name,
            double(setting.value), double(setting.fallback));
        ReportLogEntry(message.c_str(), 0, __FILE__, __LINE__, kLogModeWarning, GetInstanceID());
        setting.value = setting.fallback;
    }
}

void WindZone::AddToManager()
{
    GetWindManager().AddZone(*this);
}

void WindZone::RemoveFromManager()
{
    GetWindManager().RemoveZone(*this);
}
