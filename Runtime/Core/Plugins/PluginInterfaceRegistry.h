#pragma once
// The engine side of the interface registry handed to native plug-ins. The table behind it exists
// from the runtime initialisation of order -1 until its clean-up; before and after, lookups answer
// null and registrations are dropped. Any thread: lookups share a reader/writer lock, registrations
// take it alone.
#include <cstdint>

struct PluginInterfaceRegistry;
struct QueltInterfaceID;

/// The registry's order of identifiers: by the high half, then the low half, both unsigned.
bool IsPluginInterfaceIDBefore(const QueltInterfaceID& left, const QueltInterfaceID& right);
/// The record handed to plug-ins; its four functions are filled by the order -1 initialisation.
PluginInterfaceRegistry* GetPluginInterfaceRegistry();
/// The interface registered under (high, low), or null.
void* GetPluginInterface(uint64_t high, uint64_t low);
/// Registers an interface under (high, low); an identifier already present keeps its first interface.
void RegisterPluginInterface(uint64_t high, uint64_t low, void* pluginInterface);
