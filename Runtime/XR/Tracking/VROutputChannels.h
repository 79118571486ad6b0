#pragma once
// The output channels of tracked devices (haptics): per device, the channel description it gave
// and one amplitude per channel, sent to the device as sample buffers every frame while a channel
// plays, and as one buffer of zeros when it stops. Keyed by the tracked device's unique ID.
//
// The description, the counts and the capacities come from device code: the channel count is held
// to kMaxChannels and a frame's samples per channel to kMaxSamplesPerUpdate. Main thread.
#include <cstdint>
#include <unordered_map>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/XR/Devices/VROutputChannelRecords.h"

struct VRDeviceCallbacks;

class VROutputChannels
{
public:
    static constexpr int32_t kMaxChannels = 32;
    static constexpr int32_t kMaxSamplesPerUpdate = 4096;
    /// Amplitudes below this are silence.
    static constexpr float kSilentAmplitude = 0.0001f;

    enum State : int32_t
    {
        kIdle = 0,
        kPlaying = 1,
        kStopping = 2,
    };

    struct Channel
    {
        float amplitude;
        int32_t state;
    };

    /// Keeps `callbacks` (the device's block, which outlives this object).
    explicit VROutputChannels(const VRDeviceCallbacks* callbacks);

    /// Asks the device to describe `deviceID`; true when it has outputs, which then start idle at
    /// amplitude 0 (a device registered again gets its channels afresh).
    bool RegisterDevice(uint64_t deviceID);
    /// Stores `amplitude` clamped to 0..1; ignored for an unknown device or channel.
    void SetAmplitude(uint64_t deviceID, int32_t channel, float amplitude);
    /// The stored description of `deviceID`; false when it has none.
    bool GetDescription(uint64_t deviceID, QueltVROutputChannelDescription& out) const;
    /// Channel `channel` of `deviceID`, or null.
    const Channel* GetChannel(uint64_t deviceID, int32_t channel) const;
    /// Silences a playing device: its channels and the device go to kStopping.
    void StopDevice(uint64_t deviceID);
    void StopAll();
    /// The frame's samples to every device with outputs.
    void Update();

private:
    struct Entry
    {
        QueltVROutputChannelDescription description;
        dynamic_array<Channel> channels;
        int32_t state;
    };
    using EntryMap = std::unordered_map<uint64_t, Entry, std::hash<uint64_t>, std::equal_to<uint64_t>,
        stl_allocator<std::pair<const uint64_t, Entry>, kMemHashMap>>;

    void StopEntry(Entry& entry);

    const VRDeviceCallbacks* m_Callbacks;
    EntryMap m_Devices;
};
