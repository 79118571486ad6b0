// The physics module's internal calls: the names the module's script-binding entry registers, in
// their fixed order, the wheel family the vehicles module registers, and the module's managed-class
// table on the test runtime, looked up again when the module tables are rebuilt.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Physics/Bindings/PhysicsInternalCalls.h"
#include "Runtime/Physics/Bindings/PhysicsScriptingClasses.h"
#include "Runtime/Physics/Bindings/WheelColliderBindings.h"
#include "Runtime/Physics/Manager/PhysicsModule.h"
#include "Runtime/Physics/Manager/Tests/PhysicsScriptTest.h"
#include "Runtime/Physics/Vehicles/VehiclesModule.h"

namespace
{
// The registrar's names in order, one without a function marked so that a comparison shows it.
std::vector<std::string> NamesRegisteredBy(void (*registrar)())
{
    // Capture order is kept, since the tests compare whole vectors and a name in the wrong place
    // must fail. A registration with a null function becomes "(no function) " plus its name, for
    // example "(no function) QueltEngine.Physics::Simulate", which equals no expected name and so
    // fails with the name in the message.
    std::vector<std::string> names;
    for (const CapturedRegistration& registration : CaptureRegistrations(registrar))
        names.push_back(registration.function != nullptr ? registration.name : "(no function) " + registration.name);
    return names;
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

// Rigidbody's members in registration order: mass and drag, motion, flags, the kit's values, the
// obsolete members, the mass distribution, the pose, forces, queries and sleep.
const std::vector<std::string> kRigidbodyMembers = {"get_mass", "set_mass", "INTERNAL_CALL_SetDensity", "get_drag", "set_drag",
    "get_angularDrag", "set_angularDrag", "INTERNAL_get_velocity", "INTERNAL_set_velocity", "INTERNAL_get_angularVelocity",
    "INTERNAL_set_angularVelocity", "get_useGravity", "set_useGravity", "get_isKinematic", "set_isKinematic", "get_freezeRotation",
    "set_freezeRotation", "get_constraints", "set_constraints", "get_collisionDetectionMode", "set_collisionDetectionMode",
    "get_interpolation", "set_interpolation", "get_detectCollisions", "set_detectCollisions", "get_maxDepenetrationVelocity",
    "set_maxDepenetrationVelocity", "get_maxAngularVelocity", "set_maxAngularVelocity", "get_sleepThreshold", "set_sleepThreshold",
    "get_solverIterations", "set_solverIterations", "get_solverVelocityIterations", "set_solverVelocityIterations",
    "get_sleepVelocity", "get_sleepAngularVelocity", "set_sleepVelocity", "set_sleepAngularVelocity", "get_useConeFriction",
    "set_useConeFriction", "INTERNAL_get_centerOfMass", "INTERNAL_set_centerOfMass", "INTERNAL_get_worldCenterOfMass",
    "INTERNAL_get_inertiaTensor", "INTERNAL_set_inertiaTensor", "INTERNAL_get_inertiaTensorRotation",
    "INTERNAL_set_inertiaTensorRotation", "INTERNAL_CALL_ResetCenterOfMass", "INTERNAL_CALL_ResetInertiaTensor",
    "INTERNAL_get_position", "INTERNAL_set_position", "INTERNAL_get_rotation", "INTERNAL_set_rotation", "INTERNAL_CALL_MovePosition",
    "INTERNAL_CALL_MoveRotation", "INTERNAL_CALL_AddForce", "INTERNAL_CALL_AddRelativeForce", "INTERNAL_CALL_AddTorque",
    "INTERNAL_CALL_AddRelativeTorque", "INTERNAL_CALL_AddForceAtPosition", "INTERNAL_CALL_AddExplosionForce",
    "INTERNAL_CALL_ClosestPointOnBounds", "INTERNAL_CALL_GetPointVelocity", "INTERNAL_CALL_GetRelativePointVelocity",
    "INTERNAL_CALL_Sleep", "INTERNAL_CALL_IsSleeping", "INTERNAL_CALL_WakeUp", "INTERNAL_CALL_SweepTest", "INTERNAL_CALL_SweepTestAll"};

// Four properties as pairs, getter before setter, 8 names. FamilyNames puts them straight after
// Rigidbody's 70.
const std::vector<std::string> kConstantForceMembers = {"INTERNAL_get_force", "INTERNAL_set_force", "INTERNAL_get_relativeForce",
    "INTERNAL_set_relativeForce", "INTERNAL_get_torque", "INTERNAL_set_torque", "INTERNAL_get_relativeTorque",
    "INTERNAL_set_relativeTorque"};

// The colliders' members in registration order: the base class's, then each kind's.
const std::vector<std::string> kColliderMembers = {"get_enabled", "set_enabled", "get_isTrigger", "set_isTrigger",
    "get_attachedRigidbody", "INTERNAL_get_bounds", "get_contactOffset", "set_contactOffset", "get_sharedMaterial",
    "set_sharedMaterial", "set_material", "get_material", "INTERNAL_CALL_ClosestPointOnBounds", "INTERNAL_CALL_ClosestPoint",
    "INTERNAL_CALL_Internal_Raycast"};
// The names are bare members. INTERNAL_get_center also appears for the sphere, the capsule and the
// character controller, so a name is unique only once FamilyNames has put the class in front.
const std::vector<std::string> kBoxColliderMembers = {"INTERNAL_get_center", "INTERNAL_set_center", "INTERNAL_get_size",
    "INTERNAL_set_size"};
// The centre comes before the radius here but last in the capsule's list. The lists follow the
// registrars, so sorting or aligning them would break the comparison.
const std::vector<std::string> kSphereColliderMembers = {"INTERNAL_get_center", "INTERNAL_set_center", "get_radius", "set_radius"};
const std::vector<std::string> kCapsuleColliderMembers = {"get_radius", "set_radius", "get_height", "set_height", "get_direction",
    "set_direction", "INTERNAL_get_center", "INTERNAL_set_center"};
// Four pairs, the last 8 names of the collider kinds. The character controller and the material
// follow in kColliderFamilies and count towards the same 77.
const std::vector<std::string> kMeshColliderMembers = {"get_sharedMesh", "set_sharedMesh", "get_convex", "set_convex",
    "get_inflateMesh", "set_inflateMesh", "get_skinWidth", "set_skinWidth"};

// CharacterController's members in registration order: the moves and what they found, then the
// settings.
const std::vector<std::string> kCharacterControllerMembers = {"INTERNAL_CALL_Move", "INTERNAL_CALL_SimpleMove", "get_isGrounded",
    "get_collisionFlags", "INTERNAL_get_velocity", "get_radius", "set_radius", "get_height", "set_height", "INTERNAL_get_center",
    "INTERNAL_set_center", "get_slopeLimit", "set_slopeLimit", "get_stepOffset", "set_stepOffset", "get_skinWidth", "set_skinWidth",
    "get_minMoveDistance", "set_minMoveDistance", "get_detectCollisions", "set_detectCollisions", "get_enableOverlapRecovery",
    "set_enableOverlapRecovery"};

// PhysicMaterial's members in registration order: construction, the properties, the obsolete ones.
const std::vector<std::string> kPhysicMaterialMembers = {"Internal_CreateDynamicsMaterial", "get_dynamicFriction",
    "set_dynamicFriction", "get_staticFriction", "set_staticFriction", "get_bounciness", "set_bounciness", "get_frictionCombine",
    "set_frictionCombine", "get_bounceCombine", "set_bounceCombine", "get_dynamicFriction2", "set_dynamicFriction2",
    "get_staticFriction2", "set_staticFriction2"};

// The joints' members in registration order: the base Joint's, then each kind's.
const std::vector<std::string> kJointMembers = {"get_connectedBody", "set_connectedBody", "INTERNAL_get_axis", "INTERNAL_set_axis",
    "INTERNAL_get_anchor", "INTERNAL_set_anchor", "INTERNAL_get_connectedAnchor", "INTERNAL_set_connectedAnchor",
    "get_autoConfigureConnectedAnchor", "set_autoConfigureConnectedAnchor", "get_breakForce", "set_breakForce", "get_breakTorque",
    "set_breakTorque", "get_enableCollision", "set_enableCollision", "get_enablePreprocessing", "set_enablePreprocessing",
    "get_massScale", "set_massScale", "get_connectedMassScale", "set_connectedMassScale", "INTERNAL_get_currentForce",
    "INTERNAL_get_currentTorque"};
// Five pairs, 10 names. Members taken from the base joint, such as the anchors and the break
// force, stand only in kJointMembers.
const std::vector<std::string> kSpringJointMembers = {"get_spring", "set_spring", "get_damper", "set_damper", "get_minDistance",
    "set_minDistance", "get_maxDistance", "set_maxDistance", "get_tolerance", "set_tolerance"};
// Six pairs and then two getters without a setter, get_angle and get_velocity, which makes 14
// names rather than 16.
const std::vector<std::string> kHingeJointMembers = {"INTERNAL_get_motor", "INTERNAL_set_motor", "INTERNAL_get_limits",
    "INTERNAL_set_limits", "INTERNAL_get_spring", "INTERNAL_set_spring", "get_useMotor", "set_useMotor", "get_useLimits",
    "set_useLimits", "get_useSpring", "set_useSpring", "get_angle", "get_velocity"};
// Ten pairs, 20 names. The projection distance and angle come back in the configurable joint's
// list under the same member names; the class prefix keeps them apart.
const std::vector<std::string> kCharacterJointMembers = {"INTERNAL_get_swingAxis", "INTERNAL_set_swingAxis",
    "INTERNAL_get_twistLimitSpring", "INTERNAL_set_twistLimitSpring", "INTERNAL_get_swingLimitSpring",
    "INTERNAL_set_swingLimitSpring", "INTERNAL_get_lowTwistLimit", "INTERNAL_set_lowTwistLimit", "INTERNAL_get_highTwistLimit",
    "INTERNAL_set_highTwistLimit", "INTERNAL_get_swing1Limit", "INTERNAL_set_swing1Limit", "INTERNAL_get_swing2Limit",
    "INTERNAL_set_swing2Limit", "get_enableProjection", "set_enableProjection", "get_projectionDistance", "set_projectionDistance",
    "get_projectionAngle", "set_projectionAngle"};
// The longest joint list: 31 pairs, 62 names. With 24 for Joint, 10 for SpringJoint, 14 for
// HingeJoint and 20 for CharacterJoint it brings the joints to 130.
const std::vector<std::string> kConfigurableJointMembers = {"INTERNAL_get_secondaryAxis", "INTERNAL_set_secondaryAxis",
    "get_xMotion", "set_xMotion", "get_yMotion", "set_yMotion", "get_zMotion", "set_zMotion", "get_angularXMotion",
    "set_angularXMotion", "get_angularYMotion", "set_angularYMotion", "get_angularZMotion", "set_angularZMotion",
    "INTERNAL_get_linearLimitSpring", "INTERNAL_set_linearLimitSpring", "INTERNAL_get_angularXLimitSpring",
    "INTERNAL_set_angularXLimitSpring", "INTERNAL_get_angularYZLimitSpring", "INTERNAL_set_angularYZLimitSpring",
    "INTERNAL_get_linearLimit", "INTERNAL_set_linearLimit", "INTERNAL_get_lowAngularXLimit", "INTERNAL_set_lowAngularXLimit",
    "INTERNAL_get_highAngularXLimit", "INTERNAL_set_highAngularXLimit", "INTERNAL_get_angularYLimit", "INTERNAL_set_angularYLimit",
    "INTERNAL_get_angularZLimit", "INTERNAL_set_angularZLimit", "INTERNAL_get_targetPosition", "INTERNAL_set_targetPosition",
    "INTERNAL_get_targetVelocity", "INTERNAL_set_targetVelocity", "INTERNAL_get_targetAngularVelocity",
    "INTERNAL_set_targetAngularVelocity", "INTERNAL_get_targetRotation", "INTERNAL_set_targetRotation", "INTERNAL_get_xDrive",
    "INTERNAL_set_xDrive", "INTERNAL_get_yDrive", "INTERNAL_set_yDrive", "INTERNAL_get_zDrive", "INTERNAL_set_zDrive",
    "INTERNAL_get_angularXDrive", "INTERNAL_set_angularXDrive", "INTERNAL_get_angularYZDrive", "INTERNAL_set_angularYZDrive",
    "INTERNAL_get_slerpDrive", "INTERNAL_set_slerpDrive", "get_rotationDriveMode", "set_rotationDriveMode", "get_projectionMode",
    "set_projectionMode", "get_projectionDistance", "set_projectionDistance", "get_projectionAngle", "set_projectionAngle",
    "get_configuredInWorldSpace", "set_configuredInWorldSpace", "get_swapBodies", "set_swapBodies"};

// Pairs a managed class with its member list, so that colliders and joints can be counted and
// spelled out by one loop each instead of one loop per class. The order of the entries in a table
// is the order the registrar is expected to follow.
struct ClassMembers
{
    // The class name alone; FamilyNames adds "QueltEngine." before it and "::" after it.
    const char* managedClass;
    // Not owned and never null: it points at one of the lists above, which live as long as the
    // program. MemberCount and FamilyNames dereference it without a check, so a new entry must
    // name a list.
    const std::vector<std::string>* members;
};

// The collider, controller and material families, in their order, 77 names in all.
const ClassMembers kColliderFamilies[] = {{"Collider", &kColliderMembers}, {"BoxCollider", &kBoxColliderMembers},
    {"SphereCollider", &kSphereColliderMembers}, {"CapsuleCollider", &kCapsuleColliderMembers},
    {"MeshCollider", &kMeshColliderMembers}, {"CharacterController", &kCharacterControllerMembers},
    {"PhysicMaterial", &kPhysicMaterialMembers}};

// The joint families, in their order, 130 names in all.
const ClassMembers kJointFamilies[] = {{"Joint", &kJointMembers}, {"SpringJoint", &kSpringJointMembers},
    {"HingeJoint", &kHingeJointMembers}, {"CharacterJoint", &kCharacterJointMembers},
    {"ConfigurableJoint", &kConfigurableJointMembers}};

// Takes the table by reference to an array so that N is deduced and the seven collider entries and
// the five joint entries both fit. For the colliders the sum is 15 + 4 + 4 + 8 + 8 + 23 + 15 = 77.
// A class added to a table is counted without a change here, but the number the test pins must
// then change too.
template<size_t N>
size_t MemberCount(const ClassMembers (&families)[N])
{
    size_t count = 0;
    for (const ClassMembers& family : families)
        count += family.members->size();
    return count;
}

// Every family in its order: Physics with RaycastHit and ContactPoint, then Rigidbody with
// ConstantForce, the colliders, the controller and the material, then the joints.
std::vector<std::string> FamilyNames()
{
    // The expected list is built in the order of registration, not grouped for reading: 56 + 1 + 1
    // + 70 + 8 + 77 + 130 = 343 names. Moving a block here means the registrar must run its
    // families in that new order as well.
    std::vector<std::string> names;
    for (const std::string& member : kPhysicsMembers)
        names.push_back("QueltEngine.Physics::" + member);
    // RaycastHit and ContactPoint have one internal call each, so their full names are written out
    // here. They stand between Physics and Rigidbody and belong to none of the counts pinned per
    // list, only to the total of 343.
    names.push_back("QueltEngine.RaycastHit::INTERNAL_CALL_CalculateRaycastTexCoord");
    names.push_back("QueltEngine.ContactPoint::ColliderFromInstanceId");
    for (const std::string& member : kRigidbodyMembers)
        names.push_back("QueltEngine.Rigidbody::" + member);
    for (const std::string& member : kConstantForceMembers)
        names.push_back("QueltEngine.ConstantForce::" + member);
    // A generic lambda, because the two tables are arrays of different lengths and so of different
    // types. Taking them by reference keeps the array type, which the range-for needs; passed by
    // value they would decay to pointers.
    auto addFamilies = [&names](const auto& families) {
        for (const ClassMembers& family : families)
            for (const std::string& member : *family.members)
                names.push_back(std::string("QueltEngine.") + family.managedClass + "::" + member);
    };
    // Colliders before joints. Swapping these two calls would leave the total at 343 and still
    // fail the vector comparison.
    addFamilies(kColliderFamilies);
    addFamilies(kJointFamilies);
    return names;
}

// Pins the registrar's output by count, uniqueness and exact order. Adding an internal call takes
// three edits: the name at its place in its list, the count of that list or table, and the total.
TEST(PhysicsInternalCalls, All343ComeInTheirFamiliesOrderPhysicsFirstWithAFunctionEach)
{
    // The expected lists are checked before the registrar runs, so a name dropped from or doubled
    // in a list shows up as a wrong count for that list instead of as a difference somewhere in
    // 343 strings.
    ASSERT_EQ(kPhysicsMembers.size(), 56u);
    ASSERT_EQ(kRigidbodyMembers.size(), 70u);
    ASSERT_EQ(kConstantForceMembers.size(), 8u);
    ASSERT_EQ(MemberCount(kColliderFamilies), 77u);
    ASSERT_EQ(MemberCount(kJointFamilies), 130u);
    const std::vector<std::string> names = NamesRegisteredBy(&RegisterPhysicsInternalCalls);
    // Fatal, because front() on an empty vector is undefined.
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "QueltEngine.Physics::INTERNAL_get_gravity");
    // A set drops repeats, so its size equals the vector's only when each name is there once. One
    // name registered twice among 343 would give 342 against 343.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size()) << "a name registered twice";
    EXPECT_EQ(names.size(), 343u);
    // Compares content and order at once. A registration without a function fails here too,
    // through the mark NamesRegisteredBy puts in front of its name.
    EXPECT_EQ(names, FamilyNames());
}

TEST(PhysicsInternalCalls, TheModulesScriptBindingEntryRegistersThem)
{
    // Both registrars are captured separately and must give the same sequence, so the module's
    // entry may neither add, drop nor reorder a call. Whether that sequence is the right one is
    // left to the test before.
    EXPECT_EQ(NamesRegisteredBy(&RegisterPhysicsScriptBindings), NamesRegisteredBy(&RegisterPhysicsInternalCalls));
}

// The wheel family in its fixed order, registered apart by the vehicles module's own entry.
TEST(PhysicsInternalCalls, TheVehiclesModuleRegistersTheThirtyWheelCallsInTheirOrder)
{
    // Twelve getter and setter pairs make 24 names, and the six members from get_isGrounded to
    // get_rpm complete the 30.
    const std::vector<std::string> members = {"INTERNAL_get_center", "INTERNAL_set_center", "get_radius", "set_radius",
        "get_suspensionDistance", "set_suspensionDistance", "INTERNAL_get_suspensionSpring", "INTERNAL_set_suspensionSpring",
        "get_forceAppPointDistance", "set_forceAppPointDistance", "get_mass", "set_mass", "get_wheelDampingRate",
        "set_wheelDampingRate", "INTERNAL_get_forwardFriction", "INTERNAL_set_forwardFriction", "INTERNAL_get_sidewaysFriction",
        "INTERNAL_set_sidewaysFriction", "get_motorTorque", "set_motorTorque", "get_brakeTorque", "set_brakeTorque",
        "get_steerAngle", "set_steerAngle", "get_isGrounded", "ConfigureVehicleSubsteps", "get_sprungMass", "GetGroundHit",
        "GetWorldPose", "get_rpm"};
    ASSERT_EQ(members.size(), 30u);
    // The wheel names are absent from FamilyNames. If RegisterPhysicsInternalCalls began to
    // register them as well, the test of the 343 would fail, which keeps the two registrars apart.
    std::vector<std::string> expected;
    for (const std::string& member : members)
        expected.push_back("QueltEngine.WheelCollider::" + member);
    EXPECT_EQ(NamesRegisteredBy(&RegisterWheelColliderBindings), expected);

    // The module's registration puts the family in the script-binding list (the runner's own
    // module registration may have done so already).
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    // Remembered before anything is changed, because it decides both whether to register and
    // whether to undo. The callback lists are shared by the whole process, so the test must leave
    // them as it found them.
    const bool registered = callbacks.registerScriptBindings.Contains(&RegisterWheelColliderBindings);
    if (!registered)
        RegisterVehiclesModule();
    // Non-fatal on purpose of the flow below: when the check fails, the test still goes on to take
    // its own registrations out again.
    EXPECT_TRUE(callbacks.registerScriptBindings.Contains(&RegisterWheelColliderBindings));
    if (!registered)
    {
        // Undone only when this test did the registering. If the runner had registered the module
        // already, removing the entries would take them from tests that run later. The module's
        // create and destroy callbacks go along with the script-binding entry, so that no part of
        // the registration stays behind.
        callbacks.registerScriptBindings.Unregister(&RegisterWheelColliderBindings);
        callbacks.initialize.Unregister(&CreateVehiclesModuleInterface);
        callbacks.cleanup.Unregister(&DestroyVehiclesModuleInterface);
    }
}

using PhysicsScriptingClassesTest = PhysicsScriptTest;

// Flattens the table into plain pointers so that two states of it can be compared with one ==. The
// position is the number printed on a failure: "entry 9" is raycastHit, counting from 0. A class
// added to the table is covered by the test only when it is added here too.
std::vector<const void*> Entries(const PhysicsScriptingClasses& table)
{
    return {table.boxCollider, table.capsuleCollider, table.collider, table.collision, table.contactPoint,
        table.controllerColliderHit, table.meshCollider, table.raycast, table.raycastAll, table.raycastHit, table.sphereCollider};
}

// Follows the table through clear and refill. The test loads no new assemblies, so the second
// lookup must arrive at the same class pointers as the first.
TEST_F(PhysicsScriptingClassesTest, FindsAllElevenEntriesAndLooksThemUpAgainAfterARebuild)
{
    // A copy of the pointers, not a reference to the table, so the values are still there to
    // compare after the table has been cleared.
    const std::vector<const void*> first = Entries(GetPhysicsScriptingClasses());
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_NE(first[i], nullptr) << "entry " << i;
    ASSERT_TRUE(HasPhysicsScriptingClasses());

    // A domain reload clears the module tables, then fills them from the new assemblies.
    ClearCommonScriptingClasses();
    // Shows that clearing the common classes reaches the physics table as well. Without this step
    // the final comparison would also pass if the old entries had simply stayed in place.
    EXPECT_FALSE(HasPhysicsScriptingClasses());
    FillCommonScriptingClasses();
    // Checked before GetPhysicsScriptingClasses is called again, so it is the common fill that has
    // to bring the physics table back, not the getter.
    ASSERT_TRUE(HasPhysicsScriptingClasses());
    EXPECT_EQ(Entries(GetPhysicsScriptingClasses()), first);
}

// Guards a layout that two languages must agree on. If a field were added to or moved in the
// managed struct, a raw copy would put values in the wrong fields without any error, and this test
// is where it would show.
TEST_F(PhysicsScriptingClassesTest, TheManagedHitHasTheNativeHitsLayout)
{
    // The bindings copy the native hit's first 40 bytes and store the collider reference after them.
    ScriptingClassPtr hit = GetPhysicsScriptingClasses().raycastHit;
    ASSERT_NE(hit, nullptr);
    // 48 is the 40 copied bytes plus one 8-byte reference on a 64-bit runtime. It is also the
    // stride between the elements of a hit array.
    EXPECT_EQ(GetScriptingArrayElementSize(hit), 48);
    ScriptingFieldPtr collider = GetScriptingClassFieldByName(hit, "m_Collider");
    ASSERT_NE(collider, nullptr);
    ScriptingFieldPtr point = GetScriptingClassFieldByName(hit, "m_Point");
    ASSERT_NE(point, nullptr);
    // The difference of two offsets is used rather than the collider's offset alone, because a
    // runtime may count an object header into both and the subtraction cancels it. The point is
    // the start of the copied bytes, so 40 means the reference begins right behind them.
    EXPECT_EQ(GetScriptingFieldOffset(collider) - GetScriptingFieldOffset(point), 40);
}
} // namespace
