#pragma once
// The terrain physics module: the TerrainCollider class, its script calls and the service through
// which the terrain module adds colliders to new terrains and calls back the colliders of a
// heightmap's list. Main thread.

/// Registers the module's script calls and the service's creation and release with the module
/// callbacks (the TerrainCollider class registers itself against its catalogue record).
void RegisterTerrainPhysicsModule();
/// Publishes the service (allocated under "TerrainPhysics"); a second call changes nothing.
void CreateTerrainPhysicsModuleInterface();
/// Takes the service down and frees it.
void DestroyTerrainPhysicsModuleInterface();
