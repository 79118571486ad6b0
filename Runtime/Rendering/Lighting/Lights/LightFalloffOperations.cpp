/*
 * Changes a light's falloff by swapping its counted table reference and, for custom curves,
 * copying the samples. SetLightFalloffTable validates the count and then picks the default or the
 * custom path; the custom path itself starts from the default.
 */
#include "Runtime/Rendering/Lighting/Lights/LightFalloffOperations.h"

#include "Runtime/Rendering/Lighting/LightFalloffTable.h"
#include "Runtime/Rendering/Lighting/LightManager.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"

void SetLightFalloffToDefault(LightFalloff& falloff)
{
    LightManager* manager = GetLightManager();
    LightFalloffTable* table = manager != nullptr ? manager->GetDefaultFalloffTable() : nullptr;
    if (table == nullptr)
        return;
    LightFalloffTable::Replace(falloff.table, table);
}

void SetLightFalloffFromSamples(LightFalloff& falloff, const float* samples)
{
    // Going to the default first means the old custom table is not left beside new samples when
    // the manager cannot supply a shared one.
    SetLightFalloffToDefault(falloff);
    for (int32_t i = 0; i < kLightFalloffSampleCount; ++i)
        falloff.samples[i] = samples[i];
    LightManager* manager = GetLightManager();
    if (manager == nullptr)
        return;
    if (LightFalloffTable* table = manager->GetSharedFalloffTable(samples))
    {
        LightFalloffTable::Replace(falloff.table, table);
        // The manager handed over a reference of its own; the light now holds one through Replace.
        table->Release();
    }
}

bool SetLightFalloffTable(LightFalloff& falloff, const float* samples, int32_t count)
{
    if (count == 0)
    {
        SetLightFalloffToDefault(falloff);
        return true;
    }
    // Tested before anything is written, so a rejected call leaves both samples and table intact.
    // Null samples are accepted only with count 0.
    if (count != kLightFalloffSampleCount || samples == nullptr)
        return false;
    SetLightFalloffFromSamples(falloff, samples);
    return true;
}
