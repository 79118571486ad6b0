#pragma once
// The terrain collider family ("QueltEngine.TerrainCollider::...", 2 names), registered by the
// terrain physics module's script-binding entry. Main thread, when the managed runtime starts.

void RegisterTerrainPhysicsBindings();
