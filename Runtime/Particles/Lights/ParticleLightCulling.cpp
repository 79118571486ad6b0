#include "Runtime/Particles/Lights/ParticleLightCulling.h"

#include "Runtime/Particles/Manager/ParticleSystemManager.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Rendering/Culling/Lights/LightCulling.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"

void CullParticleLightsForView(const LightCullingCamera& camera, const CullingParameters& parameters, CullResults& results)
{
    // Area lights are never real-time, so only these three types can reach a view.
    const int32_t types[] = {kLightDirectional, kLightSpot, kLightPoint};
    // Finishing a system's update may run scripts that change the live list: every update is
    // finished first, by index, and the lights are walked afterwards.
    dynamic_array<ParticleSystem*>& live = GetLiveParticleSystems();
    for (size_t i = 0; i < live.size(); ++i)
    {
        if (live[i]->GetModules().lights.GetEnabled())
            live[i]->SyncJobs(false);
    }
    for (ParticleSystem* system : live)
    {
        LightsModule& lights = system->GetModules().lights;
        if (!lights.GetEnabled())
            continue;
        for (int32_t type : types)
            lights.CullLights(type, camera, parameters, results);
    }
}

void InstallParticleLightCulling()
{
    SetAddedLightCullingHook(&CullParticleLightsForView);
}

void UninstallParticleLightCulling()
{
    if (GetAddedLightCullingHook() == &CullParticleLightsForView)
        SetAddedLightCullingHook(nullptr);
}
