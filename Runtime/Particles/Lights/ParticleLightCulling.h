#pragma once
// The particle systems' share of each view's light culling: installed into the light culling's
// hook while the particle manager runs, it hands every live system's placed lights to the view.
struct CullResults;
struct CullingParameters;
struct LightCullingCamera;

/// Every live system with its lights module on (its job finished first): its instances of each
/// light type, at most "maxLights" per type. Main thread, after the view's light culling.
void CullParticleLightsForView(const LightCullingCamera& camera, const CullingParameters& parameters, CullResults& results);

/// Installs CullParticleLightsForView as the light culling's added-lights hook.
void InstallParticleLightCulling();
/// Takes it out again when it is the one installed.
void UninstallParticleLightCulling();
