#pragma once
// The ClusterNetwork family ("QueltEngine.ClusterNetwork::...", 4 names), registered by the
// cluster network's module. Main thread, when the managed runtime starts.

void RegisterClusterNetworkBindings();
