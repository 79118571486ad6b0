#pragma once
// The native side of the 2D physics family's internal calls (Physics2DBindings.bindings), declared
// for the registrar's function table. Managed components arrive as their wrappers, structs by
// pointer, struct results through an out pointer, arrays as array references; bools arrive as
// bytes. Main thread, inside an internal call.
#include <cstdint>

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
void Physics2D_set_velocityIterations(int32_t value);
int32_t Physics2D_get_positionIterations();
void Physics2D_set_positionIterations(int32_t value);
void Physics2D_INTERNAL_get_gravity(Vector2f* value);
void Physics2D_INTERNAL_set_gravity(const Vector2f* value);
bool Physics2D_get_queriesHitTriggers();
void Physics2D_set_queriesHitTriggers(uint8_t value);
bool Physics2D_get_queriesStartInColliders();
void Physics2D_set_queriesStartInColliders(uint8_t value);
bool Physics2D_get_changeStopsCallbacks();
void Physics2D_set_changeStopsCallbacks(uint8_t value);
bool Physics2D_get_callbacksOnDisable();
void Physics2D_set_callbacksOnDisable(uint8_t value);
bool Physics2D_get_autoSyncTransforms();
void Physics2D_set_autoSyncTransforms(uint8_t value);
bool Physics2D_get_autoSimulation();
void Physics2D_set_autoSimulation(uint8_t value);
float Physics2D_get_velocityThreshold();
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
void Physics2D_set_baumgarteTOIScale(float value);
float Physics2D_get_timeToSleep();
void Physics2D_set_timeToSleep(float value);
float Physics2D_get_linearSleepTolerance();
void Physics2D_set_linearSleepTolerance(float value);
float Physics2D_get_angularSleepTolerance();
void Physics2D_set_angularSleepTolerance(float value);
bool Physics2D_get_alwaysShowColliders();
void Physics2D_set_alwaysShowColliders(uint8_t value);
bool Physics2D_get_showColliderSleep();
void Physics2D_set_showColliderSleep(uint8_t value);
bool Physics2D_get_showColliderContacts();
void Physics2D_set_showColliderContacts(uint8_t value);
bool Physics2D_get_showColliderAABB();
void Physics2D_set_showColliderAABB(uint8_t value);
float Physics2D_get_contactArrowScale();
void Physics2D_set_contactArrowScale(float value);
void Physics2D_INTERNAL_get_colliderAwakeColor(ColorRGBAf* value);
void Physics2D_INTERNAL_set_colliderAwakeColor(const ColorRGBAf* value);
void Physics2D_INTERNAL_get_colliderAsleepColor(ColorRGBAf* value);
void Physics2D_INTERNAL_set_colliderAsleepColor(const ColorRGBAf* value);
void Physics2D_INTERNAL_get_colliderContactColor(ColorRGBAf* value);
void Physics2D_INTERNAL_set_colliderContactColor(const ColorRGBAf* value);
void Physics2D_INTERNAL_get_colliderAABBColor(ColorRGBAf* value);
void Physics2D_INTERNAL_set_colliderAABBColor(const ColorRGBAf* value);
bool Physics2D_Simulate(float step);
void Physics2D_SyncTransforms();
void Physics2D_IgnoreCollision(ScriptingObjectPtr collider1, ScriptingObjectPtr collider2, uint8_t ignore);
bool Physics2D_GetIgnoreCollision(ScriptingObjectPtr collider1, ScriptingObjectPtr collider2);
void Physics2D_IgnoreLayerCollision(int32_t layer1, int32_t layer2, uint8_t ignore);
bool Physics2D_GetIgnoreLayerCollision(int32_t layer1, int32_t layer2);
void Physics2D_SetLayerCollisionMask(int32_t layer, int32_t layerMask);
int32_t Physics2D_GetLayerCollisionMask(int32_t layer);
bool Physics2D_IsTouching(ScriptingObjectPtr collider1, ScriptingObjectPtr collider2);
bool Physics2D_INTERNAL_CALL_Internal_IsTouching(ScriptingObjectPtr collider1, ScriptingObjectPtr collider2, const QueryFilter2D* contactFilter);
bool Physics2D_INTERNAL_CALL_IsTouching(ScriptingObjectPtr collider, const QueryFilter2D* contactFilter);
bool Physics2D_IsTouchingLayers(ScriptingObjectPtr collider, int32_t layerMask);
void Physics2D_INTERNAL_CALL_Distance(ScriptingObjectPtr colliderA, ScriptingObjectPtr colliderB, ColliderSeparation2D* value);
ScriptingObjectPtr Physics2D_GetColliderFromInstanceID(int32_t instanceID);
ScriptingObjectPtr Physics2D_GetRigidbodyFromInstanceID(int32_t instanceID);
void Physics2D_INTERNAL_CALL_Internal_Linecast(const Vector2f* start, const Vector2f* end, const QueryFilter2D* contactFilter, RaycastHit2D* raycastHit);
ScriptingArrayPtr Physics2D_INTERNAL_CALL_LinecastAll(const Vector2f* start, const Vector2f* end, const QueryFilter2D* contactFilter);
int32_t Physics2D_INTERNAL_CALL_LinecastNonAlloc(const Vector2f* start, const Vector2f* end, const QueryFilter2D* contactFilter, ScriptingArrayPtr results);
void Physics2D_INTERNAL_CALL_Internal_Raycast(const Vector2f* origin, const Vector2f* direction, const QueryFilter2D* contactFilter, RaycastHit2D* raycastHit, float distance);
ScriptingArrayPtr Physics2D_INTERNAL_CALL_RaycastAll(const Vector2f* origin, const Vector2f* direction, const QueryFilter2D* contactFilter, float distance);
int32_t Physics2D_INTERNAL_CALL_RaycastNonAlloc(const Vector2f* origin, const Vector2f* direction, const QueryFilter2D* contactFilter, ScriptingArrayPtr results, float distance);
void Physics2D_INTERNAL_CALL_Internal_CircleCast(const Vector2f* origin, const Vector2f* direction, const QueryFilter2D* contactFilter, RaycastHit2D* raycastHit, float radius, float distance);
ScriptingArrayPtr Physics2D_INTERNAL_CALL_CircleCastAll(const Vector2f* origin, const Vector2f* direction, const QueryFilter2D* contactFilter, float radius, float distance);
int32_t Physics2D_INTERNAL_CALL_CircleCastNonAlloc(const Vector2f* origin, const Vector2f* direction, const QueryFilter2D* contactFilter, ScriptingArrayPtr results, float radius, float distance);
void Physics2D_INTERNAL_CALL_Internal_BoxCast(const Vector2f* origin, const Vector2f* size, const Vector2f* direction, const QueryFilter2D* contactFilter, RaycastHit2D* raycastHit, float angle, float distance);
ScriptingArrayPtr Physics2D_INTERNAL_CALL_BoxCastAll(const Vector2f* origin, const Vector2f* size, const Vector2f* direction, const QueryFilter2D* contactFilter, float angle, float distance);
int32_t Physics2D_INTERNAL_CALL_BoxCastNonAlloc(const Vector2f* origin, const Vector2f* size, const Vector2f* direction, const QueryFilter2D* contactFilter, ScriptingArrayPtr results, float angle, float distance);
void Physics2D_INTERNAL_CALL_Internal_CapsuleCast(const Vector2f* origin, const Vector2f* size, int32_t capsuleDirection, const Vector2f* direction, const QueryFilter2D* contactFilter, RaycastHit2D* raycastHit, float angle, float distance);
ScriptingArrayPtr Physics2D_INTERNAL_CALL_CapsuleCastAll(const Vector2f* origin, const Vector2f* size, int32_t capsuleDirection, const Vector2f* direction, const QueryFilter2D* contactFilter, float angle, float distance);
int32_t Physics2D_INTERNAL_CALL_CapsuleCastNonAlloc(const Vector2f* origin, const Vector2f* size, int32_t capsuleDirection, const Vector2f* direction, const QueryFilter2D* contactFilter, ScriptingArrayPtr results, float angle, float distance);
void Physics2D_INTERNAL_CALL_Internal_GetRayIntersection(const Ray* ray, int32_t layerMask, RaycastHit2D* raycastHit, float distance);
ScriptingArrayPtr Physics2D_INTERNAL_CALL_GetRayIntersectionAll(const Ray* ray, int32_t layerMask, float distance);
int32_t Physics2D_INTERNAL_CALL_GetRayIntersectionNonAlloc(const Ray* ray, int32_t layerMask, ScriptingArrayPtr results, float distance);
ScriptingObjectPtr Physics2D_INTERNAL_CALL_Internal_OverlapPoint(const Vector2f* point, const QueryFilter2D* contactFilter);
ScriptingArrayPtr Physics2D_INTERNAL_CALL_OverlapPointAll(const Vector2f* point, const QueryFilter2D* contactFilter);
int32_t Physics2D_INTERNAL_CALL_OverlapPointNonAlloc(const Vector2f* point, const QueryFilter2D* contactFilter, ScriptingArrayPtr results);
ScriptingObjectPtr Physics2D_INTERNAL_CALL_Internal_OverlapCircle(const Vector2f* point, const QueryFilter2D* contactFilter, float radius);
ScriptingArrayPtr Physics2D_INTERNAL_CALL_OverlapCircleAll(const Vector2f* point, const QueryFilter2D* contactFilter, float radius);
int32_t Physics2D_INTERNAL_CALL_OverlapCircleNonAlloc(const Vector2f* point, const QueryFilter2D* contactFilter, ScriptingArrayPtr results, float radius);
ScriptingObjectPtr Physics2D_INTERNAL_CALL_Internal_OverlapBox(const Vector2f* point, const Vector2f* size, const QueryFilter2D* contactFilter, float angle);
ScriptingArrayPtr Physics2D_INTERNAL_CALL_OverlapBoxAll(const Vector2f* point, const Vector2f* size, const QueryFilter2D* contactFilter, float angle);
int32_t Physics2D_INTERNAL_CALL_OverlapBoxNonAlloc(const Vector2f* point, const Vector2f* size, const QueryFilter2D* contactFilter, ScriptingArrayPtr results, float angle);
ScriptingObjectPtr Physics2D_INTERNAL_CALL_Internal_OverlapArea(const Vector2f* pointA, const Vector2f* pointB, const QueryFilter2D* contactFilter);
ScriptingArrayPtr Physics2D_INTERNAL_CALL_OverlapAreaAll(const Vector2f* pointA, const Vector2f* pointB, const QueryFilter2D* contactFilter);
int32_t Physics2D_INTERNAL_CALL_OverlapAreaNonAlloc(const Vector2f* pointA, const Vector2f* pointB, const QueryFilter2D* contactFilter, ScriptingArrayPtr results);
ScriptingObjectPtr Physics2D_INTERNAL_CALL_Internal_OverlapCapsule(const Vector2f* point, const Vector2f* size, int32_t direction, const QueryFilter2D* contactFilter, float angle);
ScriptingArrayPtr Physics2D_INTERNAL_CALL_OverlapCapsuleAll(const Vector2f* point, const Vector2f* size, int32_t direction, const QueryFilter2D* contactFilter, float angle);
int32_t Physics2D_INTERNAL_CALL_OverlapCapsuleNonAlloc(const Vector2f* point, const Vector2f* size, int32_t direction, const QueryFilter2D* contactFilter, ScriptingArrayPtr results, float angle);
int32_t Physics2D_INTERNAL_CALL_OverlapCollider(ScriptingObjectPtr collider, const QueryFilter2D* contactFilter, ScriptingArrayPtr results);
int32_t Physics2D_INTERNAL_CALL_GetColliderContacts(ScriptingObjectPtr collider, const QueryFilter2D* contactFilter, ScriptingArrayPtr results);
int32_t Physics2D_INTERNAL_CALL_GetColliderColliderContacts(ScriptingObjectPtr collider1, ScriptingObjectPtr collider2, const QueryFilter2D* contactFilter, ScriptingArrayPtr results);
int32_t Physics2D_INTERNAL_CALL_GetRigidbodyContacts(ScriptingObjectPtr rigidbody, const QueryFilter2D* contactFilter, ScriptingArrayPtr results);
int32_t Physics2D_INTERNAL_CALL_GetColliderContactsCollidersOnly(ScriptingObjectPtr collider, const QueryFilter2D* contactFilter, ScriptingArrayPtr results);
int32_t Physics2D_INTERNAL_CALL_GetRigidbodyContactsCollidersOnly(ScriptingObjectPtr rigidbody, const QueryFilter2D* contactFilter, ScriptingArrayPtr results);

// Collider2D
float Collider2D_get_density(ScriptingObjectPtr self);
void Collider2D_set_density(ScriptingObjectPtr self, float value);
bool Collider2D_get_isTrigger(ScriptingObjectPtr self);
void Collider2D_set_isTrigger(ScriptingObjectPtr self, uint8_t value);
bool Collider2D_get_usedByEffector(ScriptingObjectPtr self);
void Collider2D_set_usedByEffector(ScriptingObjectPtr self, uint8_t value);
bool Collider2D_get_usedByComposite(ScriptingObjectPtr self);
void Collider2D_set_usedByComposite(ScriptingObjectPtr self, uint8_t value);
void Collider2D_INTERNAL_get_offset(ScriptingObjectPtr self, Vector2f* value);
void Collider2D_INTERNAL_set_offset(ScriptingObjectPtr self, const Vector2f* value);
ScriptingObjectPtr Collider2D_get_composite(ScriptingObjectPtr self);
ScriptingObjectPtr Collider2D_get_attachedRigidbody(ScriptingObjectPtr self);
int32_t Collider2D_get_shapeCount(ScriptingObjectPtr self);
void Collider2D_INTERNAL_get_bounds(ScriptingObjectPtr self, AABB* value);
int32_t Collider2D_get_errorState(ScriptingObjectPtr self);
bool Collider2D_get_compositeCapable(ScriptingObjectPtr self);
float Collider2D_get_friction(ScriptingObjectPtr self);
float Collider2D_get_bounciness(ScriptingObjectPtr self);
ScriptingObjectPtr Collider2D_get_sharedMaterial(ScriptingObjectPtr self);
void Collider2D_set_sharedMaterial(ScriptingObjectPtr self, ScriptingObjectPtr value);
bool Collider2D_IsTouching(ScriptingObjectPtr self, ScriptingObjectPtr collider);
bool Collider2D_INTERNAL_CALL_IsTouching_OtherColliderWithFilter(ScriptingObjectPtr self, ScriptingObjectPtr collider, const QueryFilter2D* contactFilter);
bool Collider2D_INTERNAL_CALL_IsTouching_AnyColliderWithFilter(ScriptingObjectPtr self, const QueryFilter2D* contactFilter);
bool Collider2D_IsTouchingLayers(ScriptingObjectPtr self, int32_t layerMask);
bool Collider2D_INTERNAL_CALL_OverlapPoint(ScriptingObjectPtr self, const Vector2f* point);
int32_t Collider2D_INTERNAL_CALL_Internal_Raycast(ScriptingObjectPtr self, const Vector2f* direction, const QueryFilter2D* contactFilter, ScriptingArrayPtr results, float distance);
int32_t Collider2D_INTERNAL_CALL_Internal_Cast(ScriptingObjectPtr self, const Vector2f* direction, const QueryFilter2D* contactFilter, ScriptingArrayPtr results, float distance, uint8_t ignoreSiblingColliders);

// EdgeCollider2D
void EdgeCollider2D_Reset(ScriptingObjectPtr self);
float EdgeCollider2D_get_edgeRadius(ScriptingObjectPtr self);
void EdgeCollider2D_set_edgeRadius(ScriptingObjectPtr self, float value);
int32_t EdgeCollider2D_get_edgeCount(ScriptingObjectPtr self);
int32_t EdgeCollider2D_get_pointCount(ScriptingObjectPtr self);
ScriptingArrayPtr EdgeCollider2D_get_points(ScriptingObjectPtr self);
void EdgeCollider2D_set_points(ScriptingObjectPtr self, ScriptingArrayPtr value);

// CapsuleCollider2D
void CapsuleCollider2D_INTERNAL_get_size(ScriptingObjectPtr self, Vector2f* value);
void CapsuleCollider2D_INTERNAL_set_size(ScriptingObjectPtr self, const Vector2f* value);
int32_t CapsuleCollider2D_get_direction(ScriptingObjectPtr self);
void CapsuleCollider2D_set_direction(ScriptingObjectPtr self, int32_t value);

// Collision2D
ScriptingArrayPtr Collision2D_CreateCollisionContacts(ScriptingObjectPtr collider, ScriptingObjectPtr otherCollider, ScriptingObjectPtr rigidbody, ScriptingObjectPtr otherRigidbody, uint8_t enabled);
