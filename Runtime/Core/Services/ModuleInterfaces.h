#pragma once
// Slots through which core code reaches features of optional modules without depending on them.
// A module publishes one object of its interface (ModuleInterfaceBases.h) when it starts and
// empties the slot when it stops. A slot is never empty to its callers: while no module has
// published into it, its getter answers a do-nothing stand-in whose operations do nothing and
// answer neutral values (IsModulePresent() is false), so callers need no null check. Setters: main
// thread during start-up and clean-up (the XR slot also when devices load or unload). Getters:
// any thread; do not keep the reference across a clean-up.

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

/// The 2D physics manager, or the do-nothing stand-in while none is published.
Physics2DModuleInterface& GetPhysics2DModuleInterface();
/// Publishes `moduleInterface` into the slot; null empties it (the stand-in answers again).
void SetPhysics2DModuleInterface(Physics2DModuleInterface* moduleInterface);
/// The cloth module, or the do-nothing stand-in while none is published.
ClothModuleInterface& GetClothModuleInterface();
/// Publishes `moduleInterface` into the slot; null empties it (the stand-in answers again).
void SetClothModuleInterface(ClothModuleInterface* moduleInterface);
/// The 3D physics module, or the do-nothing stand-in while none is published.
PhysicsModuleInterface& GetPhysicsModuleInterface();
/// Publishes `moduleInterface` into the slot; null empties it (the stand-in answers again).
void SetPhysicsModuleInterface(PhysicsModuleInterface* moduleInterface);
/// The text rendering module, or the do-nothing stand-in while none is published.
TextRenderingModuleInterface& GetTextRenderingModuleInterface();
/// Publishes `moduleInterface` into the slot; null empties it (the stand-in answers again).
void SetTextRenderingModuleInterface(TextRenderingModuleInterface* moduleInterface);
/// The screen capture module, or the do-nothing stand-in while none is published.
ScreenCaptureModuleInterface& GetScreenCaptureModuleInterface();
/// Publishes `moduleInterface` into the slot; null empties it (the stand-in answers again).
void SetScreenCaptureModuleInterface(ScreenCaptureModuleInterface* moduleInterface);
/// The slot no module of the player fills; the stand-in unless something publishes into it.
UnassignedModuleInterface& GetUnassignedModuleInterface();
/// Publishes `moduleInterface` into the slot; null empties it (the stand-in answers again).
void SetUnassignedModuleInterface(UnassignedModuleInterface* moduleInterface);
/// The immediate-mode GUI module, or the do-nothing stand-in while none is published.
IMGUIModuleInterface& GetIMGUIModuleInterface();
/// Publishes `moduleInterface` into the slot; null empties it (the stand-in answers again).
void SetIMGUIModuleInterface(IMGUIModuleInterface* moduleInterface);
/// The multiplayer transport manager, or the do-nothing stand-in while none is published.
MultiplayerTransport& GetMultiplayerTransport();
/// Publishes `moduleInterface` into the slot; null empties it (the stand-in answers again).
void SetMultiplayerTransport(MultiplayerTransport* moduleInterface);
/// The occlusion culling back end, or the do-nothing stand-in while none is published.
OcclusionCullingInterface& GetOcclusionCullingInterface();
/// Publishes `moduleInterface` into the slot; null empties it (the stand-in answers again).
void SetOcclusionCullingInterface(OcclusionCullingInterface* moduleInterface);
/// The global illumination runtime manager, or the do-nothing stand-in while none is published.
GIRuntimeManager& GetGIRuntimeManager();
/// Publishes `moduleInterface` into the slot; null empties it (the stand-in answers again).
void SetGIRuntimeManager(GIRuntimeManager* moduleInterface);
/// The particle system module, or the do-nothing stand-in while none is published.
ParticleSystemModuleInterface& GetParticleSystemModuleInterface();
/// Publishes `moduleInterface` into the slot; null empties it (the stand-in answers again).
void SetParticleSystemModuleInterface(ParticleSystemModuleInterface* moduleInterface);
/// The audio module, or the do-nothing stand-in while none is published.
AudioModuleInterface& GetAudioModuleInterface();
/// Publishes `moduleInterface` into the slot; null empties it (the stand-in answers again).
void SetAudioModuleInterface(AudioModuleInterface* moduleInterface);
/// The animation module, or the do-nothing stand-in while none is published.
AnimationModuleInterface& GetAnimationModuleInterface();
/// Publishes `moduleInterface` into the slot; null empties it (the stand-in answers again).
void SetAnimationModuleInterface(AnimationModuleInterface* moduleInterface);
/// The vehicles module, or the do-nothing stand-in while none is published.
VehiclesModuleInterface& GetVehiclesModuleInterface();
/// Publishes `moduleInterface` into the slot; null empties it (the stand-in answers again).
void SetVehiclesModuleInterface(VehiclesModuleInterface* moduleInterface);
/// The loaded XR device, or the do-nothing stand-in while none is published.
VRDeviceInterface& GetVRDeviceInterface();
/// Publishes `moduleInterface` into the slot; null empties it (the stand-in answers again).
void SetVRDeviceInterface(VRDeviceInterface* moduleInterface);
/// The 3D and 2D physics queries (the 3D module's object, or the 2D module's while only it runs), or
/// the do-nothing stand-in while none is published.
PhysicsQueryInterface& GetPhysicsQueryInterface();
/// Publishes `moduleInterface` into the slot; null empties it (the stand-in answers again).
void SetPhysicsQueryInterface(PhysicsQueryInterface* moduleInterface);
/// The cluster input channel, or the do-nothing stand-in while none is published.
ClusterInputInterface& GetClusterInputInterface();
/// Publishes `moduleInterface` into the slot; null empties it (the stand-in answers again).
void SetClusterInputInterface(ClusterInputInterface* moduleInterface);
/// The video manager, or the do-nothing stand-in while none is published.
VideoModuleInterface& GetVideoModuleInterface();
/// Publishes `moduleInterface` into the slot; null empties it (the stand-in answers again).
void SetVideoModuleInterface(VideoModuleInterface* moduleInterface);
/// The UI canvas manager, or the do-nothing stand-in while none is published.
UIModuleInterface& GetUIModuleInterface();
/// Publishes `moduleInterface` into the slot; null empties it (the stand-in answers again).
void SetUIModuleInterface(UIModuleInterface* moduleInterface);
/// The terrain manager, or the do-nothing stand-in while none is published.
TerrainModuleInterface& GetTerrainModuleInterface();
/// Publishes `moduleInterface` into the slot; null empties it (the stand-in answers again).
void SetTerrainModuleInterface(TerrainModuleInterface* moduleInterface);
/// The animation state synchronisation, or the do-nothing stand-in while none is published.
AnimationSyncInterface& GetAnimationSyncInterface();
/// Publishes `moduleInterface` into the slot; null empties it (the stand-in answers again).
void SetAnimationSyncInterface(AnimationSyncInterface* moduleInterface);
/// The terrain physics module, or the do-nothing stand-in while none is published.
TerrainPhysicsModuleInterface& GetTerrainPhysicsModuleInterface();
/// Publishes `moduleInterface` into the slot; null empties it (the stand-in answers again).
void SetTerrainPhysicsModuleInterface(TerrainPhysicsModuleInterface* moduleInterface);
