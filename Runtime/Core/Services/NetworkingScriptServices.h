#pragma once
// The seams of the legacy networking's script bindings: the core registrar table stands below the
// networking module, so each of its two networking rows runs a registrar the networking module
// installs during static initialisation. Without the module the rows bind nothing. Main thread,
// when the managed runtime starts.

/// Registers one row's internal calls.
using NetworkingScriptBindingsHook = void (*)();
/// The networking row (the network values, views, the stream, Network and MasterServer); null: none.
void SetNetworkingScriptBindingsHook(NetworkingScriptBindingsHook hook);
NetworkingScriptBindingsHook GetNetworkingScriptBindingsHook();
/// The Ping row ("QueltEngine.Ping::..."); null: none.
void SetPingScriptBindingsHook(NetworkingScriptBindingsHook hook);
NetworkingScriptBindingsHook GetPingScriptBindingsHook();
