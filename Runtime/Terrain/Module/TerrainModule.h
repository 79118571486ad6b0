#pragma once
// The terrain module's registration, in its slot among the optional modules.

/// Registers the module's classes: SpeedTreeWindAsset (228), Terrain (218), then TerrainData
/// (156), and lists the terrain manager's start with the engine's initialisation and its stop with
/// the clean-up. Main thread, start-up; running it again after the classes were numbered changes
/// nothing.
void RegisterTerrainModule();
