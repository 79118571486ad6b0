#pragma once
// The terrain module's script bindings: its entry for the modules' script-binding list runs the
// module's binding registrars in order: the Terrain family (with TerrainExtensions and Tree), the
// TerrainData family, then the generated Terrain pair ("QueltEngine.Terrain::
// get_freeUnusedRenderingResources", "::set_freeUnusedRenderingResources"). This layer installs
// the entry as the terrain module's TerrainScriptBindingsHook, with the TerrainScriptOperations
// over the terrain component, at static initialisation. Main thread.

/// The terrain module's entry in the script-binding list.
void RegisterTerrainInternalCalls();
/// The generated Terrain registrar.
void RegisterTerrainBindings();
