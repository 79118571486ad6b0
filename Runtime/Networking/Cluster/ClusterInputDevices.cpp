/*
 * Builds the device records, fills them from server reports and frees them. Each make function
 * creates a remote for an address, hands it to a new record and registers a change handler with
 * the record as its user pointer. From then on the handlers copy reports into the record's arrays,
 * which readers index directly. A record must therefore stay at its address for as long as its
 * remote can report.
 */
#include "Runtime/Networking/Cluster/ClusterInputDevices.h"

#include <algorithm>

#include "Runtime/Core/Logging/PrintConsole.h"

// The record's destructor is not virtual, so deleting through the base pointer would not do; the
// kind selects the type to cast to. The remote must still exist here, because it is what tells the
// kind.
void DeleteClusterDeviceRecord(ClusterDeviceRecord* record)
{
    if (record == nullptr)
        return;
    // The record's own type decides its size; the remote's kind names it.
    switch (record->remote->GetKind())
    {
    case kClusterDeviceAnalog: DeleteClusterInputObject(static_cast<AnalogClient*>(record)); break;
    case kClusterDeviceButton: DeleteClusterInputObject(static_cast<ButtonClient*>(record)); break;
    case kClusterDeviceTracker: DeleteClusterInputObject(static_cast<TrackerClient*>(record)); break;
    }
}

void AnalogChangeHandler(void* user, const ClusterAnalogReport& report)
{
    AnalogClient& client = *static_cast<AnalogClient*>(user);
    // The smallest of three limits keeps the copy inside both arrays: a channel count of 40 with
    // enough values copies 32, and a negative count copies none. Channels beyond the count keep
    // their earlier values.
    const int32_t count = std::min({report.channelCount, kClusterDeviceSlotCount, static_cast<int32_t>(report.channels.size())});
    for (int32_t channel = 0; channel < count; ++channel)
        client.channels[channel] = static_cast<float>(report.channels[channel]);
}

void ButtonChangeHandler(void* user, const ClusterButtonReport& report)
{
    if (report.button < 0 || report.button >= kClusterDeviceSlotCount)
        return;
    // Any nonzero state is stored as 1.
    static_cast<ButtonClient*>(user)->states[report.button] = report.state != 0 ? 1 : 0;
}

void TrackerChangeHandler(void* user, const ClusterTrackerReport& report)
{
    if (report.sensor < 0 || report.sensor >= kClusterDeviceSlotCount)
        return;
    // Only the reported sensor's pose changes; the others keep their last values.
    TrackerPose& pose = static_cast<TrackerClient*>(user)->poses[report.sensor];
    for (int i = 0; i < 3; ++i)
        pose.position[i] = static_cast<float>(report.position[i]);
    for (int i = 0; i < 4; ++i)
        pose.rotation[i] = static_cast<float>(report.rotation[i]);
}

bool BuildClusterDeviceAddress(const core::string& deviceName, const core::string& server, core::string& address)
{
    // The 1 is for the "@": "wand" and "host" need 4 + 1 + 4 = 9 characters. The check comes
    // before `address` is touched, so a refusal leaves it as it was.
    if (deviceName.size() + 1 + server.size() > kClusterDeviceAddressMaxLength)
    {
        PrintConsole("Cluster Input : Device name %s@%s is too long.\n", deviceName.c_str(), server.c_str());
        return false;
    }
    address = core::string(kMemClusterInput);
    address.reserve(deviceName.size() + 1 + server.size());
    address.append(deviceName.c_str(), deviceName.size());
    address.append("@", 1);
    address.append(server.c_str(), server.size());
    return true;
}

AnalogClient* MakeAnalogClient(const core::string& address)
{
    // The new record owns the remote from here on and frees it in its destructor.
    AnalogClient* client = NewClusterInputObject<AnalogClient>(NewClusterInputObject<ClusterDeviceRemote>(kClusterDeviceAnalog, address.c_str()));
    client->remote->RegisterAnalogHandler(client, &AnalogChangeHandler);
    return client;
}

ButtonClient* MakeButtonClient(const core::string& address)
{
    ButtonClient* client = NewClusterInputObject<ButtonClient>(NewClusterInputObject<ClusterDeviceRemote>(kClusterDeviceButton, address.c_str()));
    client->remote->RegisterButtonHandler(client, &ButtonChangeHandler);
    return client;
}

TrackerClient* MakeTrackerClient(const core::string& address)
{
    TrackerClient* client = NewClusterInputObject<TrackerClient>(NewClusterInputObject<ClusterDeviceRemote>(kClusterDeviceTracker, address.c_str()));
    client->remote->RegisterTrackerHandler(client, &TrackerChangeHandler, -1);
    return client;
}
