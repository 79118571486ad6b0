#pragma once
// The tilemap module: registers Tilemap (the renderer and the collider join it with the tilemap
// scene) and the module's lifecycle entries; the class's initialisation wires the tilemap to the
// grid's message, the transform-hierarchy dispatch and the callback that forgets the tile script
// host's cached state. Main thread.

/// Registers the class, then the module's entries in the script-binding, initialise and clean-up
/// lists (a full list reports and refuses).
void RegisterTilemapModule();
/// The class initialisation: the "OnGridDimensionsChanged" handler, the hierarchy system of change
/// kind 4 and the entry of callback list 21.
void InitializeTilemapClass();
/// The class clean-up: removes the list-21 entry and the hierarchy system.
void CleanupTilemapClass();
/// The module's script-binding entry: the internal calls of the managed Tilemap.
void RegisterTilemapScriptBindings();
/// The module's initialise entry installs the managed runtime's tile script host; the clean-up
/// entry takes it away again.
void InitializeTilemapModule();
void CleanupTilemapModule();
/// The list-21 entry: the tile script host forgets what it caches.
void ForgetTileScriptHostState();
