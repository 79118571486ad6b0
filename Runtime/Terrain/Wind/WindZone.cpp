#include "Runtime/Terrain/Wind/WindZone.h"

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

void WindZone::AddToManager()
{
    GetWindManager().AddZone(*this);
}

void WindZone::RemoveFromManager()
{
    GetWindManager().RemoveZone(*this);
}
