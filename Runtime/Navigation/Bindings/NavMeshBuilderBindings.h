#pragma once
// The build family (NavMeshBuildSettings' report, the build records' object look-ups, then
// "QueltEngine.AI.NavMeshBuilder::...", 8 names): the AI module's last registrar. Main thread,
// when the managed runtime starts.

void RegisterNavMeshBuilderBindings();
