#pragma once
// The terrain module's script bindings: its entry for the modules' script-binding list runs the
// module's binding registrars, the generated Terrain one last ("QueltEngine.Terrain::
// get_freeUnusedRenderingResources", "::set_freeUnusedRenderingResources"). No terrain module
// exists yet: once it does, its registration function (in the terrain slot of the module table)
// adds RegisterTerrainInternalCalls to the script-binding list and installs the terrain's
// TerrainScriptOperations. Until then nothing runs the entry and the names stay unbound. Main thread.

/// The terrain module's entry in the script-binding list.
void RegisterTerrainInternalCalls();
/// The Terrain registrar.
void RegisterTerrainBindings();
