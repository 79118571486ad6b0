#pragma once
// The path family ("QueltEngine.AI.NavMeshPath::...", 6 names): the AI module's second registrar.
// Main thread, when the managed runtime starts.
#include "Runtime/Mono/ScriptingTypes.h"

struct NavMeshPathData;

void RegisterNavMeshPathBindings();

/// The native path a path wrapper owns; null for a null wrapper and for a disposed one.
NavMeshPathData* NavMeshPathOfWrapper(ScriptingObjectPtr path);
