#pragma once
// How long one particle simulation step is. Main thread: it reads the time manager.

/// In fixed-step mode the time manager's fixed step (its unscaled duration when unscaledTime is
/// set), or 0.02 while the world is not playing; otherwise deltaTime cut into equal steps no
/// longer than "Maximum Particle Timestep". A zero or negative deltaTime comes back unchanged.
float GetParticleStepTime(bool fixedStep, bool unscaledTime, float deltaTime);
