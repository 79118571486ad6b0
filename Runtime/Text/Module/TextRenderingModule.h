#pragma once
// The text rendering module: the published TextRenderingModuleInterface, the per-frame upkeep
// that frees unused text mesh generators, the flush when a loaded scene is activated or the engine
// quits, and the connection of dynamic font rebuilds to the cached text. Main thread, start-up and shutdown.

/// The module's registration, called once by the core's module registration: its initialisation
/// and clean-up join the core's module lists.
void RegisterTextRenderingCallbacks();
/// Publishes the interface, sets the upkeep hook and joins the scene-activation and device lists.
void InitializeTextRenderingModule();
/// Withdraws and frees the interface, then frees every cached generator. The hook and the list
/// entries stay, so a later initialisation finds them in place.
void CleanupTextRenderingModule();
