#pragma once
// The transport's script family ("QueltEngine.Networking.*::...": the simulator record, the two
// configurations, the host topology and NetworkTransport), which the transport's module registers
// with the script bindings. Main thread, when the managed runtime starts.

void RegisterNetworkTransportBindings();
