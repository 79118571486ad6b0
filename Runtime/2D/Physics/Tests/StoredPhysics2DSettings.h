/*
 * Passes a hand-filled copy of the 2D physics settings to whatever transfer object it is given,
 * under the type name Physics2DSettings rather than the struct's own. A caller changes the public
 * fields first, then Transfer hands over the version and after it the fields in a fixed order,
 * with the material reference going through its own Transfer. No value is clamped or checked on
 * the way. The version and the choice of old names are independent, so either naming can be paired
 * with any version number.
 */
#pragma once
// The stored form of the 2D physics settings spelled field by field, so tests and the fuzz target's
// seeds can store what the class itself never writes: older versions, the fields' old names, out
// of range or non-finite values, and layer matrices of any length.
#include <cstdint>

#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/Vector2Transfer.h"

/// A "PPtr<PhysicsMaterial2D>" to nothing.
struct StoredMaterial2DReference
{
    // Both ids at zero are what make the reference point at nothing.
    int32_t fileID = 0;
    int64_t pathID = 0;

    static const char* GetTypeString() { return "PPtr<PhysicsMaterial2D>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(fileID, "m_FileID");
        transfer.Transfer(pathID, "m_PathID");
    }
};

struct StoredPhysics2DSettings
{
    // Goes only to SetVersion. Changing it does not change which fields are transferred or what
    // they are called.
    int32_t version = 3;
    /// The four fields under the names older data used.
    bool oldNames = false;

    Vector2f gravity = Vector2f(0.0f, -9.81f);
    StoredMaterial2DReference material;
    int32_t velocityIterations = 8;
    int32_t positionIterations = 3;
    float velocityThreshold = 1.0f;
    float maxLinearCorrection = 0.2f;
    float maxAngularCorrection = 8.0f;
    float maxTranslationSpeed = 100.0f;
    float maxRotationSpeed = 360.0f;
    float baumgarteScale = 0.2f;
    float baumgarteTimeOfImpactScale = 0.75f;
    float timeToSleep = 0.5f;
    float linearSleepTolerance = 0.01f;
    float angularSleepTolerance = 2.0f;
    float defaultContactOffset = 0.01f;
    bool autoSimulation = true;
    bool queriesHitTriggers = true;
    bool queriesStartInColliders = true;
    bool changeStopsCallbacks = false;
    bool callbacksOnDisable = true;
    bool autoSyncTransforms = true;
    dynamic_array<uint32_t> layerCollisionMatrix{kMemTempAlloc};

    // One 32-bit row per layer with every bit set, so all 32 layers collide with each other. A
    // caller can resize or overwrite the rows afterwards, since Transfer takes the array at
    // whatever length it then has.
    StoredPhysics2DSettings() { layerCollisionMatrix.resize_initialized(32, 0xFFFFFFFFu); }

    static const char* GetTypeString() { return "Physics2DSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(gravity, "m_Gravity");
        transfer.Transfer(material, "m_DefaultMaterial");
        transfer.Transfer(velocityIterations, "m_VelocityIterations");
        transfer.Transfer(positionIterations, "m_PositionIterations");
        transfer.Transfer(velocityThreshold, "m_VelocityThreshold");
        transfer.Transfer(maxLinearCorrection, "m_MaxLinearCorrection");
        transfer.Transfer(maxAngularCorrection, "m_MaxAngularCorrection");
        transfer.Transfer(maxTranslationSpeed, "m_MaxTranslationSpeed");
        transfer.Transfer(maxRotationSpeed, "m_MaxRotationSpeed");
        transfer.Transfer(baumgarteScale, "m_BaumgarteScale");
        transfer.Transfer(baumgarteTimeOfImpactScale, "m_BaumgarteTimeOfImpactScale");
        transfer.Transfer(timeToSleep, "m_TimeToSleep");
        transfer.Transfer(linearSleepTolerance, "m_LinearSleepTolerance");
        transfer.Transfer(angularSleepTolerance, "m_AngularSleepTolerance");
        // oldNames swaps only the name, not the value or the position: the default 0.01 is
        // transferred here under either name. The other three renamed fields below work the same
        // way.
        transfer.Transfer(defaultContactOffset, oldNames ? "m_MinPenetrationForPenalty" : "m_DefaultContactOffset");
        transfer.Transfer(autoSimulation, "m_AutoSimulation");
        transfer.Transfer(queriesHitTriggers, oldNames ? "m_RaycastsHitTriggers" : "m_QueriesHitTriggers");
        transfer.Transfer(queriesStartInColliders,
            oldNames ? "m_RaycastsStartInColliders" : "m_QueriesStartInColliders");
        transfer.Transfer(changeStopsCallbacks, oldNames ? "m_DeleteStopsCallbacks" : "m_ChangeStopsCallbacks");
        transfer.Transfer(callbacksOnDisable, "m_CallbacksOnDisable");
        transfer.Transfer(autoSyncTransforms, "m_AutoSyncTransforms");
        // The six bools above can leave the stream off its alignment, so it is padded before the
        // array of 32-bit rows begins.
        transfer.Align();
        transfer.Transfer(layerCollisionMatrix, "m_LayerCollisionMatrix");
        transfer.Align();
    }
};
