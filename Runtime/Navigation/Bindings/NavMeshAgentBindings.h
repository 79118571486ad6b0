#pragma once
// The agent family ("QueltEngine.AI.NavMeshAgent::...", 75 names): the AI module's third
// registrar. Main thread, when the managed runtime starts.

void RegisterNavMeshAgentBindings();
