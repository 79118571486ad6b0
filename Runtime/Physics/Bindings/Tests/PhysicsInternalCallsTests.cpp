// The physics module's internal calls: the names the module's script-binding entry registers, in
// their fixed order, and the module's managed-class table on the test runtime, looked up again
// when the module tables are rebuilt.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Physics/Bindings/PhysicsInternalCalls.h"
#include "Runtime/Physics/Bindings/PhysicsScriptingClasses.h"
#include "Runtime/Physics/Manager/PhysicsModule.h"
#include "Runtime/Physics/Manager/Tests/PhysicsScriptTest.h"

namespace
{
std::vector<std::string>& Captured()
{
    static std::vector<std::string> names;
    return names;
}

void CaptureName(const char* fullName, const void* function)
{
    Captured().push_back(function != nullptr ? fullName : std::string("(no function) ") + fullName);
}

std::vector<std::string> NamesRegisteredBy(void (*registrar)())
{
    Captured().clear();
    InternalCallSinkScope scope(&CaptureName);
    registrar();
    return Captured();
}

// The Physics class's members in registration order: settings, ignore rules, queries.
const std::vector<std::string> kPhysicsMembers = {"INTERNAL_get_gravity", "INTERNAL_set_gravity", "get_defaultContactOffset",
    "set_defaultContactOffset", "get_bounceThreshold", "set_bounceThreshold", "get_sleepThreshold", "set_sleepThreshold",
    "get_defaultSolverIterations", "set_defaultSolverIterations", "get_defaultSolverVelocityIterations",
    "set_defaultSolverVelocityIterations", "get_queriesHitTriggers", "set_queriesHitTriggers", "get_queriesHitBackfaces",
    "set_queriesHitBackfaces", "get_autoSimulation", "set_autoSimulation", "get_autoSyncTransforms", "set_autoSyncTransforms",
    "SyncTransforms", "Simulate", "get_sleepVelocity", "get_sleepAngularVelocity", "set_sleepVelocity", "set_sleepAngularVelocity",
    "get_minPenetrationForPenalty", "set_minPenetrationForPenalty", "get_maxAngularVelocity", "set_maxAngularVelocity",
    "get_penetrationPenaltyForce", "set_penetrationPenaltyForce", "IgnoreCollision", "IgnoreLayerCollision",
    "GetIgnoreLayerCollision", "INTERNAL_CALL_Internal_Raycast", "INTERNAL_CALL_Internal_RaycastTest", "INTERNAL_CALL_RaycastAll",
    "INTERNAL_CALL_RaycastNonAlloc", "INTERNAL_CALL_Internal_CapsuleCast", "INTERNAL_CALL_CapsuleCastAll",
    "INTERNAL_CALL_CapsuleCastNonAlloc", "INTERNAL_CALL_Internal_BoxCast", "INTERNAL_CALL_BoxCastAll", "INTERNAL_CALL_BoxCastNonAlloc",
    "INTERNAL_CALL_OverlapSphere", "INTERNAL_CALL_OverlapBox", "INTERNAL_CALL_OverlapCapsule", "INTERNAL_CALL_OverlapSphereNonAlloc",
    "INTERNAL_CALL_OverlapBoxNonAlloc", "INTERNAL_CALL_OverlapCapsuleNonAlloc", "INTERNAL_CALL_CheckSphere", "INTERNAL_CALL_CheckBox",
    "INTERNAL_CALL_CheckCapsule", "INTERNAL_CALL_ClosestPoint", "INTERNAL_CALL_ComputePenetration"};

std::vector<std::string> PhysicsFamilyNames()
{
    std::vector<std::string> names;
    for (const std::string& member : kPhysicsMembers)
        names.push_back("QueltEngine.Physics::" + member);
    names.push_back("QueltEngine.RaycastHit::INTERNAL_CALL_CalculateRaycastTexCoord");
    names.push_back("QueltEngine.ContactPoint::ColliderFromInstanceId");
    return names;
}

TEST(PhysicsInternalCalls, ThePhysicsFamilyComesFirstInItsOrderWithAFunctionEach)
{
    ASSERT_EQ(kPhysicsMembers.size(), 56u);
    const std::vector<std::string> names = NamesRegisteredBy(&RegisterPhysicsInternalCalls);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "QueltEngine.Physics::INTERNAL_get_gravity");
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size()) << "a name registered twice";
    const std::vector<std::string> family = PhysicsFamilyNames();
    ASSERT_GE(names.size(), family.size());
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(family.size())), family);
}

TEST(PhysicsInternalCalls, TheModulesScriptBindingEntryRegistersThem)
{
    EXPECT_EQ(NamesRegisteredBy(&RegisterPhysicsScriptBindings), NamesRegisteredBy(&RegisterPhysicsInternalCalls));
}

using PhysicsScriptingClassesTest = PhysicsScriptTest;

std::vector<const void*> Entries(const PhysicsScriptingClasses& table)
{
    return {table.boxCollider, table.capsuleCollider, table.collider, table.collision, table.contactPoint,
        table.controllerColliderHit, table.meshCollider, table.raycast, table.raycastAll, table.raycastHit, table.sphereCollider};
}

TEST_F(PhysicsScriptingClassesTest, FindsAllElevenEntriesAndLooksThemUpAgainAfterARebuild)
{
    const std::vector<const void*> first = Entries(GetPhysicsScriptingClasses());
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_NE(first[i], nullptr) << "entry " << i;
    ASSERT_TRUE(HasPhysicsScriptingClasses());

    // A domain reload clears the module tables, then fills them from the new assemblies.
    ClearCommonScriptingClasses();
    EXPECT_FALSE(HasPhysicsScriptingClasses());
    FillCommonScriptingClasses();
    ASSERT_TRUE(HasPhysicsScriptingClasses());
    EXPECT_EQ(Entries(GetPhysicsScriptingClasses()), first);
}

TEST_F(PhysicsScriptingClassesTest, TheManagedHitHasTheNativeHitsLayout)
{
    // The bindings copy the native hit's first 40 bytes and store the collider reference after them.
    ScriptingClassPtr hit = GetPhysicsScriptingClasses().raycastHit;
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(GetScriptingArrayElementSize(hit), 48);
    ScriptingFieldPtr collider = GetScriptingClassFieldByName(hit, "m_Collider");
    ASSERT_NE(collider, nullptr);
    ScriptingFieldPtr point = GetScriptingClassFieldByName(hit, "m_Point");
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(GetScriptingFieldOffset(collider) - GetScriptingFieldOffset(point), 40);
}
} // namespace
