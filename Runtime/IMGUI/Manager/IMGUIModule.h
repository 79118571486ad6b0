#pragma once
// The immediate-mode GUI module's entry points. A program that links the module registers it in
// its slot among the optional modules; the core then calls RegisterIMGUICallbacks once, which
// adds the module's engine-initialise, binding-registration and engine-cleanup functions. At
// initialisation the module publishes its interface (the core's only way to reach it), makes the
// GUI manager and installs both player-loop functions; clean-up undoes it all. Main thread.

void RegisterIMGUICallbacks();
void InitializeIMGUIModule();
void CleanupIMGUIModule();
/// Runs the binding registrars of the GUI's script classes.
void RegisterIMGUIBindings();
