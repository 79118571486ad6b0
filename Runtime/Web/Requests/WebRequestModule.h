#pragma once
// The web request module among the optional modules: its registration puts the manager's
// initialisation (with the per-frame pump in its player-loop entry), its script bindings and its
// shutdown into the module lifecycle lists. Main thread.

/// Appends the module's entries to the lifecycle lists (the slot's registration function).
void RegisterWebRequestCallbacks();
/// The module's initialisation: initialises the manager and installs the pump.
void InitializeWebRequestModule();
/// The module's clean-up: removes the pump and shuts the manager down.
void CleanupWebRequestModule();
