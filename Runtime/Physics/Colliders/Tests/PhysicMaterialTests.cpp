/*
 * Checks how a physic material passes its values on to the kit material behind it, how it takes
 * part as the manager's default, and how it is copied and loaded. Tests get their materials from
 * Make, which records them in a list that TearDown destroys; copies obtained elsewhere have to be
 * added to that list by the test. The kit's first material is state shared beyond one test, so the
 * test that reads it resets it first.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Physics/Colliders/PhysicMaterial.h"
#include "Runtime/Physics/Kit/KitMaterial.h"
#include "Runtime/Physics/Kit/KitPhysics.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Physics/Manager/PhysicsModule.h"
#include "Runtime/Physics/Manager/PhysicsScene.h"
#include "Runtime/Physics/Manager/Tests/PhysicsModuleTest.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"

namespace
{
// Stands in for stored data that knows a single field under its old spelling. StoreObject writes
// it out through Transfer, and the result is then read into a real PhysicMaterial.
struct OldMaterialLayout
{
    float bouncyness = 0.3f;
    // The same type name is given to ReadTypeChecked when this data is read back.
    static const char* GetTypeString() { return "PhysicMaterial"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(bouncyness, "bouncyness");
    }
};

class PhysicMaterialTest : public PhysicsModuleTest
{
protected:
    // The materials go before the base teardown, while the fixture's own set-up is still in place.
    void TearDown() override
    {
        for (PhysicMaterial* material : m_Made)
            DestroyObjectInstance(material);
        PhysicsModuleTest::TearDown();
    }
    // Each call makes a separate material and hands its destruction to TearDown, so a test must
    // not destroy the result itself.
    PhysicMaterial* Make(const char* name)
    {
        PhysicMaterial* material = static_cast<PhysicMaterial*>(CreateObjectOfType(PhysicMaterial::GetClassTypeRecord()));
        material->Reset();
        material->SetName(name);
        material->ApplyLoadedState(0);
        m_Made.push_back(material);
        return material;
    }

    // Each pointer may appear once only, as TearDown destroys every entry.
    std::vector<PhysicMaterial*> m_Made;
};

TEST_F(PhysicMaterialTest, SettersClampAndReportOutOfRangeValues)
{
    PhysicMaterial* material = Make("Ice");
    ASSERT_NE(material->GetKitMaterial(), nullptr);
    LogCapture capture;
    material->SetBounciness(1.5f);
    EXPECT_EQ(material->GetBounciness(), 1.0f);
    // The message quotes the rejected 1.5 with six decimals, not the 1.0 that was kept.
    EXPECT_EQ(capture.CountContaining("Physics material Ice cannot have bounciness = 1.500000"), 1u);
    material->SetBounciness(-0.1f);
    EXPECT_EQ(material->GetBounciness(), 0.0f);
    material->SetDynamicFriction(-2.0f);
    EXPECT_EQ(material->GetDynamicFriction(), 0.0f);
    // NaN compares false with everything, so a plain "less than zero" test would let it through.
    // It has to end as 0 with one message, and the kit material must hold the 0 as well.
    material->SetStaticFriction(NAN);
    EXPECT_EQ(material->GetStaticFriction(), 0.0f);
    EXPECT_EQ(capture.CountContaining("cannot have staticFriction"), 1u);
    EXPECT_EQ(material->GetKitMaterial()->GetStaticFriction(), 0.0f);
    material->SetDynamicFriction(0.25f);
    EXPECT_EQ(material->GetKitMaterial()->GetDynamicFriction(), 0.25f);
}

TEST_F(PhysicMaterialTest, CombineModesConvertBetweenTheScriptAndTheKitOrder)
{
    struct Case
    {
        int32_t script;
        int32_t stored;
    };
    // Modes 1 and 2 swap places between the two orders, while 0 and 3 stay put. Numbers outside 0
    // to 3 become 0. Since 7 follows 3 on the same material, a setter that merely ignored it would
    // leave 3 stored and fail.
    const Case cases[] = {{0, 0}, {1, 2}, {2, 1}, {3, 3}, {7, 0}, {-1, 0}};
    PhysicMaterial* material = Make("Rubber");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.script);
        material->SetFrictionCombine(c.script);
        EXPECT_EQ(material->GetStoredFrictionCombine(), c.stored);
        // Script 1 is stored as 2 and reads back as 1, whereas 7 is stored as 0 and reads back as
        // 0, not 7.
        EXPECT_EQ(material->GetFrictionCombine(), c.stored == 0 ? 0 : c.script);
        EXPECT_EQ(material->GetKitMaterial()->GetFrictionCombineMode(), c.stored);
    }
}

TEST_F(PhysicMaterialTest, OnlyTheDefaultMaterialsBouncinessReachesTheKitsFirstMaterial)
{
    // Another test may have left values in the kit's first material, and the expected 0.0 and 0.6
    // below depend on a known start.
    ResetKitDefaultMaterial();
    PhysicMaterial* material = Make("Floor");
    EXPECT_FALSE(material->IsDefaultMaterial());
    material->SetBounciness(0.5f);
    EXPECT_EQ(GetKitDefaultMaterial()->GetRestitution(), 0.0f);
    // Becoming the default passes on the bounciness set earlier, with no new call to
    // SetBounciness.
    m_Manager->SetDefaultMaterial(material->GetInstanceID());
    EXPECT_TRUE(material->IsDefaultMaterial());
    EXPECT_EQ(GetKitDefaultMaterial()->GetRestitution(), 0.5f);
    // Its dynamic friction stays its own; its bounciness reaches the kit's first material.
    material->SetDynamicFriction(0.1f);
    EXPECT_EQ(GetKitDefaultMaterial()->GetDynamicFriction(), 0.6f);
    material->SetBounciness(0.7f);
    EXPECT_FLOAT_EQ(GetKitDefaultMaterial()->GetRestitution(), 0.7f);
    // Id 0 leaves no default, and the 0.7 taken from the material is withdrawn again.
    m_Manager->SetDefaultMaterial(0);
    EXPECT_EQ(GetKitDefaultMaterial()->GetRestitution(), 0.0f);
}

TEST_F(PhysicMaterialTest, AColliderGetsOneInstanceCopyOfASharedMaterial)
{
    PhysicMaterial* shared = Make("Metal");
    shared->SetBounciness(0.4f);
    PhysicMaterial* copy = GetInstantiatedPhysicMaterial(shared, 1234);
    // The caller owns the copy, so it is listed for TearDown.
    m_Made.push_back(copy);
    ASSERT_NE(copy, shared);
    EXPECT_EQ(std::string(copy->GetName()), "Metal (Instance)");
    EXPECT_EQ(copy->GetBounciness(), 0.4f);
    EXPECT_NE(copy->GetKitMaterial(), nullptr);
    // Asking again with the copy and the same number returns that copy, not a copy of it. It is
    // not listed a second time, as that would destroy it twice.
    EXPECT_EQ(GetInstantiatedPhysicMaterial(copy, 1234), copy);
    // Without a source material the call still gives a usable one, named and filled from the
    // defaults.
    PhysicMaterial* fresh = GetInstantiatedPhysicMaterial(nullptr, 99);
    m_Made.push_back(fresh);
    EXPECT_EQ(std::string(fresh->GetName()), "Default (Instance)");
    EXPECT_EQ(fresh->GetDynamicFriction(), 0.6f);
}

TEST_F(PhysicMaterialTest, OldDataWithBouncynessLoads)
{
    OldMaterialLayout old;
    StoredObject stored = StoreObject(old);
    PhysicMaterial* material = Make("Old");
    // The stored field and the material's field differ in spelling, so 0.3 arrives only if the
    // rename registry passed here links the two.
    ReadTypeChecked(stored.tree, stored.bytes, *material, 0, GetFieldRenameRegistry(), "PhysicMaterial");
    EXPECT_FLOAT_EQ(material->GetBounciness(), 0.3f);
}
} // namespace
