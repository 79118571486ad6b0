/*
 * Declares the free functions through which scripts reach 2D physics, grouped by the class they
 * serve. A name starts with that class, followed by get_ or set_ for a property; INTERNAL_ marks a
 * property whose struct value crosses by pointer, and INTERNAL_CALL_ marks many of the methods.
 * Instance members take their wrapper first, as self, while the Physics2D group has no self
 * because its settings and queries belong to no single object. The definitions must repeat these
 * signatures exactly: one with other parameter types would be a separate overload and leave the
 * declared function without a body.
 */
#pragma once
// The native side of the 2D physics family's internal calls (Physics2DBindings.bindings), declared
// for the registrar's function table. Managed components arrive as their wrappers, structs by
// pointer, struct results through an out pointer, arrays as array references; bools arrive as
// bytes. Main thread, inside an internal call.
#include <cstdint>

#include "Runtime/2D/Physics/Joints/JointValues2D.h"
#include "Runtime/2D/Physics/Queries/ColliderDistance2D.h"
#include "Runtime/2D/Physics/Queries/QueryFilter2D.h"
#include "Runtime/2D/Physics/Queries/RaycastHit2D.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/Ray.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Mono/ScriptingTypes.h"

/// Binds every call of the family (the registrar the module's script-binding entry runs).
void RegisterPhysics2DBindings();

// Physics2D
int32_t Physics2D_get_velocityIterations();
// The setter returns nothing, so a script that wants to know which value is now held has to read
// the property back.
void Physics2D_set_velocityIterations(int32_t value);
int32_t Physics2D_get_positionIterations();
void Physics2D_set_positionIterations(int32_t value);
// The caller provides the storage for the vector, and the function fills it in.
void Physics2D_INTERNAL_get_gravity(Vector2f* value);
// Const marks the direction of a struct pointer in this header: a const pointer is input, a
// non-const one is where a result goes.
void Physics2D_INTERNAL_set_gravity(const Vector2f* value);
bool Physics2D_get_queriesHitTriggers();
// The byte may hold values other than 0 and 1, which a C++ bool must not, so it has to be turned
// into a bool by a test against zero. Then 2 counts as true just as 1 does.
void Physics2D_set_queriesHitTriggers(uint8_t value);
// Returned flags can be plain bool, since the value is made in C++ and is already true or false.
bool Physics2D_get_queriesStartInColliders();
void Physics2D_set_queriesStartInColliders(uint8_t value);
bool Physics2D_get_changeStopsCallbacks();
void Physics2D_set_changeStopsCallbacks(uint8_t value);
bool Physics2D_get_callbacksOnDisable();
void Physics2D_set_callbacksOnDisable(uint8_t value);
bool Physics2D_get_autoSyncTransforms();
// Automatic syncing is separate from the explicit Physics2D_SyncTransforms call below, so a script
// can turn the setting off and sync when it chooses.
void Physics2D_set_autoSyncTransforms(uint8_t value);
bool Physics2D_get_autoSimulation();
// Works together with Physics2D_Simulate: a script that wants to advance the simulation by hand
// turns the automatic stepping off here first.
void Physics2D_set_autoSimulation(uint8_t value);
float Physics2D_get_velocityThreshold();
// From the velocity threshold to the angular sleep tolerance the settings are floats passed by
// value. The type sets no range, so limits such as not being negative cannot be read from the
// declaration.
void Physics2D_set_velocityThreshold(float value);
float Physics2D_get_maxLinearCorrection();
void Physics2D_set_maxLinearCorrection(float value);
float Physics2D_get_maxAngularCorrection();
void Physics2D_set_maxAngularCorrection(float value);
float Physics2D_get_maxTranslationSpeed();
void Physics2D_set_maxTranslationSpeed(float value);
float Physics2D_get_maxRotationSpeed();
void Physics2D_set_maxRotationSpeed(float value);
float Physics2D_get_defaultContactOffset();
void Physics2D_set_defaultContactOffset(float value);
float Physics2D_get_baumgarteScale();
void Physics2D_set_baumgarteScale(float value);
float Physics2D_get_baumgarteTOIScale();
// Has the same type as baumgarteScale and nearly the same name, so an exchange of the two in the
// function table would compile and go unnoticed until the simulation behaves differently.
void Physics2D_set_baumgarteTOIScale(float value);
float Physics2D_get_timeToSleep();
void Physics2D_set_timeToSleep(float value);
float Physics2D_get_linearSleepTolerance();
// Linear and angular tolerances are kept apart because they are compared with different
// quantities: distance per time and angle per time.
void Physics2D_set_linearSleepTolerance(float value);
float Physics2D_get_angularSleepTolerance();
void Physics2D_set_angularSleepTolerance(float value);
bool Physics2D_get_alwaysShowColliders();
// The calls from here to the AABB colour concern how colliders are displayed. Switches cross as
// bytes, the arrow scale as a float and the colours as structs.
void Physics2D_set_alwaysShowColliders(uint8_t value);
bool Physics2D_get_showColliderSleep();
void Physics2D_set_showColliderSleep(uint8_t value);
bool Physics2D_get_showColliderContacts();
void Physics2D_set_showColliderContacts(uint8_t value);
bool Physics2D_get_showColliderAABB();
void Physics2D_set_showColliderAABB(uint8_t value);
float Physics2D_get_contactArrowScale();
void Physics2D_set_contactArrowScale(float value);
// The caller's storage must have room for a whole ColorRGBAf, as the result is written through the
// pointer in one piece.
void Physics2D_INTERNAL_get_colliderAwakeColor(ColorRGBAf* value);
void Physics2D_INTERNAL_set_colliderAwakeColor(const ColorRGBAf* value);
void Physics2D_INTERNAL_get_colliderAsleepColor(ColorRGBAf* value);
void Physics2D_INTERNAL_set_colliderAsleepColor(const ColorRGBAf* value);
void Physics2D_INTERNAL_get_colliderContactColor(ColorRGBAf* value);
void Physics2D_INTERNAL_set_colliderContactColor(const ColorRGBAf* value);
void Physics2D_INTERNAL_get_colliderAABBColor(ColorRGBAf* value);
void Physics2D_INTERNAL_set_colliderAABBColor(const ColorRGBAf* value);
// The step length is an argument, so the caller decides how far one call advances the simulation.
// Five calls with 0.02 cover a tenth of a second.
bool Physics2D_Simulate(float step);
void Physics2D_SyncTransforms();
// The ignore flag covers both directions: nonzero makes the pair ignore each other and zero lets
// them collide again, so there is no second function for undoing it.
void Physics2D_IgnoreCollision(ScriptingObjectPtr collider1, ScriptingObjectPtr collider2, uint8_t ignore);
bool Physics2D_GetIgnoreCollision(ScriptingObjectPtr collider1, ScriptingObjectPtr collider2);
// Layers are indexes here and not masks. Layer 3 is passed as 3, while a mask holding just layer 3
// is 1 << 3, which is 8.
void Physics2D_IgnoreLayerCollision(int32_t layer1, int32_t layer2, uint8_t ignore);
bool Physics2D_GetIgnoreLayerCollision(int32_t layer1, int32_t layer2);
// Mixes the two forms: layer is an index and layerMask a set of bits. Both are int32_t, so swapped
// arguments compile. A mask of layers 0 and 2 is 1 + 4 = 5.
void Physics2D_SetLayerCollisionMask(int32_t layer, int32_t layerMask);
// The result is a bit pattern, so its sign means nothing: a mask with all 32 bits set reads as -1,
// and one that includes layer 31 is negative.
int32_t Physics2D_GetLayerCollisionMask(int32_t layer);
bool Physics2D_IsTouching(ScriptingObjectPtr collider1, ScriptingObjectPtr collider2);
// The forms of the touching test have different names, so the address of each can be put in a
// table without an overload having to be chosen. This one takes two colliders and a filter; the
// next one takes one collider and a filter.
bool Physics2D_INTERNAL_CALL_Internal_IsTouching(ScriptingObjectPtr collider1, ScriptingObjectPtr collider2, const QueryFilter2D* contactFilter);
bool Physics2D_INTERNAL_CALL_IsTouching(ScriptingObjectPtr collider, const QueryFilter2D* contactFilter);
bool Physics2D_IsTouchingLayers(ScriptingObjectPtr collider, int32_t layerMask);
// The pointer leads to the caller's struct, so the layout of ColliderSeparation2D has to agree
// with the managed struct field by field.
void Physics2D_INTERNAL_CALL_Distance(ScriptingObjectPtr colliderA, ScriptingObjectPtr colliderB, ColliderSeparation2D* value);
// Runs opposite to most calls: a number comes in and a wrapper goes out. Data made of plain
// numbers can thus name a collider and have it looked up later.
ScriptingObjectPtr Physics2D_GetColliderFromInstanceID(int32_t instanceID);
ScriptingObjectPtr Physics2D_GetRigidbodyFromInstanceID(int32_t instanceID);
// The hit pointer refers to managed storage that ends in a reference slot.
// StoreManagedRaycastHit2D is the matching writer; a plain struct assignment would put a native
// collider pointer into that slot.
void Physics2D_INTERNAL_CALL_Internal_Linecast(const Vector2f* start, const Vector2f* end, const QueryFilter2D* contactFilter, RaycastHit2D* raycastHit);
// The All forms return an array. NewManagedRaycastHit2DArray fits this shape and sizes the array
// to the hits: three hits give length 3, none gives an empty array.
ScriptingArrayPtr Physics2D_INTERNAL_CALL_LinecastAll(const Vector2f* start, const Vector2f* end, const QueryFilter2D* contactFilter);
// The NonAlloc forms fill an array owned by the script and return a count.
// CollectHitsIntoManagedArray serves this shape and caps the count at the capacity; elements past
// the count keep their old contents, so a script must stop reading there.
int32_t Physics2D_INTERNAL_CALL_LinecastNonAlloc(const Vector2f* start, const Vector2f* end, const QueryFilter2D* contactFilter, ScriptingArrayPtr results);
// A ray has a separate distance, where a linecast gets its reach from its end point. The float
// stands after the pointers, and this order has to match the managed declaration, because
// arguments are bound by position.
void Physics2D_INTERNAL_CALL_Internal_Raycast(const Vector2f* origin, const Vector2f* direction, const QueryFilter2D* contactFilter, RaycastHit2D* raycastHit, float distance);
ScriptingArrayPtr Physics2D_INTERNAL_CALL_RaycastAll(const Vector2f* origin, const Vector2f* direction, const QueryFilter2D* contactFilter, float distance);
int32_t Physics2D_INTERNAL_CALL_RaycastNonAlloc(const Vector2f* origin, const Vector2f* direction, const QueryFilter2D* contactFilter, ScriptingArrayPtr results, float distance);
// Radius comes before distance and both are floats, so swapped arguments compile: radius 0.5 and
// distance 10 would become a circle of radius 10 moved by 0.5.
void Physics2D_INTERNAL_CALL_Internal_CircleCast(const Vector2f* origin, const Vector2f* direction, const QueryFilter2D* contactFilter, RaycastHit2D* raycastHit, float radius, float distance);
ScriptingArrayPtr Physics2D_INTERNAL_CALL_CircleCastAll(const Vector2f* origin, const Vector2f* direction, const QueryFilter2D* contactFilter, float radius, float distance);
int32_t Physics2D_INTERNAL_CALL_CircleCastNonAlloc(const Vector2f* origin, const Vector2f* direction, const QueryFilter2D* contactFilter, ScriptingArrayPtr results, float radius, float distance);
// Origin, size and direction are three pointers of one type in a row, so nothing but their order
// tells them apart. The same holds for angle and distance at the end.
void Physics2D_INTERNAL_CALL_Internal_BoxCast(const Vector2f* origin, const Vector2f* size, const Vector2f* direction, const QueryFilter2D* contactFilter, RaycastHit2D* raycastHit, float angle, float distance);
ScriptingArrayPtr Physics2D_INTERNAL_CALL_BoxCastAll(const Vector2f* origin, const Vector2f* size, const Vector2f* direction, const QueryFilter2D* contactFilter, float angle, float distance);
int32_t Physics2D_INTERNAL_CALL_BoxCastNonAlloc(const Vector2f* origin, const Vector2f* size, const Vector2f* direction, const QueryFilter2D* contactFilter, ScriptingArrayPtr results, float angle, float distance);
// The capsule has two directions: capsuleDirection is an enumeration value for the axis of the
// shape, and direction is the vector along which the shape is swept.
void Physics2D_INTERNAL_CALL_Internal_CapsuleCast(const Vector2f* origin, const Vector2f* size, int32_t capsuleDirection, const Vector2f* direction, const QueryFilter2D* contactFilter, RaycastHit2D* raycastHit, float angle, float distance);
ScriptingArrayPtr Physics2D_INTERNAL_CALL_CapsuleCastAll(const Vector2f* origin, const Vector2f* size, int32_t capsuleDirection, const Vector2f* direction, const QueryFilter2D* contactFilter, float angle, float distance);
int32_t Physics2D_INTERNAL_CALL_CapsuleCastNonAlloc(const Vector2f* origin, const Vector2f* size, int32_t capsuleDirection, const Vector2f* direction, const QueryFilter2D* contactFilter, ScriptingArrayPtr results, float angle, float distance);
// A Ray carries origin and direction in one struct, so one pointer replaces two. Selection is by a
// layer mask passed by value, in place of the contact filter of the other casts.
void Physics2D_INTERNAL_CALL_Internal_GetRayIntersection(const Ray* ray, int32_t layerMask, RaycastHit2D* raycastHit, float distance);
ScriptingArrayPtr Physics2D_INTERNAL_CALL_GetRayIntersectionAll(const Ray* ray, int32_t layerMask, float distance);
int32_t Physics2D_INTERNAL_CALL_GetRayIntersectionNonAlloc(const Ray* ray, int32_t layerMask, ScriptingArrayPtr results, float distance);
// Overlap queries answer with colliders, not hits. The single form returns the wrapper itself, and
// ManagedCollider2DOrNull gives null when nothing was found.
ScriptingObjectPtr Physics2D_INTERNAL_CALL_Internal_OverlapPoint(const Vector2f* point, const QueryFilter2D* contactFilter);
ScriptingArrayPtr Physics2D_INTERNAL_CALL_OverlapPointAll(const Vector2f* point, const QueryFilter2D* contactFilter);
// StoreManagedColliders2D fits this shape and returns the smaller of the number found and the
// array length. With 7 found and room for 5 it returns 5, so a completely filled array may mean
// that more colliders were there.
int32_t Physics2D_INTERNAL_CALL_OverlapPointNonAlloc(const Vector2f* point, const QueryFilter2D* contactFilter, ScriptingArrayPtr results);
// The radius describes the circle but still follows the filter, in line with the casts, where
// floats come after the pointers.
ScriptingObjectPtr Physics2D_INTERNAL_CALL_Internal_OverlapCircle(const Vector2f* point, const QueryFilter2D* contactFilter, float radius);
ScriptingArrayPtr Physics2D_INTERNAL_CALL_OverlapCircleAll(const Vector2f* point, const QueryFilter2D* contactFilter, float radius);
int32_t Physics2D_INTERNAL_CALL_OverlapCircleNonAlloc(const Vector2f* point, const QueryFilter2D* contactFilter, ScriptingArrayPtr results, float radius);
ScriptingObjectPtr Physics2D_INTERNAL_CALL_Internal_OverlapBox(const Vector2f* point, const Vector2f* size, const QueryFilter2D* contactFilter, float angle);
ScriptingArrayPtr Physics2D_INTERNAL_CALL_OverlapBoxAll(const Vector2f* point, const Vector2f* size, const QueryFilter2D* contactFilter, float angle);
int32_t Physics2D_INTERNAL_CALL_OverlapBoxNonAlloc(const Vector2f* point, const Vector2f* size, const QueryFilter2D* contactFilter, ScriptingArrayPtr results, float angle);
// The area is given by two points and has no angle, unlike the box, which is given by a point, a
// size and an angle.
ScriptingObjectPtr Physics2D_INTERNAL_CALL_Internal_OverlapArea(const Vector2f* pointA, const Vector2f* pointB, const QueryFilter2D* contactFilter);
ScriptingArrayPtr Physics2D_INTERNAL_CALL_OverlapAreaAll(const Vector2f* pointA, const Vector2f* pointB, const QueryFilter2D* contactFilter);
int32_t Physics2D_INTERNAL_CALL_OverlapAreaNonAlloc(const Vector2f* pointA, const Vector2f* pointB, const QueryFilter2D* contactFilter, ScriptingArrayPtr results);
// Here direction is the integer for the capsule's axis, which the casts call capsuleDirection. An
// overlap has no sweep, so there is no vector to confuse it with.
ScriptingObjectPtr Physics2D_INTERNAL_CALL_Internal_OverlapCapsule(const Vector2f* point, const Vector2f* size, int32_t direction, const QueryFilter2D* contactFilter, float angle);
ScriptingArrayPtr Physics2D_INTERNAL_CALL_OverlapCapsuleAll(const Vector2f* point, const Vector2f* size, int32_t direction, const QueryFilter2D* contactFilter, float angle);
int32_t Physics2D_INTERNAL_CALL_OverlapCapsuleNonAlloc(const Vector2f* point, const Vector2f* size, int32_t direction, const QueryFilter2D* contactFilter, ScriptingArrayPtr results, float angle);
// The shape comes from an existing collider, so no point, size or angle is passed.
int32_t Physics2D_INTERNAL_CALL_OverlapCollider(ScriptingObjectPtr collider, const QueryFilter2D* contactFilter, ScriptingArrayPtr results);
// The C++ type of results does not show what the array holds. This call deals in contacts, while
// the CollidersOnly calls below deal in collider references; the elements differ in size, so each
// needs its own way of writing them.
int32_t Physics2D_INTERNAL_CALL_GetColliderContacts(ScriptingObjectPtr collider, const QueryFilter2D* contactFilter, ScriptingArrayPtr results);
int32_t Physics2D_INTERNAL_CALL_GetColliderColliderContacts(ScriptingObjectPtr collider1, ScriptingObjectPtr collider2, const QueryFilter2D* contactFilter, ScriptingArrayPtr results);
// Rigidbody and collider wrappers share one C++ type, so a mix-up with the collider version
// compiles. The class has to be checked when the wrapper is turned into its native object.
int32_t Physics2D_INTERNAL_CALL_GetRigidbodyContacts(ScriptingObjectPtr rigidbody, const QueryFilter2D* contactFilter, ScriptingArrayPtr results);
int32_t Physics2D_INTERNAL_CALL_GetColliderContactsCollidersOnly(ScriptingObjectPtr collider, const QueryFilter2D* contactFilter, ScriptingArrayPtr results);
int32_t Physics2D_INTERNAL_CALL_GetRigidbodyContactsCollidersOnly(ScriptingObjectPtr rigidbody, const QueryFilter2D* contactFilter, ScriptingArrayPtr results);

// Rigidbody2D
void Rigidbody2D_INTERNAL_get_position(ScriptingObjectPtr self, Vector2f* value);
// Position is a struct and gets the INTERNAL_ pair, while the rotation below is a single float and
// crosses by value.
void Rigidbody2D_INTERNAL_set_position(ScriptingObjectPtr self, const Vector2f* value);
float Rigidbody2D_get_rotation(ScriptingObjectPtr self);
void Rigidbody2D_set_rotation(ScriptingObjectPtr self, float value);
void Rigidbody2D_INTERNAL_get_velocity(ScriptingObjectPtr self, Vector2f* value);
void Rigidbody2D_INTERNAL_set_velocity(ScriptingObjectPtr self, const Vector2f* value);
float Rigidbody2D_get_angularVelocity(ScriptingObjectPtr self);
// Turning in two dimensions has one axis, so angular velocity, rotation, inertia and torque are
// single floats and not vectors.
void Rigidbody2D_set_angularVelocity(ScriptingObjectPtr self, float value);
bool Rigidbody2D_get_useAutoMass(ScriptingObjectPtr self);
// Automatic mass is worked out from the attached colliders and their densities, so this flag
// decides whether the mass set below is the one that counts.
void Rigidbody2D_set_useAutoMass(ScriptingObjectPtr self, uint8_t value);
bool Rigidbody2D_get_useFullKinematicContacts(ScriptingObjectPtr self);
void Rigidbody2D_set_useFullKinematicContacts(ScriptingObjectPtr self, uint8_t value);
bool Rigidbody2D_get_simulated(ScriptingObjectPtr self);
void Rigidbody2D_set_simulated(ScriptingObjectPtr self, uint8_t value);
float Rigidbody2D_get_mass(ScriptingObjectPtr self);
void Rigidbody2D_set_mass(ScriptingObjectPtr self, float value);
float Rigidbody2D_get_drag(ScriptingObjectPtr self);
void Rigidbody2D_set_drag(ScriptingObjectPtr self, float value);
float Rigidbody2D_get_angularDrag(ScriptingObjectPtr self);
void Rigidbody2D_set_angularDrag(ScriptingObjectPtr self, float value);
float Rigidbody2D_get_gravityScale(ScriptingObjectPtr self);
void Rigidbody2D_set_gravityScale(ScriptingObjectPtr self, float value);
float Rigidbody2D_get_inertia(ScriptingObjectPtr self);
void Rigidbody2D_set_inertia(ScriptingObjectPtr self, float value);
void Rigidbody2D_INTERNAL_get_centerOfMass(ScriptingObjectPtr self, Vector2f* value);
void Rigidbody2D_INTERNAL_set_centerOfMass(ScriptingObjectPtr self, const Vector2f* value);
// Has no setter, because the world position follows from the local centre of mass and the pose of
// the body. Scripts change centerOfMass instead.
void Rigidbody2D_INTERNAL_get_worldCenterOfMass(ScriptingObjectPtr self, Vector2f* value);
int32_t Rigidbody2D_get_bodyType(ScriptingObjectPtr self);
// Enumerations cross as int32_t, here and in the interpolation, sleep and collision detection
// modes below. The native side receives a plain number, which may lie outside the named values.
void Rigidbody2D_set_bodyType(ScriptingObjectPtr self, int32_t value);
int32_t Rigidbody2D_get_interpolation(ScriptingObjectPtr self);
void Rigidbody2D_set_interpolation(ScriptingObjectPtr self, int32_t value);
int32_t Rigidbody2D_get_sleepMode(ScriptingObjectPtr self);
void Rigidbody2D_set_sleepMode(ScriptingObjectPtr self, int32_t value);
int32_t Rigidbody2D_get_collisionDetectionMode(ScriptingObjectPtr self);
void Rigidbody2D_set_collisionDetectionMode(ScriptingObjectPtr self, int32_t value);
int32_t Rigidbody2D_get_constraints(ScriptingObjectPtr self);
// Constraints are flags and not a single choice, so several can be combined in one number.
// Freezing the rotation is also offered as a bool below, which makes the two properties depend on
// each other.
void Rigidbody2D_set_constraints(ScriptingObjectPtr self, int32_t value);
bool Rigidbody2D_get_fixedAngle(ScriptingObjectPtr self);
void Rigidbody2D_set_fixedAngle(ScriptingObjectPtr self, uint8_t value);
bool Rigidbody2D_get_freezeRotation(ScriptingObjectPtr self);
void Rigidbody2D_set_freezeRotation(ScriptingObjectPtr self, uint8_t value);
ScriptingObjectPtr Rigidbody2D_get_sharedMaterial(ScriptingObjectPtr self);
// A material is an object, so its wrapper is passed directly, without a struct pointer and without
// INTERNAL_ in the name.
void Rigidbody2D_set_sharedMaterial(ScriptingObjectPtr self, ScriptingObjectPtr value);
// Tells a script how large an array to pass to Rigidbody2D_GetAttachedColliders if it wants them
// all.
int32_t Rigidbody2D_get_attachedColliderCount(ScriptingObjectPtr self);
bool Rigidbody2D_IsSleeping(ScriptingObjectPtr self);
bool Rigidbody2D_IsAwake(ScriptingObjectPtr self);
void Rigidbody2D_Sleep(ScriptingObjectPtr self);
void Rigidbody2D_WakeUp(ScriptingObjectPtr self);
void Rigidbody2D_SetDragBehaviour(ScriptingObjectPtr self, uint8_t dragged);
// Position is a target and not an offset. The body moves there as part of the simulation, whereas
// the position setter places it directly.
void Rigidbody2D_INTERNAL_CALL_MovePosition(ScriptingObjectPtr self, const Vector2f* position);
void Rigidbody2D_INTERNAL_CALL_MoveRotation(ScriptingObjectPtr self, float angle);
// The mode decides what the vector means. For a mass of 2, a force of 10 accelerates the body by 5
// per second, while an impulse of 10 changes its velocity by 5 at once.
void Rigidbody2D_INTERNAL_CALL_AddForce(ScriptingObjectPtr self, const Vector2f* force, int32_t mode);
// The vector is given in the body's own space, so the same values push in another world direction
// once the body has turned.
void Rigidbody2D_INTERNAL_CALL_AddRelativeForce(ScriptingObjectPtr self, const Vector2f* relativeForce, int32_t mode);
// Force and position have the same type, and their order tells them apart. A force applied away
// from the centre of mass also turns the body.
void Rigidbody2D_INTERNAL_CALL_AddForceAtPosition(ScriptingObjectPtr self, const Vector2f* force, const Vector2f* position, int32_t mode);
void Rigidbody2D_AddTorque(ScriptingObjectPtr self, float torque, int32_t mode);
// GetPoint goes from world to local space and GetRelativePoint back. For an unrotated body at (3,
// 0), the world point (5, 0) is the local point (2, 0).
void Rigidbody2D_INTERNAL_CALL_Internal_GetPoint(ScriptingObjectPtr self, const Vector2f* point, Vector2f* value);
void Rigidbody2D_INTERNAL_CALL_Internal_GetRelativePoint(ScriptingObjectPtr self, const Vector2f* relativePoint, Vector2f* value);
// The vector versions apply rotation but not position. For the same unrotated body at (3, 0), the
// vector (5, 0) stays (5, 0).
void Rigidbody2D_INTERNAL_CALL_Internal_GetVector(ScriptingObjectPtr self, const Vector2f* vector, Vector2f* value);
void Rigidbody2D_INTERNAL_CALL_Internal_GetRelativeVector(ScriptingObjectPtr self, const Vector2f* relativeVector, Vector2f* value);
// The velocity at a point includes the share that comes from turning, so it can differ from the
// body's velocity whenever the angular velocity is not zero.
void Rigidbody2D_INTERNAL_CALL_Internal_GetPointVelocity(ScriptingObjectPtr self, const Vector2f* point, Vector2f* value);
void Rigidbody2D_INTERNAL_CALL_Internal_GetRelativePointVelocity(ScriptingObjectPtr self, const Vector2f* relativePoint, Vector2f* value);
// The touching tests from here on mirror those of Physics2D, with the body as self in place of the
// first collider.
bool Rigidbody2D_IsTouching(ScriptingObjectPtr self, ScriptingObjectPtr collider);
bool Rigidbody2D_INTERNAL_CALL_Internal_IsTouching(ScriptingObjectPtr self, ScriptingObjectPtr collider, const QueryFilter2D* contactFilter);
bool Rigidbody2D_INTERNAL_CALL_IsTouching(ScriptingObjectPtr self, const QueryFilter2D* contactFilter);
bool Rigidbody2D_IsTouchingLayers(ScriptingObjectPtr self, int32_t layerMask);
// Answers yes or no for this body, unlike the Physics2D overlap queries, which return the
// colliders they found.
bool Rigidbody2D_INTERNAL_CALL_OverlapPoint(ScriptingObjectPtr self, const Vector2f* point);
int32_t Rigidbody2D_INTERNAL_CALL_OverlapCollider(ScriptingObjectPtr self, const QueryFilter2D* contactFilter, ScriptingArrayPtr results);
int32_t Rigidbody2D_GetAttachedColliders(ScriptingObjectPtr self, ScriptingArrayPtr results);
// No origin or size is passed, because the shapes being swept are those of the body itself. The
// Internal_Cast form below adds a filter ahead of the results.
int32_t Rigidbody2D_INTERNAL_CALL_Cast(ScriptingObjectPtr self, const Vector2f* direction, ScriptingArrayPtr results, float distance);
int32_t Rigidbody2D_INTERNAL_CALL_Internal_Cast(ScriptingObjectPtr self, const Vector2f* direction, const QueryFilter2D* contactFilter, ScriptingArrayPtr results, float distance);
// Lacks INTERNAL_CALL_, although the Physics2D version has it and also writes its result through a
// pointer. Names must therefore be copied exactly and not derived by rule.
void Rigidbody2D_Distance(ScriptingObjectPtr self, ScriptingObjectPtr collider, ColliderSeparation2D* value);

// Collider2D
float Collider2D_get_density(ScriptingObjectPtr self);
void Collider2D_set_density(ScriptingObjectPtr self, float value);
bool Collider2D_get_isTrigger(ScriptingObjectPtr self);
void Collider2D_set_isTrigger(ScriptingObjectPtr self, uint8_t value);
bool Collider2D_get_usedByEffector(ScriptingObjectPtr self);
void Collider2D_set_usedByEffector(ScriptingObjectPtr self, uint8_t value);
bool Collider2D_get_usedByComposite(ScriptingObjectPtr self);
void Collider2D_set_usedByComposite(ScriptingObjectPtr self, uint8_t value);
// Read-only: a script asks for merging through usedByComposite, and this call then reports the
// composite that the collider belongs to.
ScriptingObjectPtr Collider2D_get_composite(ScriptingObjectPtr self);
void Collider2D_INTERNAL_get_offset(ScriptingObjectPtr self, Vector2f* value);
void Collider2D_INTERNAL_set_offset(ScriptingObjectPtr self, const Vector2f* value);
ScriptingObjectPtr Collider2D_get_attachedRigidbody(ScriptingObjectPtr self);
int32_t Collider2D_get_shapeCount(ScriptingObjectPtr self);
// The bounds follow from the shape and pose of the collider, so there is no setter.
void Collider2D_INTERNAL_get_bounds(ScriptingObjectPtr self, AABB* value);
int32_t Collider2D_get_errorState(ScriptingObjectPtr self);
bool Collider2D_get_compositeCapable(ScriptingObjectPtr self);
float Collider2D_get_friction(ScriptingObjectPtr self);
// Friction and bounciness can be read here but not set. A script changes them through the shared
// material below.
float Collider2D_get_bounciness(ScriptingObjectPtr self);
ScriptingObjectPtr Collider2D_get_sharedMaterial(ScriptingObjectPtr self);
void Collider2D_set_sharedMaterial(ScriptingObjectPtr self, ScriptingObjectPtr value);
bool Collider2D_IsTouching(ScriptingObjectPtr self, ScriptingObjectPtr collider);
bool Collider2D_INTERNAL_CALL_Internal_IsTouching(ScriptingObjectPtr self, ScriptingObjectPtr collider, const QueryFilter2D* contactFilter);
bool Collider2D_INTERNAL_CALL_IsTouching(ScriptingObjectPtr self, const QueryFilter2D* contactFilter);
bool Collider2D_IsTouchingLayers(ScriptingObjectPtr self, int32_t layerMask);
bool Collider2D_INTERNAL_CALL_OverlapPoint(ScriptingObjectPtr self, const Vector2f* point);
// The ray starts from this collider, so there is no origin parameter. Compare
// Physics2D_INTERNAL_CALL_RaycastNonAlloc, which takes one.
int32_t Collider2D_INTERNAL_CALL_Internal_Raycast(ScriptingObjectPtr self, const Vector2f* direction, const QueryFilter2D* contactFilter, ScriptingArrayPtr results, float distance);
// The flag stands last, after the float, and arrives as a byte like other incoming bools.
int32_t Collider2D_INTERNAL_CALL_Internal_Cast(ScriptingObjectPtr self, const Vector2f* direction, const QueryFilter2D* contactFilter, ScriptingArrayPtr results, float distance, uint8_t ignoreSiblingColliders);

// CircleCollider2D
float CircleCollider2D_get_radius(ScriptingObjectPtr self);
void CircleCollider2D_set_radius(ScriptingObjectPtr self, float value);

// BoxCollider2D
void BoxCollider2D_INTERNAL_get_size(ScriptingObjectPtr self, Vector2f* value);
void BoxCollider2D_INTERNAL_set_size(ScriptingObjectPtr self, const Vector2f* value);
float BoxCollider2D_get_edgeRadius(ScriptingObjectPtr self);
// Box, edge and composite colliders all have an edge radius, but as separate functions, since each
// resolves self as its own class.
void BoxCollider2D_set_edgeRadius(ScriptingObjectPtr self, float value);
bool BoxCollider2D_get_autoTiling(ScriptingObjectPtr self);
void BoxCollider2D_set_autoTiling(ScriptingObjectPtr self, uint8_t value);

// EdgeCollider2D
void EdgeCollider2D_Reset(ScriptingObjectPtr self);
float EdgeCollider2D_get_edgeRadius(ScriptingObjectPtr self);
void EdgeCollider2D_set_edgeRadius(ScriptingObjectPtr self, float value);
int32_t EdgeCollider2D_get_edgeCount(ScriptingObjectPtr self);
// Points and edges are counted separately: an open chain of 4 points has 3 edges.
int32_t EdgeCollider2D_get_pointCount(ScriptingObjectPtr self);
ScriptingArrayPtr EdgeCollider2D_get_points(ScriptingObjectPtr self);
// Points are replaced as a whole array. To move one point, a script reads the array, changes the
// element and assigns the array back.
void EdgeCollider2D_set_points(ScriptingObjectPtr self, ScriptingArrayPtr value);

// CapsuleCollider2D
void CapsuleCollider2D_INTERNAL_get_size(ScriptingObjectPtr self, Vector2f* value);
void CapsuleCollider2D_INTERNAL_set_size(ScriptingObjectPtr self, const Vector2f* value);
int32_t CapsuleCollider2D_get_direction(ScriptingObjectPtr self);
// The axis of the capsule, passed as the integer of an enumeration and not as a vector.
void CapsuleCollider2D_set_direction(ScriptingObjectPtr self, int32_t value);

// CompositeCollider2D
int32_t CompositeCollider2D_get_geometryType(ScriptingObjectPtr self);
void CompositeCollider2D_set_geometryType(ScriptingObjectPtr self, int32_t value);
int32_t CompositeCollider2D_get_generationType(ScriptingObjectPtr self);
// Selects when the composite rebuilds its shape; with manual generation, GenerateGeometry below
// has to be called for changes to take effect.
void CompositeCollider2D_set_generationType(ScriptingObjectPtr self, int32_t value);
float CompositeCollider2D_get_vertexDistance(ScriptingObjectPtr self);
void CompositeCollider2D_set_vertexDistance(ScriptingObjectPtr self, float value);
float CompositeCollider2D_get_edgeRadius(ScriptingObjectPtr self);
void CompositeCollider2D_set_edgeRadius(ScriptingObjectPtr self, float value);
// Has no setter, unlike the polygon's path count, because the paths of a composite are generated
// from the colliders merged into it.
int32_t CompositeCollider2D_get_pathCount(ScriptingObjectPtr self);
int32_t CompositeCollider2D_get_pointCount(ScriptingObjectPtr self);
// Meant to be called before Internal_GetPath with the same index, so that the array passed there
// has enough room. With a path count of 3 the indexes run from 0 to 2.
int32_t CompositeCollider2D_Internal_GetPathPointCount(ScriptingObjectPtr self, int32_t index);
int32_t CompositeCollider2D_Internal_GetPath(ScriptingObjectPtr self, int32_t index, ScriptingArrayPtr points);
void CompositeCollider2D_INTERNAL_CALL_GenerateGeometry(ScriptingObjectPtr self);

// PolygonCollider2D
bool PolygonCollider2D_get_autoTiling(ScriptingObjectPtr self);
void PolygonCollider2D_set_autoTiling(ScriptingObjectPtr self, uint8_t value);
int32_t PolygonCollider2D_get_pathCount(ScriptingObjectPtr self);
// The polygon's paths are the script's own data, so their number can be set and the paths then
// filled in with SetPath.
void PolygonCollider2D_set_pathCount(ScriptingObjectPtr self, int32_t value);
ScriptingArrayPtr PolygonCollider2D_get_points(ScriptingObjectPtr self);
void PolygonCollider2D_set_points(ScriptingObjectPtr self, ScriptingArrayPtr value);
// Counts points over all paths: one path of 4 points and another of 3 give 7.
int32_t PolygonCollider2D_GetTotalPointCount(ScriptingObjectPtr self);
// Returns an array, in contrast to the composite's Internal_GetPath, which fills one supplied by
// the caller and returns a number.
ScriptingArrayPtr PolygonCollider2D_GetPath(ScriptingObjectPtr self, int32_t index);
void PolygonCollider2D_SetPath(ScriptingObjectPtr self, int32_t index, ScriptingArrayPtr points);
// Scale is a vector, so the shape can be stretched differently along x and y. Scale and offset
// share a type and are told apart by order.
void PolygonCollider2D_INTERNAL_CALL_CreatePrimitive(ScriptingObjectPtr self, int32_t sides, const Vector2f* scale, const Vector2f* offset);

// Collision2D
ScriptingArrayPtr Collision2D_CreateCollisionContacts(ScriptingObjectPtr collider, ScriptingObjectPtr otherCollider, ScriptingObjectPtr rigidbody, ScriptingObjectPtr otherRigidbody, uint8_t enabled);

// Joint2D
ScriptingObjectPtr Joint2D_get_connectedBody(ScriptingObjectPtr self);
void Joint2D_set_connectedBody(ScriptingObjectPtr self, ScriptingObjectPtr value);
// Has no setter: the definition asks the joint for its own body, and scripts choose just the
// connected one.
ScriptingObjectPtr Joint2D_get_attachedRigidbody(ScriptingObjectPtr self);
bool Joint2D_get_enableCollision(ScriptingObjectPtr self);
void Joint2D_set_enableCollision(ScriptingObjectPtr self, uint8_t value);
float Joint2D_get_breakForce(ScriptingObjectPtr self);
void Joint2D_set_breakForce(ScriptingObjectPtr self, float value);
float Joint2D_get_breakTorque(ScriptingObjectPtr self);
void Joint2D_set_breakTorque(ScriptingObjectPtr self, float value);
void Joint2D_Internal_GetReactionForce(ScriptingObjectPtr self, float timeStep, Vector2f* value);
float Joint2D_INTERNAL_CALL_GetReactionTorque(ScriptingObjectPtr self, float timeStep);

// AnchoredJoint2D
void AnchoredJoint2D_INTERNAL_get_anchor(ScriptingObjectPtr self, Vector2f* value);
// Anchors are declared once for the base class, so groups such as spring and hinge have no anchor
// calls of their own. TargetJoint2D is separate and declares its own.
void AnchoredJoint2D_INTERNAL_set_anchor(ScriptingObjectPtr self, const Vector2f* value);
void AnchoredJoint2D_INTERNAL_get_connectedAnchor(ScriptingObjectPtr self, Vector2f* value);
void AnchoredJoint2D_INTERNAL_set_connectedAnchor(ScriptingObjectPtr self, const Vector2f* value);
bool AnchoredJoint2D_get_autoConfigureConnectedAnchor(ScriptingObjectPtr self);
// When the flag is on, the connected anchor is worked out automatically, so a value assigned by a
// script is meant to be used with the flag off.
void AnchoredJoint2D_set_autoConfigureConnectedAnchor(ScriptingObjectPtr self, uint8_t value);

// SpringJoint2D
bool SpringJoint2D_get_autoConfigureDistance(ScriptingObjectPtr self);
// Controls whether the distance below is worked out automatically or taken from the script.
void SpringJoint2D_set_autoConfigureDistance(ScriptingObjectPtr self, uint8_t value);
float SpringJoint2D_get_distance(ScriptingObjectPtr self);
void SpringJoint2D_set_distance(ScriptingObjectPtr self, float value);
float SpringJoint2D_get_dampingRatio(ScriptingObjectPtr self);
void SpringJoint2D_set_dampingRatio(ScriptingObjectPtr self, float value);
float SpringJoint2D_get_frequency(ScriptingObjectPtr self);
// Frequency is in cycles per second, so 2 means a period of half a second. The damping ratio has
// no unit, and 1 is the point at which a spring settles without swinging.
void SpringJoint2D_set_frequency(ScriptingObjectPtr self, float value);

// DistanceJoint2D
bool DistanceJoint2D_get_autoConfigureDistance(ScriptingObjectPtr self);
void DistanceJoint2D_set_autoConfigureDistance(ScriptingObjectPtr self, uint8_t value);
float DistanceJoint2D_get_distance(ScriptingObjectPtr self);
void DistanceJoint2D_set_distance(ScriptingObjectPtr self, float value);
bool DistanceJoint2D_get_maxDistanceOnly(ScriptingObjectPtr self);
// Turns the distance from a fixed length into an upper limit, so the bodies may come closer but
// not move farther apart.
void DistanceJoint2D_set_maxDistanceOnly(ScriptingObjectPtr self, uint8_t value);

// FrictionJoint2D
float FrictionJoint2D_get_maxForce(ScriptingObjectPtr self);
void FrictionJoint2D_set_maxForce(ScriptingObjectPtr self, float value);
float FrictionJoint2D_get_maxTorque(ScriptingObjectPtr self);
void FrictionJoint2D_set_maxTorque(ScriptingObjectPtr self, float value);

// HingeJoint2D
bool HingeJoint2D_get_useMotor(ScriptingObjectPtr self);
// The switch is separate from the motor's settings, so a motor can be set up while it is off.
// Limits work the same way.
void HingeJoint2D_set_useMotor(ScriptingObjectPtr self, uint8_t value);
bool HingeJoint2D_get_useLimits(ScriptingObjectPtr self);
void HingeJoint2D_set_useLimits(ScriptingObjectPtr self, uint8_t value);
void HingeJoint2D_INTERNAL_get_motor(ScriptingObjectPtr self, JointMotor2D* value);
// JointMotor2D is shared by the hinge, slider and wheel groups, so a change to its layout affects
// the accessors of all three.
void HingeJoint2D_INTERNAL_set_motor(ScriptingObjectPtr self, const JointMotor2D* value);
void HingeJoint2D_INTERNAL_get_limits(ScriptingObjectPtr self, JointAngleLimits2D* value);
void HingeJoint2D_INTERNAL_set_limits(ScriptingObjectPtr self, const JointAngleLimits2D* value);
// The state is measured, not chosen, hence no setter. It is an enumeration value passed as a plain
// integer.
int32_t HingeJoint2D_get_limitState(ScriptingObjectPtr self);
float HingeJoint2D_get_referenceAngle(ScriptingObjectPtr self);
float HingeJoint2D_get_jointAngle(ScriptingObjectPtr self);
float HingeJoint2D_get_jointSpeed(ScriptingObjectPtr self);
float HingeJoint2D_INTERNAL_CALL_GetMotorTorque(ScriptingObjectPtr self, float timeStep);

// RelativeJoint2D
float RelativeJoint2D_get_maxForce(ScriptingObjectPtr self);
void RelativeJoint2D_set_maxForce(ScriptingObjectPtr self, float value);
float RelativeJoint2D_get_maxTorque(ScriptingObjectPtr self);
void RelativeJoint2D_set_maxTorque(ScriptingObjectPtr self, float value);
float RelativeJoint2D_get_correctionScale(ScriptingObjectPtr self);
void RelativeJoint2D_set_correctionScale(ScriptingObjectPtr self, float value);
bool RelativeJoint2D_get_autoConfigureOffset(ScriptingObjectPtr self);
// A single flag covers both the linear and the angular offset below.
void RelativeJoint2D_set_autoConfigureOffset(ScriptingObjectPtr self, uint8_t value);
void RelativeJoint2D_INTERNAL_get_linearOffset(ScriptingObjectPtr self, Vector2f* value);
void RelativeJoint2D_INTERNAL_set_linearOffset(ScriptingObjectPtr self, const Vector2f* value);
float RelativeJoint2D_get_angularOffset(ScriptingObjectPtr self);
void RelativeJoint2D_set_angularOffset(ScriptingObjectPtr self, float value);
void RelativeJoint2D_INTERNAL_get_target(ScriptingObjectPtr self, Vector2f* value);

// SliderJoint2D
bool SliderJoint2D_get_autoConfigureAngle(ScriptingObjectPtr self);
void SliderJoint2D_set_autoConfigureAngle(ScriptingObjectPtr self, uint8_t value);
float SliderJoint2D_get_angle(ScriptingObjectPtr self);
void SliderJoint2D_set_angle(ScriptingObjectPtr self, float value);
bool SliderJoint2D_get_useMotor(ScriptingObjectPtr self);
void SliderJoint2D_set_useMotor(ScriptingObjectPtr self, uint8_t value);
bool SliderJoint2D_get_useLimits(ScriptingObjectPtr self);
void SliderJoint2D_set_useLimits(ScriptingObjectPtr self, uint8_t value);
void SliderJoint2D_INTERNAL_get_motor(ScriptingObjectPtr self, JointMotor2D* value);
void SliderJoint2D_INTERNAL_set_motor(ScriptingObjectPtr self, const JointMotor2D* value);
void SliderJoint2D_INTERNAL_get_limits(ScriptingObjectPtr self, JointTranslationLimits2D* value);
// The slider's limits are distances and the hinge's are angles. They have distinct struct types,
// so a pointer to one is not accepted for the other.
void SliderJoint2D_INTERNAL_set_limits(ScriptingObjectPtr self, const JointTranslationLimits2D* value);
int32_t SliderJoint2D_get_limitState(ScriptingObjectPtr self);
float SliderJoint2D_get_referenceAngle(ScriptingObjectPtr self);
// The slider measures how far it has moved, where the hinge measures an angle.
float SliderJoint2D_get_jointTranslation(ScriptingObjectPtr self);
float SliderJoint2D_get_jointSpeed(ScriptingObjectPtr self);
float SliderJoint2D_INTERNAL_CALL_GetMotorForce(ScriptingObjectPtr self, float timeStep);

// TargetJoint2D
void TargetJoint2D_INTERNAL_get_anchor(ScriptingObjectPtr self, Vector2f* value);
void TargetJoint2D_INTERNAL_set_anchor(ScriptingObjectPtr self, const Vector2f* value);
void TargetJoint2D_INTERNAL_get_target(ScriptingObjectPtr self, Vector2f* value);
void TargetJoint2D_INTERNAL_set_target(ScriptingObjectPtr self, const Vector2f* value);
bool TargetJoint2D_get_autoConfigureTarget(ScriptingObjectPtr self);
void TargetJoint2D_set_autoConfigureTarget(ScriptingObjectPtr self, uint8_t value);
float TargetJoint2D_get_maxForce(ScriptingObjectPtr self);
void TargetJoint2D_set_maxForce(ScriptingObjectPtr self, float value);
float TargetJoint2D_get_dampingRatio(ScriptingObjectPtr self);
void TargetJoint2D_set_dampingRatio(ScriptingObjectPtr self, float value);
float TargetJoint2D_get_frequency(ScriptingObjectPtr self);
void TargetJoint2D_set_frequency(ScriptingObjectPtr self, float value);

// FixedJoint2D
float FixedJoint2D_get_dampingRatio(ScriptingObjectPtr self);
void FixedJoint2D_set_dampingRatio(ScriptingObjectPtr self, float value);
float FixedJoint2D_get_frequency(ScriptingObjectPtr self);
void FixedJoint2D_set_frequency(ScriptingObjectPtr self, float value);
// Read-only, like the reference angle of the hinge and the slider.
float FixedJoint2D_get_referenceAngle(ScriptingObjectPtr self);

// WheelJoint2D
void WheelJoint2D_INTERNAL_get_suspension(ScriptingObjectPtr self, JointSuspension2D* value);
// The spring values of the wheel sit in one struct, so there are no separate damping and frequency
// calls. To change one value, a script reads the struct, edits it and writes it back.
void WheelJoint2D_INTERNAL_set_suspension(ScriptingObjectPtr self, const JointSuspension2D* value);
bool WheelJoint2D_get_useMotor(ScriptingObjectPtr self);
void WheelJoint2D_set_useMotor(ScriptingObjectPtr self, uint8_t value);
void WheelJoint2D_INTERNAL_get_motor(ScriptingObjectPtr self, JointMotor2D* value);
void WheelJoint2D_INTERNAL_set_motor(ScriptingObjectPtr self, const JointMotor2D* value);
float WheelJoint2D_get_jointTranslation(ScriptingObjectPtr self);
// A wheel both slides along its suspension and turns, so it has two speeds: this one belongs to
// the translation and jointSpeed to the angle.
float WheelJoint2D_get_jointLinearSpeed(ScriptingObjectPtr self);
float WheelJoint2D_get_jointSpeed(ScriptingObjectPtr self);
float WheelJoint2D_get_jointAngle(ScriptingObjectPtr self);
float WheelJoint2D_INTERNAL_CALL_GetMotorTorque(ScriptingObjectPtr self, float timeStep);

// PhysicsMaterial2D
float PhysicsMaterial2D_get_friction(ScriptingObjectPtr self);
void PhysicsMaterial2D_set_friction(ScriptingObjectPtr self, float value);
float PhysicsMaterial2D_get_bounciness(ScriptingObjectPtr self);
void PhysicsMaterial2D_set_bounciness(ScriptingObjectPtr self, float value);
// The first parameter is not called self because the wrapper arrives before it has a native
// material; this call creates one for it. It therefore cannot be resolved to a native object
// first, as the property calls do.
void PhysicsMaterial2D_Internal_Create(ScriptingObjectPtr material, ScriptingStringPtr name);

// ConstantForce2D
void ConstantForce2D_INTERNAL_get_force(ScriptingObjectPtr self, Vector2f* value);
void ConstantForce2D_INTERNAL_set_force(ScriptingObjectPtr self, const Vector2f* value);
void ConstantForce2D_INTERNAL_get_relativeForce(ScriptingObjectPtr self, Vector2f* value);
// The relative force is given in the body's own space and turns with it, while the force above
// keeps its world direction.
void ConstantForce2D_INTERNAL_set_relativeForce(ScriptingObjectPtr self, const Vector2f* value);
float ConstantForce2D_get_torque(ScriptingObjectPtr self);
void ConstantForce2D_set_torque(ScriptingObjectPtr self, float value);

// Effector2D
bool Effector2D_get_useColliderMask(ScriptingObjectPtr self);
void Effector2D_set_useColliderMask(ScriptingObjectPtr self, uint8_t value);
int32_t Effector2D_get_colliderMask(ScriptingObjectPtr self);
// A layer mask, so it is read as bits and may be negative. The flag above decides whether it is
// applied.
void Effector2D_set_colliderMask(ScriptingObjectPtr self, int32_t value);
// The three questions from here on have no setters, since they report on the effector and are not
// settings.
bool Effector2D_get_requiresCollider(ScriptingObjectPtr self);
bool Effector2D_get_designedForTrigger(ScriptingObjectPtr self);
bool Effector2D_get_designedForNonTrigger(ScriptingObjectPtr self);

// AreaEffector2D
float AreaEffector2D_get_forceAngle(ScriptingObjectPtr self);
void AreaEffector2D_set_forceAngle(ScriptingObjectPtr self, float value);
bool AreaEffector2D_get_useGlobalAngle(ScriptingObjectPtr self);
// Decides whether the force angle is measured in world space or relative to the object's own
// rotation.
void AreaEffector2D_set_useGlobalAngle(ScriptingObjectPtr self, uint8_t value);
float AreaEffector2D_get_forceMagnitude(ScriptingObjectPtr self);
// The force is described by an angle and a magnitude and not by a vector, so it crosses as
// separate floats without a struct.
void AreaEffector2D_set_forceMagnitude(ScriptingObjectPtr self, float value);
float AreaEffector2D_get_forceVariation(ScriptingObjectPtr self);
void AreaEffector2D_set_forceVariation(ScriptingObjectPtr self, float value);
float AreaEffector2D_get_drag(ScriptingObjectPtr self);
void AreaEffector2D_set_drag(ScriptingObjectPtr self, float value);
float AreaEffector2D_get_angularDrag(ScriptingObjectPtr self);
void AreaEffector2D_set_angularDrag(ScriptingObjectPtr self, float value);
int32_t AreaEffector2D_get_forceTarget(ScriptingObjectPtr self);
// Chooses whether the force acts on the collider or on the rigidbody. Off-centre colliders make a
// difference: pushing at the collider can also turn the body.
void AreaEffector2D_set_forceTarget(ScriptingObjectPtr self, int32_t value);

// BuoyancyEffector2D
float BuoyancyEffector2D_get_surfaceLevel(ScriptingObjectPtr self);
void BuoyancyEffector2D_set_surfaceLevel(ScriptingObjectPtr self, float value);
float BuoyancyEffector2D_get_density(ScriptingObjectPtr self);
// This is the density of the fluid, not of a collider. Whether a body floats depends on how the
// two compare.
void BuoyancyEffector2D_set_density(ScriptingObjectPtr self, float value);
float BuoyancyEffector2D_get_linearDrag(ScriptingObjectPtr self);
void BuoyancyEffector2D_set_linearDrag(ScriptingObjectPtr self, float value);
float BuoyancyEffector2D_get_angularDrag(ScriptingObjectPtr self);
void BuoyancyEffector2D_set_angularDrag(ScriptingObjectPtr self, float value);
float BuoyancyEffector2D_get_flowAngle(ScriptingObjectPtr self);
void BuoyancyEffector2D_set_flowAngle(ScriptingObjectPtr self, float value);
float BuoyancyEffector2D_get_flowMagnitude(ScriptingObjectPtr self);
// The flow is an angle and a magnitude, like the force of the area effector, so either can be
// changed without touching the other.
void BuoyancyEffector2D_set_flowMagnitude(ScriptingObjectPtr self, float value);
float BuoyancyEffector2D_get_flowVariation(ScriptingObjectPtr self);
void BuoyancyEffector2D_set_flowVariation(ScriptingObjectPtr self, float value);

// PointEffector2D
float PointEffector2D_get_forceMagnitude(ScriptingObjectPtr self);
// There is no angle to go with the magnitude, because the direction follows from the position of
// the target relative to the source point.
void PointEffector2D_set_forceMagnitude(ScriptingObjectPtr self, float value);
float PointEffector2D_get_forceVariation(ScriptingObjectPtr self);
void PointEffector2D_set_forceVariation(ScriptingObjectPtr self, float value);
float PointEffector2D_get_distanceScale(ScriptingObjectPtr self);
void PointEffector2D_set_distanceScale(ScriptingObjectPtr self, float value);
float PointEffector2D_get_drag(ScriptingObjectPtr self);
void PointEffector2D_set_drag(ScriptingObjectPtr self, float value);
float PointEffector2D_get_angularDrag(ScriptingObjectPtr self);
void PointEffector2D_set_angularDrag(ScriptingObjectPtr self, float value);
int32_t PointEffector2D_get_forceSource(ScriptingObjectPtr self);
// Source, target and mode are three enumerations that all cross as int32_t, so a value meant for
// one is accepted by the others without complaint.
void PointEffector2D_set_forceSource(ScriptingObjectPtr self, int32_t value);
int32_t PointEffector2D_get_forceTarget(ScriptingObjectPtr self);
void PointEffector2D_set_forceTarget(ScriptingObjectPtr self, int32_t value);
int32_t PointEffector2D_get_forceMode(ScriptingObjectPtr self);
void PointEffector2D_set_forceMode(ScriptingObjectPtr self, int32_t value);

// PlatformEffector2D
bool PlatformEffector2D_get_useOneWay(ScriptingObjectPtr self);
// One-way behaviour depends on the surface arc below, which sets the range of directions that
// count as the solid side.
void PlatformEffector2D_set_useOneWay(ScriptingObjectPtr self, uint8_t value);
bool PlatformEffector2D_get_useOneWayGrouping(ScriptingObjectPtr self);
void PlatformEffector2D_set_useOneWayGrouping(ScriptingObjectPtr self, uint8_t value);
bool PlatformEffector2D_get_useSideFriction(ScriptingObjectPtr self);
void PlatformEffector2D_set_useSideFriction(ScriptingObjectPtr self, uint8_t value);
bool PlatformEffector2D_get_useSideBounce(ScriptingObjectPtr self);
void PlatformEffector2D_set_useSideBounce(ScriptingObjectPtr self, uint8_t value);
float PlatformEffector2D_get_surfaceArc(ScriptingObjectPtr self);
// The surface and side arcs are angles that cover different parts of the platform, and the
// rotational offset below turns the platform's sense of up.
void PlatformEffector2D_set_surfaceArc(ScriptingObjectPtr self, float value);
float PlatformEffector2D_get_sideArc(ScriptingObjectPtr self);
void PlatformEffector2D_set_sideArc(ScriptingObjectPtr self, float value);
float PlatformEffector2D_get_rotationalOffset(ScriptingObjectPtr self);
void PlatformEffector2D_set_rotationalOffset(ScriptingObjectPtr self, float value);

// SurfaceEffector2D
float SurfaceEffector2D_get_speed(ScriptingObjectPtr self);
void SurfaceEffector2D_set_speed(ScriptingObjectPtr self, float value);
float SurfaceEffector2D_get_speedVariation(ScriptingObjectPtr self);
// The variation is added to the speed as a random share, so the speed is fixed when it is zero.
void SurfaceEffector2D_set_speedVariation(ScriptingObjectPtr self, float value);
float SurfaceEffector2D_get_forceScale(ScriptingObjectPtr self);
void SurfaceEffector2D_set_forceScale(ScriptingObjectPtr self, float value);
bool SurfaceEffector2D_get_useContactForce(ScriptingObjectPtr self);
// Contact force, friction and bounce are independent switches, each with its own pair of
// functions, and do not share one flags value.
void SurfaceEffector2D_set_useContactForce(ScriptingObjectPtr self, uint8_t value);
bool SurfaceEffector2D_get_useFriction(ScriptingObjectPtr self);
void SurfaceEffector2D_set_useFriction(ScriptingObjectPtr self, uint8_t value);
bool SurfaceEffector2D_get_useBounce(ScriptingObjectPtr self);
void SurfaceEffector2D_set_useBounce(ScriptingObjectPtr self, uint8_t value);
