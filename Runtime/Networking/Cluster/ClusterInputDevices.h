#pragma once
// The device records cluster input keeps: each owns its remote and holds the latest values its
// server reported, written in place by the change handlers inside the remote's mainloop. The
// records, the remotes and the record maps live under the label ClusterInput. Main thread only.
#include <cstdint>
#include <map>
#include <new>
#include <string_view>
#include <utility>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Networking/Cluster/ClusterDeviceSource.h"

constexpr int32_t kClusterDeviceSlotCount = 32;

/// Device addresses and keys order as byte strings: bytes up to the shorter length, then the
/// shorter first.
struct ClusterKeyOrder
{
    bool operator()(const core::string& a, const core::string& b) const { return std::string_view(a) < std::string_view(b); }
};

template<class T>
using ClusterInputMap = std::map<core::string, T*, ClusterKeyOrder, stl_allocator<std::pair<const core::string, T*>, kMemClusterInput>>;

template<class T, class... Arguments>
T* NewClusterInputObject(Arguments&&... arguments)
{
    void* memory = AllocateMemory(sizeof(T), alignof(T) > kDefaultMemoryAlignment ? alignof(T) : kDefaultMemoryAlignment, kMemClusterInput);
    return new (memory) T(std::forward<Arguments>(arguments)...);
}

template<class T>
void DeleteClusterInputObject(T* object)
{
    if (object == nullptr)
        return;
    object->~T();
    FreeMemory(object, kMemClusterInput);
}

struct ClusterDeviceRecord
{
    explicit ClusterDeviceRecord(ClusterDeviceRemote* owned) : remote(owned) {}
    ~ClusterDeviceRecord() { DeleteClusterInputObject(remote); }
    ClusterDeviceRecord(const ClusterDeviceRecord&) = delete;
    ClusterDeviceRecord& operator=(const ClusterDeviceRecord&) = delete;

    ClusterDeviceRemote* remote;
};

struct AnalogClient : ClusterDeviceRecord
{
    using ClusterDeviceRecord::ClusterDeviceRecord;
    float channels[kClusterDeviceSlotCount] = {};
};

struct ButtonClient : ClusterDeviceRecord
{
    using ClusterDeviceRecord::ClusterDeviceRecord;
    uint8_t states[kClusterDeviceSlotCount] = {};
};

struct TrackerPose
{
    float position[3] = {0.0f, 0.0f, 0.0f};
    float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
};

struct TrackerClient : ClusterDeviceRecord
{
    using ClusterDeviceRecord::ClusterDeviceRecord;
    TrackerPose poses[kClusterDeviceSlotCount];
};

/// Frees a record of any kind with its remote.
void DeleteClusterDeviceRecord(ClusterDeviceRecord* record);

/// The change handlers; `user` is the record. Reports for slots outside 0 to 31 are ignored.
void AnalogChangeHandler(void* user, const ClusterAnalogReport& report);
void ButtonChangeHandler(void* user, const ClusterButtonReport& report);
void TrackerChangeHandler(void* user, const ClusterTrackerReport& report);

/// "device@server"; false, with "Cluster Input : Device name %s@%s is too long.\n" printed, when
/// it is longer than a remote takes.
bool BuildClusterDeviceAddress(const core::string& deviceName, const core::string& server, core::string& address);

/// A record of its kind with its remote made for `address` and its handler registered.
AnalogClient* MakeAnalogClient(const core::string& address);
ButtonClient* MakeButtonClient(const core::string& address);
TrackerClient* MakeTrackerClient(const core::string& address);
