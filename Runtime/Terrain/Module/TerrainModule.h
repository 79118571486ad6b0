#pragma once
// The terrain module's registration, in its slot among the optional modules.

/// Registers the module's classes: SpeedTreeWindAsset (228), then TerrainData (156). Main thread,
/// start-up; running it again after the classes were numbered changes nothing.
void RegisterTerrainModule();
