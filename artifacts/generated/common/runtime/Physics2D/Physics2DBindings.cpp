// The Physics2D class's settings, simulation control, collision filtering, instance-ID look-ups
// and collider distance, and the family's registrar, which installs itself as the 2D physics
// module's script-binding hook. The settings answer their defaults' neutral values while the
// settings manager does not exist.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/Physics2D/Physics2DBindingFunctions.h"
#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"
#include "Runtime/2D/Physics/Colliders/Collider2D.h"
#include "Runtime/2D/Physics/Contacts/Physics2DContactQueries.h"
#include "Runtime/2D/Physics/Filtering/CollisionFiltering.h"
#include "Runtime/2D/Physics/Manager/Physics2DManager.h"
#include "Runtime/2D/Physics/Module/Physics2DModule.h"
#include "Runtime/2D/Physics/Physics2DSettings.h"
#include "Runtime/2D/Physics/Queries/ColliderDistance2D.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"

namespace
{
// The constructor is the whole purpose of this type: it holds no data, and creating one instance
// hands the registrar to the physics module. Only the function's address is passed, so no binding
// is registered by this code itself at that moment.
struct Physics2DBindingsInstallation
{
    Physics2DBindingsInstallation() { SetPhysics2DScriptBindingsHook(&RegisterPhysics2DBindings); }
};
// Being a namespace-scope object, it is constructed during static initialization, normally before
// main. The order against static objects in other source files is not fixed, so nothing that runs
// that early should count on the hook being in place.
Physics2DBindingsInstallation s_Physics2DBindingsInstallation;

// Getters read the settings or answer `fallback`; setters do nothing without them.
template<class Value, class Getter>
Value ReadPhysics2DSettings(Getter getter, Value fallback)
{
    // The settings pointer is looked up on every call and never cached, so a getter changes from
    // the fallback to the live value as soon as the manager exists, and back again if it goes
    // away.
    const Physics2DSettings* settings = GetPhysics2DSettings();
    return settings != nullptr ? getter(*settings) : fallback;
}

// A write made without settings is dropped, not queued: setting velocityIterations to 12 at that
// point leaves the next read answering 8, and the 12 is not applied later.
template<class Setter>
void WritePhysics2DSettings(Setter setter)
{
    if (Physics2DSettings* settings = GetPhysics2DSettings())
        setter(*settings);
}

// The object under the instance ID as its wrapper, only when its class is `type` or derives from
// it: a script asking for a collider never gets a Transform typed as one. The registered object
// comes first: objects made at run time have negative IDs, which the file loader never answers.
ScriptingObjectPtr Physics2DWrapperOfInstanceIDOfClass(int32_t instanceID, const TypeRecord* type)
{
    // Zero is the ID of no object, so it is answered before any look-up. The type test also
    // protects the dereference of `type` further down.
    if (instanceID == 0 || type == nullptr)
        return nullptr;
    Object* object = DereferencePPtr(instanceID);
    // The test accepts subclasses. With Collider2D as the type, the ID of a BoxCollider2D passes,
    // while the ID of a Rigidbody2D gives null. A wrong class is therefore indistinguishable from
    // an unknown ID for the caller, and neither raises an exception.
    if (object == nullptr || !object->IsDerivedFrom(*type))
        return nullptr;
    return GetOrCreateManagedWrapper(object);
}
} // namespace

// One line of the list below becomes a getter and setter pair, with the script name pasted into
// both function names. `Type` is given explicitly to the reader template so that the getter's
// result and the fallback are both converted to it, instead of the type being deduced from the
// fallback literal.
#define QUELT_PHYSICS2D_SETTING(Type, scriptName, Getter, Setter, fallback)                                           \
    Type Physics2D_get_##scriptName()                                                                                 \
    {                                                                                                                 \
        return ReadPhysics2DSettings<Type>([](const Physics2DSettings& s) { return s.Getter(); }, fallback);                  \
    }                                                                                                                 \
    void Physics2D_set_##scriptName(Type value)                                                                       \
    {                                                                                                                 \
        WritePhysics2DSettings([value](Physics2DSettings& s) { s.Setter(value); });                                           \
    }
// Booleans need their own form because the setter receives a byte from the script side. Comparing
// with zero makes any nonzero byte count as true, so 2 and 1 store the same value.
#define QUELT_PHYSICS2D_BOOL_SETTING(scriptName, Getter, Setter, fallback)                                            \
    bool Physics2D_get_##scriptName()                                                                                 \
    {                                                                                                                 \
        return ReadPhysics2DSettings<bool>([](const Physics2DSettings& s) { return s.Getter(); }, fallback);                  \
    }                                                                                                                 \
    void Physics2D_set_##scriptName(uint8_t value)                                                                    \
    {                                                                                                                 \
        WritePhysics2DSettings([value](Physics2DSettings& s) { s.Setter(value != 0); });                                      \
    }
// Colors travel through pointers instead of by value, and both functions dereference theirs
// without a check, so the caller must supply valid storage. The getter writes in either case:
// without settings the result is a default-constructed color, which is why this form takes no
// fallback argument.
#define QUELT_PHYSICS2D_COLOR_SETTING(scriptName, Getter, Setter)                                                     \
    void Physics2D_INTERNAL_get_##scriptName(ColorRGBAf* value)                                                       \
    {                                                                                                                 \
        *value = ReadPhysics2DSettings<ColorRGBAf>([](const Physics2DSettings& s) { return s.Getter(); }, ColorRGBAf());      \
    }                                                                                                                 \
    void Physics2D_INTERNAL_set_##scriptName(const ColorRGBAf* value)                                                 \
    {                                                                                                                 \
        const ColorRGBAf color = *value;                                                                              \
        WritePhysics2DSettings([color](Physics2DSettings& s) { s.Setter(color); });                                           \
    }

// The last argument is used only while the settings are missing and is never written into them.
// Boolean fallbacks differ from one setting to the next, so a new entry needs its own choice:
// queriesHitTriggers answers true, changeStopsCallbacks false.
QUELT_PHYSICS2D_SETTING(int32_t, velocityIterations, GetVelocityIterations, SetVelocityIterations, 8)
QUELT_PHYSICS2D_SETTING(int32_t, positionIterations, GetPositionIterations, SetPositionIterations, 3)
QUELT_PHYSICS2D_BOOL_SETTING(queriesHitTriggers, GetQueriesHitTriggers, SetQueriesHitTriggers, true)
QUELT_PHYSICS2D_BOOL_SETTING(queriesStartInColliders, GetQueriesStartInColliders, SetQueriesStartInColliders, true)
QUELT_PHYSICS2D_BOOL_SETTING(changeStopsCallbacks, GetChangeStopsCallbacks, SetChangeStopsCallbacks, false)
QUELT_PHYSICS2D_BOOL_SETTING(callbacksOnDisable, GetCallbacksOnDisable, SetCallbacksOnDisable, true)
QUELT_PHYSICS2D_BOOL_SETTING(autoSyncTransforms, GetAutoSyncTransforms, SetAutoSyncTransforms, true)
QUELT_PHYSICS2D_BOOL_SETTING(autoSimulation, GetAutoSimulation, SetAutoSimulation, true)
QUELT_PHYSICS2D_SETTING(float, velocityThreshold, GetVelocityThreshold, SetVelocityThreshold, 0.0f)
QUELT_PHYSICS2D_SETTING(float, maxLinearCorrection, GetMaxLinearCorrection, SetMaxLinearCorrection, 0.0f)
QUELT_PHYSICS2D_SETTING(float, maxAngularCorrection, GetMaxAngularCorrection, SetMaxAngularCorrection, 0.0f)
QUELT_PHYSICS2D_SETTING(float, maxTranslationSpeed, GetMaxTranslationSpeed, SetMaxTranslationSpeed, 0.0f)
QUELT_PHYSICS2D_SETTING(float, maxRotationSpeed, GetMaxRotationSpeed, SetMaxRotationSpeed, 0.0f)
QUELT_PHYSICS2D_SETTING(float, defaultContactOffset, GetDefaultContactOffset, SetDefaultContactOffset, 0.0f)
QUELT_PHYSICS2D_SETTING(float, baumgarteScale, GetBaumgarteScale, SetBaumgarteScale, 0.0f)
QUELT_PHYSICS2D_SETTING(float, baumgarteTOIScale, GetBaumgarteTOIScale, SetBaumgarteTOIScale, 0.0f)
QUELT_PHYSICS2D_SETTING(float, timeToSleep, GetTimeToSleep, SetTimeToSleep, 0.0f)
QUELT_PHYSICS2D_SETTING(float, linearSleepTolerance, GetLinearSleepTolerance, SetLinearSleepTolerance, 0.0f)
QUELT_PHYSICS2D_SETTING(float, angularSleepTolerance, GetAngularSleepTolerance, SetAngularSleepTolerance, 0.0f)
QUELT_PHYSICS2D_BOOL_SETTING(alwaysShowColliders, GetAlwaysShowColliders, SetAlwaysShowColliders, false)
QUELT_PHYSICS2D_BOOL_SETTING(showColliderSleep, GetShowColliderSleep, SetShowColliderSleep, false)
QUELT_PHYSICS2D_BOOL_SETTING(showColliderContacts, GetShowColliderContacts, SetShowColliderContacts, false)
QUELT_PHYSICS2D_BOOL_SETTING(showColliderAABB, GetShowColliderAABB, SetShowColliderAABB, false)
QUELT_PHYSICS2D_SETTING(float, contactArrowScale, GetContactArrowScale, SetContactArrowScale, 0.0f)
QUELT_PHYSICS2D_COLOR_SETTING(colliderAwakeColor, GetColliderAwakeColor, SetColliderAwakeColor)
QUELT_PHYSICS2D_COLOR_SETTING(colliderAsleepColor, GetColliderAsleepColor, SetColliderAsleepColor)
QUELT_PHYSICS2D_COLOR_SETTING(colliderContactColor, GetColliderContactColor, SetColliderContactColor)
QUELT_PHYSICS2D_COLOR_SETTING(colliderAABBColor, GetColliderAABBColor, SetColliderAABBColor)

#undef QUELT_PHYSICS2D_SETTING
#undef QUELT_PHYSICS2D_BOOL_SETTING
#undef QUELT_PHYSICS2D_COLOR_SETTING

void Physics2D_INTERNAL_get_gravity(Vector2f* value)
{
    *value = ReadPhysics2DSettings<Vector2f>([](const Physics2DSettings& s) { return s.GetGravity(); }, Vector2f(0.0f, 0.0f));
}

void Physics2D_INTERNAL_set_gravity(const Vector2f* value)
{
    // The vector is copied first and the lambda captures that copy, so the setter does not work
    // through the script's pointer.
    const Vector2f gravity = *value;
    WritePhysics2DSettings([gravity](Physics2DSettings& s) { s.SetGravity(gravity); });
}

// False covers three outcomes: auto simulation is on, there is no manager, or the manager's own
// Simulate returned false. Only the first is logged here.
bool Physics2D_Simulate(float step)
{
    // Missing settings count as auto simulation being off here, although the autoSimulation getter
    // answers true in that state. The call then goes on to the manager.
    const Physics2DSettings* settings = GetPhysics2DSettings();
    if (settings != nullptr && settings->GetAutoSimulation())
    {
        // The refusal is a warning and not an exception, so the script carries on and can notice
        // it only through the return value.
        ReportLogEntry("Physics2D.Simulate(...) was called but auto simulation is active.  You should disable auto "
                       "simulation first before calling this function therefore the simulation was not run.",
            0, "", 0, kLogModeWarning, 0);
        return false;
    }
    Physics2DManager* manager = GetPhysics2DManager();
    return manager != nullptr && manager->Simulate(step);
}

void Physics2D_SyncTransforms()
{
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->SyncTransforms();
}

// Neither collider is checked here. A missing one is passed on as a null pointer, so handling it
// is left to the filtering function.
void Physics2D_IgnoreCollision(ScriptingObjectPtr collider1, ScriptingObjectPtr collider2, uint8_t ignore)
{
    Physics2DIgnoreCollision(NativeOrNull<Collider2D>(collider1), NativeOrNull<Collider2D>(collider2), ignore != 0);
}

bool Physics2D_GetIgnoreCollision(ScriptingObjectPtr collider1, ScriptingObjectPtr collider2)
{
    return Physics2DGetIgnoreCollision(NativeOrNull<Collider2D>(collider1), NativeOrNull<Collider2D>(collider2));
}

// Layer numbers are forwarded exactly as the script gave them, with no range check at this level.
void Physics2D_IgnoreLayerCollision(int32_t layer1, int32_t layer2, uint8_t ignore)
{
    Physics2DIgnoreLayerCollision(layer1, layer2, ignore != 0);
}

bool Physics2D_GetIgnoreLayerCollision(int32_t layer1, int32_t layer2)
{
    return Physics2DGetIgnoreLayerCollision(layer1, layer2);
}

void Physics2D_SetLayerCollisionMask(int32_t layer, int32_t layerMask)
{
    // The script side holds the mask as a signed integer, but it is a set of 32 bits. The cast
    // keeps the pattern: -1 becomes 0xFFFFFFFF, which selects every layer.
    Physics2DSetLayerCollisionMask(layer, static_cast<uint32_t>(layerMask));
}

int32_t Physics2D_GetLayerCollisionMask(int32_t layer)
{
    // This reverses the setter's cast, so a mask with bit 31 set reaches the script as a negative
    // number, and 0xFFFFFFFF reads as -1.
    return static_cast<int32_t>(Physics2DGetLayerCollisionMask(layer));
}

bool Physics2D_IsTouching(ScriptingObjectPtr collider1, ScriptingObjectPtr collider2)
{
    return Physics2DContactQueries::IsTouchingPair(NativeOrNull<Collider2D>(collider1), NativeOrNull<Collider2D>(collider2));
}

bool Physics2D_INTERNAL_CALL_Internal_IsTouching(ScriptingObjectPtr collider1, ScriptingObjectPtr collider2,
    const QueryFilter2D* contactFilter)
{
    // The filter arrives as a raw script record and goes through FromScriptRecord before the query
    // sees it. Both filtered variants do this, so a change to the record's handling belongs in
    // that function.
    return Physics2DContactQueries::IsTouchingPairWithFilter(NativeOrNull<Collider2D>(collider1),
        NativeOrNull<Collider2D>(collider2), QueryFilter2D::FromScriptRecord(contactFilter));
}

bool Physics2D_INTERNAL_CALL_IsTouching(ScriptingObjectPtr collider, const QueryFilter2D* contactFilter)
{
    return Physics2DContactQueries::IsTouchingWithFilter(NativeOrNull<Collider2D>(collider), QueryFilter2D::FromScriptRecord(contactFilter));
}

bool Physics2D_IsTouchingLayers(ScriptingObjectPtr collider, int32_t layerMask)
{
    return Physics2DContactQueries::IsTouchingLayers(NativeOrNull<Collider2D>(collider), static_cast<uint32_t>(layerMask));
}

// The output is written only on success. If either collider is missing, an exception is raised and
// the caller's record stays untouched.
void Physics2D_INTERNAL_CALL_Distance(ScriptingObjectPtr colliderA, ScriptingObjectPtr colliderB, ColliderSeparation2D* value)
{
    const Collider2D* a = NativeOrNull<Collider2D>(colliderA);
    const Collider2D* b = NativeOrNull<Collider2D>(colliderB);
    // Both pointers are dereferenced below, so this code depends on RaiseManagedException not
    // returning. colliderA is tested first, so when both are missing the message names colliderA.
    if (a == nullptr)
        RaiseManagedException("System", "ArgumentNullException", "The colliderA cannot be null.");
    if (b == nullptr)
        RaiseManagedException("System", "ArgumentNullException", "The colliderB cannot be null.");
    ColliderSeparation2D result;
    Physics2DQueries::Distance(result, *a, *b);
    *value = result;
}

ScriptingObjectPtr Physics2D_GetColliderFromInstanceID(int32_t instanceID)
{
    // The static type here decides what is accepted, and the shared helper does the rest,
    // including answering null for zero.
    return Physics2DWrapperOfInstanceIDOfClass(instanceID, Collider2D::GetClassTypeRecord());
}

ScriptingObjectPtr Physics2D_GetRigidbodyFromInstanceID(int32_t instanceID)
{
    // The object's own class is tested, not what it is attached to: a collider's ID gives null
    // here, even if that collider belongs to a body.
    return Physics2DWrapperOfInstanceIDOfClass(instanceID, Rigidbody2D::GetClassTypeRecord());
}

#include "Physics2DBindings.gen.h"
