#pragma once
// The internal calls by which scripts read a particle system's collision events and trigger
// particles ("QueltEngine.ParticleSystemExtensionsImpl::...") and resolve an event's collider
// ("QueltEngine.ParticleCollisionEvent::..."). Run by the particle system's registration. Main thread.

void RegisterParticlePhysicsBindings();
