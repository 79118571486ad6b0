#include "Runtime/Core/Services/ModuleInterfaces.h"

// X(type): one slot each; the accessors are Get<type> and Set<type>.
#define QUELT_MODULE_INTERFACE_SLOTS(X) \
    X(Physics2DModuleInterface) \
    X(ClothModuleInterface) \
    X(PhysicsModuleInterface) \
    X(TextRenderingModuleInterface) \
    X(ScreenCaptureModuleInterface) \
    X(UnassignedModuleInterface) \
    X(IMGUIModuleInterface) \
    X(MultiplayerTransport) \
    X(OcclusionCullingInterface) \
    X(GIRuntimeManager) \
    X(ParticleSystemModuleInterface) \
    X(AudioModuleInterface) \
    X(AnimationModuleInterface) \
    X(VehiclesModuleInterface) \
    X(VRDeviceInterface) \
    X(PhysicsQueryInterface) \
    X(ClusterInputInterface) \
    X(VideoModuleInterface) \
    X(UIModuleInterface) \
    X(TerrainModuleInterface) \
    X(AnimationSyncInterface) \
    X(TerrainPhysicsModuleInterface)

// Plain pointers: written only at start-up and clean-up, read without synchronisation afterwards.
#define QUELT_DEFINE_MODULE_INTERFACE_SLOT(type) \
    namespace \
    { \
    type* s_##type##Slot = nullptr; \
    } \
    type* Get##type() \
    { \
        return s_##type##Slot; \
    } \
    void Set##type(type* value) \
    { \
        s_##type##Slot = value; \
    }

QUELT_MODULE_INTERFACE_SLOTS(QUELT_DEFINE_MODULE_INTERFACE_SLOT)

#undef QUELT_DEFINE_MODULE_INTERFACE_SLOT
#undef QUELT_MODULE_INTERFACE_SLOTS
