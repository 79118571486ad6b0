/*
 * Builds and tears down the kit scene with what hangs on it: the transform change systems, the
 * character controller manager and the vehicles' scene resources. Creation publishes the scene
 * first and adds its dependents after; release takes the dependents away before the scene.
 * RecreatePhysicsSceneIfEmpty joins the two to apply settings fixed at creation. The rest supplies
 * the scene with its pair filter, its insertion order for held actors and the default material.
 */
#include "Runtime/Physics/Manager/PhysicsScene.h"

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHandle.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeDispatch.h"
#include "Runtime/Objects/TransformDispatch/TransformHierarchyChangeDispatch.h"
#include "Runtime/Objects/TransformDispatch/TransformHierarchyEvent.h"
#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Character/CharacterController.h"
#include "Runtime/Physics/Colliders/Collider.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeKind.h"
#include "Runtime/Physics/Kit/KitMaterial.h"
#include "Runtime/Physics/Kit/KitPhysics.h"
#include "Runtime/Physics/Kit/KitScene.h"
#include "Runtime/Physics/Manager/PhysicsCpuDispatcher.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Physics/Manager/PhysicsModule.h"
#include "Runtime/Physics/Manager/PhysicsModuleState.h"

namespace
{
// System IDs handed out by the dispatchers; -1 until a scene has been created with a dispatcher
// present.
int32_t s_ColliderScaleSystem = -1;
int32_t s_ColliderPoseSystem = -1;
int32_t s_BodySystem = -1;
int32_t s_BodyAnimatedSystem = -1;
int32_t s_ColliderHierarchySystem = -1;
int32_t s_BodyHierarchySystem = -1;

// The GameObject of each re-parented transform the hierarchy system hands over.
template<class Visit>
void ForEachHandleGameObject(const TransformHandle* handles, int32_t count, Visit visit)
{
    for (int32_t i = 0; i < count; ++i)
    {
        // A handle is a hierarchy and an index into it; entries without a transform object or a
        // GameObject are passed over.
        Transform* transform = handles[i].hierarchy->transformObjects[handles[i].index];
        if (GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr)
            visit(*gameObject);
    }
}

// Colliders look for their body again.
void ColliderParentsChanged(const TransformHandle* handles, int32_t count)
{
    ForEachHandleGameObject(handles, count, [](GameObject& gameObject) {
        // A GameObject can hold several colliders, so every component is tested, and the type test
        // guards the cast.
        for (int32_t c = 0; c < gameObject.GetComponentCount(); ++c)
        {
            Component& component = gameObject.GetComponentAtIndex(c);
            if (component.GetTypeRecord()->IsDerivedFrom(*Collider::GetClassTypeRecord()))
                static_cast<Collider&>(component).UpdateRigidbodyAttachment();
        }
    });
}

// A re-parented subtree's bodies are at new depths.
void BodyParentsChanged(const TransformHandle* handles, int32_t count)
{
    ForEachHandleGameObject(handles, count, [](GameObject& gameObject) {
        if (auto* body = static_cast<Rigidbody*>(FindComponentOfType(gameObject, *Rigidbody::GetClassTypeRecord())))
            body->UpdateOrdering();
    });
}
} // namespace

// Ask for these IDs when they are needed instead of keeping them: re-creating the scene registers
// the systems again and may hand out other numbers.
int32_t GetColliderHierarchySystem()
{
    return s_ColliderHierarchySystem;
}

int32_t GetBodyHierarchySystem()
{
    return s_BodyHierarchySystem;
}

int32_t GetColliderScaleSystem()
{
    return s_ColliderScaleSystem;
}

int32_t GetColliderPoseSystem()
{
    return s_ColliderPoseSystem;
}

int32_t GetBodySystem()
{
    return s_BodySystem;
}

int32_t GetBodyAnimatedSystem()
{
    return s_BodyAnimatedSystem;
}

// Does nothing without the kit's physics object. It does not check for an existing scene: release
// that one first, as RecreatePhysicsSceneIfEmpty does.
void CreatePhysicsScene(bool adaptiveForce, bool persistentContactManifold)
{
    KitPhysics* physics = GetKitPhysics();
    if (physics == nullptr)
        return;
    const KitToleranceScale scale = physics->GetToleranceScale();
    KitSceneDesc desc;
    desc.gravity = Vector3f(0.0f, -9.81f, 0.0f);
    desc.filterShader = &LayerCollisionFilterShader;
    // The margins and thresholds follow the kit's tolerance scale. With a length of 1 and a speed
    // of 10 the contact margin is 0.01 and the bounce threshold 2.
    desc.meshContactMargin = 0.01f * scale.length;
    desc.frictionType = 0;
    desc.contactCorrelationDistance = 0.025f * scale.length;
    desc.bounceThresholdVelocity = 0.2f * scale.speed;
    desc.frictionOffsetThreshold = 0.04f * scale.length;
    desc.flags = static_cast<uint16_t>(kKitSceneDisableCcdResweep | (adaptiveForce ? kKitSceneAdaptiveForce : 0) |
                                       (persistentContactManifold ? kKitSceneEnablePcm : 0));
    desc.cpuDispatcher = &GetPhysicsCpuDispatcher();
    desc.staticStructure = 1;
    desc.dynamicStructure = 1;
    desc.dynamicTreeRebuildRateHint = 100;
    desc.solverBatchSize = 32;
    desc.nbContactDataBlocks = 0;
    desc.maxNbContactDataBlocks = 65536;
    desc.contactReportStreamBufferSize = 8192;
    desc.ccdMaxPasses = 1;
    desc.wakeCounterResetValue = 0.4f;
    // The span between the corners, about 1.7e38, still fits a float, so subtracting them does not
    // overflow.
    desc.sanityBoundsMin = Vector3f(-8.507059e37f, -8.507059e37f, -8.507059e37f);
    desc.sanityBoundsMax = Vector3f(8.507059e37f, 8.507059e37f, 8.507059e37f);
    desc.tolerancesScale = scale;
    KitScene* scene = physics->CreateScene(desc);
    // Stored before the null test, so after a failed creation the accessor answers null and not an
    // older scene.
    SetPhysicsSceneState(scene);
    if (scene == nullptr)
        return;
    ConnectVisualDebugger();
    scene->SetGravity(Vector3f(0.0f, -9.81f, 0.0f));
    // The material belongs to the physics object and outlives a scene, so a re-created scene finds
    // it and sets its values again instead of adding another.
    if (KitMaterial* material = GetKitDefaultMaterial())
    {
        material->SetStaticFriction(1.0f);
        material->SetDynamicFriction(1.0f);
        material->SetRestitution(0.01f);
    }
    else
        physics->CreateMaterial(1.0f, 1.0f, 0.01f);
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
    {
        // Scale and pose are separate systems for colliders, so a move alone does not show up as a
        // scale change. Bodies take the three kinds in one system and have a second one for
        // animated changes.
        s_ColliderScaleSystem = dispatch->RegisterSystem(kScaleChanged);
        s_ColliderPoseSystem = dispatch->RegisterSystem(kPositionChanged | kRotationChanged);
        s_BodySystem = dispatch->RegisterSystem(kPositionChanged | kRotationChanged | kScaleChanged);
        s_BodyAnimatedSystem = dispatch->RegisterSystem(kAnimatedWithPhysics);
    }
    if (TransformHierarchyChangeDispatch* hierarchy = GetTransformHierarchyChangeDispatch())
    {
        s_ColliderHierarchySystem = hierarchy->RegisterSystem(kHierarchyParentChanged, &ColliderParentsChanged);
        s_BodyHierarchySystem = hierarchy->RegisterSystem(kHierarchyParentChanged, &BodyParentsChanged);
    }
    CreateCharacterControllerManager();
    GetVehiclesModuleInterface().CreateSceneResources();
}

void ReleasePhysicsScene()
{
    KitScene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return;
    // Runs in the reverse order of creation: what was built on the scene goes while the scene
    // still exists.
    GetVehiclesModuleInterface().ReleaseSceneResources();
    ReleaseCharacterControllerManager();
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
    {
        dispatch->UnregisterSystem(s_ColliderScaleSystem);
        dispatch->UnregisterSystem(s_ColliderPoseSystem);
        dispatch->UnregisterSystem(s_BodySystem);
        dispatch->UnregisterSystem(s_BodyAnimatedSystem);
    }
    if (TransformHierarchyChangeDispatch* hierarchy = GetTransformHierarchyChangeDispatch())
    {
        hierarchy->UnregisterSystem(s_ColliderHierarchySystem);
        hierarchy->UnregisterSystem(s_BodyHierarchySystem);
    }
    DisconnectVisualDebugger();
    scene->Release();
    SetPhysicsSceneState(nullptr);
}

void RecreatePhysicsSceneIfEmpty()
{
    KitScene* scene = GetPhysicsScene();
    if (GetKitPhysics() == nullptr || scene == nullptr)
        return;
    // Waits for a running step to finish before the actors are counted.
    scene->FetchResults(true);
    // One static or dynamic actor is enough to keep the old scene, because actors are not carried
    // over to a new one.
    if (scene->GetNbActors(kKitActorTypeRigidStatic | kKitActorTypeRigidDynamic) != 0)
        return;
    PhysicsManager* manager = GetPhysicsManagerIfExists();
    KitSimulationEventCallback* callback = scene->GetSimulationEventCallback();
    // Detached first, so nothing is reported to the manager while the old scene is released; the
    // same callback is put on the new scene below.
    scene->SetSimulationEventCallback(nullptr);
    ReleasePhysicsScene();
    // Without a manager the adaptive force is off and the persistent manifold is on.
    CreatePhysicsScene(manager != nullptr && manager->GetEnableAdaptiveForce(), manager == nullptr || manager->GetEnablePCM());
    if (GetPhysicsScene() != nullptr)
        GetPhysicsScene()->SetSimulationEventCallback(callback);
    // The new scene has just the defaults from CreatePhysicsScene, so the manager applies its own
    // state again.
    if (manager != nullptr)
        manager->ApplyLoadedState(0);
}

namespace
{
// When the actor's GameObject (a body's, else its first shape's collider's) came into being: loaded
// objects' instance IDs are positive and follow their file, then come objects made at run time,
// whose IDs count down from -12. Actors without a GameObject enter last.
int64_t PhysicsActorInsertionKey(const KitActor& actor)
{
    // User data is an untyped pointer, so it is cast to the exact class first and only then
    // converted to Component. A null here means no body, and the first shape's collider stands in.
    const Component* owner = static_cast<const Rigidbody*>(actor.userData);
    if (owner == nullptr && actor.GetNbShapes() != 0)
        owner = static_cast<const Collider*>(actor.GetShape(0)->userData);
    const GameObject* gameObject = owner != nullptr ? owner->GetGameObjectPtr() : nullptr;
    if (gameObject == nullptr)
        return INT64_MAX;
    const int64_t id = gameObject->GetInstanceID();
    // ID 40 stays 40, while -12 becomes 2147483659 and -14 becomes 2147483661: run-time objects
    // sort after loaded ones, the earlier made first. The 64-bit type is needed because these sums
    // exceed 32 bits.
    return id > 0 ? id : int64_t(INT32_MAX) - id;
}
} // namespace

void HoldPhysicsSceneInsertions()
{
    if (KitScene* scene = GetPhysicsScene())
    {
        // A running step is finished first, so the hold does not begin in the middle of it. Follow
        // a hold with InsertHeldPhysicsActors.
        scene->FetchResults(true);
        scene->HoldInsertions(&PhysicsActorInsertionKey);
    }
}

void InsertHeldPhysicsActors()
{
    if (KitScene* scene = GetPhysicsScene())
        scene->InsertHeldActors();
}

KitMaterial* GetKitDefaultMaterial()
{
    KitPhysics* physics = GetKitPhysics();
    // Material 0 counts as the default. The answer is null without the kit or before a material
    // exists.
    return physics != nullptr ? physics->GetMaterial(0) : nullptr;
}

// Writes to the same material that CreatePhysicsScene sets to friction 1 and restitution 0.01, so
// whichever ran last decides the values.
void ResetKitDefaultMaterial()
{
    if (KitMaterial* material = GetKitDefaultMaterial())
    {
        material->SetDynamicFriction(0.6f);
        material->SetStaticFriction(0.6f);
        material->SetRestitution(0.0f);
        material->SetFrictionCombineMode(kKitCombineAverage);
        material->SetRestitutionCombineMode(kKitCombineAverage);
    }
}

// Decides in order: layers, the suppress bit, then the ignored pairs. The pair flags are written
// just for a pair that is kept.
KitFilterResult LayerCollisionFilterShader(uint32_t attributes0, const KitFilterData& data0, uint32_t attributes1,
    const KitFilterData& data1, uint16_t& pairFlags)
{
    // Read from the stepping job: the matrix changes only on the main thread between steps, and
    // the unchecked read reports nothing from a worker.
    const PhysicsManager* manager = GetPhysicsManagerIfExists();
    // The low byte of the first word is the layer. Without a manager no pair is refused for its
    // layers.
    if (manager != nullptr && !manager->LayersCollide(data0.word0 & 0xFF, data1.word0 & 0xFF))
        return kKitFilterSuppress;
    if (((data0.word2 | data1.word2) & 0x10) != 0)
        return kKitFilterSuppress;
    if (PhysicsManager::GetIgnoreCollision(data0, data1))
        return kKitFilterSuppress;
    // The bits above the layer byte are flags either side can ask for, joined by OR. A first word
    // of 0x0203 means layer 3 and flag 0x02.
    uint16_t flags = static_cast<uint16_t>((data0.word0 >> 8) | (data1.word0 >> 8));
    // One trigger among the two is enough to make it a trigger pair.
    flags |= ((attributes0 | attributes1) & kKitFilterAttributeTrigger) != 0 ? 0x414 : 0x401;
    // Matches what one side carries in its low two bits with what the other side carries two bits
    // higher, both ways round so the order of the shapes does not matter. Third words 0x1 and 0x4
    // give 1 and turn the extra flags on; 0x1 and 0x1 give 0, as neither has the higher bit.
    const uint32_t ccd = ((data0.word2 & 0xFFF3) & ((data1.word2 & 0xFFFF) >> 2)) |
                         ((data1.word2 & 0xFFF3) & ((data0.word2 & 0xFFFF) >> 2));
    if (ccd != 0)
        flags |= 0x801;
    pairFlags = flags;
    return kKitFilterKeep;
}

void ConnectVisualDebugger() {}
void DisconnectVisualDebugger() {}
bool IsVisualDebuggerConnected()
{
    return false;
}
