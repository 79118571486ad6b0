#pragma once
// What the plug-in loader needs of the graphics device layer, which sits above the player: whether
// a device exists, what it is, its thread ownership, and the bracket around a plug-in's render
// event. The device layer installs its object with the player's device services; it answers for
// the main device while one exists. Without it the neutral answers below hold (no device: plug-ins
// are told of none and render events are not forwarded). Main thread.
#include <cstdint>

/// The device layer's side; the base class answers for no device.
class PluginDeviceServices
{
public:
    constexpr PluginDeviceServices() = default;
    constexpr virtual ~PluginDeviceServices() = default;

    /// True while the main device exists (false for the neutral services).
    virtual bool HasDevice() const { return false; }
    /// The device's native object handed to "QueltSetGraphicsDevice".
    virtual void* GetNativeDevice() const { return nullptr; }
    /// The device's renderer type (17 OpenGL core, 21 Vulkan, 4 null, ...).
    virtual int32_t GetRendererType() const { return 4; }
    /// Whether the calling thread runs the device's commands.
    virtual bool IsExecutionThread() const { return true; }
    /// Takes the device's thread ownership for the calling thread, until the release.
    virtual void AcquireThreadOwnership() {}
    /// Gives the ownership taken by AcquireThreadOwnership back.
    virtual void ReleaseThreadOwnership() {}
    /// Drops the device's cached render state: a plug-in may have changed the real one.
    virtual void InvalidateState() {}
    /// Opens the bracket around one plug-in render event.
    virtual void BeginPluginEvent() {}
    /// Closes it.
    virtual void EndPluginEvent() {}
};

/// Installs the device's services (kept, not copied); null restores the neutral ones.
void SetPluginDeviceServices(PluginDeviceServices* services);
/// The installed services, or the neutral ones.
PluginDeviceServices& GetPluginDeviceServices();
