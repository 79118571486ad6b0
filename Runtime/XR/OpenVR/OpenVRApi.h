#pragma once
// The OpenVR device's binding to its runtime: the six entry points of the library "openvr_api",
// looked up by name, and the four interfaces opened through them. One binding lives in the device
// state; the Vulkan extension query makes a short-lived one of its own. Main thread.
#include <cstdint>

#include "Runtime/Memory/Containers/StringFwd.h"
#include "Runtime/XR/OpenVR/VRRuntimeInterface.h"

struct OpenVRApi
{
    VRRuntimeInitInternalFunction initInternal = nullptr;
    VRRuntimeShutdownInternalFunction shutdownInternal = nullptr;
    VRRuntimeIsHmdPresentFunction isHmdPresent = nullptr;
    VRRuntimeGetGenericInterfaceFunction getGenericInterface = nullptr;
    VRRuntimeErrorTextFunction errorAsSymbol = nullptr;
    VRRuntimeErrorTextFunction errorAsDescription = nullptr;

    VRRuntimeSystem* system = nullptr;
    VRRuntimeChaperone* chaperone = nullptr;
    VRRuntimeChaperoneSetup* chaperoneSetup = nullptr;
    VRRuntimeCompositor* compositor = nullptr;

    /// True when all six entry points were found.
    bool loaded = false;
};

/// Loads "openvr_api" through the native plug-in loader and looks up the six entry points; true
/// at once when `api` is loaded already. A missing library answers false without a message of its
/// own (the loader reports it); each missing entry point is reported by name.
bool LoadOpenVRApi(OpenVRApi& api);

/// The runtime's symbol and English description of an error code, each read within 256 bytes and
/// empty when the runtime gives none.
core::string OpenVRErrorSymbol(const OpenVRApi& api, int32_t error);
core::string OpenVRErrorDescription(const OpenVRApi& api, int32_t error);

/// Starts the runtime as a scene application and opens the system interface; on failure reports
/// "XR: OpenVR Error! OpenVR failed initialization with error code %s: \"%s\"!", shuts a started
/// runtime down again and answers false.
bool OpenOpenVRSystem(OpenVRApi& api);
/// Opens the compositor; on failure reports "XR: OpenVR ERROR! Compositor failed initialization
/// with error code %s: \"%s\"!" and answers false.
bool OpenOpenVRCompositor(OpenVRApi& api);
/// Opens the chaperone and its set-up; each one missing is a warning.
void OpenOpenVRChaperones(OpenVRApi& api);
