#pragma once
// Every internal call of the physics module, family by family in their fixed order (the Physics
// class first). Run once from the module's script-binding entry when the managed runtime starts.

void RegisterPhysicsInternalCalls();
