/*
 * Makes a kit joint that has no settings to apply: Create finalises only when the base yields a
 * kit joint, and Transfer puts the base's leading and trailing fields together with nothing
 * between them.
 */
#include "Runtime/Physics/Joints/FixedJoint.h"

#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Physics/Joints/JointTransfers.h"
#include "Runtime/Physics/Kit/KitFixedJoint.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(FixedJoint, 138)

FixedJoint::FixedJoint(MemLabelIdentifier label, ObjectCreationMode mode) : Joint(label, mode) {}

FixedJoint::~FixedJoint() = default;

void FixedJoint::Reset()
{
    Super::Reset();
    // Comes after the base's reset so that the origin wins.
    m_Anchor = Vector3f();
}

template<class TransferFunction>
void FixedJoint::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferLeadingFields(transfer, false, false);
    TransferTrailingFields(transfer);
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(FixedJoint)

void FixedJoint::Create()
{
    if (!EnsureKitJoint<KitFixedJoint>())
        return;
    FinalizeCreate(false);
}
