#include "Runtime/Rendering/RenderSettings/DynamicGI.h"

#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Rendering/RenderSettings/AmbientProbeFromSkybox.h"
#include "Runtime/Rendering/RenderSettings/RenderSettings.h"

namespace DynamicGI
{
void UpdateEnvironment()
{
    RenderSettings* settings = GetRenderSettings();
    if (settings == nullptr)
        return;
    Material* skybox = settings->GetSkyboxMaterial();
    if (settings->GetAmbientMode() == RenderSettings::kAmbientSkybox && skybox != nullptr)
    {
        SphericalHarmonicsL2 probe;
        // A failed projection answers a zero probe: storing it would replace the baked ambient
        // light with black because the device could not draw at that moment.
        if (RenderSkyboxToAmbientProbe(skybox, probe))
        {
            settings->SetAmbientProbe(probe);
            return;
        }
    }
    settings->UpdateAmbientProbe();
}
} // namespace DynamicGI
