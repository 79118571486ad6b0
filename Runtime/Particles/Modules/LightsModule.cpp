/*
 * Decides which new particles carry a light and keeps copies of one template Light placed on them.
 * Selection leaves its result as flags in the particle storage. The template travels separately:
 * ResolveTemplateLight writes a counted light record into the update context when an update is
 * scheduled, and Update later hands that record to the instances and places them, so the Light
 * object itself is not needed by then. CullLights then serves each view from the placed instances.
 * The animated property functions reach the same settings by index.
 */
#include "Runtime/Particles/Modules/LightsModule.h"

#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Particles/AnimatedProperties/ParticleSystemAnimationBinding.h"
#include "Runtime/Particles/Modules/ParticleModuleClamps.h"
#include "Runtime/Particles/Modules/ParticleModuleTransfer.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Renderer/ParticleSystemRenderer.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Particles/System/ParticleSystemState.h"
#include "Runtime/Particles/System/ParticleSystemUpdateContext.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/Lighting/LightManager.h"
#include "Runtime/Rendering/Lighting/Lights/Light.h"

LightsModule::LightsModule() : ParticleSystemModule(kParticleModuleLights)
{
    Reset();
}

void LightsModule::Reset()
{
    SetEnabled(false);
    ratio = 0.0f;
    // The template light is data of the system's: a reset keeps it.
    randomDistribution = true;
    useParticleColor = true;
    sizeAffectsRange = true;
    alphaAffectsIntensity = true;
    rangeCurve.Reset(kMinMaxCurveScalar, 1.0f);
    intensityCurve.Reset(kMinMaxCurveScalar, 1.0f);
    maxLights = 20;
    // A fixed seed holds until OnPlay supplies the system's own.
    random.InitState(0);
    selectionAccumulator = 0.0f;
    instances.Release();
    NotifyReset();
}

// A negative "maxLights" ends up as 0, which culling takes as no limit: -5 lets every visible
// instance through.
void LightsModule::CheckConsistency()
{
    ratio = ClampToRange(ratio, 0.0f, 1.0f);
    RaiseCurveScalar(rangeCurve, 0.0f);
    RaiseCurveScalar(intensityCurve, 0.0f);
    maxLights = maxLights < 0 ? 0 : maxLights;
}

template<class TransferFunction>
void LightsModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    // Several stored names differ from their members ("color" is useParticleColor), so renaming a
    // member must leave its string alone or existing data no longer finds its field.
    transfer.Transfer(ratio, "ratio");
    TransferParticleReference<LightReferenceNames>(transfer, light, "light");
    transfer.Transfer(randomDistribution, "randomDistribution");
    transfer.Transfer(useParticleColor, "color");
    transfer.Transfer(sizeAffectsRange, "range");
    transfer.Transfer(alphaAffectsIntensity, "intensity");
    transfer.Transfer(rangeCurve, "rangeCurve");
    transfer.Transfer(intensityCurve, "intensityCurve");
    transfer.Transfer(maxLights, "maxLights");
}
// The body of Transfer is visible in this file alone, so its instantiations have to be made here.
QUELT_INSTANTIATE_PARTICLE_MODULE_TRANSFERS(LightsModule)

void LightsModule::SelectNewParticles(ParticleSystemParticles& particles, size_t first, size_t count)
{
    // Leaves before the generator or the accumulator moves, so particles without flag storage do
    // not shift later choices.
    if (!particles.UsesLightFlags())
        return;
    for (size_t i = first; i < first + count; ++i)
    {
        bool chosen = false;
        // The test against 0 comes first: a draw of exactly 0 would otherwise pass "<= ratio". It
        // also means that a ratio of 0 draws nothing from the generator.
        if (randomDistribution)
            chosen = ratio != 0.0f && random.GetFloat() <= ratio;
        else
        {
            // At a ratio of 0.75 the sum runs 0.75, 1.5 (chosen, 0.5 left), 1.25 (chosen, 0.25
            // left), 1.0 (chosen, 0 left): three of four. Subtracting 1 instead of clearing keeps
            // the remainder, and as a member it carries on into the next batch.
            selectionAccumulator += ratio;
            chosen = selectionAccumulator >= 1.0f;
            if (chosen)
                selectionAccumulator -= 1.0f;
        }
        // Written for false as well, so a slot used before does not pass its old flag to the new
        // particle.
        particles.lightFlags.Assign(i, chosen);
    }
}

namespace
{
/// The render mode whose 3D sizes give a light's size by cube root.
constexpr uint16_t kLightsCubeRootRenderMode = 4;

// The position in this list is the property index used by GetAnimatedProperty and
// SetAnimatedProperty, and kLightsPropertyIsBoolean runs parallel to it. A new property has to
// take the same place in all four.
const char* const kLightsPropertyNames[LightsModule::kAnimatedPropertyCount] = {"LightsModule.enabled",
    "LightsModule.ratio", "LightsModule.randomDistribution", "LightsModule.useParticleColor",
    "LightsModule.sizeAffectsRange", "LightsModule.alphaAffectsIntensity", "LightsModule.rangeCurve.scalar",
    "LightsModule.rangeCurve.minScalar", "LightsModule.intensityCurve.scalar", "LightsModule.intensityCurve.minScalar"};
const bool kLightsPropertyIsBoolean[LightsModule::kAnimatedPropertyCount] = {true, false, true, true, true, true, false,
    false, false, false};
} // namespace

void LightsModule::CollectAnimatedProperties(const ModulePropertyBinding& self, std::vector<AnimatedPropertyEntry>& entries)
{
    AppendAnimatedProperties(self, entries, kLightsPropertyNames, int32_t(kAnimatedPropertyCount), kLightsPropertyIsBoolean);
}

// Flags read as 1 or 0, and an index outside the list reads as 0.
float LightsModule::GetAnimatedProperty(ParticleSystem& system, uint32_t index)
{
    const LightsModule& m = system.GetModules().lights;
    switch (index)
    {
    case 0: return m.GetEnabled() ? 1.0f : 0.0f;
    case 1: return m.ratio;
    case 2: return m.randomDistribution ? 1.0f : 0.0f;
    case 3: return m.useParticleColor ? 1.0f : 0.0f;
    case 4: return m.sizeAffectsRange ? 1.0f : 0.0f;
    case 5: return m.alphaAffectsIntensity ? 1.0f : 0.0f;
    case 6: return m.rangeCurve.GetScalar();
    case 7: return m.rangeCurve.GetMinScalar();
    case 8: return m.intensityCurve.GetScalar();
    case 9: return m.intensityCurve.GetMinScalar();
    default: return 0.0f;
    }
}

void LightsModule::SetAnimatedProperty(ParticleSystem& system, uint32_t index, float value)
{
    // Turns away 10 and above before any waiting is done, which also lets the default case below
    // stand for index 9 alone.
    if (index >= kAnimatedPropertyCount)
        return;
    // Has to come before the first write, since an update job of the system may still be reading
    // the module.
    system.SyncJobs(true);
    LightsModule& m = system.GetModules().lights;
    switch (index)
    {
    case 0: m.SetEnabled(AnimatedPropertyFlag(value)); break;
    case 1: m.ratio = value; break;
    case 2: m.randomDistribution = AnimatedPropertyFlag(value); break;
    case 3: m.useParticleColor = AnimatedPropertyFlag(value); break;
    case 4: m.sizeAffectsRange = AnimatedPropertyFlag(value); break;
    case 5: m.alphaAffectsIntensity = AnimatedPropertyFlag(value); break;
    case 6:
        m.rangeCurve.SetScalar(value);
        m.rangeCurve.RefreshOptimizedFlag();
        break;
    case 7: m.rangeCurve.SetMinScalar(value); break;
    case 8:
        m.intensityCurve.SetScalar(value);
        m.intensityCurve.RefreshOptimizedFlag();
        break;
    default: m.intensityCurve.SetMinScalar(value); break;
    }
}

void LightsModule::ResolveTemplateLight(const ParticleSystem& system, ParticleSystemUpdateContext& context) const
{
    bool cubeRoot = false;
    if (const GameObject* gameObject = system.GetGameObjectPtr())
    {
        const auto* renderer =
            static_cast<const ParticleSystemRenderer*>(FindComponentOfType(*gameObject, *ParticleSystemRenderer::GetClassTypeRecord()));
        // Without a game object or a renderer the cube root rule stays off.
        cubeRoot = renderer != nullptr && renderer->GetRenderMode() == kLightsCubeRootRenderMode;
    }
    // Set before the early return below, so that Update can tell "resolved, but there is no light"
    // from "never resolved" and still refreshes the instances in the first case.
    context.lightTemplateResolved = true;
    context.lightCubeRootSizes = cubeRoot;
    auto* template_ = light != 0 ? static_cast<Light*>(ResolveReferenceOfClass(light, Light::GetClassTypeRecord())) : nullptr;
    if (template_ == nullptr)
        return;
    if (LightManager* manager = GetLightManager())
        manager->UpdateLight(*template_);
    // Taken after the manager's update, so the context gets the record as it stands once
    // refreshed.
    SharedLightData& data = template_->GetLightData();
    // The context's own reference keeps the record alive until the update uses it, even if the
    // Light lets go of it in between.
    data.AddReference();
    context.lightTemplate = &data;
    context.lightTemplateID = template_->GetInstanceID();
}

void LightsModule::Update(const ParticleSystem& system)
{
    // An update without a context (none was scheduled) keeps the template it had.
    if (const ParticleSystemUpdateContext* context = system.GetState().updateContext; context != nullptr && context->lightTemplateResolved)
        instances.RefreshTemplate(context->lightTemplate, context->lightTemplateID, context->lightCubeRootSizes);
    // Runs with or without a refreshed template, because the particles have moved either way.
    instances.Place(*this, system.GetModules(), system.GetReadOnlyState(), system.GetState(), system.GetParticles());
}

int32_t LightsModule::CullLights(int32_t lightType, const LightCullingCamera& camera, const CullingParameters& parameters,
    CullResults& results)
{
    return instances.Cull(maxLights, lightType, camera, parameters, results);
}
