#pragma once
// The interfaces behind the module slots of ModuleInterfaces.h. Each optional module derives its
// published object from its interface; the interfaces gain operations as their modules are built,
// and each operation's own body is its do-nothing answer, which the slot's stand-in
// (ModuleInterfaces.cpp) keeps, so a caller never needs to know whether the module is there.
// Threads: as each operation says.

/// The root of every module interface.
class ModuleInterface
{
public:
    constexpr ModuleInterface() = default;
    constexpr virtual ~ModuleInterface() = default;
    /// True for a module's own object; false for the do-nothing stand-in of an empty slot. Any thread.
    virtual bool IsModulePresent() const = 0;
};

/// The 2D physics manager, as core code sees it.
class Physics2DModuleInterface : public ModuleInterface
{
};

/// The cloth module, as core code sees it.
class ClothModuleInterface : public ModuleInterface
{
};

/// The 3D physics module, as core code sees it.
class PhysicsModuleInterface : public ModuleInterface
{
};

/// The text rendering module, as core code sees it.
class TextRenderingModuleInterface : public ModuleInterface
{
};

/// The screen capture module, as core code sees it.
class ScreenCaptureModuleInterface : public ModuleInterface
{
};

/// The slot no module of the player fills, as core code sees it.
class UnassignedModuleInterface : public ModuleInterface
{
};

/// The immediate-mode GUI module, as core code sees it.
class IMGUIModuleInterface : public ModuleInterface
{
};

/// The multiplayer transport manager, as core code sees it.
class MultiplayerTransport : public ModuleInterface
{
};

/// The occlusion culling back end, as core code sees it.
class OcclusionCullingInterface : public ModuleInterface
{
};

/// The global illumination runtime manager, as core code sees it.
class GIRuntimeManager : public ModuleInterface
{
};

/// The particle system module, as core code sees it.
class ParticleSystemModuleInterface : public ModuleInterface
{
};

/// The audio module, as core code sees it.
class AudioModuleInterface : public ModuleInterface
{
public:
    /// The number of output drivers of the sound system; 0 while it is not created. Main thread.
    virtual int GetOutputDriverCount() const { return 0; }
};

/// The animation module, as core code sees it.
class AnimationModuleInterface : public ModuleInterface
{
};

/// The vehicles module, as core code sees it.
class VehiclesModuleInterface : public ModuleInterface
{
};

/// The loaded XR device, as core code sees it.
class VRDeviceInterface : public ModuleInterface
{
public:
    /// True when the device paces the frames itself, so the player's frame limiter stays out.
    /// Main thread.
    virtual bool PacesFramesItself() const { return false; }
    /// True when the device presents the rendered frame itself instead of the graphics device.
    /// Main thread.
    virtual bool PresentsFrameItself() const { return false; }
};

/// The 3D physics queries, as core code sees it.
class PhysicsQueryInterface : public ModuleInterface
{
};

/// The cluster input channel, as core code sees it.
class ClusterInputInterface : public ModuleInterface
{
public:
    /// True when this node of the cluster is ready for the next frame. Main thread.
    virtual bool IsNodeReady() { return true; }
    /// Synchronises this node with the cluster; false when that failed and the frame must wait.
    /// Main thread.
    virtual bool Synchronize() { return true; }
};

/// The video manager, as core code sees it.
class VideoModuleInterface : public ModuleInterface
{
};

/// The UI canvas manager, as core code sees it.
class UIModuleInterface : public ModuleInterface
{
};

/// The terrain manager, as core code sees it.
class TerrainModuleInterface : public ModuleInterface
{
};

/// The animation state synchronisation, as core code sees it.
class AnimationSyncInterface : public ModuleInterface
{
};

/// The terrain physics module, as core code sees it.
class TerrainPhysicsModuleInterface : public ModuleInterface
{
};
