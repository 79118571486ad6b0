#pragma once
// The terrain module's registration, in its slot among the optional modules, and the seam through
// which the script-bindings layer above gives it the terrain internal calls.

/// Registers the internal calls of Terrain, TerrainExtensions, Tree and TerrainData; installed by
/// the bindings layer at static initialisation.
using TerrainScriptBindingsHook = void (*)();
void SetTerrainScriptBindingsHook(TerrainScriptBindingsHook hook);
TerrainScriptBindingsHook GetTerrainScriptBindingsHook();

/// Registers the module's classes: SpeedTreeWindAsset (228), Terrain (218), then TerrainData
/// (156), and lists the module's entries: the internal calls with the script-binding
/// registration, the terrain manager's start with the engine's initialisation and its stop with
/// the clean-up. A full list refuses its entry with "Callback registration failed. Increase
/// kMaxCallback.". Main thread, start-up; running it again after the classes were numbered changes
/// nothing.
void RegisterTerrainModule();

/// The module's internal-call entry: runs the installed hook (none: nothing).
void RegisterTerrainScriptBindings();
