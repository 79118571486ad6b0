/*
 * Keeps an obstacle's shape settings and works out when the navigation manager must take its shape
 * in again. Loading, setters and registration only raise bits in m_ChangeFlags; UpdateMotionState
 * later consumes them, compares the Transform with the last recorded pose and raises
 * m_CarveVersion when the shape counts as new. FillCarveData then turns local extents and
 * Transform into a world-space shape with bounds. Transform changes are followed through one
 * dispatch system shared by the whole class, so InitializeTransformSystem has to run before an
 * obstacle is added, or its interest is never set.
 */
#include "Runtime/Navigation/Components/NavMeshObstacle.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Navigation/Carving/ObstacleShapeGeometry.h"
#include "Runtime/Navigation/Manager/NavMeshManager.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Messages/ModuleMessages.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeDispatch.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeKind.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Runtime/Serialization/FieldTypes/Vector3Transfer.h"
#include "Runtime/Serialization/TypeChecked/TypeCheckedReadTransfer.h"

// The navigation module's registration registers the class.
QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(NavMeshObstacle, kNavMeshObstacleClassID)

namespace
{
constexpr int32_t kObstacleVersion = 3;
constexpr float kMinObstacleSize = 1e-5f;
constexpr float kMinMoveThreshold = 1e-5f;
// Within a moving obstacle's stillness test a tenth of the threshold counts as a move.
constexpr float kStationaryThresholdShare = 0.1f;

// One system id serves all obstacles; -1 means none is registered, and SetTransformInterest then
// does nothing.
int32_t s_ObstacleTransformSystem = -1;

// Written as `!(value > bound)` so that a NaN from a file or a script takes the bound too.
float ObstacleAtLeast(float value, float bound)
{
    return value > bound ? value : bound;
}

// To the nearest thousandth, halves upward.
float Round3(float value)
{
    // Flooring after adding a half also holds for negative values: 0.1234 becomes 0.123 and
    // -1.2346 becomes -1.235.
    return std::floor(value / 0.001f + 0.5f) * 0.001f;
}

Vector3f AbsoluteScale(const Vector3f& v)
{
    return Vector3f(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z));
}

// The cast relies on InitializeClass registering this handler under the obstacle's own type
// record. A message without a vector leaves the stored velocity as it was.
void HandleVelocityChanged(Object* receiver, int32_t, MessageData* data)
{
    const auto* velocity = data->GetValue<const Vector3f*>();
    if (velocity != nullptr)
        static_cast<NavMeshObstacle*>(receiver)->OnVelocityChanged(*velocity);
}
} // namespace

void RegisterNavMeshObstacleClass()
{
    RegisterCatalogueClass(kNavMeshObstacleClassID, &NavMeshObstacle::CreateInstance,
        int32_t(sizeof(NavMeshObstacle)),
        ClassCallbacks{&NavMeshObstacle::InitializeClass, nullptr, &NavMeshObstacle::CleanupClass});
}

void NavMeshObstacle::InitializeClass()
{
    InitializeTransformSystem();
    GetMessageHandlerTable().RegisterHandler(*GetClassTypeRecord(), g_OnDidVelocityChangeMessage,
        &HandleVelocityChanged, g_OnDidVelocityChangeMessage.m_ParameterType);
}

void NavMeshObstacle::InitializeTransformSystem()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    // The check against a negative id keeps a repeated call from registering a second system.
    // Without a dispatch the id stays -1, so a later call can still register.
    if (dispatch != nullptr && s_ObstacleTransformSystem < 0)
        s_ObstacleTransformSystem = dispatch->RegisterSystem(kPositionChanged | kRotationChanged | kScaleChanged);
}

void NavMeshObstacle::CleanupClass()
{
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
        dispatch->UnregisterSystem(s_ObstacleTransformSystem);
    // Back to -1, so that InitializeTransformSystem can register again after a clean-up.
    s_ObstacleTransformSystem = -1;
}

int32_t NavMeshObstacle::GetObstacleTransformSystem()
{
    return s_ObstacleTransformSystem;
}

NavMeshObstacle::NavMeshObstacle(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode)
{
}

// RemoveFromManager ran before destruction: the registration is gone.
NavMeshObstacle::~NavMeshObstacle() = default;

template<class TransferFunction>
void NavMeshObstacle::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        return; // no references of its own
    else
    {
        transfer.SetVersion(kObstacleVersion);
        transfer.Transfer(m_Shape, "m_Shape");
        transfer.Transfer(m_Extents, "m_Extents");
        transfer.Transfer(m_MoveThreshold, "m_MoveThreshold");
        transfer.Transfer(m_Carve, "m_Carve");
        transfer.Transfer(m_CarveOnlyStationary, "m_CarveOnlyStationary");
        transfer.Align();
        transfer.Transfer(m_Center, "m_Center");
        transfer.Transfer(m_TimeToStationary, "m_TimeToStationary");
        // Only the type-checked read converts old data. The current fields are read first because
        // the conversion starts from them, and version 2 also needs m_Shape to know what its size
        // means.
        if constexpr (std::is_same_v<TransferFunction, TypeCheckedReadTransfer>)
        {
            // A missing old field keeps the shape the current fields give.
            if (transfer.IsVersion(1))
            {
                // Radius and height begin as the current extents expressed in the old terms. A
                // stored radius of 0.5 and height of 2 give extents (0.5, 1, 0.5) and lift the
                // centre to y = 1, half the height.
                float radius = m_Extents.x;
                float height = 2.0f * m_Extents.y;
                transfer.Transfer(radius, "m_Radius");
                transfer.Transfer(height, "m_Height");
                m_Shape = kNavMeshObstacleCapsule;
                m_CarveOnlyStationary = false;
                m_Extents = Vector3f(radius, 0.5f * height, radius);
                m_Center.y = 0.5f * height;
            }
            else if (transfer.IsVersion(2))
            {
                // For a capsule the old size holds the radius in x and z and the full height in y;
                // for a box it holds full edge lengths. So a box size of (2, 4, 2) becomes extents
                // (1, 2, 1), while a capsule size of (0.5, 2, 0.5) becomes (0.5, 1, 0.5).
                Vector3f size = m_Shape == kNavMeshObstacleCapsule
                    ? Vector3f(m_Extents.x, 2.0f * m_Extents.y, m_Extents.z)
                    : m_Extents * 2.0f;
                transfer.Transfer(size, "m_Size");
                if (m_Shape == kNavMeshObstacleCapsule)
                {
                    m_Extents = Vector3f(size.x, 0.5f * size.y, size.z);
                    m_Center.y = 0.5f * size.y;
                }
                else if (m_Shape == kNavMeshObstacleBox)
                    m_Extents = size * 0.5f;
                // The member starts out true, so it is cleared here to put converted obstacles on
                // the path of UpdateMotionState that has no stationary timer.
                m_CarveOnlyStationary = false;
            }
        }
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(NavMeshObstacle)

void NavMeshObstacle::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    // Loaded values bypass the setters, so the flag is raised here for the next UpdateMotionState
    // to record a new pose and version.
    m_ChangeFlags |= kObstacleSettingsChanged;
}

void NavMeshObstacle::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_Shape != kNavMeshObstacleBox)
        m_Shape = kNavMeshObstacleCapsule;
    m_Extents = Vector3f(ObstacleAtLeast(m_Extents.x, kMinObstacleSize), ObstacleAtLeast(m_Extents.y, kMinObstacleSize),
        ObstacleAtLeast(m_Extents.z, kMinObstacleSize));
    m_MoveThreshold = ObstacleAtLeast(m_MoveThreshold, 0.0f);
    m_TimeToStationary = ObstacleAtLeast(m_TimeToStationary, 0.0f);
}

void NavMeshObstacle::Reset()
{
    Super::Reset();
    m_Shape = kNavMeshObstacleBox;
    m_Center = Vector3f();
    m_Extents = Vector3f(0.5f, 1.0f, 0.5f);
    m_Carve = false;
    m_CarveOnlyStationary = true;
    m_MoveThreshold = 0.1f;
    m_TimeToStationary = 0.5f;
}

void NavMeshObstacle::PostReset()
{
    Super::PostReset();
    // Replaces the centre and extents that Reset has just set; the shape from Reset decides which
    // fit is used.
    FitExtents();
}

uint32_t NavMeshObstacle::GetMessageInterestMask() const
{
    const MessageDescriptor& message = g_OnDidVelocityChangeMessage;
    // The message index is folded into 32 bits, so index 37 sets bit 5 and shares it with index 5.
    // An untracked or unnumbered message gives an empty mask.
    return message.IsInterestTracked() && message.m_Index >= 0 ? 1u << (uint32_t(message.m_Index) % 32u) : 0u;
}

void NavMeshObstacle::AddToManager()
{
    NavMeshManager* manager = GetNavMeshManager();
    if (manager == nullptr)
        return;
    SetTransformInterest(true);
    manager->RegisterObstacle(*this);
    // Makes the first update after registration record the pose and raise the version, whatever
    // happened to the Transform while the obstacle was not registered.
    m_ChangeFlags |= kObstacleSettingsChanged;
}

void NavMeshObstacle::RemoveFromManager()
{
    SetTransformInterest(false);
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->UnregisterObstacle(*this);
    // Cleared even when the manager is already gone, so that no stale slot is kept.
    m_ManagerIndex = -1;
}

void NavMeshObstacle::SetTransformInterest(bool interested)
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    const Transform* transform = GetTransformOfObject(this);
    // Interest is stored per Transform in its hierarchy, so it can be set only once the system,
    // the Transform and the hierarchy all exist. Otherwise the call leaves things unchanged.
    if (dispatch == nullptr || s_ObstacleTransformSystem < 0 || transform == nullptr
        || transform->GetHierarchy() == nullptr)
        return;
    const TransformHandle handle = transform->GetTransformAccess();
    dispatch->SetSystemInterested(handle.hierarchy, handle.index, s_ObstacleTransformSystem, interested);
}

// Overwrites both centre and extents, so values a caller wants to keep must be set after this
// runs. An unknown shape is logged and changes nothing, not even the change flags.
void NavMeshObstacle::FitExtents()
{
    if (m_Shape != kNavMeshObstacleCapsule && m_Shape != kNavMeshObstacleBox)
    {
        ReportLogEntry("Unknown NavMeshObstacle shape", 0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
        return;
    }
    const GameObject* gameObject = GetGameObjectPtr();
    auto* renderer = gameObject != nullptr
        ? static_cast<Renderer*>(FindComponentOfType(*gameObject, *Renderer::GetClassTypeRecord()))
        : nullptr;
    const AABB* box = renderer != nullptr ? &renderer->GetLocalAABB() : nullptr;
    // A box with all three extents zero counts as no box and leads to the defaults below. One
    // nonzero extent is enough to use it, so a flat mesh is still fitted.
    if (box != nullptr && (box->m_Extent.x != 0.0f || box->m_Extent.y != 0.0f || box->m_Extent.z != 0.0f))
    {
        const Vector3f& c = box->m_Center;
        const Vector3f& e = box->m_Extent;
        m_Center = Vector3f(Round3(c.x), Round3(c.y), Round3(c.z));
        if (m_Shape == kNavMeshObstacleBox)
            m_Extents = Vector3f(Round3(e.x), Round3(e.y), Round3(e.z));
        else
        {
            // The capsule has one radius, so the wider horizontal extent wins: a local extent of
            // (0.3, 0.9, 0.4) gives (0.4, 0.9, 0.4).
            const float radius = Round3(std::max(Round3(e.z), Round3(e.x)));
            m_Extents = Vector3f(radius, Round3(Round3(e.y)), radius);
        }
    }
    else
    {
        m_Center = Vector3f();
        // Extents are half sizes: the box default is a unit cube, the capsule default has radius
        // 0.5 and height 2.
        m_Extents = m_Shape == kNavMeshObstacleBox ? Vector3f(0.5f, 0.5f, 0.5f) : Vector3f(0.5f, 1.0f, 0.5f);
    }
    m_ChangeFlags |= kObstacleSettingsChanged;
}

Vector3f NavMeshObstacle::GetWorldExtents() const
{
    const Transform* transform = GetTransformOfObject(this);
    // Magnitudes keep mirrored objects from getting negative extents. With extents (0.5, 1, 0.5)
    // and scale (2, 3, -4), a box gives (1, 3, 2) and a capsule (2, 3, 2). Without a Transform the
    // scale counts as one.
    const Vector3f s = transform != nullptr ? AbsoluteScale(transform->GetLossyScale()) : Vector3f(1.0f, 1.0f, 1.0f);
    if (m_Shape == kNavMeshObstacleCapsule)
    {
        const float radius = std::max(s.z, s.x) * m_Extents.x;
        return Vector3f(radius, s.y * m_Extents.y, radius);
    }
    return Vector3f(s.x * m_Extents.x, s.y * m_Extents.y, s.z * m_Extents.z);
}

void NavMeshObstacle::GetWorldCenterAndAxes(Vector3f& outCenter, Vector3f& outXAxis, Vector3f& outYAxis,
    Vector3f& outZAxis) const
{
    const Transform* transform = GetTransformOfObject(this);
    if (transform == nullptr)
    {
        outCenter = m_Center;
        outXAxis = Vector3f(1.0f, 0.0f, 0.0f);
        outYAxis = Vector3f(0.0f, 1.0f, 0.0f);
        outZAxis = Vector3f(0.0f, 0.0f, 1.0f);
        return;
    }
    outCenter = transform->TransformPoint(m_Center);
    const Matrix3x3f rotation = QuaternionToMatrix(transform->GetRotation());
    // The axes come from the rotation alone and carry no scale; GetWorldExtents supplies the
    // scaled lengths along them.
    outXAxis = Vector3f(rotation.Get(0, 0), rotation.Get(1, 0), rotation.Get(2, 0));
    outYAxis = Vector3f(rotation.Get(0, 1), rotation.Get(1, 1), rotation.Get(2, 1));
    outZAxis = Vector3f(rotation.Get(0, 2), rotation.Get(1, 2), rotation.Get(2, 2));
}

void NavMeshObstacle::FillCarveData(ObstacleCarveData& out) const
{
    out.kind = m_Shape;
    // Extents and axes must be filled before the bounds, which are computed from them.
    out.extents = GetWorldExtents();
    GetWorldCenterAndAxes(out.centre, out.axisX, out.axisY, out.axisZ);
    const Vector3f halfSize = m_Shape == kNavMeshObstacleCapsule
        ? CapsuleWorldExtents(out.extents, out.axisY)
        : BoxWorldExtents(out.extents, out.axisX, out.axisY, out.axisZ);
    out.boundsMin = out.centre - halfSize;
    out.boundsMax = out.centre + halfSize;
}

// Makes the present pose the reference for later moves and clears all change flags, so a caller
// must have acted on them before. The scaled extents are cached as a squared length for the
// rotation and scale tests.
void NavMeshObstacle::RecordCarvePose()
{
    if (const Transform* transform = GetTransformOfObject(this))
    {
        m_CarvePosition = transform->GetPosition();
        m_CarveRotation = transform->GetRotation();
        m_CarveScale = transform->GetLossyScale();
    }
    m_CarveExtentSqr = SqrMagnitude(GetWorldExtents());
    m_ChangeFlags = 0;
}

bool NavMeshObstacle::HasMovedFromCarvePose(float threshold) const
{
    const Transform* transform = GetTransformOfObject(this);
    if (transform == nullptr)
        return false;
    // Lengths are compared squared, which spares the roots. Only parts whose flag is set are
    // tested, and each is tested alone: small changes of position, rotation and scale are not
    // added together.
    const float thresholdSqr = threshold * threshold;
    if ((m_ChangeFlags & kObstaclePositionChanged) != 0
        && SqrMagnitude(m_CarvePosition - transform->GetPosition()) > thresholdSqr)
        return true;
    if ((m_ChangeFlags & kObstacleRotationChanged) != 0)
    {
        const float angle = QuaternionAngle(m_CarveRotation, transform->GetRotation());
        // Estimates how far the turn shifts the outer parts of the shape. With scale one and
        // extents (0.5, 1, 0.5) the factors are 3 and 1.5, so a threshold of 0.1 is passed at an
        // angle of about 0.047.
        if (SqrMagnitude(m_CarveScale) * m_CarveExtentSqr * angle * angle > thresholdSqr)
            return true;
    }
    if ((m_ChangeFlags & kObstacleScaleChanged) != 0
        && SqrMagnitude(m_CarveScale - transform->GetLossyScale()) * m_CarveExtentSqr > thresholdSqr)
        return true;
    return false;
}

// Runs a two-state machine, still or moving, on the pose kept by RecordCarvePose. m_CarveVersion
// rises on changed settings, when a move starts and when it ends, but not for the steps in
// between; without carve-only-stationary it rises at each move past the threshold.
void NavMeshObstacle::UpdateMotionState(float deltaTime)
{
    if ((m_ChangeFlags & kObstacleSettingsChanged) != 0)
    {
        ++m_CarveVersion;
        // Recording clears the flags, so the tests below see no move in this frame. m_Moving is
        // kept, and a moving obstacle goes on with its timer.
        RecordCarvePose();
    }
    // `>` leaves a NaN threshold at the floor too.
    const float moveThreshold = m_MoveThreshold > kMinMoveThreshold ? m_MoveThreshold : kMinMoveThreshold;
    const float stillShare = kStationaryThresholdShare * m_MoveThreshold;
    // With the default threshold of 0.1 a moving obstacle must stay within 0.01 to count as still.
    const float stillThreshold = stillShare > kMinMoveThreshold ? stillShare : kMinMoveThreshold;
    if (!m_CarveOnlyStationary)
    {
        if (m_ChangeFlags != 0 && HasMovedFromCarvePose(moveThreshold))
        {
            ++m_CarveVersion;
            RecordCarvePose();
        }
        // Keeps the state at still, so switching carve-only-stationary on later does not begin in
        // the middle of a move.
        m_Moving = 0;
        m_StationaryTime = 0.0f;
        return;
    }
    if (m_Moving != 0)
    {
        // The pose is renewed only on a detected move, so slow drift adds up: at 0.004 a frame and
        // a limit of 0.01, the third frame restarts the timer.
        if (m_ChangeFlags != 0 && HasMovedFromCarvePose(stillThreshold))
        {
            m_StationaryTime = 0.0f;
            RecordCarvePose();
            return;
        }
        m_StationaryTime += deltaTime;
        // The comparison is strict: with 0.5 seconds to wait and frames of 0.25, the third still
        // frame ends the move, at 0.75.
        if (m_StationaryTime > m_TimeToStationary)
        {
            m_Moving = 0;
            // The pose and flags are left alone, so a small offset gathered while waiting still
            // counts towards the next move.
            ++m_CarveVersion;
        }
        return;
    }
    if (m_ChangeFlags != 0 && HasMovedFromCarvePose(moveThreshold))
    {
        m_Moving = 1;
        m_StationaryTime = 0.0f;
        ++m_CarveVersion;
        RecordCarvePose();
    }
}

void NavMeshObstacle::SetShape(int32_t shape)
{
    if (shape == m_Shape)
        return;
    m_Shape = shape;
    // Fitting replaces centre and extents, so set the shape before them.
    FitExtents();
    // Needed for an unknown shape, where FitExtents returns before raising the flag.
    m_ChangeFlags |= kObstacleSettingsChanged;
}

void NavMeshObstacle::SetCenter(const Vector3f& center)
{
    m_Center = center;
    m_ChangeFlags |= kObstacleSettingsChanged;
}

void NavMeshObstacle::SetExtents(const Vector3f& extents)
{
    m_Extents = extents;
    m_ChangeFlags |= kObstacleSettingsChanged;
}

void NavMeshObstacle::SetRadius(float radius)
{
    const float r = radius > kMinObstacleSize ? radius : kMinObstacleSize;
    // Both horizontal extents are set alike, since a capsule's world radius is taken from x only.
    m_Extents.x = r;
    m_Extents.z = r;
    m_ChangeFlags |= kObstacleSettingsChanged;
}

void NavMeshObstacle::SetHeight(float height)
{
    // The bound applies to the full height before halving; a height of 3 stores 1.5.
    m_Extents.y = (height > kMinObstacleSize ? height : kMinObstacleSize) * 0.5f;
    m_ChangeFlags |= kObstacleSettingsChanged;
}

void NavMeshObstacle::SetCarving(bool carve)
{
    // An unchanged value must not raise the flag, as that would cost a new carve version.
    if (carve == m_Carve)
        return;
    m_Carve = carve;
    m_ChangeFlags |= kObstacleSettingsChanged;
}

void NavMeshObstacle::SetCarveOnlyStationary(bool value)
{
    if (value == m_CarveOnlyStationary)
        return;
    m_CarveOnlyStationary = value;
    m_ChangeFlags |= kObstacleSettingsChanged;
}
