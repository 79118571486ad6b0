/*
 * Records a trail's points as its transform moves, expires them by age and keeps a box around
 * them. A reported move enters at CollectTrailPositions, which passes the position to
 * RecordPosition; that adds a point, drops expired ones and then updates the box, in that order,
 * because the box covers what is left. Live points run from m_Tail to m_Head around the slot ring,
 * and m_Count tells an empty ring from a full one. OnAddedToScene can subscribe a transform only
 * after InitializeClass has registered the shared transform system. Point slots are written only
 * after MakeTrailPointsUnique.
 */
#include "Runtime/Rendering/Lines/TrailRenderer.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/DelayedCalls/DelayedCallManager.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHandle.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeDispatch.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeKind.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Rendering/Lines/TrailPointsBlock.h"
#include "Runtime/Rendering/Lines/TrailRendering.h"
#include "Runtime/Rendering/Renderers/LineParameters.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS_WITH_CALLBACKS(TrailRenderer, 96, &TrailRenderer::InitializeClass, nullptr,
    &TrailRenderer::CleanupClass)

namespace
{
// Data at version 1 goes through the width and colour conversion at the end of Transfer.
constexpr int32_t kTrailRendererVersion = 2;
// The delay that makes a delayed destruction due at once.
constexpr float kTrailAutodestructDelay = -100.0f;
// An empty box has its minimum at plus infinity and its maximum at minus infinity, so the first
// point taken in by min and max becomes both corners.
constexpr float kEmptyBound = std::numeric_limits<float>::infinity();

// One system bit shared by all trails; a negative value means none is registered, and the scene
// callbacks then do nothing.
int32_t s_TrailTransformSystem = -1;

void ReportTrailError(const char* message, int32_t instanceID)
{
    ReportFixedPlace(message, kLogModeError, "", 0, instanceID);
}

float CurrentGameTime()
{
    const TimeManager* time = GetTimeManagerForReading();
    return time != nullptr ? float(time->GetCurTime()) : 0.0f;
}

// The placing transform's slot in its hierarchy, or none.
bool PlacingSlot(const Renderer& renderer, TransformHierarchy*& hierarchy, uint32_t& slot)
{
    const Transform* transform = renderer.GetBatchRootTransform();
    if (transform == nullptr || transform->GetHierarchy() == nullptr)
        return false;
    const TransformHandle handle = transform->GetTransformAccess();
    hierarchy = handle.hierarchy;
    slot = handle.index;
    return true;
}
} // namespace

TrailRenderer::TrailRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Renderer(kRendererTypeTrail, label, mode)
    , m_Points(TrailPointsBlock::Create(label))
    , m_BoundsMin(kEmptyBound, kEmptyBound, kEmptyBound)
    , m_BoundsMax(-kEmptyBound, -kEmptyBound, -kEmptyBound)
    , m_Parameters(LineParameters::Create(label))
{
    SetLightProbeUsage(0);
    SetReflectionProbeUsage(0);
}

// Drops this trail's references only; a block still held elsewhere outlives the trail.
TrailRenderer::~TrailRenderer()
{
    m_Parameters->Release();
    m_Points->Release();
}

void TrailRenderer::InitializeClass()
{
    // The test for a negative bit keeps a repeated initialisation from registering a second
    // system.
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch(); dispatch != nullptr && s_TrailTransformSystem < 0)
        s_TrailTransformSystem = dispatch->RegisterSystem(kPositionChanged | kRotationChanged | kScaleChanged);
    RegisterTrailRendererCallbacks();
    RegisterTrailRendererAnimationBinding();
}

void TrailRenderer::CleanupClass()
{
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
        dispatch->UnregisterSystem(s_TrailTransformSystem);
    s_TrailTransformSystem = -1;
    UnregisterTrailRendererCallbacks();
    CleanupTrailRendererAnimationBinding();
}

int32_t TrailRenderer::GetTransformSystem()
{
    return s_TrailTransformSystem;
}

void TrailRenderer::Reset()
{
    Super::Reset();
    m_Time = 5.0f;
    m_MinVertexDistance = 0.1f;
    // The settings may be shared, so they are made private before any field is written.
    LineParameters& parameters = MakeLineParametersUnique(m_Parameters);
    parameters.widthMultiplier = 1.0f;
    // The keys are emptied in place, so the curve's cache is invalidated by hand. The single key
    // added next gives a constant width of 1.
    parameters.widthCurve.GetKeys().clear();
    parameters.widthCurve.InvalidateCache();
    parameters.widthCurve.AddKey(Keyframe<float>(0.0f, 1.0f));
    const GradientColorKey colors[2] = {{ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 0.0f}, {ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 1.0f}};
    const GradientAlphaKey alphas[2] = {{1.0f, 0.0f}, {1.0f, 1.0f}};
    parameters.colorGradient.SetColorKeys(colors, 2);
    parameters.colorGradient.SetAlphaKeys(alphas, 2);
    parameters.numCornerVertices = 0;
    parameters.numCapVertices = 0;
    parameters.alignment = 0;
    parameters.textureMode = 0;
    parameters.generateLightingData = false;
    Clear();
}

void TrailRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    LineParameters::Validate(m_Parameters);
}

void TrailRenderer::OnAddedToScene()
{
    TransformHierarchy* hierarchy = nullptr;
    uint32_t slot = 0;
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    if (dispatch != nullptr && s_TrailTransformSystem >= 0 && PlacingSlot(*this, hierarchy, slot))
        dispatch->SetSystemInterested(hierarchy, slot, s_TrailTransformSystem, true);
}

// Mirrors OnAddedToScene: the same slot and system bit, with interest switched off.
void TrailRenderer::OnRemovedFromScene()
{
    TransformHierarchy* hierarchy = nullptr;
    uint32_t slot = 0;
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    if (dispatch != nullptr && s_TrailTransformSystem >= 0 && PlacingSlot(*this, hierarchy, slot))
        dispatch->SetSystemInterested(hierarchy, slot, s_TrailTransformSystem, false);
}

// Leaves no slots at all, so the next AddPosition takes its growing branch and starts the ring
// again at slot 0. m_HadPoints is not touched, so a trail emptied here still counts as having had
// points.
void TrailRenderer::Clear()
{
    dynamic_array<TrailPoint>& slots = MakeTrailPointsUnique(m_Points).slots;
    slots.clear();
    slots.shrink_to_fit();
    m_Head = 0;
    m_Tail = 0;
    m_Count = 0;
    m_BoundsMin = Vector3f(kEmptyBound, kEmptyBound, kEmptyBound);
    m_BoundsMax = Vector3f(-kEmptyBound, -kEmptyBound, -kEmptyBound);
}

Vector3f TrailRenderer::GetPosition(int32_t index) const
{
    if (index < 0 || index >= m_Count)
    {
        ReportTrailError("TrailRenderer.GetPosition index out of bounds!", GetInstanceID());
        return Vector3f(0.0f, 0.0f, 0.0f);
    }
    const dynamic_array<TrailPoint>& slots = m_Points->slots;
    // Index 0 maps to the tail and the modulo wraps past the last slot: with 4 slots and the tail
    // at 3, index 2 reads slot (3 + 2) % 4 = 1. The range check above also keeps the modulo from
    // dividing by zero on an empty ring.
    return slots[(size_t(m_Tail) + size_t(index)) % slots.size()].position;
}

int32_t TrailRenderer::GetPositions(Vector3f* out, int32_t length) const
{
    int32_t copied = m_Count;
    if (m_Count > length)
    {
        ReportTrailError("TrailRenderer.GetPositions array is too small!", GetInstanceID());
        // A negative length copies nothing and answers 0.
        copied = std::max(length, 0);
    }
    const dynamic_array<TrailPoint>& slots = m_Points->slots;
    // A null `out` skips the copying, yet the count is still answered.
    for (int32_t i = 0; i < copied && out != nullptr; ++i)
        out[i] = slots[(size_t(m_Tail) + size_t(i)) % slots.size()].position;
    return copied;
}

void TrailRenderer::AddPosition(const Vector3f& worldPosition)
{
    if (m_Count > 0)
    {
        // The distance is taken from the newest recorded point, not the last reported position, so
        // small moves add up. With a minimum of 0.1, a move of 0.06 is skipped (0.0036 against
        // 0.01), and a second one in the same direction is recorded (0.12 squared is 0.0144).
        // Skipped moves return before the block is made private, so they cost no copy.
        const Vector3f offset = m_Points->slots[size_t(m_Head)].position - worldPosition;
        if (offset.x * offset.x + offset.y * offset.y + offset.z * offset.z <= m_MinVertexDistance * m_MinVertexDistance)
            return;
    }
    dynamic_array<TrailPoint>& slots = MakeTrailPointsUnique(m_Points).slots;
    if (size_t(m_Count) == slots.size())
    {
        // Full: one more slot, the ring laid out oldest first from slot 0.
        dynamic_array<TrailPoint> ordered(kMemTempAlloc);
        // The points are set aside first because writing them to their new slots in place could
        // overwrite ones not yet moved. With 3 slots, tail 2 and head 1, slots 2, 0, 1 become 0,
        // 1, 2; the new point goes to slot 3, with the tail at 0. With no slots, both loops are
        // skipped and the first point lands in slot 0.
        ordered.resize_uninitialized(size_t(m_Count));
        for (int32_t i = 0; i < m_Count; ++i)
            ordered[size_t(i)] = slots[(size_t(m_Tail) + size_t(i)) % slots.size()];
        slots.push_back(TrailPoint());
        for (int32_t i = 0; i < m_Count; ++i)
            slots[size_t(i)] = ordered[size_t(i)];
        m_Tail = 0;
        m_Head = m_Count;
    }
    else
    {
        // Here m_Count is below the slot count, so the slot after the head is free and the modulo
        // has a nonzero divisor.
        m_Head = int32_t((size_t(m_Head) + 1) % slots.size());
        // A point added to an empty ring is both oldest and newest.
        if (m_Count == 0)
            m_Tail = m_Head;
    }
    ++m_Count;
    slots[size_t(m_Head)].position = worldPosition;
    slots[size_t(m_Head)].time = CurrentGameTime();
}

// Expiry only moves the tail and lowers the count; the slots are neither written nor freed, so a
// shared block needs no copy and AddPosition can reuse the room.
void TrailRenderer::RemoveExpiredPositions(bool allowAutodestruct)
{
    const float now = CurrentGameTime();
    const dynamic_array<TrailPoint>& slots = m_Points->slots;
    while (m_Count > 0)
    {
        // Points are stored in recording order, so the loop stops at the first live one. The
        // comparison is strict: with a lifetime of 5, a point recorded at 2 is still kept at 7 and
        // goes just after.
        if (now > slots[size_t(m_Tail)].time + m_Time)
        {
            m_Tail = int32_t((size_t(m_Tail) + 1) % slots.size());
            --m_Count;
            m_BoundsDirty = true;
        }
        else
        {
            // Set only when a pass finds a live point, so a trail that has not drawn or moved yet
            // is not destroyed for being empty.
            m_HadPoints = true;
            break;
        }
    }
    if (m_Count == 0 && allowAutodestruct && m_Autodestruct && m_HadPoints && IsWorldPlaying())
        DestroyObjectDelayed(GetGameObjectPtr(), kTrailAutodestructDelay);
}

void TrailRenderer::RecordPosition(const Vector3f& worldPosition)
{
    AddPosition(worldPosition);
    // Passing false means that recording a move never requests the destruction of the object.
    RemoveExpiredPositions(false);
    if (m_BoundsDirty)
    {
        // These values stay only when no point is left, for instance when the object moved less
        // than the minimum distance and its old points have all expired: the box then shrinks to
        // the current position.
        m_BoundsMin = worldPosition;
        m_BoundsMax = worldPosition;
        if (m_Count > 0)
        {
            m_BoundsMin = Vector3f(kEmptyBound, kEmptyBound, kEmptyBound);
            m_BoundsMax = Vector3f(-kEmptyBound, -kEmptyBound, -kEmptyBound);
        }
        // Dropping a point can shrink the box, which min and max against the old corners cannot
        // do, so it is rebuilt from the live points.
        const dynamic_array<TrailPoint>& slots = m_Points->slots;
        for (int32_t i = 0; i < m_Count; ++i)
        {
            const Vector3f& p = slots[(size_t(m_Tail) + size_t(i)) % slots.size()].position;
            m_BoundsMin = Vector3f(std::min(m_BoundsMin.x, p.x), std::min(m_BoundsMin.y, p.y), std::min(m_BoundsMin.z, p.z));
            m_BoundsMax = Vector3f(std::max(m_BoundsMax.x, p.x), std::max(m_BoundsMax.y, p.y), std::max(m_BoundsMax.z, p.z));
        }
        m_BoundsDirty = false;
    }
    else if (m_Count > 0)
    {
        // Nothing has expired since the last rebuild, so taking in the newest point is enough. If
        // AddPosition skipped the move, the head is already inside and the box stays as it was.
        const Vector3f& p = m_Points->slots[size_t(m_Head)].position;
        m_BoundsMin = Vector3f(std::min(m_BoundsMin.x, p.x), std::min(m_BoundsMin.y, p.y), std::min(m_BoundsMin.z, p.z));
        m_BoundsMax = Vector3f(std::max(m_BoundsMax.x, p.x), std::max(m_BoundsMax.y, p.y), std::max(m_BoundsMax.z, p.z));
    }
}

void CollectTrailPositions(const TransformHandle* handles, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        const Transform* changed = handles[i].hierarchy->transformObjects[handles[i].index];
        // Slots without a transform, and transforms without a GameObject, are passed over.
        GameObject* gameObject = changed != nullptr ? changed->GetGameObjectPtr() : nullptr;
        if (gameObject == nullptr)
            continue;
        const Vector3f position = changed->GetPosition();
        for (int32_t c = 0; c < gameObject->GetComponentCount(); ++c)
        {
            Component* component = gameObject->GetComponentPtrAtIndex(c);
            // The type check makes the cast valid, and the loop goes on after a match because one
            // object may carry several trails.
            if (component != nullptr && component->IsDerivedFrom(*TrailRenderer::GetClassTypeRecord()))
                static_cast<TrailRenderer*>(component)->RecordPosition(position);
        }
    }
}

// A reference remap stops after the base class; the fields below are transferred for the other
// kinds only. Their order is part of the stored layout.
template<class TransferFunction>
void TrailRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::kKind != TransferKind::ReferenceRemap)
    {
        transfer.SetVersion(kTrailRendererVersion);
        transfer.Transfer(m_Time, "m_Time");
        if constexpr (TransferFunction::kIsReading)
            MakeLineParametersUnique(m_Parameters);
        transfer.Transfer(*m_Parameters, "m_Parameters");
        transfer.Transfer(m_MinVertexDistance, "m_MinVertexDistance");
        transfer.Transfer(m_Autodestruct, "m_Autodestruct");
        if constexpr (TransferFunction::kIsReading)
        {
            // With autodestruct off, loading forgets earlier points: if the flag is switched on
            // later, a pass must first find a live point before an empty trail can destroy its
            // object.
            if (!m_Autodestruct)
                m_HadPoints = false;
        }
        if constexpr (TransferFunction::kKind == TransferKind::TypeCheckedRead)
        {
            // Runs after the current fields are read, so the converted widths and colours land on
            // top of them.
            if (transfer.IsVersionAtMost(1))
                m_Parameters->ConvertOldTrailWidthsAndColors(transfer);
        }
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(TrailRenderer)
