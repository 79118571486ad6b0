#pragma once
// The grid module: registers GridLayout and Grid and its module lifecycle entries. It fills its
// registration slot during static initialisation; RegisterAllModules calls it once. Main thread.

/// Registers the two classes, then the module's entries in the script-binding, initialise and
/// clean-up lists (a full list reports and refuses).
void RegisterGridModule();
/// The module's script-binding entry: registers the internal calls of GridLayout and Grid.
void RegisterGridScriptBindings();
/// The module's initialise and clean-up entries: the grid keeps no module state.
void InitializeGridModule();
void CleanupGridModule();
