/*
 * Creates and configures a lightmap and a graphics settings object, then swaps them into the
 * global manager table, keeping the displaced pointers for Restore to undo the swap.
 */
#include "Tests/GfxScene/GfxSceneGISettings.h"

#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Lighting/LightmapSettings.h"

// Pair each successful call with Restore before the next: a second Install would save the first
// pair as the previous managers.
bool GfxSceneGISettings::Install()
{
    FillGlobalManagerTableTypes();
    lightmaps = static_cast<LightmapSettings*>(CreateObjectOfType(LightmapSettings::GetClassTypeRecord()));
    graphics = static_cast<GraphicsSettings*>(CreateObjectOfType(GraphicsSettings::GetClassTypeRecord()));
    if (lightmaps == nullptr || graphics == nullptr)
    {
        // m_Installed is still false here, so Restore leaves the table alone and destroys
        // whichever object was made.
        Restore();
        return false;
    }
    lightmaps->SetLightmapsMode(0);
    lightmaps->GetGISettings().enableRealtimeLightmaps = true;
    // The scenes' analytic values have no sky: a static environment hands the kit a black one.
    lightmaps->GetGISettings().environmentLightingMode = 1;
    // Tiers 0, 1 and 2 get the same value, so the active one doesn't matter.
    for (int32_t tier = 0; tier < 3; ++tier)
        graphics->GetTierSettings(tier).realtimeGICPUUsage = 100;
    // Read before the table is overwritten; afterwards these slots hold the new objects.
    m_PreviousLightmaps = GetGlobalManagerByIndex(kGlobalManagerLightmapSettings);
    m_PreviousGraphics = GetGlobalManagerByIndex(kGlobalManagerGraphicsSettings);
    SetGlobalManagerByIndex(kGlobalManagerLightmapSettings, lightmaps);
    SetGlobalManagerByIndex(kGlobalManagerGraphicsSettings, graphics);
    m_Installed = true;
    return true;
}

void GfxSceneGISettings::Restore()
{
    // Without a completed Install the saved pointers are null, and writing them would clear the
    // table's managers.
    if (m_Installed)
    {
        SetGlobalManagerByIndex(kGlobalManagerLightmapSettings, m_PreviousLightmaps);
        SetGlobalManagerByIndex(kGlobalManagerGraphicsSettings, m_PreviousGraphics);
    }
    m_Installed = false;
    // Destroyed only after the table stops pointing at them.
    if (lightmaps != nullptr)
        DestroyObjectInstance(lightmaps);
    if (graphics != nullptr)
        DestroyObjectInstance(graphics);
    // Cleared so that a repeated Restore does nothing.
    lightmaps = nullptr;
    graphics = nullptr;
}
