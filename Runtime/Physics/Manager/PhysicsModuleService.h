#pragma once
// The physics module's object in the module slot (GetPhysicsModuleInterface): what core code asks
// of 3D physics without including it: the collision meshes that meshes keep for their colliders,
// the world shapes of colliders for the navigation builder and box overlaps, and the managed
// collisions of the collision messages; its other operations answer as the slot's stand-in does
// until the module builds them (height fields). Main thread.

/// Makes and publishes the object; a second call does nothing. The engine-initialisation entry of
/// the module.
void CreatePhysicsModuleInterface();
/// Withdraws and frees it (the slot answers with its stand-in again). The engine-cleanup entry.
void DestroyPhysicsModuleInterface();
