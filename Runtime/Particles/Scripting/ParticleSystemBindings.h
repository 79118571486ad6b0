#pragma once
// The particle system component's internal calls ("QueltEngine.ParticleSystem::..."): its
// settings, its play state and the hierarchy actions. The particle module's script-binding entry
// runs it once when the managed runtime starts. Main thread.

void RegisterParticleSystemBindings();
