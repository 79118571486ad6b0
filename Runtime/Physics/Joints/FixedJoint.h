#pragma once
// The joint that locks its GameObject's Rigidbody to the connected body or the world (class 138).
// It has no settings of its own and stores no anchor or axis. Main thread.
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"
#include "Runtime/Physics/Joints/Joint.h"

class FixedJoint : public Joint
{
    QUELT_DECLARE_OBJECT_CLASS(FixedJoint, Joint)

public:
    FixedJoint(MemLabelIdentifier label, ObjectCreationMode mode);
    ~FixedJoint() override;

    /// The base's reset with the anchor at the origin.
    void Reset() override;
    /// A live kit joint stays and is finalised again; a broken one is replaced.
    void Create() override;

    /// "m_ConnectedBody", then "m_BreakForce" to "m_ConnectedMassScale".
    QUELT_DECLARE_OBJECT_TRANSFERS
};
