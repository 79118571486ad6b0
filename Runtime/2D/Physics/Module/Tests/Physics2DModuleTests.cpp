// The 2D physics module's start-up: its registration slot, the 29 classes in their fixed order with
// the abstract five refusing instantiation, the manager's creation and shutdown with the physics
// query slot, and the settings' class callbacks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/2D/Physics/Manager/Physics2DManager.h"
#include "Runtime/2D/Physics/Module/Physics2DModule.h"
#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"

namespace
{
// One row of the expected table, written out by hand rather than taken from the module, so that an
// unintended change to the module's own table shows up as a difference.
struct ExpectedClass
{
    PersistentTypeID id;
    const char* name;
    const char* base;
    bool isAbstract;
};

// The registration order of the module, with each class's base.
const ExpectedClass kExpectedClasses[] = {
    {19, "Physics2DSettings", "GlobalGameManager", false},
    {50, "Rigidbody2D", "Component", false},
    {62, "PhysicsMaterial2D", "NamedObject", false},
    {53, "Collider2D", "Behaviour", true},
    {58, "CircleCollider2D", "Collider2D", false},
    {70, "CapsuleCollider2D", "Collider2D", false},
    {60, "PolygonCollider2D", "Collider2D", false},
    {61, "BoxCollider2D", "Collider2D", false},
    {68, "EdgeCollider2D", "Collider2D", false},
    {66, "CompositeCollider2D", "Collider2D", false},
    {230, "Joint2D", "Behaviour", true},
    {229, "AnchoredJoint2D", "Joint2D", true},
    {232, "DistanceJoint2D", "AnchoredJoint2D", false},
    {256, "FrictionJoint2D", "AnchoredJoint2D", false},
    {233, "HingeJoint2D", "AnchoredJoint2D", false},
    {254, "RelativeJoint2D", "Joint2D", false},
    {234, "SliderJoint2D", "AnchoredJoint2D", false},
    {231, "SpringJoint2D", "AnchoredJoint2D", false},
    {257, "TargetJoint2D", "Joint2D", false},
    {255, "FixedJoint2D", "AnchoredJoint2D", false},
    {235, "WheelJoint2D", "AnchoredJoint2D", false},
    {246, "PhysicsUpdateBehaviour2D", "Behaviour", true},
    {247, "ConstantForce2D", "PhysicsUpdateBehaviour2D", false},
    {248, "Effector2D", "Behaviour", true},
    {249, "AreaEffector2D", "Effector2D", false},
    {253, "BuoyancyEffector2D", "Effector2D", false},
    {250, "PointEffector2D", "Effector2D", false},
    {251, "PlatformEffector2D", "Effector2D", false},
    {252, "SurfaceEffector2D", "Effector2D", false},
};

// The concrete classes; the abstract rest refuse instantiation.
const PersistentTypeID kBuiltClasses[] = {19, 50, 62, 58, 70, 60, 61, 68, 66, 232, 256, 233, 254, 234, 231, 257, 255, 235,
    247, 249, 253, 250, 251, 252};

// Walks the module's table and the expected one in step, then looks each ID up in the type
// registry to check name, base and abstractness. Of the 29 classes 24 are concrete; the other five
// must be known to the registry and still yield no object.
TEST(Physics2DModule, RegistersTheTwentyNineClassesInOrderAndTheAbstractFiveRefuseInstantiation)
{
    EXPECT_EQ(GetModuleRegistrationHook(kModuleSlotPhysics2D), &RegisterPhysics2DModule);
    TypeRegistry& registry = EnsureAllClassesRegistered();
    size_t count = 0;
    const Physics2DClassRow* rows = GetPhysics2DClassTable(count);
    // Ends the test on a mismatch, because the loop uses one index for both arrays.
    ASSERT_EQ(count, std::size(kExpectedClasses));
    for (size_t i = 0; i < count; ++i)
    {
        const ExpectedClass& expected = kExpectedClasses[i];
        SCOPED_TRACE(expected.name);
        // This is the check on the order: the registry look-ups below go by ID and would pass for
        // swapped rows too.
        EXPECT_EQ(rows[i].id, expected.id);
        const TypeRecord* type = registry.FindTypeByPersistentID(expected.id);
        ASSERT_NE(type, nullptr);
        EXPECT_STREQ(type->className, expected.name);
        EXPECT_STREQ(type->classNamespace, "");
        ASSERT_NE(type->base, nullptr);
        EXPECT_STREQ(type->base->className, expected.base);
        EXPECT_EQ(type->isAbstract, expected.isAbstract);
        const bool built = std::find(std::begin(kBuiltClasses), std::end(kBuiltClasses), expected.id) !=
            std::end(kBuiltClasses);
        // Creatability is compared with a separate list of IDs, so isAbstract and IsCreatableType
        // are checked independently of each other.
        EXPECT_EQ(IsCreatableType(type), built);
        if (expected.isAbstract)
        {
            // Tries both ways to an object: the class's own factory, called directly, and the
            // general creation function.
            EXPECT_EQ(type->factory(kMemPhysics2D, kCreateObjectDefault), nullptr);
            EXPECT_EQ(CreateObjectOfType(type), nullptr);
        }
    }
}

// A module that already holds the query slot, as the 3D physics module does once it starts.
class PresentQueryModule final : public PhysicsQueryInterface
{
public:
    bool IsModulePresent() const override { return true; }
};

// Runs the whole life of the module twice, first with an empty query slot and then with a slot
// another module holds. Each pass has to leave the global state as it found it.
TEST(Physics2DModule, CreationPublishesTheManagerAndTheQueryObjectOnlyIntoAnEmptySlot)
{
    // Baseline for the leak check at the end of each pass.
    const size_t before = GetMemoryManager().GetLiveBytes(kMemPhysics2D);
    for (const bool slotTaken : {false, true})
    {
        SCOPED_TRACE(slotTaken);
        PresentQueryModule other;
        // Must happen before the creation, which looks at the slot once to decide whether to
        // publish.
        if (slotTaken)
            SetPhysicsQueryInterface(&other);
        CreatePhysics2DModule();
        ASSERT_NE(GetPhysics2DManager(), nullptr);
        EXPECT_EQ(&GetPhysics2DModuleInterface(), GetPhysics2DManager());
        EXPECT_EQ(GetPhysics2DManager()->GetWorld(), nullptr) << "the settings' class makes the world";
        EXPECT_GT(GetMemoryManager().GetLiveBytes(kMemPhysics2D), before);
        // One comparison serves both passes: the slot holds the other object exactly when it was
        // taken beforehand.
        EXPECT_EQ(&GetPhysicsQueryInterface() == &other, slotTaken);
        EXPECT_FALSE(GetPhysicsQueryInterface().HasPhysics2D()) << "no world answers a 2D ray yet";

        InitializePhysics2DSettingsAndWorld();
        EXPECT_NE(GetPhysics2DManager()->GetWorld(), nullptr);
        // With the empty slot the module's object answers true, and true != false holds. With the
        // taken slot the other object answers false, and false != true holds.
        EXPECT_TRUE(GetPhysicsQueryInterface().HasPhysics2D() != slotTaken);
        EXPECT_EQ(GetPlayerLoopSlots().entries[kPlayerLoopEntryPhysics2DFixedUpdate], &Physics2DFixedUpdate);
        // The world is cleaned up while the manager still exists, as
        // CleanupPhysics2DSettingsAndWorld reaches the world through it.
        CleanupPhysics2DSettingsAndWorld();
        EXPECT_EQ(GetPhysics2DManager()->GetWorld(), nullptr);
        EXPECT_EQ(GetPlayerLoopSlots().entries[kPlayerLoopEntryPhysics2DFixedUpdate], nullptr);

        DestroyPhysics2DModule();
        EXPECT_EQ(GetPhysics2DManager(), nullptr);
        // With no manager installed the interface getter still returns an object that can be
        // asked, one that reports no module.
        EXPECT_FALSE(GetPhysics2DModuleInterface().IsModulePresent());
        EXPECT_EQ(&GetPhysicsQueryInterface() == &other, slotTaken) << "another module's object stays";
        EXPECT_EQ(GetMemoryManager().GetLiveBytes(kMemPhysics2D), before);
        // The other object is local to this pass, so leaving its address in the slot would make it
        // dangle once the pass ends.
        SetPhysicsQueryInterface(nullptr);
    }
}
} // namespace
