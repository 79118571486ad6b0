#pragma once
// The animation module's spine: its registration among the optional modules, the start-up that
// makes the binding registry and publishes the module object (through which the classes that own
// animatable properties hand in their custom bindings), and the shutdown. Main thread.
#include <cstdint>

/// The player-loop entries of the legacy Animation lists: in every fixed step (before the physics
/// step, which reads the transforms they move) and once per frame after the fixed steps.
constexpr int32_t kPlayerLoopEntryLegacyAnimationsFixed = 44;
constexpr int32_t kPlayerLoopEntryLegacyAnimations = 67;

/// The module's registration function (slot kModuleSlotAnimation, filled during static
/// initialisation): adds the module's script bindings, start-up and clean-up to ModuleCallbacks.
void RegisterAnimationModule();
/// Start-up: the binding registry, then the module object. Classes initialised later hand in their
/// bindings themselves; those initialised before are asked to now.
void InitializeAnimationModule();
/// Clean-up: withdraws the module object and the class bindings, frees the registry and the kept
/// type trees.
void CleanupAnimationModule();
/// True between InitializeAnimationModule and CleanupAnimationModule.
bool IsAnimationModuleInitialized();
