#pragma once
// The stored forms of the area effector and of constant 2D force spelled field by field, so tests
// and the fuzz target's seeds can store what the classes never write themselves: the area angle
// under its old name "m_ForceDirection", and values out of range or not finite.
#include <cstdint>

#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialization/FieldTypes/Vector2Transfer.h"

/// The "BitField" of the collider mask.
struct StoredEffectorMask
{
    uint32_t bits = 0xFFFFFFFFu;

    static const char* GetTypeString() { return "BitField"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(bits, "m_Bits");
    }
};

struct StoredAreaEffector2D
{
    /// The angle as "m_ForceDirection".
    bool oldAngleName = false;

    bool enabled = true;
    bool useColliderMask = true;
    StoredEffectorMask colliderMask;
    bool useGlobalAngle = false;
    float forceAngle = 0.0f;
    float forceMagnitude = 10.0f;
    float forceVariation = 0.0f;
    int32_t forceTarget = 0;
    float drag = 0.0f;
    float angularDrag = 0.0f;

    static const char* GetTypeString() { return "AreaEffector2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(useColliderMask, "m_UseColliderMask");
        transfer.Align();
        transfer.Transfer(colliderMask, "m_ColliderMask");
        transfer.Transfer(useGlobalAngle, "m_UseGlobalAngle");
        transfer.Align();
        transfer.Transfer(forceAngle, oldAngleName ? "m_ForceDirection" : "m_ForceAngle");
        transfer.Transfer(forceMagnitude, "m_ForceMagnitude");
        transfer.Transfer(forceVariation, "m_ForceVariation");
        transfer.Transfer(forceTarget, "m_ForceTarget");
        transfer.Transfer(drag, "m_Drag");
        transfer.Transfer(angularDrag, "m_AngularDrag");
    }
};

struct StoredConstantForce2D
{
    bool enabled = true;
    Vector2f force = Vector2f(0.0f, 0.0f);
    Vector2f relativeForce = Vector2f(0.0f, 0.0f);
    float torque = 0.0f;

    static const char* GetTypeString() { return "ConstantForce2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(force, "m_Force");
        transfer.Transfer(relativeForce, "m_RelativeForce");
        transfer.Transfer(torque, "m_Torque");
    }
};
