#pragma once
// The event codes the VRDevice sends: main-thread events to the block's event function, and
// graphics-thread events through the graphics device's XR event, which reach the block's
// graphics-thread function in command order.
#include <cstdint>
#include <cstring>

enum VRDeviceEvent : int32_t
{
    kVRDeviceEventFrameBegin = 0,          // frame counter
    kVRDeviceEventFixedUpdate = 1,
    kVRDeviceEventGraphicsThreadIdle = 2,  // after a drain
    kVRDeviceEventAfterLateUpdate = 3,     // frame counter
    kVRDeviceEventRenderViewportScale = 4, // scale bits
    kVRDeviceEventFirstEye = 5,            // frame counter
    kVRDeviceEventAfterFrameUpdate = 6,
    kVRDeviceEventFocus = 7,               // flag
    kVRDeviceEventEndOfFrame = 8,          // frame counter
    kVRDeviceEventAfterFrame = 9,          // frame counter
    kVRDeviceEventActivated = 10,
    kVRDeviceEventDeactivated = 11,
    kVRDeviceEventResolutionScale = 12,    // scale bits
    kVRDeviceEventShowDeviceView = 13,     // flag
    kVRDeviceEventRecenter = 14,
    kVRDeviceEventShutdown = 15,
    kVRDeviceEventPaused = 16,             // flag
};

enum VRGraphicsEvent : int32_t
{
    kVRGraphicsEventAfterLateUpdate = 0, // frame counter
    kVRGraphicsEventEndEye = 1,          // eye
    kVRGraphicsEventEndOfFrame = 2,      // frame counter
    kVRGraphicsEventAfterFrame = 3,      // frame counter
    kVRGraphicsEventActivate = 4,
    kVRGraphicsEventDeactivate = 5,
    kVRGraphicsEventPaused = 6,          // flag
    kVRGraphicsEventViewportScale = 7,   // scale bits
    kVRGraphicsEventFirstEye = 8,        // frame counter
    kVRGraphicsEventShutdown = 9,
};

/// The bits of a float argument, as events carry it.
inline uint32_t VRDeviceFloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}
