#pragma once
// The remote settings family ("QueltEngine.RemoteSettings::...", 8 names), and the managed
// announcement of an update that the store queues to the main thread. The connect module's
// script-binding entry runs the registrar once when the managed runtime starts. Main thread.

void RegisterRemoteSettingsBindings();

/// Calls the managed "CallOnUpdate" of QueltEngine.RemoteSettings; nothing when the connect
/// module's assembly is not loaded (test games that ship without it).
void CallRemoteSettingsOnUpdate();
