#pragma once
// The one device manager: it decides which registered device kind to load, creates the VRDevice
// for it, publishes it as the engine's VRDeviceInterface, initialises it once graphics exist,
// drives its per-frame upkeep and unloads or replaces it. It keeps the two user scales of the last
// device of each family, so a device loaded again starts with the scales it had. It is the only
// code that publishes or unpublishes a VRDevice. Main thread.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"

class VRDevice;

class VRDeviceManager
{
public:
    VRDeviceManager();
    ~VRDeviceManager();
    VRDeviceManager(const VRDeviceManager&) = delete;
    VRDeviceManager& operator=(const VRDeviceManager&) = delete;

    /// The names to try: the build's "enabledVRDevices", with the pieces of "-vrmode a,b" put in
    /// front; "None" alone when the build enables nothing (the option is then ignored).
    static dynamic_array<core::string> BuildDeviceList();

    /// Unloads the published device, then creates (and with `initialise` initialises) the first
    /// name that loads; "None" stops the search. Unknown names and failed initialisations fall
    /// through to the next name.
    void CreateDevice(const dynamic_array<core::string>& names, bool initialise);
    /// Before the first scene: initialises the device created before the graphics device, or
    /// tries the whole list again.
    void InitializeAfterGraphics();
    /// The per-frame step (player-loop slot 4).
    void OnFrameUpdate();
    /// The pause step alone, run while the player is paused.
    void OnPausedFrame();
    /// A load of the first name of `names` that loads, at the next frame.
    void LoadDeviceByName(const dynamic_array<core::string>& names, bool enable);
    void SetDeviceEnabled(bool enable);
    /// Shuts the published device down, remembers its scales and unpublishes and frees it.
    void UnloadDevice();

    /// The published device, or null.
    VRDevice* GetDevice() const { return m_Device; }
    bool IsDeviceInitialised() const { return m_DeviceInitialised; }
    /// The scales saved for `family`; false when none are.
    bool GetSavedScales(const core::string& family, float& resolutionScale, float& viewportScale);

private:
    // Families are definition names, at most 64 bytes, kept inline so the list moves by bytes.
    struct SavedScales
    {
        char family[64];
        uint32_t familyLength;
        float resolutionScale;
        float viewportScale;
    };
    SavedScales* FindSavedScales(const core::string& family);

    VRDevice* m_Device = nullptr;
    bool m_LoadRequested = false;
    bool m_EnableRequested = false;
    bool m_DeviceInitialised = false;
    dynamic_array<core::string> m_RequestedNames;
    dynamic_array<SavedScales> m_SavedScales; // ordered by family, byte-wise
};

/// The module's manager, or null before the engine initialisation created it (or after clean-up).
VRDeviceManager* GetVRDeviceManager();
/// Creates the manager (label VR) and registers its handlers: the module's engine initialisation.
void CreateVRDeviceManager();
/// Unloads the device and frees the manager: the module's engine clean-up.
void DestroyVRDeviceManager();
/// LoadDeviceByName on the module's manager; nothing without one.
void LoadVRDeviceByName(const dynamic_array<core::string>& names, bool enable);
