/*
 * Answers questions about the machine from uname, sysconf, sysinfo, ioctl, files under /proc, /sys
 * and /etc, and the output of the lsb_release tool. Text sources go through ReadSystemFile or a
 * pipe into ParseKeyValueLines, and the callers then pick the first or last pair with a given key.
 * The device identifier, network identifier, host name and kernel release are kept in one
 * structure behind one mutex, and callers get pointers into it; the other queries ask the system
 * again on each call. Failures mostly come back as an empty text, zero or a fixed fallback, and
 * some are also reported to the log.
 */
#include "Platform/Linux/SystemInfo.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Platform/Linux/Digest.h"
#include "Platform/Linux/LaunchApplication.h"
#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/System/PhysicalMemory.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Memory/Text/HexText.h"
#include "Runtime/Memory/Text/StringUtilities.h"

namespace
{
// System files are small; anything larger than this is not one and is not read on.
constexpr size_t kSystemFileReadLimit = 16 * 1024 * 1024;
// Room for 8192 interface records.
constexpr size_t kInterfaceListBytes = 8192 * sizeof(struct ifreq);
// A whole sockaddr is taken per interface: 2 bytes of address family and 14 bytes of data, not
// just the 6 bytes of an Ethernet address.
constexpr size_t kHardwareAddressBytes = sizeof(struct sockaddr);
// The network identifier is a digest over these blocks, so another block size would give the same
// machine another identifier.
static_assert(sizeof(struct ifreq) == 40 && kHardwareAddressBytes == 16);

// Reads a file whose size the system does not report (the /proc and /sys files report 0).
bool ReadSystemFile(const char* path, core::string& out)
{
    // When the open fails, the caller's text is left as it was; it is cleared only after this
    // point.
    const int descriptor = open(path, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    out.clear();
    char chunk[4096];
    for (;;)
    {
        const ssize_t count = read(descriptor, chunk, sizeof(chunk));
        // A signal that interrupts the read is no end of file, so the read is repeated.
        if (count < 0 && errno == EINTR)
            continue;
        // A read error ends the loop just as the end of the file does, and the text read so far is
        // still returned with true.
        if (count <= 0)
            break;
        // Cannot wrap around, because the loop ends as soon as the text reaches the limit. Short
        // reads can leave less room than one chunk, hence the cut on the next line.
        const size_t room = kSystemFileReadLimit - out.size();
        out.append(chunk, static_cast<size_t>(count) < room ? static_cast<size_t>(count) : room);
        if (out.size() >= kSystemFileReadLimit)
            break;
    }
    close(descriptor);
    return true;
}

core::string TrimSpacesAndTabs(const core::string& text)
{
    return TrimCharacters(text, core::string(" \t"));
}

// Returns a pointer into the list, which holds only as long as the list is neither changed nor
// destroyed. Null means that the key is missing. /proc/cpuinfo repeats its keys for each
// processor, and the first one answers for all.
const SystemInfoKeyValue* FindFirstKeyValue(const SystemInfoKeyValueList& list, const char* key)
{
    for (const SystemInfoKeyValue& pair : list)
    {
        if (pair.key == key)
            return &pair;
    }
    return nullptr;
}

// A later pair overrides an earlier one with the same key. A missing key and an empty value both
// give an empty text.
core::string FindLastValue(const SystemInfoKeyValueList& list, const char* key)
{
    core::string value;
    for (const SystemInfoKeyValue& pair : list)
    {
        if (pair.key == key)
            value = pair.value;
    }
    return value;
}

bool ReadProcessorInfo(const char* path, SystemInfoKeyValueList& list)
{
    core::string text;
    if (!ReadSystemFile(path, text))
        return false;
    ParseKeyValueLines(text.c_str(), text.size(), list);
    return true;
}

// The format needs two %s when `first` is given and one when it is null. The error number is a
// parameter because clean-up calls made before the report may change errno.
void ReportSystemInfoError(const char* format, const char* first, int errorNumber)
{
    const core::string message = first != nullptr ? FormatString(format, first, std::strerror(errorNumber))
                                                  : FormatString(format, std::strerror(errorNumber));
    ReportFixedPlace(message.c_str(), kLogModeError);
}

// The values found once. Filled under the lock; a text, once set, is never changed again, so the
// pointers handed out stay valid without it.
struct RememberedSystemInfo
{
    // Guards all four texts and their flags. Each flag is set only after its text is complete, and
    // a text may be handed out only once its flag is set.
    Mutex mutex;
    // Two digits per byte of a 16-byte digest and the terminating null make 33 characters, so at
    // most 32 characters of a device identifier are kept.
    char deviceIdentifier[2 * kMD5DigestSize + 1] = {};
    bool hasDeviceIdentifier = false;
    char networkIdentifier[2 * kMD5DigestSize + 1] = {};
    bool hasNetworkIdentifier = false;
    char hostName[8192] = {};
    bool hasHostName = false;
    char kernelRelease[sizeof(utsname::release)] = {};
    bool hasKernelRelease = false;
};

// Never destroyed: a query may come from another static destructor.
RememberedSystemInfo& GetRememberedSystemInfo()
{
    alignas(RememberedSystemInfo) static unsigned char s_Storage[sizeof(RememberedSystemInfo)];
    static RememberedSystemInfo* s_Info = new (s_Storage) RememberedSystemInfo();
    return *s_Info;
}

// Cuts the text to fit and always terminates it: with capacity 33, a text of 64 characters keeps
// its first 32. The capacity must be at least 1, since capacity - 1 would wrap around for 0.
void CopyRememberedText(char* destination, size_t capacity, const char* text, size_t length)
{
    const size_t kept = length < capacity - 1 ? length : capacity - 1;
    std::memcpy(destination, text, kept);
    destination[kept] = '\0';
}

// Appends the hardware address of every listed interface that is up in some way, or reports why
// the list could not be had.
bool CollectHardwareAddresses(dynamic_array<uint8_t>& addresses)
{
    // No data is sent over this socket; the interface ioctls just need a socket descriptor to work
    // on.
    const int socketDescriptor = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socketDescriptor < 0)
    {
        ReportSystemInfoError("Error getting DUID: %s", nullptr, errno);
        return false;
    }
    void* buffer = AllocateMemory(kInterfaceListBytes, alignof(struct ifreq), kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__);
    if (buffer == nullptr)
    {
        close(socketDescriptor);
        ReportSystemInfoError("Error getting DUID: %s", nullptr, ENOMEM);
        return false;
    }
    struct ifconf list = {};
    list.ifc_len = static_cast<int>(kInterfaceListBytes);
    list.ifc_buf = static_cast<char*>(buffer);
    if (ioctl(socketDescriptor, SIOCGIFCONF, &list) != 0)
    {
        // Saved first, because freeing the buffer and closing the socket may overwrite errno
        // before it is reported.
        const int error = errno;
        FreeMemory(buffer, kMemTempAlloc);
        close(socketDescriptor);
        ReportSystemInfoError("Error getting DUID: %s", nullptr, error);
        return false;
    }
    // The kernel has replaced ifc_len with the number of bytes it filled in. With records of 40
    // bytes, 80 returned bytes mean two interfaces.
    const size_t returned = list.ifc_len > 0 ? static_cast<size_t>(list.ifc_len) : 0;
    const size_t count = (returned < kInterfaceListBytes ? returned : kInterfaceListBytes) / sizeof(struct ifreq);
    for (size_t i = 0; i < count; ++i)
    {
        struct ifreq request;
        // Each record is copied out, since the ioctls below write their answers into the request
        // and the list should stay as it was returned.
        std::memcpy(&request, static_cast<const char*>(buffer) + i * sizeof(struct ifreq), sizeof(request));
        char name[IFNAMSIZ + 1];
        // An interface name may fill all IFNAMSIZ bytes without a terminating null, so it is
        // copied with room for one before it is printed.
        CopyRememberedText(name, sizeof(name), request.ifr_name, strnlen(request.ifr_name, IFNAMSIZ));
        if (ioctl(socketDescriptor, SIOCGIFFLAGS, &request) != 0)
        {
            ReportSystemInfoError("Error getting flags for interface %s: %s", name, errno);
            continue;
        }
        // The flags must be read before the next ioctl: ifr_flags and ifr_hwaddr share a union.
        // The field is a signed short, and the cast keeps its top bit from spreading into the
        // upper half.
        const unsigned flags = static_cast<unsigned short>(request.ifr_flags);
        // The whole flag word is compared, not a single bit. A loopback interface that is also up
        // has 0x1 | 0x8 = 0x9 and passes on to the address query.
        if (flags == 0 || flags == IFF_LOOPBACK)
            continue;
        if (ioctl(socketDescriptor, SIOCGIFHWADDR, &request) != 0)
        {
            ReportSystemInfoError("Error getting hwaddr for interface %s: %s", name, errno);
            continue;
        }
        // The blocks are appended in the order of the kernel's list, and the digest made from them
        // depends on that order.
        const uint8_t* address = reinterpret_cast<const uint8_t*>(&request.ifr_hwaddr);
        for (size_t b = 0; b < kHardwareAddressBytes; ++b)
            addresses.push_back(address[b]);
    }
    FreeMemory(buffer, kMemTempAlloc);
    close(socketDescriptor);
    return true;
}
} // namespace

// Splits each line at its first colon, so later colons stay in the value: "cpu MHz : 2400.000"
// gives the key "cpu MHz" and the value "2400.000". Lines without a colon are skipped. Pairs are
// appended in text order, duplicates included, and what the list already holds is kept.
void ParseKeyValueLines(const char* text, size_t length, SystemInfoKeyValueList& out)
{
    size_t lineStart = 0;
    while (lineStart < length)
    {
        const void* newline = std::memchr(text + lineStart, '\n', length - lineStart);
        const size_t lineEnd = newline != nullptr ? static_cast<size_t>(static_cast<const char*>(newline) - text) : length;
        const void* colon = std::memchr(text + lineStart, ':', lineEnd - lineStart);
        if (colon != nullptr)
        {
            const size_t colonAt = static_cast<size_t>(static_cast<const char*>(colon) - text);
            // At least one character must follow the colon. "a:" is dropped, while "a: " is kept
            // with an empty value after trimming.
            if (colonAt + 1 < lineEnd)
            {
                SystemInfoKeyValue pair;
                pair.key = TrimSpacesAndTabs(core::string(text + lineStart, colonAt - lineStart));
                pair.value = TrimSpacesAndTabs(core::string(text + colonAt + 1, lineEnd - colonAt - 1));
                out.push_back(pair);
            }
        }
        // Steps over the newline. After a last line without one this becomes length + 1, which
        // also ends the loop.
        lineStart = lineEnd + 1;
    }
}

// Runs the tool in a child process, reads its standard output through a pipe and waits for it to
// end, so the calling thread blocks for as long as the tool runs. "unknown" is returned when the
// tool is missing, cannot be started, is killed by a signal or exits with a status other than 0.
core::string GetDistributionText(const char* toolPath)
{
    const core::string unknown("unknown");
    struct stat info;
    if (toolPath == nullptr || stat(toolPath, &info) != 0)
        return unknown;
    int pipeEnds[2];
    // Close-on-exec from the start, so a program launched by another thread at the same moment
    // does not inherit the pipe's ends.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return unknown;
    // Worked out before the fork, so that the child only has to use the number.
    const int descriptorLimit = GetInheritedDescriptorLimit();
    const pid_t child = fork();
    if (child == 0)
    {
        // Only async-signal-safe calls until the tool runs: dup2 clears close-on-exec on the copy,
        // but does nothing when the write end already is standard output (the player started
        // without one), so then the flag is cleared by hand.
        const bool redirected = pipeEnds[1] == STDOUT_FILENO ? fcntl(STDOUT_FILENO, F_SETFD, 0) == 0
                                                             : dup2(pipeEnds[1], STDOUT_FILENO) >= 0;
        // _exit ends the child without running exit handlers or flushing stdio buffers, which are
        // copies of the player's own.
        if (!redirected)
            _exit(1);
        MarkInheritedDescriptorsCloseOnExec(descriptorLimit);
        execl(toolPath, toolPath, "--id", "--release", static_cast<char*>(nullptr));
        // Reached only when execl failed; the status 1 makes the parent return "unknown".
        _exit(1);
    }
    // The parent has to give up its own write end, or the read loop below would never see the end
    // of the output.
    close(pipeEnds[1]);
    if (child < 0)
    {
        close(pipeEnds[0]);
        return unknown;
    }

    core::string output;
    char chunk[256];
    for (;;)
    {
        const ssize_t count = read(pipeEnds[0], chunk, sizeof(chunk));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        // A tool that writes without end is drained, not kept.
        if (output.size() < kSystemFileReadLimit)
            output.append(chunk, static_cast<size_t>(count));
    }
    // The pipe is emptied before the wait. In the opposite order, a tool that fills the pipe would
    // block on writing while the parent waits for it to exit.
    close(pipeEnds[0]);
    int status = 0;
    pid_t waited;
    do
        waited = waitpid(child, &status, 0);
    while (waited < 0 && errno == EINTR);
    if (waited != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return unknown;

    SystemInfoKeyValueList pairs(kMemTempAlloc);
    ParseKeyValueLines(output.c_str(), output.size(), pairs);
    // A key the tool did not print contributes an empty text, and the space between the two stays.
    return FormatString("%s %s", FindLastValue(pairs, "Distributor ID").c_str(), FindLastValue(pairs, "Release").c_str());
}

core::string GetOperatingSystemName()
{
    struct utsname names;
    if (uname(&names) != 0)
        return core::string();
    const char* wordSize = std::strcmp(names.machine, "x86_64") == 0 ? "64bit" : "32bit";
    dynamic_array<core::string> parts(kMemTempAlloc);
    SplitString(core::string(names.release), '.', parts);
    // Guarantees that both version parts exist. A release "5.15.0-generic" gives "5.15", and a
    // bare "6" is filled up to "6.000".
    while (parts.size() < 2)
        parts.push_back(core::string("000"));
    const core::string distribution = GetDistributionText("/usr/bin/lsb_release");
    return FormatString("%s %s.%s %s %s", names.sysname, parts[0].c_str(), parts[1].c_str(), distribution.c_str(), wordSize);
}

core::string GetProcessorModelNameFromFile(const char* path)
{
    SystemInfoKeyValueList pairs(kMemTempAlloc);
    if (!ReadProcessorInfo(path, pairs))
        return core::string();
    const SystemInfoKeyValue* found = FindFirstKeyValue(pairs, "model name");
    return found != nullptr ? found->value : core::string();
}

// strtol stops at the decimal point, so "2893.202" gives 2893 without rounding. An unreadable
// file, a missing key and a value that does not start with a number all give 0.
int32_t GetProcessorFrequencyMHzFromFile(const char* path)
{
    SystemInfoKeyValueList pairs(kMemTempAlloc);
    if (!ReadProcessorInfo(path, pairs))
        return 0;
    const SystemInfoKeyValue* found = FindFirstKeyValue(pairs, "cpu MHz");
    return found != nullptr ? static_cast<int32_t>(std::strtol(found->value.c_str(), nullptr, 10)) : 0;
}

core::string GetProcessorModelName()
{
    return GetProcessorModelNameFromFile("/proc/cpuinfo");
}

int32_t GetProcessorFrequencyMHz()
{
    return GetProcessorFrequencyMHzFromFile("/proc/cpuinfo");
}

int32_t GetProcessorCount()
{
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf gives -1 when it cannot tell; the fallback keeps the result at 1 or more, so callers
    // can divide by it.
    return online > 0 ? static_cast<int32_t>(online) : 1;
}

int32_t GetUsedMemoryMB()
{
    struct sysinfo info;
    if (sysinfo(&info) != 0)
    {
        const core::string message =
            FormatString("Could not retrieve amount of used RAM, using 0MB. (%s)", std::strerror(errno));
        ReportFixedPlace(message.c_str(), kLogModeLog);
        return 0;
    }
    // The counts are in units of mem_unit bytes and are widened before the multiplication. With
    // unit 1, 8589934592 total and 2147483648 free leave 6442450944 bytes, and the shift by 20
    // gives 6144 MB. Memory the kernel uses for its page cache counts as used.
    const uint64_t used = (uint64_t(info.totalram) - uint64_t(info.freeram)) * uint64_t(info.mem_unit);
    return static_cast<int32_t>(used >> 20);
}

int32_t GetUsedPhysicalMemoryMB()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long available = sysconf(_SC_AVPHYS_PAGES);
    if (available <= 0)
        return 0;
    // Widened to 64 bits before multiplying: of 4194304 pages with 1048576 available, 3145728
    // pages of 4096 bytes are in use, which is 12288 MB.
    if (available < pages)
        return static_cast<int32_t>(uint64_t(pages - available) * uint64_t(sysconf(_SC_PAGESIZE)) / (1024 * 1024));
    return static_cast<int32_t>(GetPhysicalMemoryMB());
}

int32_t GetExecutableSizeMB()
{
    struct stat info;
    if (stat("/proc/self/exe", &info) != 0)
        return 0;
    // stat follows the link to the executable itself. The size is rounded down, so a file below 1
    // MB gives 0.
    return static_cast<int32_t>(uint64_t(info.st_size) >> 20);
}

// Derives an identifier that differs from one application to another on the same machine. The
// newline between company and product keeps "AB" with "C" apart from "A" with "BC". Any change to
// the fixed first line or to the order changes the identifier of every installation. Empty when
// the digest cannot be computed.
core::string MakeApplicationDeviceIdentifier(const core::string& machineIdentifier, const core::string& company,
    const core::string& product)
{
    core::string application("QueltPlayer device identifier\n");
    application += company;
    application += '\n';
    application += product;
    uint8_t digest[kSHA256DigestSize];
    if (!ComputeHMACSHA256(machineIdentifier.c_str(), machineIdentifier.size(), application.c_str(), application.size(), digest))
        return core::string();
    return DigestToHexString(digest);
}

const char* GetDeviceUniqueIdentifier()
{
    RememberedSystemInfo& remembered = GetRememberedSystemInfo();
    MutexAutoLock lock(remembered.mutex);
    if (remembered.hasDeviceIdentifier)
        return remembered.deviceIdentifier;

    core::string machine;
    // The second file is tried only when the first cannot be opened. A file that opens but is
    // empty counts as read and does not lead to the network fallback.
    if (ReadSystemFile("/etc/machine-id", machine) || ReadSystemFile("/var/lib/dbus/machine-id", machine))
    {
        machine = TrimCharacters(machine, core::string(" \t\r\n"));
    }
    else
    {
        machine = GetNetworkHardwareIdentifier();
        // The interfaces could not be listed: asked again next time.
        if (machine.empty())
            return "";
    }
    // A blank machine id gives an empty identifier. That result is remembered like any other, so
    // later changes to the company or product name have no effect while the process runs.
    const core::string identifier = machine.empty() ? core::string()
        : MakeApplicationDeviceIdentifier(machine, GetPlayerSettingsCompanyName(), GetPlayerSettingsProductName());
    CopyRememberedText(remembered.deviceIdentifier, sizeof(remembered.deviceIdentifier), identifier.c_str(), identifier.size());
    remembered.hasDeviceIdentifier = true;
    return remembered.deviceIdentifier;
}

// Hashes the collected address blocks, 32 bytes for two interfaces. When the list cannot be had,
// "" is returned without setting the flag, so the next call tries again.
const char* GetNetworkHardwareIdentifier()
{
    RememberedSystemInfo& remembered = GetRememberedSystemInfo();
    MutexAutoLock lock(remembered.mutex);
    if (remembered.hasNetworkIdentifier)
        return remembered.networkIdentifier;
    dynamic_array<uint8_t> addresses(kMemTempAlloc);
    if (!CollectHardwareAddresses(addresses))
        return "";
    uint8_t digest[kMD5DigestSize];
    ComputeMD5(addresses.data(), addresses.size(), digest);
    const core::string text = DigestToHexString(digest);
    CopyRememberedText(remembered.networkIdentifier, sizeof(remembered.networkIdentifier), text.c_str(), text.size());
    remembered.hasNetworkIdentifier = true;
    return remembered.networkIdentifier;
}

const char* GetHostName()
{
    RememberedSystemInfo& remembered = GetRememberedSystemInfo();
    MutexAutoLock lock(remembered.mutex);
    if (remembered.hasHostName)
        return remembered.hostName;
    // Written straight into the remembered buffer, one byte short of its size. After a failure the
    // first byte is reset and the flag stays unset, so a later call asks again.
    if (gethostname(remembered.hostName, sizeof(remembered.hostName) - 1) != 0)
    {
        ReportSystemInfoError("Error getting hostname: %s", nullptr, errno);
        remembered.hostName[0] = '\0';
        return "";
    }
    // gethostname need not terminate a name it had to cut, so the last byte is set by hand.
    remembered.hostName[sizeof(remembered.hostName) - 1] = '\0';
    remembered.hasHostName = true;
    return remembered.hostName;
}

const char* GetDeviceModel()
{
    return "PC";
}

const char* GetOperatingSystemFamilyName()
{
    return "Linux";
}

const char* GetKernelRelease()
{
    RememberedSystemInfo& remembered = GetRememberedSystemInfo();
    MutexAutoLock lock(remembered.mutex);
    if (remembered.hasKernelRelease)
        return remembered.kernelRelease;
    struct utsname names;
    // A failure gives a null pointer here, not the "" that the other remembered texts give, and it
    // is not remembered.
    if (uname(&names) != 0)
        return nullptr;
    CopyRememberedText(remembered.kernelRelease, sizeof(remembered.kernelRelease), names.release,
        strnlen(names.release, sizeof(names.release)));
    remembered.hasKernelRelease = true;
    return remembered.kernelRelease;
}

// Packs major and minor into one number that can be compared: "4.19.0" gives 419 and "5.4" gives
// 504. This order holds for minor numbers below 100. Without a dot the minor is 0, so "6" gives
// 600.
int32_t ParseKernelVersionNumber(const char* release)
{
    if (release == nullptr)
        return 0;
    const char* dot = std::strchr(release, '.');
    const int32_t major = static_cast<int32_t>(std::strtol(release, nullptr, 10));
    const int32_t minor = dot != nullptr ? static_cast<int32_t>(std::strtol(dot + 1, nullptr, 10)) : 0;
    return major * 100 + minor;
}

int32_t GetKernelVersionNumber()
{
    struct utsname names;
    // -1 tells a failed uname apart from the 0 that parsing a null release gives.
    if (uname(&names) != 0)
        return -1;
    return ParseKernelVersionNumber(names.release);
}

// Asks only for the interface named eth0; on a machine whose interfaces have other names the
// result is empty. The text is cut at the first newline.
core::string GetEthernetAddress()
{
    core::string text;
    if (!ReadSystemFile("/sys/class/net/eth0/address", text))
        return core::string();
    const size_t newline = text.find('\n');
    return newline == core::string::npos ? text : core::string(text.c_str(), newline);
}
