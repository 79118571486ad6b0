#pragma once
// The player's own VR runtime ("openvr_api", built as libopenvr_api.so): a simulated head-mounted
// display with two hand controllers, a third controller without a hand, a tracking reference and
// a tracker, all moving on fixed paths of the runtime's clock (one frame of the display frequency
// per WaitGetPoses), a play area, and a compositor that keeps the pixels of every GL eye texture
// and Vulkan eye image it is handed.
//
// Besides the six entry points of VRRuntimeInterface.h the library exports
// QueltSimulatedVRRuntimeControl, through which tests and the scene harness change what the
// runtime answers and read what it was told. The control is for the process that loaded the
// library; it is not thread-safe against the runtime's own calls, so change settings only while no
// frame is in flight.
#include <cstdint>

#include "Runtime/XR/OpenVR/VRRuntimeInterface.h"

/// What the simulated runtime answers; Reset restores these defaults.
struct SimulatedVRSettings
{
    int32_t initError = 0; // VR_InitInternal fails with it when non-zero
    bool hmdPresent = true;
    bool systemAvailable = true;
    bool chaperoneAvailable = true;
    bool chaperoneSetupAvailable = true;
    bool compositorAvailable = true;
    bool headPoseConnected = true; // the head's pose says its device is connected
    int32_t leftControllerRole = kVRRuntimeRoleLeftHand; // device 1
    int32_t rightControllerRole = kVRRuntimeRoleRightHand; // device 2
    float leftControllerScale = 1.0f; // scales device 1's rotation: its determinant is the cube
    bool trackerConnected = true; // device 4
    bool trackerPoseValid = true;
    bool headPoseNotANumber = false; // the head's pose holds NaN
    uint32_t modelNameLength = 0; // non-zero: the head's model number is this long, of 'M'
    bool lowResources = false;
    uint32_t recommendedWidth = 1512;
    uint32_t recommendedHeight = 1680;
    float displayFrequency = 90.0f;
    int32_t displayFrequencyError = 0;
    int32_t activityLevel = 1;
    int32_t calibrationState = 1;
    bool refuseQueueGuard = false; // SetVulkanQueueGuard answers an error
    bool customTangents = false; // both eyes answer `tangents` (left, right, top, bottom)
    float tangents[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

/// The device indices of the simulated devices.
enum SimulatedVRDevice : uint32_t
{
    kSimulatedVRHead = 0,
    kSimulatedVRLeftController = 1,
    kSimulatedVRRightController = 2,
    kSimulatedVRTrackingReference = 3,
    kSimulatedVRTracker = 4,
    kSimulatedVRHandlessController = 5, // a controller of role 0
    kSimulatedVRDeviceCount = 6,
};

/// The last texture the compositor was handed for one eye.
struct SimulatedVRSubmittedFrame
{
    uint32_t submitCount; // submissions of this eye since Reset
    VRRuntimeTexture texture;
    VRRuntimeTextureBounds bounds;
    int32_t width, height; // of the texture's level 0; 0 when it could not be read
    const uint8_t* pixels; // RGBA8, bottom row first, valid until the next submission; null unread
    VRRuntimeVulkanTexture vulkan; // a copy of the record of a Vulkan texture; zero otherwise
};

class SimulatedVRRuntimeControl
{
public:
    virtual SimulatedVRSettings& Settings() = 0;
    /// Default settings, clock at frame 0, the journal and the submitted frames cleared, the runtime
    /// not initialised.
    virtual void Reset() = 0;
    /// Every call the runtime heard since Reset or ClearJournal, one a line ("Submit 0", ...).
    virtual const char* Journal() = 0;
    virtual void ClearJournal() = 0;
    /// The poses the last WaitGetPoses handed out (kSimulatedVRDeviceCount each); false before one.
    virtual bool LastPoses(VRRuntimeTrackedPose* renderPoses, VRRuntimeTrackedPose* gamePoses) = 0;
    virtual bool SubmittedFrame(int32_t eye, SimulatedVRSubmittedFrame* frame) = 0;

protected:
    ~SimulatedVRRuntimeControl() = default;
};

using SimulatedVRRuntimeControlFunction = SimulatedVRRuntimeControl* (*)();
constexpr const char* kSimulatedVRRuntimeControlName = "QueltSimulatedVRRuntimeControl";
