#pragma once
// The internal calls of the script class MasterServer, registered with the networking family's
// (NetworkBindings.bindings). Without a master-server client every query answers neutrally (empty
// texts, 0, false, an empty host list).
#include "Runtime/Mono/ScriptingTypes.h"

ScriptingStringPtr MasterServer_get_ipAddress();
void MasterServer_set_ipAddress(ScriptingStringPtr text);
int32_t MasterServer_get_port();
void MasterServer_set_port(int32_t port);
void MasterServer_RequestHostList(ScriptingStringPtr gameType);
ScriptingArrayPtr MasterServer_PollHostList();
void MasterServer_RegisterHost(ScriptingStringPtr gameType, ScriptingStringPtr gameName, ScriptingStringPtr comment);
void MasterServer_UnregisterHost();
void MasterServer_ClearHostList();
int32_t MasterServer_get_updateRate();
void MasterServer_set_updateRate(int32_t seconds);
bool MasterServer_get_dedicatedServer();
void MasterServer_set_dedicatedServer(bool dedicated);
