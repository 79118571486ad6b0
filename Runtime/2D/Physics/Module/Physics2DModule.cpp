/*
 * Brings 2D physics up in stages. A static object leaves RegisterPhysics2DModule in the module
 * slot; when run, that function registers the class table and enters the create, destroy and
 * script-binding functions in the module callback lists. CreatePhysics2DModule makes a manager
 * that has no world yet. The settings class's initialise callback then makes the world and its
 * clean-up callback destroys it, so the manager must be installed before the first and still be
 * there for the second. The stages share the manager through GetPhysics2DManager and test it for
 * null, which is what a failed allocation leaves behind.
 */
#include "Runtime/2D/Physics/Module/Physics2DModule.h"

#include <new>

#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"
#include "Runtime/2D/Physics/Colliders/BoxCollider2D.h"
#include "Runtime/2D/Physics/Colliders/CapsuleCollider2D.h"
#include "Runtime/2D/Physics/Colliders/CircleCollider2D.h"
#include "Runtime/2D/Physics/Colliders/Collider2D.h"
#include "Runtime/2D/Physics/Colliders/CompositeCollider2D.h"
#include "Runtime/2D/Physics/Colliders/EdgeCollider2D.h"
#include "Runtime/2D/Physics/Colliders/PolygonCollider2D.h"
#include "Runtime/2D/Physics/Effectors/AreaEffector2D.h"
#include "Runtime/2D/Physics/Effectors/BuoyancyEffector2D.h"
#include "Runtime/2D/Physics/Effectors/ConstantForce2D.h"
#include "Runtime/2D/Physics/Effectors/Effector2D.h"
#include "Runtime/2D/Physics/Effectors/PhysicsUpdateBehaviour2D.h"
#include "Runtime/2D/Physics/Effectors/PlatformEffector2D.h"
#include "Runtime/2D/Physics/Effectors/PointEffector2D.h"
#include "Runtime/2D/Physics/Effectors/SurfaceEffector2D.h"
#include "Runtime/2D/Physics/Joints/AnchoredJoint2D.h"
#include "Runtime/2D/Physics/Joints/DistanceJoint2D.h"
#include "Runtime/2D/Physics/Joints/FixedJoint2D.h"
#include "Runtime/2D/Physics/Joints/FrictionJoint2D.h"
#include "Runtime/2D/Physics/Joints/HingeJoint2D.h"
#include "Runtime/2D/Physics/Joints/Joint2D.h"
#include "Runtime/2D/Physics/Joints/RelativeJoint2D.h"
#include "Runtime/2D/Physics/Joints/SliderJoint2D.h"
#include "Runtime/2D/Physics/Joints/SpringJoint2D.h"
#include "Runtime/2D/Physics/Joints/TargetJoint2D.h"
#include "Runtime/2D/Physics/Joints/WheelJoint2D.h"
#include "Runtime/2D/Physics/Materials/PhysicsMaterial2D.h"
#include "Runtime/2D/Physics/Manager/Physics2DManager.h"
#include "Runtime/2D/Physics/Module/Physics2DQueryService.h"
#include "Runtime/2D/Physics/Physics2DSettings.h"
#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"

namespace
{
// Exists for its constructor's side effect. Only a function pointer is stored during static
// initialisation; no class is registered until the engine calls the hook.
struct Physics2DModuleRegistration
{
    Physics2DModuleRegistration() { SetModuleRegistrationHook(kModuleSlotPhysics2D, &RegisterPhysics2DModule); }
};
Physics2DModuleRegistration s_Physics2DModuleRegistration;

// Derives a row from the class itself, so factory and size cannot drift apart from the type. Each
// class named in the table, the abstract ones included, needs a static CreateInstance.
template<class Class>
constexpr Physics2DClassRow Built(PersistentTypeID id, ClassCallback initialize, ClassCallback cleanup)
{
    return {id, &Class::CreateInstance, int32_t(sizeof(Class)), initialize, cleanup};
}

// The order of registration is fixed.
const Physics2DClassRow kPhysics2DClasses[] = {
    Built<Physics2DSettings>(19, &InitializePhysics2DSettingsAndWorld, &CleanupPhysics2DSettingsAndWorld),
    Built<Rigidbody2D>(50, &Rigidbody2D::InitializeClass, &Rigidbody2D::CleanupClass),
    Built<PhysicsMaterial2D>(62, nullptr, nullptr),
    Built<Collider2D>(53, &Collider2D::InitializeClass, &Collider2D::CleanupClass),
    Built<CircleCollider2D>(58, nullptr, nullptr),
    Built<CapsuleCollider2D>(70, nullptr, nullptr),
    Built<PolygonCollider2D>(60, &PolygonCollider2D::InitializeClass, nullptr),
    Built<BoxCollider2D>(61, &BoxCollider2D::InitializeClass, nullptr),
    Built<EdgeCollider2D>(68, nullptr, nullptr),
    Built<CompositeCollider2D>(66, nullptr, nullptr),
    Built<Joint2D>(230, &Joint2D::InitializeClass, nullptr),
    Built<AnchoredJoint2D>(229, nullptr, nullptr),
    Built<DistanceJoint2D>(232, nullptr, nullptr),
    Built<FrictionJoint2D>(256, nullptr, nullptr),
    Built<HingeJoint2D>(233, nullptr, nullptr),
    Built<RelativeJoint2D>(254, nullptr, nullptr),
    Built<SliderJoint2D>(234, nullptr, nullptr),
    Built<SpringJoint2D>(231, nullptr, nullptr),
    Built<TargetJoint2D>(257, nullptr, nullptr),
    Built<FixedJoint2D>(255, nullptr, nullptr),
    Built<WheelJoint2D>(235, nullptr, nullptr),
    Built<PhysicsUpdateBehaviour2D>(246, nullptr, nullptr),
    Built<ConstantForce2D>(247, nullptr, nullptr),
    Built<Effector2D>(248, nullptr, nullptr),
    Built<AreaEffector2D>(249, &AreaEffector2D::InitializeClass, &AreaEffector2D::CleanupClass),
    Built<BuoyancyEffector2D>(253, nullptr, nullptr),
    Built<PointEffector2D>(250, nullptr, nullptr),
    Built<PlatformEffector2D>(251, &PlatformEffector2D::InitializeClass, nullptr),
    Built<SurfaceEffector2D>(252, nullptr, nullptr),
};

// Holds what Register answered, so a refused registration leaves it false and the next
// initialisation tries again, while a successful one is not repeated.
bool s_EmptyWorldResetRegistered = false;
// constinit gives the slot its value before dynamic initialisers run, so a registrar installed
// from another file's static initialisation is not overwritten afterwards.
constinit SeamSlot<Physics2DScriptBindingsHook> s_ScriptBindingsHook;
} // namespace

void SetPhysics2DScriptBindingsHook(Physics2DScriptBindingsHook hook)
{
    s_ScriptBindingsHook.Set(hook);
}

Physics2DScriptBindingsHook GetPhysics2DScriptBindingsHook()
{
    return s_ScriptBindingsHook.Get();
}

void RegisterPhysics2DScriptBindings()
{
    // The slot is read when the script-binding list runs, so the registrar may be installed before
    // or after RegisterPhysics2DModule.
    if (Physics2DScriptBindingsHook hook = s_ScriptBindingsHook.Get())
        hook();
}

const Physics2DClassRow* GetPhysics2DClassTable(size_t& outCount)
{
    outCount = sizeof(kPhysics2DClasses) / sizeof(kPhysics2DClasses[0]);
    // Points at static storage: the caller does not free it, and it stays valid for the life of
    // the program.
    return kPhysics2DClasses;
}

void RegisterPhysics2DModule()
{
    // Follows the table, where a base class of this module stands before the classes derived from
    // it: Joint2D, then AnchoredJoint2D, then DistanceJoint2D.
    for (const Physics2DClassRow& row : kPhysics2DClasses)
        RegisterCatalogueClass(row.id, row.factory, row.size, ClassCallbacks{row.initialize, nullptr, row.cleanup});
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    callbacks.initialize.Register(&CreatePhysics2DModule);
    callbacks.cleanup.Register(&DestroyPhysics2DModule);
    callbacks.registerScriptBindings.Register(&RegisterPhysics2DScriptBindings);
}

void CreatePhysics2DModule()
{
    // A repeated call keeps the present manager and its world; installing a second one would lose
    // the only pointer to the first.
    if (GetPhysics2DManager() != nullptr)
        return;
    void* memory = AllocateMemory(sizeof(Physics2DManager), alignof(Physics2DManager), kMemPhysics2D,
        kAllocateOptionReturnNullIfOutOfMemory);
    // Constructs in place only when there is memory. On failure null is installed, and the
    // settings callbacks then skip their world steps.
    InstallPhysics2DManager(memory != nullptr ? new (memory) Physics2DManager(kMemPhysics2D) : nullptr);
    // Comes after the installation because the query object finds the manager through
    // GetPhysics2DManager.
    if (memory != nullptr)
        PublishPhysics2DQueryService();
}

void DestroyPhysics2DModule()
{
    // The query object leaves the slot first, so queries no longer reach it while the manager is
    // going away.
    WithdrawPhysics2DQueryService();
    Physics2DManager* manager = GetPhysics2DManager();
    // Null is installed before the destructor runs, so code reached from it finds no
    // half-destroyed manager.
    InstallPhysics2DManager(nullptr);
    if (manager == nullptr)
        return;
    // Matches the placement new in CreatePhysics2DModule: destructor by hand, then the block goes
    // back under the label it was allocated with.
    manager->~Physics2DManager();
    FreeMemory(manager, kMemPhysics2D);
}

void InitializePhysics2DSettingsAndWorld()
{
    InitializePhysics2DSettingsClass();
    // objectsDestroyed is the list the scene clean-up runs once a single-mode load has destroyed
    // the previous scene's objects (the numbered list meant for that moment is run by nothing).
    if (!s_EmptyWorldResetRegistered)
        s_EmptyWorldResetRegistered = GetCallbackRegistry().objectsDestroyed.Register(&ResetEmptyPhysics2DWorld);
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->InitializeWorld();
}

void CleanupPhysics2DSettingsAndWorld()
{
    // Undoes the registration only if it succeeded; clearing the flag lets a later initialisation
    // register again.
    if (s_EmptyWorldResetRegistered)
    {
        GetCallbackRegistry().objectsDestroyed.Unregister(&ResetEmptyPhysics2DWorld);
        s_EmptyWorldResetRegistered = false;
    }
    // Both loop entries are emptied before the world goes, so the player loop cannot step a
    // destroyed world.
    SetPlayerLoopEntry(kPlayerLoopEntryPhysics2DFixedUpdate, nullptr);
    SetPlayerLoopEntry(kPlayerLoopEntryPhysics2DFrameUpdate, nullptr);
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->DestroyWorld();
}

void ResetEmptyPhysics2DWorld()
{
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->RecreateWorldIfEmpty();
}
