#pragma once
// The stored form of Rigidbody2D spelled field by field, so tests and the fuzz target's seeds can
// store what the class itself never writes: older versions with their old fields, enumerations
// out of range and values that are not finite.
#include <cstdint>

#include "Runtime/2D/Physics/Tests/StoredPhysics2DSettings.h" // StoredMaterial2DReference

struct StoredRigidbody2D
{
    int32_t version = 4;
    int32_t bodyType = 0;
    bool simulated = true;
    bool useFullKinematicContacts = false;
    bool useAutoMass = false;
    float mass = 1.0f;
    float linearDrag = 0.0f;
    float angularDrag = 0.05f;
    float gravityScale = 1.0f;
    StoredMaterial2DReference material;
    int32_t interpolate = 0;
    int32_t sleepingMode = 1;
    int32_t collisionDetection = 0;
    int32_t constraints = 0;
    /// Written by versions up to 1.
    bool fixedAngle = false;
    /// Written by versions up to 3 in place of the body type.
    bool isKinematic = false;

    static const char* GetTypeString() { return "Rigidbody2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        if (version >= 4)
            transfer.Transfer(bodyType, "m_BodyType");
        transfer.Transfer(simulated, "m_Simulated");
        transfer.Transfer(useFullKinematicContacts, "m_UseFullKinematicContacts");
        transfer.Transfer(useAutoMass, "m_UseAutoMass");
        if (version <= 3)
            transfer.Transfer(isKinematic, "m_IsKinematic");
        if (version <= 1)
            transfer.Transfer(fixedAngle, "m_FixedAngle");
        transfer.Align();
        transfer.Transfer(mass, "m_Mass");
        transfer.Transfer(linearDrag, "m_LinearDrag");
        transfer.Transfer(angularDrag, "m_AngularDrag");
        transfer.Transfer(gravityScale, "m_GravityScale");
        transfer.Transfer(material, "m_Material");
        transfer.Transfer(interpolate, "m_Interpolate");
        transfer.Transfer(sleepingMode, "m_SleepingMode");
        transfer.Transfer(collisionDetection, "m_CollisionDetection");
        if (version >= 2)
            transfer.Transfer(constraints, "m_Constraints");
    }
};
