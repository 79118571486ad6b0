#pragma once
// The material family ("QueltEngine.PhysicMaterial::...", 15 names): the physics module's fifth
// registrar. Main thread, when the managed runtime starts.

void RegisterPhysicMaterialBindings();
