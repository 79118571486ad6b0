/*
 * Keeps the spring's settings in members and copies them into a kit distance joint while one is
 * live. Create makes or reuses that kit joint and pushes every setting. The setters store first
 * and then push what they changed, so without a live joint a value waits for the next Create. A
 * setter can leave a NaN in a member, which is why values are clamped again on their way to the
 * kit.
 */
#include "Runtime/Physics/Joints/SpringJoint.h"

#include <cmath>

#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Physics/Joints/JointTransfers.h"
#include "Runtime/Physics/Joints/JointValueRanges.h"
#include "Runtime/Physics/Kit/KitDistanceJoint.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(SpringJoint, 145)

namespace
{
constexpr float kSpringLargestDistance = 3.402823e36f;

// NaN never reaches the kit: it stores as the range's low end.
float ClampSpringDistance(float value)
{
    return std::isnan(value) ? 0.0f : ClampJointValue(value, 0.0f, kSpringLargestDistance);
}

// A NaN becomes 1e-20 rather than 0, so the kit's tolerance stays above zero.
float ClampSpringTolerance(float value)
{
    return std::isnan(value) ? kSmallestJointTolerance : ClampJointValue(value, kSmallestJointTolerance, kLargestJointValue);
}
} // namespace

SpringJoint::SpringJoint(MemLabelIdentifier label, ObjectCreationMode mode) : Joint(label, mode) {}

SpringJoint::~SpringJoint() = default;

void SpringJoint::Reset()
{
    Super::Reset();
    m_Spring = 10.0f;
    m_Damper = 0.2f;
    m_MinDistance = 0.0f;
    m_MaxDistance = 0.0f;
    m_Tolerance = 0.025f;
}

// Replaces NaNs in the members themselves, unlike the setters. Nothing is pushed to the kit here,
// and the two distances are not put in order.
void SpringJoint::CheckConsistency()
{
    Super::CheckConsistency();
    m_Spring = ClampNonNegative(m_Spring);
    m_Damper = ClampNonNegative(m_Damper);
    m_MinDistance = ClampSpringDistance(m_MinDistance);
    m_MaxDistance = ClampSpringDistance(m_MaxDistance);
    m_Tolerance = ClampSpringTolerance(m_Tolerance);
}

template<class TransferFunction>
void SpringJoint::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    TransferLeadingFields(transfer, true, false);
    // The settings are plain floats without object references, so a reference-remapping pass has
    // nothing to do with them. The base's fields are still visited on both sides.
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        transfer.Transfer(m_Spring, "m_Spring");
        transfer.Transfer(m_Damper, "m_Damper");
        transfer.Transfer(m_MinDistance, "m_MinDistance");
        transfer.Transfer(m_MaxDistance, "m_MaxDistance");
        transfer.Transfer(m_Tolerance, "m_Tolerance");
    }
    TransferTrailingFields(transfer);
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(SpringJoint)

void SpringJoint::PushDistances()
{
    KitDistanceJoint* kit = HasLiveKitJoint() ? KitDistanceJoint::Cast(m_KitJoint) : nullptr;
    if (kit == nullptr)
        return;
    // Only the kit sees the sorted pair; the members keep what was set. With a minimum of 5 and a
    // maximum of 2 the kit gets 2 and 5, so the two setters may be called in either order.
    const bool ordered = m_MinDistance < m_MaxDistance;
    kit->SetMinDistance(ClampSpringDistance(ordered ? m_MinDistance : m_MaxDistance));
    kit->SetMaxDistance(ClampSpringDistance(ordered ? m_MaxDistance : m_MinDistance));
}

void SpringJoint::Create()
{
    if (!EnsureKitJoint<KitDistanceJoint>())
        return;
    KitDistanceJoint* kit = KitDistanceJoint::Cast(m_KitJoint);
    if (kit == nullptr)
        return;
    // Loaded values may not have been checked yet: the kit takes them clamped.
    kit->SetStiffness(ClampNonNegative(m_Spring));
    kit->SetDamping(ClampNonNegative(m_Damper));
    kit->SetTolerance(ClampSpringTolerance(m_Tolerance));
    PushDistances();
    kit->SetDistanceJointFlag(kKitDistanceMaxEnabled, true);
    kit->SetDistanceJointFlag(kKitDistanceMinEnabled, true);
    kit->SetDistanceJointFlag(kKitDistanceSpringEnabled, true);
    // Runs last, once the kit joint holds all its values and flags.
    FinalizeCreate(false);
}

void SpringJoint::SetSpring(float spring)
{
    // A NaN passes this clamp and is what GetSpring then returns, while the kit is given 0.
    m_Spring = ClampJointValue(spring, 0.0f, kLargestJointValue);
    if (KitDistanceJoint* kit = HasLiveKitJoint() ? KitDistanceJoint::Cast(m_KitJoint) : nullptr)
        kit->SetStiffness(ClampNonNegative(m_Spring));
}

void SpringJoint::SetDamper(float damper)
{
    m_Damper = ClampJointValue(damper, 0.0f, kLargestJointValue);
    if (KitDistanceJoint* kit = HasLiveKitJoint() ? KitDistanceJoint::Cast(m_KitJoint) : nullptr)
        kit->SetDamping(ClampNonNegative(m_Damper));
}

void SpringJoint::SetMinDistance(float distance)
{
    // Either distance can change which of the two is smaller, so both are pushed again.
    m_MinDistance = ClampJointValue(distance, 0.0f, kSpringLargestDistance);
    PushDistances();
}

void SpringJoint::SetMaxDistance(float distance)
{
    m_MaxDistance = ClampJointValue(distance, 0.0f, kSpringLargestDistance);
    PushDistances();
}

void SpringJoint::SetTolerance(float tolerance)
{
    m_Tolerance = ClampJointValue(tolerance, kSmallestJointTolerance, kLargestJointValue);
    if (KitDistanceJoint* kit = HasLiveKitJoint() ? KitDistanceJoint::Cast(m_KitJoint) : nullptr)
        kit->SetTolerance(ClampSpringTolerance(m_Tolerance));
}
