#pragma once
// The interfaces behind the module slots of ModuleInterfaces.h. Each optional module derives its
// published object from its interface; the interfaces gain operations as their modules are built,
// and each operation's own body is its do-nothing answer, which the slot's stand-in
// (ModuleInterfaces.cpp) keeps, so a caller never needs to know whether the module is there.
// Threads: as each operation says.
#include <cstdint>

class Object;
struct TypeRecord;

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

/// What a custom binding writes into the record of a curve it binds: the attribute, as a checksum.
struct CustomPropertyBindingRecord
{
    uint32_t attribute = 0;
};

/// A float property that animation curves can drive on the objects of one class, handed to the
/// animation module by the class that owns the property. Main thread.
class CustomFloatPropertyBinding
{
public:
    virtual ~CustomFloatPropertyBinding() = default;
    /// The property's value on `bound`.
    virtual float GetValue(const Object& bound) const = 0;
    /// Writes `value` into the property of `bound`.
    virtual void SetValue(Object& bound, float value) const = 0;
    /// A step of the binding protocol that a float property has no use for; does nothing.
    virtual void Unused() const {}
    /// A question of the binding protocol that a float property has no answer to; 0.
    virtual int32_t UnusedZero() const { return 0; }
    /// True, with `record` filled in, when the binding binds `attributeName` under `flag`.
    virtual bool BindByName(const char* attributeName, int32_t flag, CustomPropertyBindingRecord& record) const = 0;
    /// The value type of a curve bound with `record`, or null when the binding did not make it.
    virtual const TypeRecord* GetValueType(const CustomPropertyBindingRecord& record) const = 0;
    /// The attribute name the binding knows `attributeName` by; "" for one it does not bind.
    virtual const char* GetAttributeName(const char* attributeName) const = 0;
    /// The name of the attribute the binding binds.
    virtual const char* GetBoundAttributeName() const = 0;
};

/// The animation module, as core code sees it.
class AnimationModuleInterface : public ModuleInterface
{
public:
    /// Takes `binding` for the objects of `type` under `bindingIdentifier`; the owner keeps it alive
    /// until its class is cleaned up. The stand-in of an empty slot ignores it. Main thread, class
    /// initialisation.
    virtual void RegisterCustomFloatPropertyBinding(const TypeRecord& type, int32_t bindingIdentifier,
        CustomFloatPropertyBinding* binding)
    {
        (void)type;
        (void)bindingIdentifier;
        (void)binding;
    }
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
