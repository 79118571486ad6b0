#pragma once
// The datagrams a device server and the device remotes exchange over UDP. Every datagram starts
// with the same header, and every number is little-endian with no padding:
//
//   offset 0   4 bytes  "QCDV"
//   offset 4   u8       version, 1
//   offset 5   u8       type (ClusterDeviceDatagramType)
//   offset 6   u8       N, the device name's length, 1 to 127
//   offset 7   N bytes  the device name (the text before the at sign of "device@server")
//   then, by type:
//     subscribe   u8 kind (0 analog, 1 button, 2 tracker)                       remote -> server
//     analog      f64 time, u8 count (0 to 32), count x f64 channel values      server -> remote
//     button      f64 time, i32 button, i32 state (0 released, else pressed)    server -> remote
//     tracker     f64 time, i32 sensor, 3 x f64 position, 4 x f64 rotation      server -> remote
//                 (x, y, z, w)
//     disconnect  nothing: the server is going away                             server -> remote
//
// A datagram whose size is not exactly what its header and count make it is refused whole.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Runtime/Networking/Cluster/ClusterDeviceSource.h"

enum ClusterDeviceDatagramType : uint8_t
{
    kClusterDeviceSubscribe = 1,
    kClusterDeviceAnalogReport = 2,
    kClusterDeviceButtonReport = 3,
    kClusterDeviceTrackerReport = 4,
    kClusterDeviceDisconnect = 5,
};

constexpr uint8_t kClusterDeviceDatagramVersion = 1;
constexpr size_t kClusterDeviceNameMaxLength = 127;
constexpr int32_t kClusterDeviceMaxChannels = 32;
/// No valid datagram is longer: the header with the longest name and an analog report of 32
/// channels.
constexpr size_t kClusterDeviceDatagramMaxSize = 7 + kClusterDeviceNameMaxLength + 8 + 1 + 8 * kClusterDeviceMaxChannels;

struct ClusterDeviceDatagram
{
    ClusterDeviceDatagramType type = kClusterDeviceSubscribe;
    std::string device;
    /// Set for a subscribe datagram.
    ClusterDeviceKind kind = kClusterDeviceAnalog;
    /// The report of the type's kind; the others stay as they were.
    ClusterAnalogReport analog;
    ClusterButtonReport button;
    ClusterTrackerReport tracker;
};

/// False for anything but one whole, valid datagram; `out` is then left in an unspecified state.
bool DecodeClusterDeviceDatagram(const uint8_t* data, size_t size, ClusterDeviceDatagram& out);

/// Writes the subscribe datagram into `out` (at least kClusterDeviceDatagramMaxSize bytes) and
/// answers its size, or 0 for a name that is empty or longer than a datagram takes.
size_t EncodeClusterDeviceSubscribe(const std::string& device, ClusterDeviceKind kind, uint8_t* out);
