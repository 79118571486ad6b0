/*
 * Moves a character by sweeping a capsule through the physics scene and writing the result back to
 * its Transform. FillDescription gathers the settings into one description, and CreateController
 * builds the kit controller from it. SimpleMove and ApplyRootMotion turn a speed or an animation
 * delta into a displacement for Move, which runs the sweep, sends the gathered hits, then updates
 * flags, velocity and Transform. The controllers share one manager, hit buffer, report and pair
 * filter, and kit callbacks find their component through userData. The manager must exist before a
 * controller can be made, and m_PlacedCentre tells an outside change of the Transform from Move's
 * own.
 */
#include "Runtime/Physics/Character/CharacterController.h"

#include <cmath>
#include <type_traits>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Messages/MessageParameterIdentities.h"
#include "Runtime/Objects/Messages/ModuleMessages.h"
#include "Runtime/Objects/Messages/RootMotionData.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Physics/Character/ControllerColliderHit.h"
#include "Runtime/Physics/Kit/KitController.h"
#include "Runtime/Physics/Kit/KitControllerManager.h"
#include "Runtime/Physics/Kit/KitPhysics.h"
#include "Runtime/Physics/Kit/KitShape.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Physics/Manager/PhysicsModule.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Serialization/FieldTypes/Vector3Transfer.h"
#include "Runtime/Serialization/FlaggedNodeTransfer.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS_WITH_CALLBACKS(CharacterController, 143, &CharacterController::InitializeClass, nullptr, nullptr)

namespace
{
// Floor for the capsule's scaled radius and height, so that a zero scale still gives the kit
// positive sizes.
constexpr float kControllerSmallestSize = 1e-5f;
constexpr float kControllerPi = 3.1415927f;

// The motion arrives by pointer, so the handled mark that ApplyRootMotion sets is seen by the
// sender. A message without data is ignored.
void HandleControllerRootMotion(Object* receiver, int32_t, MessageData* data)
{
    if (auto* motion = data != nullptr ? data->GetValue<RootMotionData*>() : nullptr)
        static_cast<CharacterController*>(receiver)->ApplyRootMotion(*motion);
}

// Without a time manager the step is 0, so gravity adds no fall speed and SimpleMove asks for a
// zero displacement.
float ControllerFrameDelta()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetDeltaTime() : 0.0f;
}

// Only the y part of gravity is taken: the capsule's up direction is fixed to world y, and
// sideways gravity does not affect a fall.
float ControllerGravity()
{
    const PhysicsManager* manager = GetPhysicsManagerIfExists();
    return manager != nullptr ? manager->GetGravity().y : 0.0f;
}

// Null until CreateCharacterControllerManager runs and again after the release; CreateController
// makes nothing while it is null.
KitControllerManager* s_ControllerManager = nullptr;

// The hits of the move under way, gathered by the hit report; a move takes them over before it
// sends them, so that moves made by the receivers gather their own.
dynamic_array<ControllerHitRecord>& PendingControllerHits()
{
    static dynamic_array<ControllerHitRecord> hits(kMemPhysics);
    return hits;
}

// A move's hits, once sent, hand their buffer back for the next move's, so that moves after the
// first allocate nothing (unless a receiver's own move left hits of its own there, or a larger one).
void ReturnControllerHitBuffer(dynamic_array<ControllerHitRecord>& sent)
{
    sent.clear();
    dynamic_array<ControllerHitRecord>& pending = PendingControllerHits();
    // Swaps only when the sent buffer is the larger: with 16 slots sent and none pending, the 16
    // are kept for the next move. The smaller buffer is then freed with Move's local array.
    if (pending.empty() && pending.capacity() < sent.capacity())
        pending.swap(sent);
}

// The cast relies on FillDescription storing a CharacterController pointer as the kit controller's
// user data.
CharacterController* OwnerOf(const KitController* controller)
{
    return controller != nullptr ? static_cast<CharacterController*>(controller->GetUserData()) : nullptr;
}

// The layer is the low eight bits of word0 in the shape's query filter data; no shape counts as
// layer 0.
uint32_t ShapeLayer(const KitShape* shape)
{
    return shape != nullptr ? shape->GetQueryFilterData().word0 & 0xFF : 0;
}

// Keeps a hit for the moving controller when its GameObject has a receiver for it.
class ControllerHitReport final : public KitControllerHitReport
{
public:
    void OnShapeHit(const KitControllerShapeHit& hit) override
    {
        // The shape's user data is its Collider, null when the shape is null; such a hit is still
        // recorded, without a collider.
        Append(hit, hit.shape != nullptr ? static_cast<Collider*>(hit.shape->userData) : nullptr);
    }
    void OnControllerHit(const KitControllerPairHit& hit) override { Append(hit, OwnerOf(hit.other)); }

private:
    static void Append(const KitControllerHit& hit, Collider* collider)
    {
        const CharacterController* owner = OwnerOf(hit.controller);
        const GameObject* gameObject = owner != nullptr ? owner->GetGameObjectPtr() : nullptr;
        // Tested before anything is stored, so a move whose GameObject has no receiver gathers no
        // hits and Move has no messages to send.
        if (gameObject == nullptr || !gameObject->HandlesMessage(g_OnControllerColliderHitMessage))
            return;
        ControllerHitRecord record;
        record.collider = collider;
        record.point = Vector3f(static_cast<float>(hit.worldPos[0]), static_cast<float>(hit.worldPos[1]), static_cast<float>(hit.worldPos[2]));
        record.normal = hit.worldNormal;
        record.moveDirection = hit.dir;
        record.moveLength = hit.length;
        // The hit is only stored here, because the kit is still inside its move. Move sends it
        // after the sweep has returned, when a receiver may move or release the controller.
        PendingControllerHits().push_back(record);
    }
};
// One report serves every controller. It holds no state of its own: the owner comes from the hit
// and the record goes to the shared buffer.
ControllerHitReport s_ControllerHitReport;

// Two controllers collide unless the layer matrix or their colliders' ignore lists part them.
class ControllerPairFilter final : public KitControllerFilterCallback
{
public:
    // True lets the two controllers collide. When the manager, an owner or a shape is missing
    // there is nothing to judge by, and the pair collides.
    bool Filter(const KitController& a, const KitController& b) override
    {
        const PhysicsManager* manager = GetPhysicsManagerIfExists();
        const CharacterController* first = OwnerOf(&a);
        const CharacterController* second = OwnerOf(&b);
        if (manager == nullptr || first == nullptr || second == nullptr)
            return true;
        const GameObject* firstObject = first->GetGameObjectPtr();
        const GameObject* secondObject = second->GetGameObjectPtr();
        if (firstObject != nullptr && secondObject != nullptr &&
            !manager->LayersCollide(firstObject->GetLayer() & 0xFF, secondObject->GetLayer() & 0xFF))
            return false;
        const KitShape* firstShape = a.GetShape();
        const KitShape* secondShape = b.GetShape();
        if (firstShape == nullptr || secondShape == nullptr)
            return true;
        // These two calls answer whether the pair is ignored, the opposite sense of LayersCollide
        // above, hence the negations. They read the capsules' filter data rather than the
        // GameObjects' layers.
        return !manager->GetIgnoreLayerCollision(static_cast<int32_t>(ShapeLayer(firstShape)), static_cast<int32_t>(ShapeLayer(secondShape))) &&
               !PhysicsManager::GetIgnoreCollision(firstShape->GetQueryFilterData(), secondShape->GetQueryFilterData());
    }
};
ControllerPairFilter s_ControllerPairFilter;
} // namespace

// Runs for candidate shapes because Move sets the prefilter flag. A shape that passes every
// exclusion blocks the sweep; one without a Collider or GameObject skips the hierarchy test and
// can still block.
KitQueryHitType CharacterControllerQueryFilter::PreFilter(const KitFilterData& queryData, const KitShape& shape, const KitActor&)
{
    // CreateController sets m_OwnShape and DestroyShape clears it, so the comparison never uses
    // the capsule of a released controller.
    if (&shape == m_OwnShape)
        return kKitQueryHitNone;
    const KitFilterData& other = shape.GetQueryFilterData();
    if (const PhysicsManager* manager = GetPhysicsManagerIfExists())
        if (manager->GetIgnoreLayerCollision(static_cast<int32_t>(queryData.word0 & 0xFF), static_cast<int32_t>(other.word0 & 0xFF)))
            return kKitQueryHitNone;
    if (PhysicsManager::GetIgnoreCollision(queryData, other))
        return kKitQueryHitNone;
    // Colliders on the controller's own Transform or below it move with it.
    const Collider* collider = static_cast<const Collider*>(shape.userData);
    const GameObject* candidate = collider != nullptr ? collider->GetGameObjectPtr() : nullptr;
    const GameObject* own = m_Owner.GetGameObjectPtr();
    if (candidate != nullptr && own != nullptr && candidate->GetTransform() != nullptr &&
        candidate->GetTransform()->IsChildOf(own->GetTransform()))
        return kKitQueryHitNone;
    return kKitQueryHitBlock;
}

void CreateCharacterControllerManager()
{
    if (s_ControllerManager == nullptr)
        s_ControllerManager = KitControllerManager::Create(GetPhysicsScene());
}

void ReleaseCharacterControllerManager()
{
    if (s_ControllerManager == nullptr)
        return;
    // A controller never outlives its manager: their components let go of them first.
    while (s_ControllerManager->GetNbControllers() > 0)
    {
        // Index 0 is read anew each time round, since releasing a controller takes it out of the
        // manager's list and lowers the count.
        KitController* controller = s_ControllerManager->GetController(0);
        // Going through the component clears its pointers as well. Releasing the kit controller
        // directly would leave m_KitController dangling, and the component's destructor would
        // release it a second time.
        if (CharacterController* owner = OwnerOf(controller))
            owner->DestroyShape();
        else
            controller->Release();
    }
    s_ControllerManager->Release();
    s_ControllerManager = nullptr;
    // The moves' hit buffer goes with the scene it served.
    dynamic_array<ControllerHitRecord>(kMemPhysics).swap(PendingControllerHits());
}

KitControllerManager* GetCharacterControllerManager()
{
    return s_ControllerManager;
}

CharacterController::CharacterController(MemLabelIdentifier label, ObjectCreationMode mode) : Collider(label, mode) {}

void CharacterController::InitializeClass()
{
    GetMessageHandlerTable().RegisterHandler(*GetClassTypeRecord(), g_OnAnimatorMoveBuiltinMessage, &HandleControllerRootMotion, nullptr);
}

CharacterController::~CharacterController()
{
    // A virtual call in a destructor reaches this class's own version, so the kit controller is
    // released here, before the base destructor runs.
    DestroyShape();
}

void CharacterController::Reset()
{
    Super::Reset();
    // The fields are written directly, not through the setters, so these lines do not resize or
    // rebuild a live kit controller.
    m_MinMoveDistance = 0.001f;
    m_SkinWidth = 0.08f;
    m_SlopeLimit = 45.0f;
    m_StepOffset = 0.3f;
    m_Height = 2.0f;
    m_Radius = 0.3f;
    m_Center = Vector3f();
}

void CharacterController::PostReset()
{
    Super::PostReset();
    Vector3f centre, extent;
    bool staticBatched = false;
    const bool fitted = GetRendererBounds(centre, extent, staticBatched);
    // The radius reaches to the farther of the bounds' positive x and z sides, measured from the
    // origin. Bounds centred on 0 with extents (0.5, 1, 0.5) give radius 0.5 and height 2, the
    // same as the fallback.
    SetRadius(fitted ? std::fmax(centre.x + extent.x, centre.z + extent.z) : 0.5f);
    SetHeight(fitted ? 2.0f * (centre.y + extent.y) : 2.0f);
}

void CharacterController::ApplyLoadedState(int32_t mode)
{
    // Stored data may ask for a trigger: refused as a script's request is, before the base
    // applies it to the capsule.
    if (m_IsTrigger)
    {
        // Called for its log message alone; the answer to true is always false, so the flag is
        // cleared by hand on the next line.
        AcceptsIsTrigger(true);
        m_IsTrigger = false;
    }
    const GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && gameObject->IsActiveInHierarchy())
        CreateIfActive();
    Super::ApplyLoadedState(mode);
}

template<class TransferFunction>
void CharacterController::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // A reference remap has only object references to visit, and these fields are plain numbers,
    // so they are left out of it.
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        transfer.SetVersion(2);
        // The quoted names identify the values in stored data; renaming one would cut it off from
        // what is already saved.
        transfer.Transfer(m_Height, "m_Height");
        transfer.Transfer(m_Radius, "m_Radius");
        transfer.Transfer(m_SlopeLimit, "m_SlopeLimit");
        transfer.Transfer(m_StepOffset, "m_StepOffset");
        transfer.Transfer(m_SkinWidth, "m_SkinWidth");
        transfer.Transfer(m_MinMoveDistance, "m_MinMoveDistance");
        TransferWithNodeFlag(transfer, m_Center, "m_Center", 0x200000);
        // Applies to typed reads only. A version 1 slope of 60 loads as 45, while a version 2
        // slope of 60 stays 60.
        if constexpr (std::is_same_v<TransferFunction, TypeCheckedReadTransfer>)
            if (transfer.IsVersionAtMost(1) && m_SlopeLimit > 45.0f)
                m_SlopeLimit = 45.0f;
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(CharacterController)

void CharacterController::ComputeScaledSize(float& radius, float& height) const
{
    const GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    const Vector3f s = transform != nullptr ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f);
    // A capsule is round, so one factor must serve x and z: the larger in size, with the sign
    // dropped. Scale (2, 1, -3) gives 3, and a radius of 0.3 becomes 0.9.
    const float across = std::fmax(std::fabs(s.x), std::fabs(s.z));
    radius = std::fmax(across * m_Radius, kControllerSmallestSize);
    // m_Height is the total height, so both end caps come off to leave the cylinder. With height
    // 2, radius 0.3 and the scale above, 2 - 1.8 leaves 0.2. With a y scale of 0.5, 1 - 1.8 is
    // negative and the floor of 1e-5 applies, leaving almost a sphere 1.8 tall.
    height = std::fmax(std::fmax(std::fabs(s.y * m_Height), kControllerSmallestSize) - 2.0f * across * m_Radius, kControllerSmallestSize);
}

// The kit places a controller by its capsule's centre, not by the Transform's position, so
// m_Center is carried to world space here. Without a Transform it is used as it stands.
Vector3f CharacterController::WorldCentre() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    return transform != nullptr ? transform->TransformPoint(m_Center) : m_Center;
}

// Shared by CreateController and IsDescriptionValid, so the validity answer concerns the very
// description a creation would use.
void CharacterController::FillDescription(KitCapsuleControllerDesc& desc) const
{
    const Vector3f centre = WorldCentre();
    for (int axis = 0; axis < 3; ++axis)
        desc.position[axis] = centre[axis];
    // Up stays world y whatever the Transform's rotation, so turning the character never tilts the
    // capsule.
    desc.upDirection = Vector3f(0.0f, 1.0f, 0.0f);
    // A slope that is not a number stays so, and the kit's test refuses it.
    desc.slopeLimit = std::cos(m_SlopeLimit * kControllerPi / 180.0f);
    // The kit takes the limit as a cosine: 45 degrees gives about 0.707. Beyond 90 the cosine
    // turns negative, as -0.5 for 120, and is raised to 0, the value for 90 degrees.
    if (desc.slopeLimit < 0.0f)
        desc.slopeLimit = 0.0f;
    desc.contactOffset = m_SkinWidth;
    desc.stepOffset = m_StepOffset;
    desc.density = 10.0f;
    desc.scaleCoefficient = 0.8f;
    desc.volumeGrowth = 1.5f;
    desc.reportCallback = &s_ControllerHitReport;
    KitPhysics* physics = GetKitPhysics();
    desc.material = physics != nullptr ? physics->GetMaterial(0) : nullptr;
    // OwnerOf reads this back in the hit report, the pair filter and the manager's release. The
    // cast drops const because this method is const while those users need a mutable component.
    desc.userData = const_cast<CharacterController*>(this);
    ComputeScaledSize(desc.radius, desc.height);
    desc.stepClimbing = 1;
    desc.releasedWithManager = true;
}

bool CharacterController::IsDescriptionValid() const
{
    KitCapsuleControllerDesc desc;
    FillDescription(desc);
    return desc.IsValid();
}

// Checks go on after a failure, so one call can log several messages. A warning also makes the
// answer false.
bool CharacterController::ValidateSettings() const
{
    const int32_t context = GetInstanceID();
    bool valid = true;
    if (m_SlopeLimit > 90.0f)
    {
        ReportLogEntry("Slope Limit must be smaller than 90 degrees.", 0, "", 0, kLogModeError, context);
        valid = false;
    }
    if (m_SlopeLimit < 0.0f)
    {
        ReportLogEntry("Slope Limit should be positive or zero, clamping to zero.", 0, "", 0, kLogModeWarning, context);
        valid = false;
    }
    if (m_SkinWidth <= 0.0f)
    {
        ReportLogEntry("Skin Width must be positive.", 0, "", 0, kLogModeError, context);
        valid = false;
    }
    if (m_StepOffset <= 0.0f)
    {
        ReportLogEntry("Step Offset must be positive.", 0, "", 0, kLogModeError, context);
        valid = false;
    }
    float radius = 0.0f, height = 0.0f;
    ComputeScaledSize(radius, height);
    // 2 * radius + height is the scaled total height, while the step offset is compared unscaled.
    // Height 2 and radius 0.3 at y scale 0.5 give 0.4 + 0.3 * 2 = 1, so an offset of 1.2 is
    // reported.
    if (m_StepOffset > 2.0f * radius + height)
    {
        const core::string text = FormatString("Step Offset must be less or equal to %g + %g * 2", height, radius);
        ReportLogEntry(text.c_str(), 0, "", 0, kLogModeError, context);
        return false;
    }
    return valid;
}

bool CharacterController::BuildGeometry(KitGeometry&)
{
    CreateController();
    return false;
}

void CharacterController::CreateController()
{
    KitCapsuleControllerDesc desc;
    FillDescription(desc);
    // The old controller goes before any check, so a refused description leaves the component with
    // none rather than with one built from outdated settings.
    DestroyShape();
    // No kit, no scene: physics is off and colliders make nothing.
    if (GetKitPhysics() == nullptr || s_ControllerManager == nullptr)
        return;
    if (!desc.IsValid())
    {
        // ValidateSettings logs whatever it finds, so the general message is needed only when it
        // finds nothing. A slope limit that is NaN is such a case: it fails both comparisons
        // there.
        if (ValidateSettings())
            ReportLogEntry("Uncaught error", 0, "", 0, kLogModeError, GetInstanceID());
        return;
    }
    m_KitController = s_ControllerManager->CreateController(desc);
    if (m_KitController == nullptr)
        return;
    // Recorded at once, so that the next TransformChanged does not take the new controller's
    // position for a move.
    m_PlacedCentre = WorldCentre();
    // The capsule belongs to the kit controller. The component only borrows it, which is why
    // DestroyShape drops the pointer without releasing the shape.
    m_Shape = m_KitController->GetShape();
    m_Shape->userData = this;
    // A new capsule knows nothing of the component's layer or its collision setting, so both are
    // applied again at every creation, once m_Shape is set.
    UpdateLayer();
    SetCollisionsDisabled(!m_DetectCollisions);
    // Lets the query filter skip this capsule; otherwise a sweep could be blocked by the very
    // shape it moves.
    m_QueryFilter.m_OwnShape = m_Shape;
}

void CharacterController::DestroyShape()
{
    m_QueryFilter.m_OwnShape = nullptr;
    m_Shape = nullptr;
    if (m_KitController == nullptr)
        return;
    // The member is cleared before the release, so anything that reaches the component meanwhile
    // sees it without a controller. A repeated call finds null and does nothing.
    KitController* controller = m_KitController;
    m_KitController = nullptr;
    controller->Release();
}

// Without a kit controller the new size simply waits in the settings, and FillDescription picks it
// up at the next creation.
void CharacterController::ApplyScaledSize()
{
    if (m_KitController == nullptr)
        return;
    float radius = 0.0f, height = 0.0f;
    ComputeScaledSize(radius, height);
    m_KitController->SetRadius(radius);
    m_KitController->SetHeight(height);
}

void CharacterController::ScaleChanged()
{
    ApplyScaledSize();
}

void CharacterController::TransformChanged()
{
    if (m_KitController == nullptr)
        return;
    // Compared with the centre last recorded, not with the kit's own position. A rotation or scale
    // change also counts as a move if it shifts an offset m_Center.
    const Vector3f centre = WorldCentre();
    bool moved = false;
    for (int axis = 0; axis < 3; ++axis)
        moved = moved || std::fabs(centre[axis] - m_PlacedCentre[axis]) > 1e-5f;
    if (!moved)
        return;
    PlaceKitController(centre);
    // A fall built up before the placement must not carry on after it: a character falling at -20
    // starts again from 0.
    m_VerticalSpeed = 0.0f;
}

// The caller must have checked that there is a kit controller.
void CharacterController::PlaceKitController(const Vector3f& centre)
{
    const double placed[3] = {centre.x, centre.y, centre.z};
    // The centre is remembered only if the kit accepts the position. After a refusal the old one
    // stays, so the next TransformChanged still sees a difference and tries again.
    if (m_KitController->SetPosition(placed))
        m_PlacedCentre = centre;
}

void CharacterController::SetRadius(float radius)
{
    m_Radius = radius;
    ApplyScaledSize();
}

void CharacterController::SetHeight(float height)
{
    m_Height = height;
    ApplyScaledSize();
}

void CharacterController::SetCenter(const Vector3f& center)
{
    m_Center = center;
    // Recording the new centre here keeps a later TransformChanged from treating it as a move, so
    // changing the centre does not end a fall.
    if (m_KitController != nullptr)
        PlaceKitController(WorldCentre());
}

void CharacterController::SetSlopeLimit(float degrees)
{
    m_SlopeLimit = degrees;
    // This replaces both the kit controller and its capsule, so pointers obtained earlier are no
    // longer valid. Fall speed, flags and velocity live in the component and carry over.
    if (m_KitController != nullptr)
        CreateController();
}

void CharacterController::SetDetectCollisions(bool on)
{
    // Stored even without a controller; CreateController applies it to the next capsule.
    m_DetectCollisions = on;
    if (m_KitController != nullptr && m_Shape != nullptr)
        SetCollisionsDisabled(!on);
}

void CharacterController::SetEnableOverlapRecovery(bool on)
{
    m_EnableOverlapRecovery = on;
    // The setting is the manager's, so the last component to call this decides for all
    // controllers.
    if (s_ControllerManager != nullptr)
        s_ControllerManager->SetOverlapRecoveryModule(on);
}

void CharacterController::SetStepOffset(float offset)
{
    if (offset < 0.0f)
    {
        ReportLogEntry("Step offset can't be negative", 0, "", 0, kLogModeError, GetInstanceID());
        offset = 0.0f;
    }
    // The ceiling is the unscaled m_Height, unlike the scaled total used by ValidateSettings. At
    // height 2, an offset of 2.5 logs the error and stores 2.
    if (offset > m_Height)
    {
        ReportLogEntry("Step offset can't be greater than the height of the character controller", 0, "", 0, kLogModeError, GetInstanceID());
        offset = m_Height;
    }
    m_StepOffset = offset;
    if (m_KitController != nullptr)
        m_KitController->SetStepOffset(offset);
}

void CharacterController::SetSkinWidth(float width)
{
    if (width < 0.0f)
    {
        ReportLogEntry("Skin width can't be negative", 0, "", 0, kLogModeError, GetInstanceID());
        width = 0.0f;
    }
    m_SkinWidth = width;
    if (m_KitController != nullptr)
        m_KitController->SetContactOffset(width);
}

void CharacterController::SetMinMoveDistance(float distance)
{
    // A negative distance or a NaN becomes 0.
    m_MinMoveDistance = std::isnan(distance) ? 0.0f : std::fmax(distance, 0.0f);
}

bool CharacterController::AcceptsIsTrigger(bool on)
{
    if (on)
        ReportLogEntry("A Character Controller cannot be a trigger.", 0, "", 0, kLogModeError, GetInstanceID());
    return !on;
}

// Runs in a fixed order: synchronise Transforms, sweep, send the hits, then store flags and
// velocity and write the Transform. Receivers therefore still see the previous move's flags,
// velocity and Transform.
uint8_t CharacterController::Move(const Vector3f& motion)
{
    if (m_KitController == nullptr)
        return 0;
    // Pending Transform changes must reach the physics scene first, or the sweep would run against
    // outdated positions.
    if (PhysicsManager* manager = GetPhysicsManagerIfExists())
        manager->AutoSyncTransforms();
    // The synchronisation may have rebuilt or removed the controller.
    if (m_KitController == nullptr)
        return 0;
    double before[3];
    // Read after the synchronisation, so a placement made there does not count towards the
    // velocity.
    m_KitController->GetPosition(before);
    // The filters hold pointers to this copy and to the member filter, so both have to outlive the
    // kit's Move call.
    const KitFilterData queryData = m_Shape != nullptr ? m_Shape->GetQueryFilterData() : KitFilterData();
    KitControllerFilters filters;
    filters.filterData = &queryData;
    filters.filterCallback = &m_QueryFilter;
    filters.filterFlags = kKitQueryStatic | kKitQueryDynamic | kKitQueryPrefilter;
    filters.controllerFilter = &s_ControllerPairFilter;
    const TimeManager* time = GetTimeManager();
    const double now = time != nullptr ? time->GetFixedTime() : 0.0;
    // Time since the last move on the fixed clock. Moves at 0.02 and then 0.06 pass 0 and 0.04;
    // two moves within one fixed step pass 0 for the second. A stored time of 0 means that no
    // earlier move is known.
    const float elapsed = m_LastMoveTime > 0.0 ? static_cast<float>(now - m_LastMoveTime) : 0.0f;
    m_LastMoveTime = now;
    const uint8_t flags = m_KitController->Move(motion, m_MinMoveDistance, elapsed, filters);

    dynamic_array<ControllerHitRecord> hits(kMemPhysics);
    hits.swap(PendingControllerHits());
    // Receivers run while this component and the records' colliders are still in use, so
    // destruction is restricted during the loop. The flag is added to those already set, and both
    // exits restore the earlier value, which keeps nested moves correct.
    const uint32_t restrictions = SetDestroyRestrictionFlags(GetDestroyRestrictionFlags() | kDestroyRestrictedInCallbacks);
    for (const ControllerHitRecord& hit : hits)
    {
        MessageData data;
        data.m_Type = &GetControllerColliderHitParameterType();
        data.m_ManagedObject = NewManagedControllerColliderHit(this, hit);
        SendMessage(g_OnControllerColliderHitMessage, data);
        // A receiver that took the controller away ends the move here.
        if (m_KitController == nullptr)
        {
            // This exit leaves the stored flags, velocity and Transform as they were, but still
            // returns the flags of the sweep.
            SetDestroyRestrictionFlags(restrictions);
            ReturnControllerHitBuffer(hits);
            return flags;
        }
    }
    SetDestroyRestrictionFlags(restrictions);
    ReturnControllerHitBuffer(hits);

    // Written after the messages, so the outer move's flags replace those of any move a receiver
    // made.
    m_CollisionFlags = flags;
    // Landing ends a fall, but an upward speed is kept. Without this, gravity would go on adding
    // up while the character stands.
    if ((flags & kControllerCollidedBelow) != 0 && m_VerticalSpeed < 0.0f)
        m_VerticalSpeed = 0.0f;
    double after[3];
    // Also read after the messages, so displacement from a receiver's own move is included in the
    // velocity and the Transform.
    m_KitController->GetPosition(after);
    const float inverseDelta = time != nullptr ? time->GetInverseDeltaTime() : 0.0f;
    // Displacement over the frame's delta, not over the elapsed time given to the kit: 0.1 units
    // at an inverse delta of 50 is a speed of 5. Without a time manager the velocity is 0.
    m_Velocity = Vector3f(static_cast<float>(after[0] - before[0]), static_cast<float>(after[1] - before[1]),
                     static_cast<float>(after[2] - before[2])) *
                 inverseDelta;
    if (Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetTransform() : nullptr)
    {
        // The kit reports the capsule's centre, so the Transform is placed to bring m_Center onto
        // that point.
        transform->SetPositionToAlign(m_Center, Vector3f(static_cast<float>(after[0]), static_cast<float>(after[1]), static_cast<float>(after[2])));
        // Taken from the Transform rather than from the kit's doubles, so float rounding is
        // already in it. Left out, the next TransformChanged would see this write as an outside
        // move and reset the fall speed.
        m_PlacedCentre = WorldCentre();
    }
    return flags;
}

bool CharacterController::SimpleMove(const Vector3f& speed)
{
    const float dt = ControllerFrameDelta();
    // Gravity is added even on the ground. At -9.81 and a step of 0.02 the speed becomes -0.1962
    // and the move goes down about 0.0039, which keeps the capsule touching the floor and the
    // below flag set; Move then clears the speed.
    m_VerticalSpeed += ControllerGravity() * dt;
    float x = m_LastGroundedSpeed.x;
    float z = m_LastGroundedSpeed.z;
    // This reads the flags of the previous move. In the air the caller's speed is ignored and the
    // last grounded one carries on; speed.y is not used in either case.
    if (IsGrounded())
    {
        x = speed.x;
        z = speed.z;
        // A speed that is not finite only reaches the move, which refuses it and says so:
        // remembered, it would be given to every later airborne move, and each would be refused.
        if (std::isfinite(x) && std::isfinite(z))
            m_LastGroundedSpeed = Vector3f(speed.x, m_VerticalSpeed, speed.z);
    }
    Move(Vector3f(x * dt, m_VerticalSpeed * dt, z * dt));
    // Reads the flags Move has just stored. If Move stopped early, this is still the answer of the
    // last completed move.
    return IsGrounded();
}

void CharacterController::ApplyRootMotion(RootMotionData& motion)
{
    // A disabled controller leaves the motion unhandled, so the sender can tell that nobody took
    // it.
    if (!GetEnabled())
        return;
    const float dt = ControllerFrameDelta();
    // The fall speed grows in full whatever the weight is; the weight only sets how much of it
    // reaches this displacement.
    m_VerticalSpeed += ControllerGravity() * dt;
    const float weight = std::isnan(motion.gravityWeight) ? 0.0f : std::fmin(1.0f, std::fmax(0.0f, motion.gravityWeight));
    Vector3f displacement = motion.deltaPosition;
    // With weight 0.25, a fall of -0.04 this frame and an animated rise of 0.02, the result is
    // -0.01 + 0.015 = 0.005. Weight 1 is pure falling, weight 0 pure animation.
    displacement.y = m_VerticalSpeed * dt * weight + motion.deltaPosition.y * (1.0f - weight);
    Move(displacement);
    // The GameObject is looked up after Move, because the hit receivers have run in between.
    if (Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetTransform() : nullptr)
        transform->SetRotation(motion.targetRotation);
    // Set even when Move had no kit controller to move: an enabled component claims the motion.
    motion.handled = true;
}
