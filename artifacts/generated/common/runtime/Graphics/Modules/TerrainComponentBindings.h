#pragma once
// The Terrain family's registrar: the 70 internal calls of "QueltEngine.Terrain::",
// "QueltEngine.TerrainExtensions::" and "QueltEngine.Tree::", which the terrain module's entry
// registers first.
void RegisterTerrainComponentBindings();
