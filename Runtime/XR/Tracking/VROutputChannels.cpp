/*
 * Drives each registered device's channels by sending buffers filled with one constant amplitude.
 * RegisterDevice has to succeed first, since the setters and stop calls ignore unknown devices.
 * Those calls only change stored amplitudes and states; samples go out in Update, which is meant
 * to run once per frame. A channel starts playing when its amplitude reaches kSilentAmplitude, and
 * a stopping channel is idle again after one Update.
 */
#include "Runtime/XR/Tracking/VROutputChannels.h"

#include <algorithm>
#include <cstring>

#include "Runtime/XR/Devices/VRDeviceCallbacks.h"

VROutputChannels::VROutputChannels(const VRDeviceCallbacks* callbacks) : m_Callbacks(callbacks) {}

bool VROutputChannels::RegisterDevice(uint64_t deviceID)
{
    if (m_Callbacks == nullptr || m_Callbacks->describeOutputChannels == nullptr)
        return false;
    QueltVROutputChannelDescription description;
    std::memset(&description, 0, sizeof(description));
    // Returning here leaves an earlier registration of the same ID as it was.
    if (!m_Callbacks->describeOutputChannels(deviceID, &description) || !description.hasOutputs)
        return false;
    // The clamped count is what gets stored, so GetDescription and the channel array agree: 100
    // becomes 32 and -1 becomes 0.
    description.channelCount = std::clamp(description.channelCount, 0, kMaxChannels);
    // try_emplace keeps an existing entry, so the lines below overwrite every field for new and
    // known devices alike.
    Entry& entry = m_Devices.try_emplace(deviceID, Entry{description, dynamic_array<Channel>(kMemVR), kIdle}).first->second;
    entry.description = description;
    entry.channels.clear();
    for (int32_t i = 0; i < description.channelCount; ++i)
        entry.channels.push_back(Channel{0.0f, kIdle});
    entry.state = kIdle;
    return true;
}

void VROutputChannels::SetAmplitude(uint64_t deviceID, int32_t channel, float amplitude)
{
    const auto found = m_Devices.find(deviceID);
    if (found == m_Devices.end() || channel < 0 || channel >= static_cast<int32_t>(found->second.channels.size()))
        return;
    // NaN is silence, not a value that the device would be sent.
    found->second.channels[channel].amplitude = amplitude > 0.0f ? std::min(amplitude, 1.0f) : 0.0f;
}

bool VROutputChannels::GetDescription(uint64_t deviceID, QueltVROutputChannelDescription& out) const
{
    const auto found = m_Devices.find(deviceID);
    if (found == m_Devices.end())
        return false;
    out = found->second.description;
    return true;
}

const VROutputChannels::Channel* VROutputChannels::GetChannel(uint64_t deviceID, int32_t channel) const
{
    const auto found = m_Devices.find(deviceID);
    if (found == m_Devices.end() || channel < 0 || channel >= static_cast<int32_t>(found->second.channels.size()))
        return nullptr;
    // The pointer leads into the entry's array; registering the device again rebuilds that array,
    // so do not keep it across RegisterDevice.
    return &found->second.channels[channel];
}

void VROutputChannels::StopEntry(Entry& entry)
{
    // A device that has not been through Update since it was registered is still idle and has
    // nothing to silence.
    if (!entry.description.hasOutputs || entry.state == kIdle)
        return;
    // kStopping with amplitude 0 gets past the idle test in Update, which is how the closing zeros
    // can still be sent.
    for (Channel& channel : entry.channels)
        channel = Channel{0.0f, kStopping};
    entry.state = kStopping;
}

void VROutputChannels::StopDevice(uint64_t deviceID)
{
    const auto found = m_Devices.find(deviceID);
    if (found != m_Devices.end())
        StopEntry(found->second);
}

void VROutputChannels::StopAll()
{
    for (auto& device : m_Devices)
        StopEntry(device.second);
}

void VROutputChannels::Update()
{
    if (m_Callbacks == nullptr || m_Devices.empty())
        return;
    dynamic_array<float> samples(kMemVR);
    for (auto& device : m_Devices)
    {
        Entry& entry = device.second;
        if (!entry.description.hasOutputs)
            continue;
        if (entry.channels.empty())
        {
            entry.state = kIdle;
            continue;
        }
        for (size_t index = 0; index < entry.channels.size(); ++index)
        {
            Channel& channel = entry.channels[index];
            int32_t state = channel.state;
            if (channel.amplitude < kSilentAmplitude)
            {
                if (state == kIdle)
                    continue;
                if (state == kPlaying)
                {
                    // Cleared to exactly 0 so that the last buffer holds zeros and not a remainder
                    // such as 0.00005.
                    channel.amplitude = 0.0f;
                    state = kStopping;
                }
            }
            // Stays at zero without a capacity callback; the count is then 0 and nothing is sent,
            // but the states still advance.
            QueltVROutputChannelCapacity capacity = {0, 0};
            if (m_Callbacks->outputChannelCapacity != nullptr)
                m_Callbacks->outputChannelCapacity(device.first, static_cast<int32_t>(index), &capacity);
            // Both counts are the device's: the room left is computed wide and held to one frame's worth.
            const int64_t room = static_cast<int64_t>(entry.description.queueLimit) - capacity.queuedSamples;
            // With a limit of 1000, 900 queued and 256 wanted, room is 100 and 100 samples go out.
            // A queue past its limit makes room negative, which clamps to 0.
            const int64_t count = std::clamp<int64_t>(std::min<int64_t>(capacity.sampleCount, room), 0, kMaxSamplesPerUpdate);
            if (count > 0 && m_Callbacks->sendOutputSamples != nullptr)
            {
                // One buffer serves all channels; its old contents do not matter because the fill
                // writes every sample.
                samples.resize_uninitialized(static_cast<size_t>(count));
                std::fill(samples.begin(), samples.end(), channel.amplitude);
                m_Callbacks->sendOutputSamples(device.first, static_cast<int32_t>(index), samples.data(), static_cast<int32_t>(count));
            }
            channel.state = state == kStopping ? kIdle : kPlaying;
        }
        entry.state = kPlaying;
    }
}
