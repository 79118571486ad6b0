#pragma once
// Remote procedure calls meet the scripts of a network view's GameObject here. Sending, the
// script's argument array is checked against the declaration of the RPC method in every script
// that declares it and written by the declared types (no tags, no separators); receiving, the
// first declaration drives the reading of the same bits into typed arguments, a trailing
// `NetworkMessageInfo` parameter is filled with the sender, the time and the view, and the method
// runs on every script of the GameObject that declares it. Only methods with the RPC attribute
// can be called. Every refusal is logged as an error whatever the network log level.
//
// Carried types: bool (1 bit), int and float (32 bits, network order), string (the kit's string
// compressor, at most 4095 bytes), NetworkPlayer (its ID), NetworkViewID (compact form), Vector3,
// Quaternion, and one-dimensional arrays of bool, byte, int, float, NetworkPlayer, NetworkViewID,
// Vector3 or Quaternion (a 32-bit length, then the elements' bytes as they lie in memory).
// Main thread, attached to the scripting runtime.
#include <cstdint>

#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Networking/Kit/SystemAddress.h"

namespace NetKit
{
class BitStream;
}
class Component;
class GameObject;
class NetworkView;
struct NetworkViewID;

/// 1: the script declares `name` with the RPC attribute (`method` set); 0: it does not declare
/// it; -1: an error was reported.
int32_t FindRPCMethod(Component* script, const char* name, NetworkView* view, ScriptingMethodPtr& method);

/// Writes `arguments` (an object array; null is no argument) after the header, as the first
/// script declaring `name` says, once every declaring script has accepted them.
bool PackRPCArguments(GameObject& gameObject, const char* name, NetKit::BitStream& stream, ScriptingArrayPtr arguments,
    NetworkView* view);
/// Checks (and with `write`, writes) the arguments against one declaration.
bool WriteRPCArguments(Component& script, ScriptingMethodPtr method, NetKit::BitStream& stream, ScriptingArrayPtr arguments,
    NetworkView* view, bool write);

/// Runs a received call on every script of the GameObject that declares it, each reading the
/// arguments from the stream's current position.
bool InvokeRPC(GameObject& gameObject, const char* name, NetKit::BitStream& stream, const NetKit::SystemAddress& sender,
    const NetworkViewID& viewID, uint64_t timestamp, NetworkView* view);
/// Reads the arguments of one declaration and runs the method on the script.
bool InvokeRPCMethod(Component& script, ScriptingMethodPtr method, NetKit::BitStream& stream,
    const NetKit::SystemAddress& sender, const NetworkViewID& viewID, uint64_t timestamp, NetworkView* view);
