#pragma once
// Slots through which core code reaches features of optional modules without depending on them.
// A module publishes one object of its interface when it starts and empties the slot when it stops;
// callers skip the feature while the slot is null. Each interface's operations are defined by the
// module that implements it. Setters: main thread during start-up and clean-up (the XR slot also
// when devices load or unload). Getters: any thread; do not keep the pointer across a clean-up.

class Physics2DModuleInterface;
class ClothModuleInterface;
class PhysicsModuleInterface;
class TextRenderingModuleInterface;
class ScreenCaptureModuleInterface;
class UnassignedModuleInterface;
class IMGUIModuleInterface;
class MultiplayerTransport;
class OcclusionCullingInterface;
class GIRuntimeManager;
class ParticleSystemModuleInterface;
class AudioModuleInterface;
class AnimationModuleInterface;
class VehiclesModuleInterface;
class VRDeviceInterface;
class PhysicsQueryInterface;
class ClusterInputInterface;
class VideoModuleInterface;
class UIModuleInterface;
class TerrainModuleInterface;
class AnimationSyncInterface;
class TerrainPhysicsModuleInterface;

/// The 2D physics manager, or null.
Physics2DModuleInterface* GetPhysics2DModuleInterface();
/// Publishes (or with null empties) the 2D physics slot.
void SetPhysics2DModuleInterface(Physics2DModuleInterface* moduleInterface);
/// The cloth module, or null.
ClothModuleInterface* GetClothModuleInterface();
/// Publishes (or with null empties) the cloth slot.
void SetClothModuleInterface(ClothModuleInterface* moduleInterface);
/// The 3D physics module, or null.
PhysicsModuleInterface* GetPhysicsModuleInterface();
/// Publishes (or with null empties) the 3D physics slot.
void SetPhysicsModuleInterface(PhysicsModuleInterface* moduleInterface);
/// The text rendering module, or null.
TextRenderingModuleInterface* GetTextRenderingModuleInterface();
/// Publishes (or with null empties) the text rendering slot.
void SetTextRenderingModuleInterface(TextRenderingModuleInterface* moduleInterface);
/// The screen capture module, or null.
ScreenCaptureModuleInterface* GetScreenCaptureModuleInterface();
/// Publishes (or with null empties) the screen capture slot.
void SetScreenCaptureModuleInterface(ScreenCaptureModuleInterface* moduleInterface);
/// The slot no module of the player fills; null unless something publishes into it.
UnassignedModuleInterface* GetUnassignedModuleInterface();
/// Publishes (or with null empties) the unassigned slot.
void SetUnassignedModuleInterface(UnassignedModuleInterface* moduleInterface);
/// The immediate-mode GUI module, or null.
IMGUIModuleInterface* GetIMGUIModuleInterface();
/// Publishes (or with null empties) the immediate-mode GUI slot.
void SetIMGUIModuleInterface(IMGUIModuleInterface* moduleInterface);
/// The multiplayer transport manager, or null.
MultiplayerTransport* GetMultiplayerTransport();
/// Publishes (or with null empties) the multiplayer transport slot.
void SetMultiplayerTransport(MultiplayerTransport* transport);
/// The occlusion culling back end, or null.
OcclusionCullingInterface* GetOcclusionCullingInterface();
/// Publishes (or with null empties) the occlusion culling slot.
void SetOcclusionCullingInterface(OcclusionCullingInterface* moduleInterface);
/// The global illumination runtime manager, or null.
GIRuntimeManager* GetGIRuntimeManager();
/// Publishes (or with null empties) the global illumination slot.
void SetGIRuntimeManager(GIRuntimeManager* manager);
/// The particle system module, or null.
ParticleSystemModuleInterface* GetParticleSystemModuleInterface();
/// Publishes (or with null empties) the particle system slot.
void SetParticleSystemModuleInterface(ParticleSystemModuleInterface* moduleInterface);
/// The audio module, or null.
AudioModuleInterface* GetAudioModuleInterface();
/// Publishes (or with null empties) the audio slot.
void SetAudioModuleInterface(AudioModuleInterface* moduleInterface);
/// The animation module, or null.
AnimationModuleInterface* GetAnimationModuleInterface();
/// Publishes (or with null empties) the animation slot.
void SetAnimationModuleInterface(AnimationModuleInterface* moduleInterface);
/// The vehicles module, or null.
VehiclesModuleInterface* GetVehiclesModuleInterface();
/// Publishes (or with null empties) the vehicles slot.
void SetVehiclesModuleInterface(VehiclesModuleInterface* moduleInterface);
/// The loaded XR device, or null.
VRDeviceInterface* GetVRDeviceInterface();
/// Publishes (or with null empties) the XR device slot.
void SetVRDeviceInterface(VRDeviceInterface* device);
/// The 3D physics queries, or null.
PhysicsQueryInterface* GetPhysicsQueryInterface();
/// Publishes (or with null empties) the 3D physics query slot.
void SetPhysicsQueryInterface(PhysicsQueryInterface* queryInterface);
/// The cluster input channel, or null.
ClusterInputInterface* GetClusterInputInterface();
/// Publishes (or with null empties) the cluster input slot.
void SetClusterInputInterface(ClusterInputInterface* clusterInput);
/// The video manager, or null.
VideoModuleInterface* GetVideoModuleInterface();
/// Publishes (or with null empties) the video slot.
void SetVideoModuleInterface(VideoModuleInterface* moduleInterface);
/// The UI canvas manager, or null.
UIModuleInterface* GetUIModuleInterface();
/// Publishes (or with null empties) the UI canvas slot.
void SetUIModuleInterface(UIModuleInterface* moduleInterface);
/// The terrain manager, or null.
TerrainModuleInterface* GetTerrainModuleInterface();
/// Publishes (or with null empties) the terrain slot.
void SetTerrainModuleInterface(TerrainModuleInterface* moduleInterface);
/// The animation state synchronisation, or null.
AnimationSyncInterface* GetAnimationSyncInterface();
/// Publishes (or with null empties) the animation synchronisation slot.
void SetAnimationSyncInterface(AnimationSyncInterface* syncInterface);
/// The terrain physics module, or null.
TerrainPhysicsModuleInterface* GetTerrainPhysicsModuleInterface();
/// Publishes (or with null empties) the terrain physics slot.
void SetTerrainPhysicsModuleInterface(TerrainPhysicsModuleInterface* moduleInterface);
