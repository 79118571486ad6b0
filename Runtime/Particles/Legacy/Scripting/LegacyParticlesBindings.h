#pragma once
// The legacy particles' internal calls ("QueltEngine.ParticleEmitter::...",
// "QueltEngine.ParticleAnimator::...", "QueltEngine.ParticleRenderer::...", 75 names). The legacy
// particles' script-binding entry runs it once when the managed runtime starts. Main thread.

void RegisterLegacyParticlesBindings();
