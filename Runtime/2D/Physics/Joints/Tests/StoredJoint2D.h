#pragma once
// The stored form of an anchored 2D joint (the Joint2D fields, then AnchoredJoint2D's) spelled
// field by field, so tests and the fuzz target's seeds can store what the classes never write
// themselves: version 3 and below, the collision flag under its old name "m_CollideConnected", and
// values out of range or not finite.
#include <cstdint>
#include <limits>

#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialization/FieldTypes/Vector2Transfer.h"

/// A "PPtr<Rigidbody2D>" to nothing.
struct StoredRigidbody2DReference
{
    int32_t fileID = 0;
    int64_t pathID = 0;

    static const char* GetTypeString() { return "PPtr<Rigidbody2D>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(fileID, "m_FileID");
        transfer.Transfer(pathID, "m_PathID");
    }
};

struct StoredAnchoredJoint2D
{
    int32_t version = 4;
    /// The collision flag as "m_CollideConnected".
    bool oldCollisionName = false;

    bool enabled = true;
    bool enableCollision = false;
    StoredRigidbody2DReference connectedBody;
    float breakForce = std::numeric_limits<float>::infinity();
    float breakTorque = std::numeric_limits<float>::infinity();
    bool autoConfigureConnectedAnchor = true;
    Vector2f anchor = Vector2f(0.0f, 0.0f);
    Vector2f connectedAnchor = Vector2f(0.0f, 0.0f);

    /// The one concrete joint class so far: the tests' joint.
    static const char* GetTypeString() { return "TestJoint2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(enableCollision, oldCollisionName ? "m_CollideConnected" : "m_EnableCollision");
        transfer.Align();
        transfer.Transfer(connectedBody, "m_ConnectedRigidBody");
        transfer.Transfer(breakForce, "m_BreakForce");
        transfer.Transfer(breakTorque, "m_BreakTorque");
        transfer.Transfer(autoConfigureConnectedAnchor, "m_AutoConfigureConnectedAnchor");
        transfer.Align();
        transfer.Transfer(anchor, "m_Anchor");
        transfer.Transfer(connectedAnchor, "m_ConnectedAnchor");
    }
};
