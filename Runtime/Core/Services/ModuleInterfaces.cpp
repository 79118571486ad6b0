#include "Runtime/Core/Services/ModuleInterfaces.h"

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
// The stand-in of an empty slot: every operation does nothing and answers a neutral value.
template <typename Interface>
class NullModuleInterface final : public Interface
{
public:
    constexpr NullModuleInterface() = default;
    bool IsModulePresent() const override { return false; }
};
} // namespace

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

// Constant-initialised, stand-in included, so a module publishing from a static initialiser, or a
// caller running before main, always finds a valid slot.
#define QUELT_DEFINE_MODULE_INTERFACE_SLOT(type) \
    namespace \
    { \
    constinit NullModuleInterface<type> s_Null##type; \
    constinit SeamSlot<type*> s_##type##Slot{&s_Null##type}; \
    } \
    type& Get##type() \
    { \
        return *s_##type##Slot.Get(); \
    } \
    void Set##type(type* moduleInterface) \
    { \
        s_##type##Slot.Set(moduleInterface); \
    }

QUELT_MODULE_INTERFACE_SLOTS(QUELT_DEFINE_MODULE_INTERFACE_SLOT)

#undef QUELT_DEFINE_MODULE_INTERFACE_SLOT
#undef QUELT_MODULE_INTERFACE_SLOTS
