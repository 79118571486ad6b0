#pragma once
// The registrars the particle binding tables generate (ParticleModuleBindings.bindings,
// ParticleSystemBindings.bindings, ParticlePhysicsBindings.bindings), one per managed class.
// RegisterParticleSystemBindings runs them in the one order the runtime receives. Main thread.

void RegisterMainModuleBindings();
void RegisterEmissionModuleBindings();
void RegisterShapeModuleBindings();
void RegisterVelocityOverLifetimeModuleBindings();
void RegisterLimitVelocityOverLifetimeModuleBindings();
void RegisterInheritVelocityModuleBindings();
void RegisterForceOverLifetimeModuleBindings();
void RegisterColorOverLifetimeModuleBindings();
void RegisterColorBySpeedModuleBindings();
void RegisterSizeOverLifetimeModuleBindings();
void RegisterSizeBySpeedModuleBindings();
void RegisterRotationOverLifetimeModuleBindings();
void RegisterRotationBySpeedModuleBindings();
void RegisterExternalForcesModuleBindings();
void RegisterNoiseModuleBindings();
void RegisterCollisionModuleBindings();
void RegisterTriggerModuleBindings();
void RegisterSubEmittersModuleBindings();
void RegisterTextureSheetAnimationModuleBindings();
void RegisterLightsModuleBindings();
void RegisterTrailModuleBindings();
void RegisterCustomDataModuleBindings();
void RegisterParticleRecordBindings();
void RegisterParticleSystemComponentBindings();
void RegisterParticleSystemRendererBindings();
void RegisterParticleCollisionEventBindings();
void RegisterParticleSystemExtensionsBindings();
