#pragma once
// The navigation data and NavMesh family ("QueltEngine.AI.NavMeshData::..." then
// "QueltEngine.AI.NavMesh::...", 6 + 39 names): the AI module's first registrar. Main thread,
// when the managed runtime starts.

void RegisterNavMeshBindings();
