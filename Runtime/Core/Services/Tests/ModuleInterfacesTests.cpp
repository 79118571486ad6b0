/*
 * Checks the module slots through one table, whose rows hide each slot's own getter, setter and
 * module object behind plain function pointers so that a single test can walk slots of different
 * interfaces. The test notes which object each slot answers while empty, fills all the slots,
 * compares addresses, empties them and expects the noted objects again. The slots outlive the
 * test, so it needs them empty at its start and leaves them empty at its end.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"

namespace
{
// What a module publishes: its own object of the slot's interface.
template <typename Interface>
class PublishedTestModule final : public Interface
{
public:
    bool IsModulePresent() const override { return true; }
};

// One row per slot: its name, the interface its getter answers and a module object to publish.
struct ModuleInterfaceSlotRow
{
    const char* name;
    const ModuleInterface& (*get)();
    void (*publish)();
    void (*unpublish)();
    const ModuleInterface& (*published)();
};

// The type name is pasted behind Get and Set, so a row compiles only if both functions exist under
// exactly that name. The lambdas capture nothing, which is what lets them convert to the row's
// function pointers.
#define QUELT_TEST_SLOT_ROW(type)                                                       \
    {                                                                                   \
        #type, []() -> const ModuleInterface& { return Get##type(); },                  \
            []() { Set##type(&PublishedModuleOf<type>()); }, []() { Set##type(nullptr); }, \
            []() -> const ModuleInterface& { return PublishedModuleOf<type>(); }        \
    }

template <typename Interface>
PublishedTestModule<Interface>& PublishedModuleOf()
{
    // One object per interface, built on first use: publish() and published() must yield the same
    // address for the comparison by address to hold, and the object must outlive its stay in the
    // slot.
    static PublishedTestModule<Interface> s_Module;
    return s_Module;
}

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

TEST(ModuleInterfaces, AnEmptySlotAnswersItsStandInAPublishedModuleIsReturnedAndUnpublishingRestoresTheStandIn)
{
    constexpr int kSlotCount = sizeof(kModuleInterfaceSlotRows) / sizeof(kModuleInterfaceSlotRows[0]);
    // Adding or dropping a row has to change this number too, so a slot cannot leave the table
    // unnoticed.
    static_assert(kSlotCount == 22);
    const ModuleInterface* standIns[kSlotCount] = {};
    for (int i = 0; i < kSlotCount; ++i)
    {
        const ModuleInterfaceSlotRow& row = kModuleInterfaceSlotRows[i];
        SCOPED_TRACE(row.name);
        // The address is kept because the last loop asks for this very object again, not merely
        // for one that reports no module.
        standIns[i] = &row.get();
        EXPECT_FALSE(row.get().IsModulePresent());
        EXPECT_NE(standIns[i], &row.published());
    }
    // All published at once: a slot sharing storage with another would show the other's object.
    for (const ModuleInterfaceSlotRow& row : kModuleInterfaceSlotRows)
        row.publish();
    for (const ModuleInterfaceSlotRow& row : kModuleInterfaceSlotRows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(&row.get(), &row.published());
        EXPECT_TRUE(row.get().IsModulePresent());
    }
    for (const ModuleInterfaceSlotRow& row : kModuleInterfaceSlotRows)
        row.unpublish();
    for (int i = 0; i < kSlotCount; ++i)
    {
        const ModuleInterfaceSlotRow& row = kModuleInterfaceSlotRows[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(&row.get(), standIns[i]);
        EXPECT_FALSE(row.get().IsModulePresent());
    }
}
