#include <gtest/gtest.h>

#include "Runtime/Core/Services/ModuleInterfaces.h"

namespace
{
// The interfaces are only declared here, so any distinct address stands in for a module's object.
struct ModuleInterfaceSlotRow
{
    const char* name;
    const void* (*get)();
    void (*set)(void*);
};

#define QUELT_TEST_SLOT_ROW(type) \
    {#type, [] { return static_cast<const void*>(Get##type()); }, [](void* value) { Set##type(static_cast<type*>(value)); }}

const ModuleInterfaceSlotRow kModuleInterfaceSlotRows[] = {
    QUELT_TEST_SLOT_ROW(Physics2DModuleInterface),
    QUELT_TEST_SLOT_ROW(ClothModuleInterface),
    QUELT_TEST_SLOT_ROW(PhysicsModuleInterface),
    QUELT_TEST_SLOT_ROW(TextRenderingModuleInterface),
    QUELT_TEST_SLOT_ROW(ScreenCaptureModuleInterface),
    QUELT_TEST_SLOT_ROW(UnassignedModuleInterface),
    QUELT_TEST_SLOT_ROW(IMGUIModuleInterface),
    QUELT_TEST_SLOT_ROW(MultiplayerTransport),
    QUELT_TEST_SLOT_ROW(OcclusionCullingInterface),
    QUELT_TEST_SLOT_ROW(GIRuntimeManager),
    QUELT_TEST_SLOT_ROW(ParticleSystemModuleInterface),
    QUELT_TEST_SLOT_ROW(AudioModuleInterface),
    QUELT_TEST_SLOT_ROW(AnimationModuleInterface),
    QUELT_TEST_SLOT_ROW(VehiclesModuleInterface),
    QUELT_TEST_SLOT_ROW(VRDeviceInterface),
    QUELT_TEST_SLOT_ROW(PhysicsQueryInterface),
    QUELT_TEST_SLOT_ROW(ClusterInputInterface),
    QUELT_TEST_SLOT_ROW(VideoModuleInterface),
    QUELT_TEST_SLOT_ROW(UIModuleInterface),
    QUELT_TEST_SLOT_ROW(TerrainModuleInterface),
    QUELT_TEST_SLOT_ROW(AnimationSyncInterface),
    QUELT_TEST_SLOT_ROW(TerrainPhysicsModuleInterface),
};

#undef QUELT_TEST_SLOT_ROW
} // namespace

TEST(ModuleInterfaces, EverySlotIsEmptyWithoutItsModuleHoldsWhatIsPublishedAndIsEmptyAgainAfterCleanUp)
{
    constexpr int kSlotCount = sizeof(kModuleInterfaceSlotRows) / sizeof(kModuleInterfaceSlotRows[0]);
    static_assert(kSlotCount == 22);
    char objects[kSlotCount] = {};
    for (const ModuleInterfaceSlotRow& row : kModuleInterfaceSlotRows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.get(), nullptr);
    }
    // All published at once: a slot sharing storage with another would show the other's object.
    for (int i = 0; i < kSlotCount; ++i)
        kModuleInterfaceSlotRows[i].set(&objects[i]);
    for (int i = 0; i < kSlotCount; ++i)
    {
        SCOPED_TRACE(kModuleInterfaceSlotRows[i].name);
        EXPECT_EQ(kModuleInterfaceSlotRows[i].get(), &objects[i]);
    }
    for (const ModuleInterfaceSlotRow& row : kModuleInterfaceSlotRows)
        row.set(nullptr);
    for (const ModuleInterfaceSlotRow& row : kModuleInterfaceSlotRows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.get(), nullptr);
    }
}
