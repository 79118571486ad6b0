#include "Runtime/Rendering/Lighting/LightmapSettings.h"

#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Rendering/Lighting/LightProbes.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(LightmapSettings, 157)

LightmapSettings::LightmapSettings(MemLabelIdentifier label, ObjectCreationMode mode) : LevelGameManager(label, mode)
{
}

LightmapSettings::~LightmapSettings() = default;

void LightmapSettings::Reset()
{
    LevelGameManager::Reset();
    m_GISettings = GISettings();
}

void LightmapSettings::SetLightProbes(LightProbes* probes)
{
    m_LightProbesInstanceID = probes != nullptr ? probes->GetInstanceID() : 0;
}

LightProbes* LightmapSettings::GetLightProbes() const
{
    Object* object = ResolveInstanceID(m_LightProbesInstanceID);
    if (object == nullptr || !object->IsDerivedFrom(*LightProbes::GetClassTypeRecord()))
        return nullptr;
    return static_cast<LightProbes*>(object);
}

bool LightmapSettings::HasLightProbesWithData() const
{
    const LightProbes* probes = GetLightProbes();
    return probes != nullptr && probes->HasData();
}

LightmapSettings* GetLightmapSettings()
{
    // The table keeps only objects of the slot's class or derived from it.
    return static_cast<LightmapSettings*>(GetGlobalManagerByIndex(kGlobalManagerLightmapSettings));
}
