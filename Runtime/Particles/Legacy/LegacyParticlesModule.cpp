#include "Runtime/Particles/Legacy/LegacyParticlesModule.h"

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Particles/Legacy/EllipsoidParticleEmitter.h"
#include "Runtime/Particles/Legacy/MeshParticleEmitter.h"
#include "Runtime/Particles/Legacy/ParticleAnimator.h"
#include "Runtime/Particles/Legacy/ParticleEmitter.h"
#include "Runtime/Particles/Legacy/ParticleRenderer.h"
#include "Runtime/Particles/Legacy/Scripting/LegacyParticlesBindings.h"
#include "Runtime/Particles/Legacy/WorldParticleCollider.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"

namespace
{
struct LegacyParticlesModuleRegistration
{
    LegacyParticlesModuleRegistration() { SetModuleRegistrationHook(kModuleSlotLegacyParticles, &RegisterLegacyParticlesModule); }
};
LegacyParticlesModuleRegistration s_LegacyParticlesModuleRegistration;

// Nothing is undone at clean-up: the loop entry and the list entries stay.
void LegacyParticlesCleanup() {}

// A full list reports itself ("Callback registration failed. Increase kMaxCallback.") and
// refuses the entry; registering twice is what a second start would do, so it is skipped.
void RegisterOnce(CallbackArray<>& list, void (*function)())
{
    if (!list.Contains(function))
        list.Register(function);
}
} // namespace

void RegisterLegacyParticlesModule()
{
    RegisterParticleAnimatorType();
    RegisterEllipsoidParticleEmitterType();
    RegisterParticleRendererType();
    RegisterWorldParticleColliderType();
    RegisterMeshParticleEmitterType();
    RegisterParticleEmitterType();
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    RegisterOnce(callbacks.initialize, &LegacyParticlesInitialize);
    RegisterOnce(callbacks.cleanup, &LegacyParticlesCleanup);
    RegisterOnce(callbacks.registerScriptBindings, &RegisterLegacyParticlesBindings);
}

void LegacyParticlesInitialize()
{
    SetPlayerLoopEntry(kLegacyParticlesLoopEntry, &LegacyParticlesPlayerLoopUpdate);
    RegisterOnce(GetCallbackRegistry().beforeSceneActivation, &LegacyParticlesSceneActivated);
}

void LegacyParticlesPlayerLoopUpdate() { UpdateAllParticleEmitters(); }
void LegacyParticlesSceneActivated() { UpdateAllParticleEmitters(); }
