#pragma once
// The identity of this player as scripts and the device report see it: the runtime platform number
// and its name, and the operating-system family. Any thread.
#include <cstdint>

#include "Runtime/Memory/Containers/StringFwd.h"

/// This player's runtime platform number.
constexpr int32_t kLinuxPlayerPlatform = 13;
/// This player's operating-system family.
constexpr int32_t kLinuxOperatingSystemFamily = 3;

/// The runtime platform number of this player: 13.
int32_t GetRuntimePlatform();
/// The name of this player's platform: "LinuxPlayer".
const char* GetRuntimePlatformName();
/// The operating-system family: 3 (kept in a cell that starts at -1 and is set on the first query).
int32_t GetOperatingSystemFamily();
/// The name of a runtime platform number; "Unknown" for a number that names none.
core::string PlatformNumberToName(int32_t platform);
/// The one capability of the device report that only it asks for: absent here.
bool HasDeviceReportCapability();
