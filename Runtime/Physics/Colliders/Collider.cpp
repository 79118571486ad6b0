/*
 * Owns the link between a collider and its kit shape: builds the shape, keeps its pose, flags,
 * material and filter words in step with the fields, and takes it down. Derived classes supply
 * BuildGeometry and GetShapeWorldPose; CreateShape hands the geometry to FinalizeCreate, which
 * puts the shape on a Rigidbody's actor or on a static actor of the collider's own. The actor's
 * userData tells the two apart: the Rigidbody, or null for the static one. m_Shape is null while
 * there is nothing in the kit, so the methods that push state test it first and the fields wait
 * for the next creation.
 */
#include "Runtime/Physics/Colliders/Collider.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Containers/DynamicArrayEdits.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/GameObject/ObjectText.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Messages/ModuleMessages.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHandle.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeDispatch.h"
#include "Runtime/Objects/TransformDispatch/TransformHierarchyChangeDispatch.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Runtime/Physics/Colliders/PhysicMaterial.h"
#include "Runtime/Physics/Kit/KitActor.h"
#include "Runtime/Physics/Kit/KitMaterial.h"
#include "Runtime/Physics/Kit/KitPhysics.h"
#include "Runtime/Physics/Kit/KitScene.h"
#include "Runtime/Physics/Kit/KitSceneQuery.h"
#include "Runtime/Physics/Kit/KitShape.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Physics/Manager/PhysicsModule.h"
#include "Runtime/Physics/Manager/PhysicsScene.h"
#include "Runtime/Physics/Queries/PhysicsQuery.h"
#include "Runtime/Physics/Queries/RaycastHit.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS_WITH_CALLBACKS(Collider, 56, &Collider::InitializeClass, nullptr, nullptr)

namespace
{
constexpr uint32_t kEnabledMetaFlags = 0x101;
constexpr const char* kShapeLimitMessage =
    "Could not create Collider. You cannot have more than 262143 Colliders enabled in total, including Tree Colliders. "
    "Try to disable some Colliders or merge adjacent Colliders together.";
constexpr const char* kActorMessage = "Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?";
constexpr const char* kNonFiniteMessage =
    "Infinity or NaN floating point numbers appear when calculating the transform matrix for a Collider. ";

struct ColliderMaterialReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<PhysicMaterial>";
};

// Bit of simulation word 2: the shape pairs with nothing.
constexpr uint32_t kCollisionsDisabledBit = 16;

// Word 2 with the continuous-collision bits of the body's mode in place of its old ones.
uint32_t CollisionDetectionBits(uint32_t word2, int32_t mode)
{
    // Both bits go first, so that a step down from mode 2 to mode 1 drops the 8: 14 becomes 2,
    // then 6. A mode other than 1 or 2 leaves both clear.
    word2 &= ~uint32_t(4 | 8);
    if (mode == 1)
        word2 |= 4;
    else if (mode == 2)
        word2 |= 4 | 8;
    return word2;
}

bool IsFinitePoseParts(const Vector3f& p, const Quaternionf& q)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::isfinite(q.x) && std::isfinite(q.y) &&
           std::isfinite(q.z) && std::isfinite(q.w);
}

void ReportColliderError(const char* message, const Collider& collider)
{
    ReportLogEntry(message, 0, "", 0, kLogModeError, collider.GetInstanceID());
}

// The cast in this handler and the next is unchecked: it relies on InitializeClass registering
// them under Collider's own type record.
void HandleLayersChanged(Object* receiver, int32_t, MessageData*)
{
    static_cast<Collider*>(receiver)->UpdateLayer();
}

void HandleForceRecreateCollider(Object* receiver, int32_t, MessageData*)
{
    static_cast<Collider*>(receiver)->CreateIfActive();
}
} // namespace

void Collider::InitializeClass()
{
    MessageHandlerTable& table = GetMessageHandlerTable();
    table.RegisterHandler(*GetClassTypeRecord(), g_OnLayersChangedMessage, &HandleLayersChanged, nullptr);
    table.RegisterHandler(*GetClassTypeRecord(), g_ForceRecreateColliderMessage, &HandleForceRecreateCollider, nullptr);
}

// Stay is tested first because its value contains the other one: 0x21C is 0x214 plus bit 0x8. An
// object that handles both stay and enter therefore gets 0x21C. The callers shift the result left
// by 8, above the layer byte of filter word 0.
uint32_t ContactReportPairFlags(uint32_t supportedMessages)
{
    if (MaskHasMessage(supportedMessages, g_OnCollisionStayMessage))
        return 0x21C;
    if (MaskHasMessage(supportedMessages, g_OnCollisionEnterMessage) || MaskHasMessage(supportedMessages, g_OnCollisionExitMessage))
        return 0x214;
    return 0;
}

Collider::Collider(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode), m_IgnoreList(kMemPhysics)
{
    const PhysicsManager* manager = GetPhysicsManagerIfExists();
    // Without a manager the offset is 0, which FinalizeCreate reads as "leave the kit's own
    // value".
    m_ContactOffset = manager != nullptr ? manager->GetDefaultContactOffset() : 0.0f;
}

// Does nothing for the kit shape: ReleaseBeforeDestroy has to run first, while the object and its
// ignore list are still whole.
Collider::~Collider() = default;

template<class TransferFunction>
void Collider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if (SupportsMaterial())
    {
        // The instance ID travels through a temporary that gives it its stored type name. It is
        // copied back afterwards, so a transfer that reads or remaps the reference takes effect on
        // the field.
        StoredReference<ColliderMaterialReferenceNames> material;
        material.m_InstanceID = m_Material;
        transfer.Transfer(material, "m_Material");
        m_Material = material.m_InstanceID;
    }
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        if (SupportsIsTrigger())
            transfer.Transfer(m_IsTrigger, "m_IsTrigger");
        transfer.Transfer(m_Enabled, "m_Enabled", kEnabledMetaFlags);
        transfer.Align();
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(Collider)

void Collider::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    const GameObject* gameObject = GetGameObjectPtr();
    // Loaded data may have switched the collider off, in which case a shape from before the load
    // must go.
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy() || !GetEnabled())
    {
        DestroyShape();
        return;
    }
    SetTransformInterest(true);
    if (m_Shape != nullptr)
    {
        // The setters are called with the fields' own values to push loaded data into the live
        // shape; for that reason they have no early return on an equal value. The support test
        // avoids the error SetMaterial reports for types that take no material.
        if (SupportsMaterial())
            SetMaterial(m_Material);
        SetIsTrigger(m_IsTrigger);
    }
    CreateIfNeeded();
}

void Collider::Deactivate(int32_t deactivationMode)
{
    Super::Deactivate(deactivationMode);
    // Its pairs go quietly: the kit's later report of the removed shape finds no pair.
    if (PhysicsManager* manager = GetPhysicsManagerIfExists())
        manager->RemoveTriggerPairsOfCollider(*this);
    SetTransformInterest(false);
    DestroyShape();
}

void Collider::ReleaseBeforeDestroy()
{
    // The relation is dissolved on both sides, and the others' pairs are filtered again.
    for (Collider* other : m_IgnoreList)
    {
        // The ignore lists are sorted by address, hence the binary search. An entry left behind
        // would be a pointer to a destroyed collider in the other's list.
        auto found = std::lower_bound(other->m_IgnoreList.begin(), other->m_IgnoreList.end(), this);
        if (found != other->m_IgnoreList.end() && *found == this)
            EraseArrayElement(other->m_IgnoreList, static_cast<size_t>(found - other->m_IgnoreList.begin()));
        // The words are written back unchanged: the write itself is what makes the kit filter the
        // pairs again, now without this collider in the list.
        if (other->m_Shape != nullptr)
            other->m_Shape->SetSimulationFilterData(other->m_Shape->GetSimulationFilterData());
    }
    m_IgnoreList.clear();
    if (PhysicsManager* manager = GetPhysicsManagerIfExists())
        manager->RemoveTriggerPairsOfCollider(*this);
    DestroyShape();
    Super::ReleaseBeforeDestroy();
}

void Collider::OnSupportedMessagesChanged(uint32_t mask)
{
    // Only a collider on its own static actor is handled here. On a body, word 0 also holds the
    // flags of the body's GameObject (see FinalizeCreate), which this mask alone would wipe out.
    if (m_Shape == nullptr || m_Shape->GetActor() == nullptr || m_Shape->GetActor()->userData != nullptr)
        return;
    if (MaskHasMessage(mask, g_OnTriggerStayMessage))
        if (PhysicsManager* manager = GetPhysicsManagerIfExists())
            manager->PromoteTriggerPairsOfCollider(*this);
    KitFilterData data = m_Shape->GetSimulationFilterData();
    // The layer in the low byte stays, the flags above it are replaced: layer 5 with a stay
    // handler gives 0x21C05.
    data.word0 = (data.word0 & 0xFF) | (ContactReportPairFlags(mask) << 8);
    // Only what the pairs report changes: they keep their place in the solver's order.
    m_Shape->SetReportFilterData(data);
}

void Collider::SetCollisionsDisabled(bool disabled)
{
    if (m_Shape == nullptr)
        return;
    KitFilterData data = m_Shape->GetSimulationFilterData();
    // The constant is the mask itself, 16, not a bit index. The query words are not touched. A
    // collider without a shape needs no record of the change, because FinalizeCreate asks the body
    // for its setting.
    data.word2 = disabled ? (data.word2 | kCollisionsDisabledBit) : (data.word2 & ~kCollisionsDisabledBit);
    m_Shape->SetSimulationFilterData(data);
}

void Collider::SetCollisionDetectionMode(int32_t mode)
{
    if (m_Shape == nullptr)
        return;
    KitFilterData data = m_Shape->GetSimulationFilterData();
    data.word2 = CollisionDetectionBits(data.word2, mode);
    m_Shape->SetSimulationFilterData(data);
}

void Collider::SetEnabled(bool on)
{
    if (on == m_Enabled)
        return;
    m_Enabled = on;
    if (!on)
        if (PhysicsManager* manager = GetPhysicsManagerIfExists())
            manager->RemoveTriggerPairsOfCollider(*this);
    // Runs in both directions. When switching off, CreateIfNeeded stops at its enabled test; when
    // switching on under an inactive GameObject only the flag changes, and the shape waits for
    // activation.
    DestroyShape();
    CreateIfNeeded();
}

void Collider::CreateIfNeeded()
{
    const GameObject* gameObject = GetGameObjectPtr();
    if (!HoldsKitObject() && gameObject != nullptr && gameObject->IsActiveInHierarchy() && GetEnabled())
        CreateIfActive();
}

void Collider::CreateIfActiveIgnoring(const Rigidbody* ignored)
{
    const GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy() || !GetEnabled())
        return;
    // Unlike CreateIfNeeded this always rebuilds. The old shape must go first, since
    // FinalizeCreate overwrites m_Shape without releasing what it held.
    DestroyShape();
    CreateShape(ignored);
}

void Collider::CreateShape(const Rigidbody* ignored)
{
    KitGeometry geometry;
    if (BuildGeometry(geometry))
        FinalizeCreate(geometry, ignored);
}

void Collider::UpdateRigidbodyAttachment()
{
    // Compares the body the shape sits on with the one the hierarchy gives now. A shape stays on
    // the actor it was created for, so a different body means building it again; null on both
    // sides, a static collider that stays static, changes nothing.
    if (m_Shape != nullptr && GetRigidbody() != FindAttachedRigidbody(*this, nullptr))
        CreateIfActive();
}

Rigidbody* Collider::GetRigidbody() const
{
    if (m_Shape == nullptr || m_Shape->GetActor() == nullptr)
        return nullptr;
    return static_cast<Rigidbody*>(m_Shape->GetActor()->userData);
}

void Collider::DestroyShape()
{
    if (m_Shape == nullptr)
        return;
    // Wheels standing on the shape let go of it first.
    GetVehiclesModuleInterface().OnShapeDestroyed(*this);
    // The actor is read before the shape is freed, and m_Shape is cleared before the kit calls, so
    // that the mass update below no longer finds a shape on this collider.
    KitShape* shape = m_Shape;
    KitActor* actor = shape->GetActor();
    m_Shape = nullptr;
    if (actor == nullptr)
        return;
    if (actor->userData != nullptr)
    {
        // A body's shape: detached (which frees it), the body's mass follows.
        actor->DetachShape(*shape, true);
        static_cast<Rigidbody*>(actor->userData)->UpdateMassDistribution();
        return;
    }
    // The static actor is the collider's own: it goes with its shape.
    actor->Release();
}

// The plain Transform pose; a derived class overrides it to add its centre or a turn of its own.
// Creation, static moves and body-local poses all take the pose from here, so one override covers
// them.
void Collider::GetShapeWorldPose(Vector3f& position, Quaternionf& rotation) const
{
    const Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetTransform() : nullptr;
    position = transform != nullptr ? transform->GetPosition() : Vector3f();
    rotation = transform != nullptr ? transform->GetRotation() : Quaternionf();
}

KitMaterial* Collider::ResolveKitMaterial() const
{
    // No material set, a reference that does not resolve and a material without a kit object all
    // end at the default material. Nothing is cached: the next call looks the reference up again.
    if (m_Material != 0)
    {
        if (const PhysicMaterial* material =
                static_cast<const PhysicMaterial*>(ResolveReferenceOfClass(m_Material, PhysicMaterial::GetClassTypeRecord())))
        {
            if (material->GetKitMaterial() != nullptr)
                return material->GetKitMaterial();
        }
    }
    return GetKitDefaultMaterial();
}

void Collider::UpdateLayer()
{
    if (m_Shape == nullptr)
        return;
    const GameObject* gameObject = GetGameObjectPtr();
    const uint32_t layer = gameObject != nullptr ? gameObject->GetLayer() & 0xFF : 0;
    // The collider's address is split over words 1 and 3: 0x20012345678 gives word1 0x12345678 and
    // word3 0x200. Widening to 64 bits first keeps the shift by 32 defined where pointers have 32
    // bits. The layer replaces only the low byte of word 0, and word 2 is left as it is in both
    // records.
    const uint64_t address = reinterpret_cast<uintptr_t>(this);
    KitFilterData simulation = m_Shape->GetSimulationFilterData();
    KitFilterData query = m_Shape->GetQueryFilterData();
    simulation.word0 = (simulation.word0 & ~0xFFu) | layer;
    simulation.word1 = static_cast<uint32_t>(address);
    simulation.word3 = static_cast<uint32_t>(address >> 32);
    query.word0 = simulation.word0;
    query.word1 = simulation.word1;
    query.word3 = simulation.word3;
    // Setting the record has the kit filter the shape's pairs again under the new layer.
    m_Shape->SetSimulationFilterData(simulation);
    m_Shape->SetQueryFilterData(query);
}

bool Collider::Raycast(const Vector3f& origin, const Vector3f& direction, float maxDistance, RaycastHit& hit) const
{
    if (m_Shape == nullptr)
        return false;
    if (PhysicsManager* manager = GetPhysicsManagerIfExists())
        manager->AutoSyncTransforms();
    // The synchronisation may have rebuilt or removed the shape.
    if (m_Shape == nullptr)
        return false;
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    // The negated comparison also turns away a NaN length. A NaN distance has to be caught here,
    // because fmin below would return its other argument and make the ray unlimited.
    if (!(length > 0.0f) || !std::isfinite(length) || std::isnan(maxDistance))
        return false;
    // With a unit direction maxDistance counts in world units: direction (0, 0, 2) with distance 5
    // reaches 5 units, not 10.
    const Vector3f unit(direction.x / length, direction.y / length, direction.z / length);
    KitQueryHit found;
    // Infinity is cut to the largest float. A hit at distance 0 counts as a miss, and `hit` keeps
    // its old content whenever the result is false.
    if (!KitRaycastAgainstShape(*m_Shape, origin, unit, std::fmin(maxDistance, 3.4028235e38f), PhysicsQuery::GetHitFlags(), found) ||
        !(found.distance > 0.0f))
        return false;
    hit = RaycastHit::FromKitRaycastHit(found);
    hit.collider = const_cast<Collider*>(this);
    return true;
}

bool Collider::IsIgnoring(const Collider* other) const
{
    // Looks in this collider's list only and depends on the address order that IgnoreCollision
    // keeps.
    return std::binary_search(m_IgnoreList.begin(), m_IgnoreList.end(), other);
}

// Changes this collider's list only. The relation needs the mirrored call on `other` as well:
// ReleaseBeforeDestroy finds the lists that hold a collider through that collider's own list, so a
// one-sided entry would outlive it.
void Collider::IgnoreCollision(Collider& other, bool ignore)
{
    if (&other == this)
        return;
    if (m_Shape != nullptr)
        m_Shape->SetSimulationFilterData(m_Shape->GetSimulationFilterData());
    auto found = std::lower_bound(m_IgnoreList.begin(), m_IgnoreList.end(), &other);
    const bool present = found != m_IgnoreList.end() && *found == &other;
    if (ignore && !present)
    {
        // The index is taken before push_back, which may move the storage and invalidate `found`.
        // The new entry is appended and then moved into its sorted place: adding B to [A, C]
        // appends at 2 and moves to 1.
        const size_t index = static_cast<size_t>(found - m_IgnoreList.begin());
        m_IgnoreList.push_back(&other);
        MoveArrayElement(m_IgnoreList, m_IgnoreList.size() - 1, index);
    }
    else if (!ignore && present)
        EraseArrayElement(m_IgnoreList, static_cast<size_t>(found - m_IgnoreList.begin()));
}

uint8_t Collider::ApplyTriggerRule(uint8_t flags) const
{
    // Simulation and trigger exclude each other on a shape, so setting one clears the other in the
    // same step. Scene queries stay on in both cases, and other flags, such as visualization, pass
    // through.
    if (m_IsTrigger)
        return static_cast<uint8_t>((flags & ~kKitShapeSimulation) | kKitShapeSceneQuery | kKitShapeTrigger);
    return static_cast<uint8_t>((flags | kKitShapeSimulation | kKitShapeSceneQuery) & ~kKitShapeTrigger);
}

// Word 0 holds the layer in its low byte and the contact report flags from bit 8 up: layer 3 with
// only an enter handler gives 0x21403. Words 1 and 3 hold the collider's address. Word 2 is 1 for
// a static collider; FinalizeCreate replaces it for one on a body.
KitFilterData Collider::BuildSimulationFilterData() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    const uint32_t mask = gameObject != nullptr ? gameObject->GetSupportedMessages() : 0;
    const uint32_t layer = gameObject != nullptr ? gameObject->GetLayer() & 0xFF : 0;
    const uint64_t address = reinterpret_cast<uintptr_t>(this);
    KitFilterData data;
    data.word0 = (ContactReportPairFlags(mask) << 8) | layer;
    data.word1 = static_cast<uint32_t>(address);
    data.word2 = 1;
    data.word3 = static_cast<uint32_t>(address >> 32);
    return data;
}

// Expects that no shape is live. m_Shape is assigned only after everything has succeeded, so each
// early return leaves the collider without a shape, and what was created up to that point is
// released on the way out.
void Collider::FinalizeCreate(const KitGeometry& geometry, const Rigidbody* ignored)
{
    KitPhysics* physics = GetKitPhysics();
    KitScene* scene = GetPhysicsScene();
    // No kit, no scene: physics is off and colliders make nothing.
    if (physics == nullptr || scene == nullptr)
        return;
    if (physics->GetNbShapes() >= kMaxShapes)
    {
        ReportColliderError(kShapeLimitMessage, *this);
        return;
    }
    Vector3f position;
    Quaternionf rotation;
    GetShapeWorldPose(position, rotation);
    // Checked before anything is created, so there is nothing to undo.
    if (!IsFinitePoseParts(position, rotation))
    {
        ReportNonFiniteTransform();
        return;
    }
    KitMaterial* material = ResolveKitMaterial();
    if (material == nullptr)
        return;
    KitShape* shape = physics->CreateShape(geometry, *material, kKitShapeSimulation | kKitShapeSceneQuery | kKitShapeVisualization);
    if (shape == nullptr)
        return;
    Rigidbody* body = FindAttachedRigidbody(*this, ignored);
    KitActor* actor = nullptr;
    KitTransform localPose;
    if (body != nullptr)
    {
        body->EnsureActor(true);
        actor = body->GetActor();
        if (actor == nullptr)
        {
            // The shape is on no actor yet, so nothing else would free it.
            shape->Release();
            ReportColliderError(kActorMessage, *this);
            return;
        }
        // The shape sits on the body at its pose relative to the body's Transform.
        if (!ComputeBodyLocalPose(*body, localPose))
            localPose = KitTransform();
    }
    else
    {
        // A static collider's world pose goes into the actor and the shape's local pose stays at
        // its default. PushActorPose relies on this when it moves the actor alone.
        KitTransform pose;
        pose.p = position;
        pose.q = rotation;
        actor = physics->CreateRigidStatic(pose);
        if (actor == nullptr)
        {
            shape->Release();
            ReportColliderError(kActorMessage, *this);
            return;
        }
        actor->userData = nullptr;
    }
    shape->userData = this;
    KitFilterData simulation = BuildSimulationFilterData();
    if (body != nullptr)
    {
        // On a body word 2 starts from 2 instead of 1. Detection mode 2 makes it 2 + 4 + 8 = 14,
        // and a body with collisions switched off adds 16, giving 30.
        simulation.word2 = CollisionDetectionBits(2, body->GetCollisionDetectionMode());
        if (!body->GetDetectCollisions())
            simulation.word2 |= kCollisionsDisabledBit;
        // Handlers on the body's GameObject count too, so contacts are reported even when the
        // collider's own GameObject handles none. The flag sets are merged: 0x214 with 0x21C gives
        // 0x21C.
        if (const GameObject* bodyObject = body->GetGameObjectPtr())
            simulation.word0 |= ContactReportPairFlags(bodyObject->GetSupportedMessages()) << 8;
    }
    KitFilterData query = simulation;
    // Word 2 describes simulation only; queries get the same layer and address without it.
    query.word2 = 0;
    shape->SetSimulationFilterData(simulation);
    shape->SetQueryFilterData(query);
    // Flags, offsets, filter words and pose are complete before the shape is attached, so the
    // actor does not receive a half-configured one.
    shape->SetFlags(ApplyTriggerRule(shape->GetFlags()));
    shape->SetRestOffset(0.0f);
    if (m_ContactOffset > 0.0f)
        shape->SetContactOffset(m_ContactOffset);
    shape->SetLocalPose(localPose);
    actor->AttachShape(*shape);
    m_Shape = shape;
    // A body's mass follows from its shapes and is computed again now that this one is attached. A
    // new static actor enters the scene only here, when it already has its shape.
    if (body != nullptr)
    {
        body->UpdateMassDistribution();
        body->QueueVehicleUpdate();
    }
    else
        scene->AddActor(*actor);
}

bool Collider::GetRendererBounds(Vector3f& centre, Vector3f& extent, bool& staticBatched) const
{
    GameObject* gameObject = GetGameObjectPtr();
    Renderer* renderer = gameObject != nullptr ? static_cast<Renderer*>(FindComponentOfType(*gameObject, *Renderer::GetClassTypeRecord())) : nullptr;
    if (renderer == nullptr)
        return false;
    const AABB& bounds = renderer->GetLocalAABB();
    // Only a box that is empty on all three axes counts as no bounds; a flat one such as (1, 0, 1)
    // is accepted. The output arguments are not written when the result is false.
    if (bounds.m_Extent.x == 0.0f && bounds.m_Extent.y == 0.0f && bounds.m_Extent.z == 0.0f)
        return false;
    // The renderer sits on the collider's own GameObject, so its local space is the collider's.
    centre = bounds.m_Center;
    extent = bounds.m_Extent;
    staticBatched = renderer->IsStaticBatched();
    return true;
}

void Collider::SetTransformInterest(bool on)
{
    if (m_TransformInterest == on)
        return;
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    const Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetTransform() : nullptr;
    // The flag is left unchanged here, so a later call tries again once the Transform is there.
    if (dispatch == nullptr || transform == nullptr || transform->GetTransformAccess().hierarchy == nullptr)
        return;
    const TransformHandle handle = transform->GetTransformAccess();
    // Another collider of the GameObject may still watch it: interest is cleared only by the last.
    if (!on)
    {
        // Interest belongs to the Transform, not to the component. With a box and a capsule on one
        // GameObject, switching off the box only drops its flag; the capsule, as the last one,
        // clears the dispatch.
        const GameObject* gameObject = GetGameObjectPtr();
        for (int32_t i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            const Component& other = gameObject->GetComponentAtIndex(i);
            if (&other != this && other.GetTypeRecord()->IsDerivedFrom(*Collider::GetClassTypeRecord()) &&
                static_cast<const Collider&>(other).m_TransformInterest)
            {
                m_TransformInterest = false;
                return;
            }
        }
    }
    // A negative index means that the system is not registered, and it is passed over.
    for (const int32_t system : {GetColliderScaleSystem(), GetColliderPoseSystem()})
        if (system >= 0)
            dispatch->SetSystemInterested(handle.hierarchy, handle.index, system, on);
    if (GetColliderHierarchySystem() >= 0)
        TransformHierarchyChangeDispatch::SetSystemInterested(handle.hierarchy, handle.index, GetColliderHierarchySystem(), on);
    m_TransformInterest = on;
}

void Collider::TransformChanged()
{
    if (m_Shape == nullptr || m_Shape->GetActor() == nullptr)
        return;
    if (m_Shape->GetActor()->userData == nullptr)
    {
        PushActorPose();
        return;
    }
    const Rigidbody* body = static_cast<const Rigidbody*>(m_Shape->GetActor()->userData);
    const GameObject* bodyObject = body->GetGameObjectPtr();
    // On the body's own GameObject the shape moves along with the body and its offset stays the
    // same; only a collider on another GameObject needs a new local pose.
    if (bodyObject == nullptr || bodyObject == GetGameObjectPtr())
        return;
    KitTransform localPose;
    if (ComputeBodyLocalPose(*body, localPose))
        m_Shape->SetLocalPose(localPose);
}

bool Collider::ComputeBodyLocalPose(const Rigidbody& body, KitTransform& localPose) const
{
    const GameObject* bodyObject = body.GetGameObjectPtr();
    if (bodyObject == nullptr || bodyObject->GetTransform() == nullptr)
        return false;
    Vector3f position;
    Quaternionf rotation;
    GetShapeWorldPose(position, rotation);
    const Transform* bodyTransform = bodyObject->GetTransform();
    // The offset is turned into the body's axes but not divided by its scale, because the actor
    // has none. Body at (1, 0, 0) turned 90° about Y, shape at (1, 0, 2): the offset (0, 0, 2)
    // becomes (-2, 0, 0). Normalizing removes the rounding error of the product.
    const Quaternionf inverse = Inverse(bodyTransform->GetRotation());
    localPose.p = RotateVectorByQuat(inverse, position - bodyTransform->GetPosition());
    localPose.q = Normalize(inverse * rotation);
    // localPose has been overwritten by now even though the result is false, so a caller must not
    // use it; FinalizeCreate resets it for this reason.
    if (!IsFinitePoseParts(localPose.p, localPose.q))
    {
        ReportNonFiniteTransform();
        return false;
    }
    return true;
}

void Collider::ApplyLocalPose(bool wake)
{
    if (m_Shape == nullptr || m_Shape->GetActor() == nullptr)
        return;
    if (m_Shape->GetActor()->userData == nullptr)
    {
        PushActorPose();
        return;
    }
    Rigidbody* body = static_cast<Rigidbody*>(m_Shape->GetActor()->userData);
    KitTransform localPose;
    if (ComputeBodyLocalPose(*body, localPose))
    {
        m_Shape->SetLocalPose(localPose);
        body->UpdateMassDistribution();
    }
    // A collider on another GameObject than the body's wakes the body even when the caller did not
    // ask for it.
    if (wake || body->GetGameObjectPtr() != GetGameObjectPtr())
        body->WakeUp();
}

void Collider::ReportNonFiniteTransform() const
{
    ReportColliderError((core::string(kNonFiniteMessage) + GetHierarchyPathMessage(this)).c_str(), *this);
}

bool Collider::PushActorPose()
{
    // A shape on a body is refused: setting the actor's pose would move the whole body, not just
    // this collider.
    if (m_Shape == nullptr || m_Shape->GetActor() == nullptr || m_Shape->GetActor()->userData != nullptr)
        return false;
    Vector3f position;
    Quaternionf rotation;
    GetShapeWorldPose(position, rotation);
    if (!IsFinitePoseParts(position, rotation))
    {
        ReportNonFiniteTransform();
        return false;
    }
    KitTransform pose;
    pose.p = position;
    pose.q = rotation;
    m_Shape->GetActor()->SetGlobalPose(pose, true);
    return true;
}

void Collider::RefreshGeometry()
{
    if (m_Shape == nullptr)
        return;
    KitGeometry geometry;
    // When either step refuses, the shape keeps its old geometry and the body its mass.
    if (BuildGeometry(geometry) && m_Shape->SetGeometry(geometry))
        if (Rigidbody* body = GetRigidbody())
            body->UpdateMassDistribution();
}

void Collider::SetIsTrigger(bool on)
{
    // A refused value changes neither the field nor the shape.
    if (!AcceptsIsTrigger(on))
        return;
    m_IsTrigger = on;
    if (m_Shape == nullptr)
        return;
    m_Shape->SetFlags(ApplyTriggerRule(m_Shape->GetFlags()));
    // A trigger has no mass: the body's mass properties come from its simulated shapes.
    if (Rigidbody* body = GetRigidbody())
        body->UpdateMassDistribution();
}

void Collider::SetMaterial(int32_t instanceID)
{
    if (!SupportsMaterial())
        ReportColliderError(FormatString("Setting the Material property is not supported for Colliders of type %s.",
                                GetTypeRecord()->className).c_str(), *this);
    m_Material = instanceID;
    // With no kit material to be had, the shape keeps the one it has.
    if (m_Shape != nullptr)
        if (KitMaterial* material = ResolveKitMaterial())
            m_Shape->SetMaterial(*material);
}

void Collider::SetContactOffset(float value)
{
    if (m_Shape == nullptr)
        return;
    // Written as a negation so that NaN is refused along with zero and negative values; infinity
    // needs the second test. The old offset then stays in force.
    if (!(value > 0.0f) || !std::isfinite(value))
    {
        ReportColliderError("Contact offset must be greater than zero", *this);
        return;
    }
    m_ContactOffset = value;
    m_Shape->SetContactOffset(value);
}

void Collider::GetWorldBounds(Vector3f& centre, Vector3f& extent) const
{
    // Without a shape the bounds are a single point at the Transform's position.
    if (m_Shape == nullptr)
    {
        const Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetTransform() : nullptr;
        centre = transform != nullptr ? transform->GetPosition() : Vector3f();
        extent = Vector3f();
        return;
    }
    if (PhysicsManager* manager = GetPhysicsManagerIfExists())
        manager->AutoSyncTransforms();
    // The synchronisation may have removed the shape. The call then goes straight into the branch
    // above, so it recurses only once.
    if (m_Shape == nullptr)
    {
        GetWorldBounds(centre, extent);
        return;
    }
    Vector3f min, max;
    m_Shape->GetWorldBounds(min, max, 1.0f);
    // Corners (0, 0, 0) and (2, 4, 6) give centre (1, 2, 3) and extent (1, 2, 3): the extent is
    // half the size.
    centre = Vector3f((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f, (min.z + max.z) * 0.5f);
    extent = Vector3f((max.x - min.x) * 0.5f, (max.y - min.y) * 0.5f, (max.z - min.z) * 0.5f);
}

void Collider::ClosestPointOnBounds(const Vector3f& position, Vector3f& point, float& squaredDistance) const
{
    Vector3f centre, extent;
    GetWorldBounds(centre, extent);
    // Each axis is clamped to the box by itself. For a box around the origin with extent 1,
    // position (3, 0.5, 0) gives point (1, 0.5, 0) and squared distance 4. A position inside the
    // box is its own closest point, at distance 0.
    for (int axis = 0; axis < 3; ++axis)
        point[axis] = std::fmin(std::fmax(position[axis], centre[axis] - extent[axis]), centre[axis] + extent[axis]);
    const Vector3f d(position.x - point.x, position.y - point.y, position.z - point.z);
    squaredDistance = d.x * d.x + d.y * d.y + d.z * d.z;
}
