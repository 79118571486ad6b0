#pragma once
// Test support of input tracking: a scripted device block whose nodes, controllers and output
// channels the test sets and whose calls it records, and a recorder of tracking events. One of
// each at a time (the device functions are plain C functions and reach them through globals).
// Main thread.
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "Runtime/Core/Services/QueltVRTrackedObjectInfo.h"
#include "Runtime/XR/Devices/VRControllerState.h"
#include "Runtime/XR/Devices/VRDeviceCallbacks.h"
#include "Runtime/XR/Devices/VROutputChannelRecords.h"
#include "Runtime/XR/Tracking/VRTrackingEvents.h"

/// A node record as a device writes it.
inline QueltVRTrackedObjectInfo VRTestNode(int32_t nodeType, uint64_t uniqueID, bool tracked, float x = 0.0f,
    float y = 0.0f, float z = 0.0f)
{
    QueltVRTrackedObjectInfo node;
    std::memset(&node, 0, sizeof(node));
    node.nodeType = nodeType;
    node.uniqueID = uniqueID;
    node.tracked = tracked;
    node.position[0] = x;
    node.position[1] = y;
    node.position[2] = z;
    node.rotation[3] = 1.0f;
    return node;
}

/// A controller record with every axis and button given ("no value" unless set).
inline VRControllerState VRTestController(const char* name)
{
    VRControllerState record;
    std::memset(&record, 0, sizeof(record));
    std::strncpy(record.name, name, sizeof(record.name));
    for (float& axis : record.axes)
        axis = VRControllerState::kNoAxisValue;
    std::memset(record.buttons, VRControllerState::kNoButtonValue, sizeof(record.buttons));
    return record;
}

struct ScriptedTrackingDevice
{
    // What the device reports: nodes in order (written into the leading slots, past 20 dropped),
    // controllers in order.
    std::vector<QueltVRTrackedObjectInfo> nodes;
    std::vector<VRControllerState> controllers;
    // Output channels: the description every device gets and the capacity every channel answers.
    QueltVROutputChannelDescription description = {};
    bool describeAnswer = true;
    QueltVROutputChannelCapacity capacity = {0, 0};

    // What it heard.
    int trackingResets = 0;
    std::vector<std::tuple<int32_t, std::vector<float>>> registeredTransforms; // ID, pose (7 floats)
    struct SentSamples
    {
        uint64_t deviceID;
        int32_t channel;
        std::vector<float> samples;
    };
    std::vector<SentSamples> sent;

    VRDeviceCallbacks block = {};

    ScriptedTrackingDevice()
    {
        Current() = this;
        block.createInputTracking = true;
        block.copyTrackedNodes = &FetchNodes;
        block.trackingReset = &TrackingReset;
        block.cameraTransformRegistered = &CameraRegistered;
        block.controllerStates = &ControllerStates;
        block.describeOutputChannels = &Describe;
        block.outputChannelCapacity = &Capacity;
        block.sendOutputSamples = &Send;
    }
    ~ScriptedTrackingDevice() { Current() = nullptr; }
    ScriptedTrackingDevice(const ScriptedTrackingDevice&) = delete;
    ScriptedTrackingDevice& operator=(const ScriptedTrackingDevice&) = delete;

    /// Fills another block's tracking functions with this device's (for a VRDevice's scripted kind).
    void FillBlock(VRDeviceCallbacks& target) const
    {
        target.createInputTracking = true;
        target.copyTrackedNodes = block.copyTrackedNodes;
        target.trackingReset = block.trackingReset;
        target.cameraTransformRegistered = block.cameraTransformRegistered;
        target.controllerStates = block.controllerStates;
    }

    static ScriptedTrackingDevice*& Current()
    {
        static ScriptedTrackingDevice* s_Current = nullptr;
        return s_Current;
    }

private:
    static void FetchNodes(QueltVRTrackedObjectInfo* slots, int32_t count)
    {
        const std::vector<QueltVRTrackedObjectInfo>& nodes = Current()->nodes;
        for (size_t i = 0; i < nodes.size() && static_cast<int32_t>(i) < count; ++i)
            slots[i] = nodes[i];
    }
    static void TrackingReset() { ++Current()->trackingResets; }
    static void CameraRegistered(int32_t instanceID, const float position[3], const float rotation[4])
    {
        Current()->registeredTransforms.emplace_back(instanceID,
            std::vector<float>{position[0], position[1], position[2], rotation[0], rotation[1], rotation[2], rotation[3]});
    }
    static void ControllerStates(VRControllerState* records, int32_t count)
    {
        const std::vector<VRControllerState>& controllers = Current()->controllers;
        for (size_t i = 0; i < controllers.size() && static_cast<int32_t>(i) < count; ++i)
            records[i] = controllers[i];
    }
    static bool Describe(uint64_t, QueltVROutputChannelDescription* out)
    {
        *out = Current()->description;
        return Current()->describeAnswer;
    }
    static void Capacity(uint64_t, int32_t, QueltVROutputChannelCapacity* out) { *out = Current()->capacity; }
    static void Send(uint64_t deviceID, int32_t channel, const float* samples, int32_t count)
    {
        Current()->sent.push_back(SentSamples{deviceID, channel, std::vector<float>(samples, samples + count)});
    }
};

/// Records the tracking events while it lives (instead of managed code) and lets the tracking
/// object announce nodes, or not, as the test says; both put back at the end.
class ScopedTrackingEventRecorder
{
public:
    struct Event
    {
        int32_t type;
        int32_t nodeType;
        uint64_t uniqueID;
        bool tracked;
        bool operator==(const Event& other) const
        {
            return type == other.type && nodeType == other.nodeType && uniqueID == other.uniqueID && tracked == other.tracked;
        }
    };

    explicit ScopedTrackingEventRecorder(bool eventsEnabled = true) : m_WasEnabled(GetVRTrackingEventsEnabled())
    {
        Events().clear();
        SetVRTrackingEventSink(&Record);
        SetVRTrackingEventsEnabled(eventsEnabled);
    }
    ~ScopedTrackingEventRecorder()
    {
        SetVRTrackingEventSink(nullptr);
        SetVRTrackingEventsEnabled(m_WasEnabled);
    }
    ScopedTrackingEventRecorder(const ScopedTrackingEventRecorder&) = delete;
    ScopedTrackingEventRecorder& operator=(const ScopedTrackingEventRecorder&) = delete;

    /// The events so far, emptied.
    std::vector<Event> Take()
    {
        std::vector<Event> events;
        events.swap(Events());
        return events;
    }

private:
    static std::vector<Event>& Events()
    {
        static std::vector<Event> s_Events;
        return s_Events;
    }
    static void Record(int32_t type, int32_t nodeType, uint64_t uniqueID, bool tracked)
    {
        Events().push_back(Event{type, nodeType, uniqueID, tracked});
    }

    bool m_WasEnabled;
};
