#pragma once
// Tracking events to scripts: the managed static "InvokeTrackingEvent" of
// QueltEngine.XR.InputTracking, found on first use and again after the scripting class tables are
// cleared (every domain reload clears them). Main thread.
#include <cstdint>

enum VRTrackingEventType : int32_t
{
    kVRTrackingNodeAdded = 0,
    kVRTrackingNodeRemoved = 1,
    kVRTrackingAcquired = 2,
    kVRTrackingLost = 3,
};

/// Delivers one event; a managed exception is logged and goes no further. Nothing without the
/// managed method (no runtime, or an assembly without the class).
void InvokeTrackingEvent(int32_t eventType, int32_t nodeType, uint64_t uniqueID, bool tracked);

/// Where events go instead of managed code, for code that watches them (tests); null restores
/// the managed delivery.
using VRTrackingEventSink = void (*)(int32_t eventType, int32_t nodeType, uint64_t uniqueID, bool tracked);
void SetVRTrackingEventSink(VRTrackingEventSink sink);

/// The process-wide flag that lets input tracking announce nodes: false until a scene has been
/// activated after start-up.
bool GetVRTrackingEventsEnabled();
void SetVRTrackingEventsEnabled(bool enabled);
