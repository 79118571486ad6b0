#pragma once
// The TerrainData family's registrar: the 78 internal calls of "QueltEngine.TerrainData::", which
// the terrain module's entry registers after the Terrain family's.
void RegisterTerrainDataBindings();
