#pragma once
// The engine side of the interface registry handed to native plug-ins. The table behind it exists
// from the runtime initialisation of order -1 until its clean-up; before and after, lookups answer
// null and registrations are dropped. Main thread.
#include <cstdint>

struct PluginInterfaceRegistry;

/// The record handed to plug-ins; its four functions are filled by the order -1 initialisation.
PluginInterfaceRegistry* GetPluginInterfaceRegistry();
/// The interface registered under (high, low), or null.
void* GetPluginInterface(uint64_t high, uint64_t low);
/// Registers an interface under (high, low); an identifier already present keeps its first interface.
void RegisterPluginInterface(uint64_t high, uint64_t low, void* pluginInterface);
