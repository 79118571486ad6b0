#include "Runtime/Rendering/Lighting/LightmapSettings.h"

#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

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

LightmapSettings* GetLightmapSettings()
{
    // The table keeps only objects of the slot's class or derived from it.
    return static_cast<LightmapSettings*>(GetGlobalManagerByIndex(kGlobalManagerLightmapSettings));
}
