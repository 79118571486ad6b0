#pragma once
// The obstacle family ("QueltEngine.AI.NavMeshObstacle::...", 21 names). Main thread, when the
// managed runtime starts.

void RegisterNavMeshObstacleBindings();
