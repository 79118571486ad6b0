#pragma once
// The legacy particles module: no manager object, only its classes, one player-loop entry and a
// scene-activation callback that both update every registered emitter. Main thread.
#include <cstdint>

/// The player-loop entry the emitters' frame fills: after the scripts' late update and just
/// before the particle systems.
constexpr int32_t kLegacyParticlesLoopEntry = 83;

/// Fills the module's slot among the optional modules during static initialisation; when
/// RegisterAllModules calls it, it registers the classes and queues the module's initialisation
/// and clean-up.
void RegisterLegacyParticlesModule();
/// Installs the loop entry and the scene-activation update (once, however often it runs).
void LegacyParticlesInitialize();
/// What the loop entry and a scene activation run.
void LegacyParticlesPlayerLoopUpdate();
void LegacyParticlesSceneActivated();
