#include "Runtime/Rendering/Lighting/Lights/LightFalloffOperations.h"

#include "Runtime/Rendering/Lighting/LightFalloffTable.h"
#include "Runtime/Rendering/Lighting/LightManager.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"

namespace
{
// Takes the table (whose reference the caller hands over) in place of the current one.
void ReplaceLightFalloffTable(LightFalloff& falloff, LightFalloffTable* table)
{
    if (falloff.table != nullptr)
        falloff.table->Release();
    falloff.table = table;
}
} // namespace

void SetLightFalloffToDefault(LightFalloff& falloff)
{
    LightManager* manager = GetLightManager();
    LightFalloffTable* table = manager != nullptr ? manager->GetDefaultFalloffTable() : nullptr;
    if (table == nullptr)
        return;
    table->AddReference();
    ReplaceLightFalloffTable(falloff, table);
}

void SetLightFalloffFromSamples(LightFalloff& falloff, const float* samples)
{
    SetLightFalloffToDefault(falloff);
    for (int32_t i = 0; i < kLightFalloffSampleCount; ++i)
        falloff.samples[i] = samples[i];
    LightManager* manager = GetLightManager();
    if (manager == nullptr)
        return;
    if (LightFalloffTable* table = manager->GetSharedFalloffTable(samples))
        ReplaceLightFalloffTable(falloff, table);
}

bool SetLightFalloffTable(LightFalloff& falloff, const float* samples, int32_t count)
{
    if (count == 0)
    {
        SetLightFalloffToDefault(falloff);
        return true;
    }
    if (count != kLightFalloffSampleCount || samples == nullptr)
        return false;
    SetLightFalloffFromSamples(falloff, samples);
    return true;
}
