#pragma once
// What the machine and its operating system are, as scripts, the device report and the analytics
// record ask: the system's name, the processor, memory, identifiers, host name, kernel. Queries
// never fail outward: they answer an empty text, 0 or a documented minimum and log why. The
// device identifier, the network identifier, the host name and the kernel release are found once
// and kept (the texts stay valid for the life of the process); everything else is read afresh.
// The machine's physical memory is GetPhysicalMemoryMB (Runtime/Core/System/PhysicalMemory.h) and
// the user's language GetPlatformSystemLanguage (Runtime/Player/Device/SystemLanguage.h).
// Any thread.
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"

/// One "key: value" line.
struct SystemInfoKeyValue
{
    core::string key;
    core::string value;
};
/// Two engine strings move with a byte copy as each of them does.
template<>
struct IsByteRelocatable<SystemInfoKeyValue> : std::true_type
{
};
using SystemInfoKeyValueList = dynamic_array<SystemInfoKeyValue>;

/// Appends a pair per line of the text (lines end at '\n'; a last line without one counts) that
/// has a ':' with something after it: the key is the text before the first ':', the value all
/// after it, both without surrounding spaces and tabs.
void ParseKeyValueLines(const char* text, size_t length, SystemInfoKeyValueList& out);

/// "%s %s.%s %s %s": the system name, the first two parts of the kernel release ("000" for a
/// missing one), the distribution text and "64bit" or "32bit"; empty when uname fails. Runs the
/// distribution tool on every call.
core::string GetOperatingSystemName();
/// "%s %s" of the tool's "Distributor ID" and "Release" values when `toolPath` exists and ends
/// with status 0; "unknown" otherwise. The tool runs with "--id" and "--release" and without any
/// of the player's descriptors besides its standard streams.
core::string GetDistributionText(const char* toolPath);

/// The first "model name" of "/proc/cpuinfo"; empty when there is none.
core::string GetProcessorModelName();
/// The first "cpu MHz" of "/proc/cpuinfo", without its fraction; 0 when there is none.
int32_t GetProcessorFrequencyMHz();
/// GetProcessorModelName from another file in the same form.
core::string GetProcessorModelNameFromFile(const char* path);
/// GetProcessorFrequencyMHz from another file in the same form.
int32_t GetProcessorFrequencyMHzFromFile(const char* path);
/// The online processors, at least 1.
int32_t GetProcessorCount();

/// Memory in use (total minus free) in MB; 0 after the plain log message
/// "Could not retrieve amount of used RAM, using 0MB. (%s)".
int32_t GetUsedMemoryMB();
/// Physical memory in use in MB from the page counts; 0 when none is reported available.
int32_t GetUsedPhysicalMemoryMB();
/// The size of the running executable in MB; 0 when it cannot be read.
int32_t GetExecutableSizeMB();

/// A stable identifier of this machine for this application: 32 lower-case hexadecimal digits of
/// a keyed hash of the machine's identifier ("/etc/machine-id", else "/var/lib/dbus/machine-id",
/// else the network hardware identifier) under the application's company and product names, so
/// that the machine's own identifier is never handed out and two games see unrelated values.
/// Empty when the machine's identifier is empty. Made on the first call, with the names the player
/// settings give then (scripts, its callers, run only once the settings are loaded).
const char* GetDeviceUniqueIdentifier();
/// The identifier GetDeviceUniqueIdentifier makes of a machine identifier for an application.
core::string MakeApplicationDeviceIdentifier(const core::string& machineIdentifier, const core::string& company,
    const core::string& product);
/// 32 lower-case hexadecimal digits of the MD5 digest of the hardware addresses of the network
/// interfaces that are up in some way (flags other than loopback alone); empty, and tried again
/// next time, when the interfaces cannot be listed.
const char* GetNetworkHardwareIdentifier();
/// The host name; empty, and asked again next time, after "Error getting hostname: %s".
const char* GetHostName();
/// "PC".
const char* GetDeviceModel();
/// "Linux".
const char* GetOperatingSystemFamilyName();
/// The kernel release text; null when uname fails.
const char* GetKernelRelease();
/// Major × 100 + minor of the kernel release; -1 when uname fails.
int32_t GetKernelVersionNumber();
/// Major × 100 + minor of a release text ("4.15.0-20" gives 415; an empty part counts 0).
int32_t ParseKernelVersionNumber(const char* release);
/// The first line of "/sys/class/net/eth0/address"; empty when it cannot be read.
core::string GetEthernetAddress();
