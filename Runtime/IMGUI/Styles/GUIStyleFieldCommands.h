#pragma once
// A GUIStyle field of a managed object (a skin's styles) is stored as the style's own field list
// (GUIStyleTransfer.h) under every kind of the script-field tables, through the managed style's
// native record. The module supplies the row's functions at initialisation, before the tables are
// built for the engine assemblies. Main thread.

/// Supplies the GUIStyle row's functions to every kind's table.
void RegisterGUIStyleFieldCommands();
