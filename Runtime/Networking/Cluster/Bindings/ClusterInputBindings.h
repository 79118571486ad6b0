#pragma once
// The ClusterInput family ("QueltEngine.ClusterInput::...", 11 names), registered by cluster
// input's module. Main thread, when the managed runtime starts.

void RegisterClusterInputBindings();
