/*
 * Runs the base's stored fields through whatever transfer a joint kind is given, in two halves so
 * that the kind's own fields can stand between them. The order of the calls is the stored layout.
 * A transfer that remaps references sees only the connected body, the one reference among these
 * fields.
 */
#pragma once
// The Joint base's stored fields, which every joint kind runs around its own: included by the
// joint kinds' sources only.
#include <type_traits>

#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Physics/Joints/Joint.h"
#include "Runtime/Serialization/FieldTypes/Vector3Transfer.h"
#include "Runtime/Serialization/FlaggedNodeTransfer.h"

// Supplies the type name under which the connected body's reference is stored.
struct RigidbodyReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<Rigidbody>";
};

/// The meta flag of the two mass scales.
constexpr uint32_t kJointMassScaleMetaFlags = 0x800000;
constexpr uint32_t kJointVectorNodeFlag = 0x200000;

template<class TransferFunction>
void Joint::TransferLeadingFields(TransferFunction& transfer, bool hasAnchor, bool hasAxis)
{
    StoredReference<RigidbodyReferenceNames> connected;
    // The ID passes through a local reference and back, so the same lines serve both directions: a
    // reading transfer changes it, a writing one leaves it as it was.
    connected.m_InstanceID = m_ConnectedBody;
    transfer.Transfer(connected, "m_ConnectedBody");
    m_ConnectedBody = connected.m_InstanceID;
    // The else is needed: it keeps the calls below from being instantiated for the remapping
    // transfer.
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        return;
    else
    {
        if (hasAnchor)
            TransferWithNodeFlag(transfer, m_Anchor, "m_Anchor", kJointVectorNodeFlag);
        if (hasAxis)
            TransferWithNodeFlag(transfer, m_Axis, "m_Axis", kJointVectorNodeFlag);
        if (hasAnchor)
        {
            transfer.Transfer(m_AutoConfigureConnectedAnchor, "m_AutoConfigureConnectedAnchor");
            // Realigns after the lone bool, before the vector's floats.
            transfer.Align();
            TransferWithNodeFlag(transfer, m_ConnectedAnchor, "m_ConnectedAnchor", kJointVectorNodeFlag);
        }
    }
}

template<class TransferFunction>
void Joint::TransferTrailingFields(TransferFunction& transfer)
{
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        transfer.Transfer(m_BreakForce, "m_BreakForce");
        transfer.Transfer(m_BreakTorque, "m_BreakTorque");
        transfer.Transfer(m_EnableCollision, "m_EnableCollision");
        transfer.Transfer(m_EnablePreprocessing, "m_EnablePreprocessing");
        // One alignment covers both bools, which are stored next to each other.
        transfer.Align();
        transfer.Transfer(m_MassScale, "m_MassScale", kJointMassScaleMetaFlags);
        transfer.Transfer(m_ConnectedMassScale, "m_ConnectedMassScale", kJointMassScaleMetaFlags);
    }
}
