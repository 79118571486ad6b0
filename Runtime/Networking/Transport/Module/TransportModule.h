#pragma once
// The transport's place among the optional modules (slot kModuleSlotMultiplayerTransport) and its
// player-loop slot (entry 72, after the master server's update and before the scripts'
// LateUpdate). The slot lives exactly as long as the global manager: Init installs it, Shutdown
// removes it; each playing frame it calls the managed static NetworkIdentity.ZNetStaticUpdate.
// The process clean-up shuts a forgotten global manager down. Main thread.
#include <cstdint>

/// The transport's player-loop entry.
constexpr int32_t kPlayerLoopEntryTransport = 72;

/// Registers the module's script bindings and its engine-initialise and engine-cleanup entries once; a second call adds
/// nothing. A full list reports and goes without its entry.
void RegisterTransportCallbacks();

/// The slot's body: nothing unless the world plays this frame; otherwise calls the cached
/// ZNetStaticUpdate, or looks it up again when none is cached (it is called from the next frame).
void TransportPlayerLoopUpdate();

/// How the slot reaches the managed method. The default finds it in "QueltEngine.Networking.dll"
/// and invokes it through the managed runtime (a managed exception is logged there).
struct TransportScriptUpdateCalls
{
    void* (*find)();
    void (*invoke)(void* method);
};
/// Replaces the calls (null members restore the default) and forgets the cached method holder. Tests use
/// it to watch the slot without a managed runtime.
void SetTransportScriptUpdateCalls(const TransportScriptUpdateCalls& calls);
