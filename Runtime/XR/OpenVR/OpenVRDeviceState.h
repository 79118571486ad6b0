#pragma once
// The state of the "OpenVR" device while it exists: what its initialise entry made, shared by the
// device's entries (OpenVRDevice.cpp) and its tracking update (OpenVRTracking.cpp). The tracking
// update runs where graphics commands run and writes the render-pose and game-pose nodes; the main
// thread copies them into the current nodes, both under the mutex.
#include <cstdint>

#include "Runtime/Core/Services/QueltVRTrackedObjectInfo.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/XR/OpenVR/OpenVRApi.h"

struct VRDeviceCallbacks;

constexpr int32_t kOpenVRNodeSlots = 20;

/// One hand's controller: its device index this frame and the axes its map found.
struct OpenVRHand
{
    int32_t deviceIndex = -1;
    int32_t mappedIndex = -1; // the index the axis map was built for
    int32_t primaryAxis = -1;
    int32_t triggerAxis = -1;
    int32_t gripAxis = -1;
};

struct OpenVRDeviceState
{
    uint64_t leftControllerID = 0;
    uint64_t rightControllerID = 0;
    uint64_t deviceID = 0;
    OpenVRHand hands[2];         // left, right: the last update's, under the mutex
    OpenVRHand trackingHands[2]; // the tracking update's own, graphics thread
    VRDeviceCallbacks* block = nullptr;
    OpenVRApi api;
    int32_t eyeLayout = 0; // VRNativeEyeLayoutFlag bits
    core::string trackingSystemName;
    core::string modelNumber;
    core::string renderModelName;
    core::string serialNumber;
    uint64_t eyeTextures[2] = {0, 0}; // the graphics device's texture of each eye; under Vulkan its record
    // Under Vulkan: the engine image of each eye's texture and the record the runtime is handed.
    const void* eyeImages[2] = {nullptr, nullptr};
    VRRuntimeVulkanTexture* vulkanTextures[2] = {nullptr, nullptr};
    bool vulkanQueueRefused = false; // the runtime would not share the queue: no Vulkan eye is submitted
    float renderViewportScale = 1.0f;
    QueltVRTrackedObjectInfo currentNodes[kOpenVRNodeSlots];
    QueltVRTrackedObjectInfo renderNodes[kOpenVRNodeSlots];
    QueltVRTrackedObjectInfo gameNodes[kOpenVRNodeSlots];
    Mutex nodesMutex; // guards the render-pose and game-pose nodes and the published hands
};

/// The XXH32 identifier of a name (the device's, a controller's, a tracked reference's).
uint64_t OpenVRNameID(const char* text, size_t length);

/// Waits for the runtime's poses and turns them into the render-pose and game-pose nodes; finds
/// both hands and rebuilds their axis maps when their device changed. Graphics thread (and once
/// in the initialise entry).
void UpdateOpenVRTracking(OpenVRDeviceState& state);
