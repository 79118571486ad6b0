#include "Runtime/2D/Physics/Physics2DSettings.h"

#include <cmath>
#include <cstdio>
#include <type_traits>

#include "Runtime/2D/Physics/Physics2DWorldServices.h"
#include "Runtime/2D/Solver/Common/SolverSettings.h"
#include "Runtime/2D/Solver/Dynamics/Body.h"
#include "Runtime/2D/Solver/Dynamics/PhysicsWorld.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/Vector2Transfer.h"
#include "Runtime/Serialization/FlaggedNodeTransfer.h"
#include "Runtime/Serialization/TransferMetaFlags.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"

// The 2D physics module registers the class with its callbacks, which also make the world.
QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(Physics2DSettings, 19)

namespace
{
constexpr uint32_t kAllLayers = 0xFFFFFFFFu;
const Vector2f kDefaultGravity(0.0f, -9.81f);

struct PhysicsMaterial2DReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<PhysicsMaterial2D>";
};

bool IsPhysics2DLayer(int32_t layer)
{
    return layer >= 0 && layer < Physics2DSettings::kLayerCount;
}

void ReportLayerRange(const char* operation)
{
    char message[128];
    std::snprintf(message, sizeof(message), "Failed %s : layer numbers must be between 0 and %d", operation,
        Physics2DSettings::kLayerCount - 1);
    ReportError(message);
}

int32_t ClampIterations(int32_t count)
{
    return count < 1 ? 1 : (count > Physics2DSettings::kMaxIterations ? Physics2DSettings::kMaxIterations : count);
}

float ClampFloat(float value, float low, float high)
{
    return value < low ? low : (value > high ? high : value);
}

// A stored value that is not finite gives way to the default; others are clamped.
void CheckStoredFloat(float& value, float fallback, float low, float high)
{
    value = std::isfinite(value) ? ClampFloat(value, low, high) : fallback;
}
} // namespace

void InitializePhysics2DSettingsClass()
{
    RegisterFieldRename("Physics2DSettings", "m_DeleteStopsCallbacks", "m_ChangeStopsCallbacks");
    RegisterFieldRename("Physics2DSettings", "m_RaycastsHitTriggers", "m_QueriesHitTriggers");
    RegisterFieldRename("Physics2DSettings", "m_RaycastsStartInColliders", "m_QueriesStartInColliders");
    RegisterFieldRename("Physics2DSettings", "m_MinPenetrationForPenalty", "m_DefaultContactOffset");
}

Physics2DSettings* GetPhysics2DSettings()
{
    return static_cast<Physics2DSettings*>(GetGlobalManagerByIndex(kGlobalManagerPhysics2DSettings));
}

Physics2DSettings::Physics2DSettings(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_LayerCollisionMatrix(kMemPhysics2D)
{
    // The matrix is full from the start: every layer operation indexes rows 0-31.
    SetDefaults();
}

Physics2DSettings::~Physics2DSettings() = default;

void Physics2DSettings::SetDefaults()
{
    m_Gravity = kDefaultGravity;
    m_DefaultMaterial = 0;
    m_VelocityIterations = 8;
    m_PositionIterations = 3;
    m_VelocityThreshold = 1.0f;
    m_MaxLinearCorrection = 0.2f;
    m_MaxAngularCorrection = 8.0f;
    m_MaxTranslationSpeed = 100.0f;
    m_MaxRotationSpeed = 360.0f;
    m_BaumgarteScale = 0.2f;
    m_BaumgarteTimeOfImpactScale = 0.75f;
    m_TimeToSleep = 0.5f;
    m_LinearSleepTolerance = 0.01f;
    m_AngularSleepTolerance = 2.0f;
    m_DefaultContactOffset = 0.01f;
    m_AutoSimulation = true;
    m_QueriesHitTriggers = true;
    m_QueriesStartInColliders = true;
    m_ChangeStopsCallbacks = false;
    m_CallbacksOnDisable = true;
    m_AutoSyncTransforms = true;
    m_LayerCollisionMatrix.clear();
    m_LayerCollisionMatrix.resize_initialized(kLayerCount, kAllLayers);

    m_AlwaysShowColliders = false;
    m_ShowColliderSleep = true;
    m_ShowColliderContacts = false;
    m_ShowColliderAABB = false;
    m_ContactArrowScale = 0.2f;
    m_ColliderAwakeColor = ColorRGBAf(145.0f / 255.0f, 244.0f / 255.0f, 139.0f / 255.0f, 192.0f / 255.0f);
    m_ColliderAsleepColor = ColorRGBAf(145.0f / 255.0f, 244.0f / 255.0f, 139.0f / 255.0f, 92.0f / 255.0f);
    m_ColliderContactColor = ColorRGBAf(1.0f, 0.0f, 1.0f, 175.0f / 255.0f);
    m_ColliderAABBColor = ColorRGBAf(1.0f, 1.0f, 0.0f, 64.0f / 255.0f);
}

void Physics2DSettings::Reset()
{
    Super::Reset();
    SetDefaults();
    ApplySolverSettings();
}

void Physics2DSettings::CheckConsistency()
{
    Super::CheckConsistency();
    if (!std::isfinite(m_Gravity.x) || !std::isfinite(m_Gravity.y))
        m_Gravity = kDefaultGravity;
    m_VelocityIterations = ClampIterations(m_VelocityIterations);
    m_PositionIterations = ClampIterations(m_PositionIterations);
    CheckStoredFloat(m_DefaultContactOffset, 0.01f, kMinTunable, kMaxContactOffset);
    CheckStoredFloat(m_VelocityThreshold, 1.0f, kMinTunable, kMaxTunable);
    CheckStoredFloat(m_MaxLinearCorrection, 0.2f, kMinTunable, kMaxTunable);
    CheckStoredFloat(m_MaxAngularCorrection, 8.0f, kMinTunable, kMaxTunable);
    CheckStoredFloat(m_MaxTranslationSpeed, 100.0f, kMinTunable, kMaxTunable);
    CheckStoredFloat(m_MaxRotationSpeed, 360.0f, kMinTunable, kMaxTunable);
    CheckStoredFloat(m_BaumgarteScale, 0.2f, kMinTunable, kMaxTunable);
    CheckStoredFloat(m_BaumgarteTimeOfImpactScale, 0.75f, kMinTunable, kMaxTunable);
    CheckStoredFloat(m_TimeToSleep, 0.5f, kMinTunable, kMaxTunable);
    CheckStoredFloat(m_LinearSleepTolerance, 0.01f, kMinTunable, kMaxTunable);
    CheckStoredFloat(m_AngularSleepTolerance, 2.0f, kMinTunable, kMaxTunable);
    CheckStoredFloat(m_ContactArrowScale, 0.2f, 0.1f, 1.0f);
    NormalizeLayerCollisionMatrix();
}

void Physics2DSettings::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    ApplyGravity();
    ApplySolverSettings();
    if (m_AutoSimulation)
        ClearContactsWhileStopped();
}

void Physics2DSettings::NormalizeLayerCollisionMatrix()
{
    if (m_LayerCollisionMatrix.size() < static_cast<size_t>(kLayerCount))
        m_LayerCollisionMatrix.resize_initialized(kLayerCount, kAllLayers);
    else if (m_LayerCollisionMatrix.size() > static_cast<size_t>(kLayerCount))
        m_LayerCollisionMatrix.resize_uninitialized(kLayerCount);
}

template<class TransferFunction>
void Physics2DSettings::Transfer(TransferFunction& transfer)
{
    StoredReference<PhysicsMaterial2DReferenceNames> material;
    material.m_InstanceID = m_DefaultMaterial;
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        transfer.Transfer(material, "m_DefaultMaterial");
        m_DefaultMaterial = material.m_InstanceID;
        return;
    }
    else
    {
        constexpr bool reading = !std::is_same_v<TransferFunction, BinaryStreamWriteTransfer> &&
                                 !std::is_same_v<TransferFunction, TypeTreeBuildTransfer>;
        Super::Transfer(transfer);
        transfer.SetVersion(kSerializedVersion);
        TransferWithNodeFlag(transfer, m_Gravity, "m_Gravity", 0x200000);
        transfer.Transfer(material, "m_DefaultMaterial");
        m_DefaultMaterial = material.m_InstanceID;
        transfer.Transfer(m_VelocityIterations, "m_VelocityIterations");
        transfer.Transfer(m_PositionIterations, "m_PositionIterations");
        transfer.Transfer(m_VelocityThreshold, "m_VelocityThreshold");
        transfer.Transfer(m_MaxLinearCorrection, "m_MaxLinearCorrection");
        transfer.Transfer(m_MaxAngularCorrection, "m_MaxAngularCorrection");
        transfer.Transfer(m_MaxTranslationSpeed, "m_MaxTranslationSpeed");
        transfer.Transfer(m_MaxRotationSpeed, "m_MaxRotationSpeed");
        transfer.Transfer(m_BaumgarteScale, "m_BaumgarteScale");
        transfer.Transfer(m_BaumgarteTimeOfImpactScale, "m_BaumgarteTimeOfImpactScale");
        transfer.Transfer(m_TimeToSleep, "m_TimeToSleep");
        transfer.Transfer(m_LinearSleepTolerance, "m_LinearSleepTolerance");
        transfer.Transfer(m_AngularSleepTolerance, "m_AngularSleepTolerance");
        transfer.Transfer(m_DefaultContactOffset, "m_DefaultContactOffset");
        transfer.Transfer(m_AutoSimulation, "m_AutoSimulation");
        transfer.Transfer(m_QueriesHitTriggers, "m_QueriesHitTriggers");
        transfer.Transfer(m_QueriesStartInColliders, "m_QueriesStartInColliders");
        transfer.Transfer(m_ChangeStopsCallbacks, "m_ChangeStopsCallbacks");
        transfer.Transfer(m_CallbacksOnDisable, "m_CallbacksOnDisable");
        transfer.Transfer(m_AutoSyncTransforms, "m_AutoSyncTransforms");
        transfer.Align();
        transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix", kTransferMetaHidden);
        transfer.Align();
        // A stored matrix of other than 32 rows would send the layer operations past its end.
        if constexpr (reading)
            NormalizeLayerCollisionMatrix();
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(Physics2DSettings)

void Physics2DSettings::ApplyGravity() const
{
    solver2d::b2PhysicsWorld* world = GetPhysics2DWorld();
    if (world == nullptr)
        return;
    world->SetGravity({m_Gravity.x, m_Gravity.y});
    if (m_Gravity.x == 0.0f && m_Gravity.y == 0.0f)
        return;
    for (solver2d::b2Body* body = world->GetBodyList(); body != nullptr; body = body->m_Next)
    {
        if (body->m_Type != solver2d::kDynamicBody || body->m_GravityScale == 0.0f || body->IsAwake())
            continue;
        body->m_SleepTime = 0.0f;
        body->m_Flags |= solver2d::b2Body::kAwake;
    }
}

void Physics2DSettings::ApplySolverSettings() const
{
    // The contact offset is the shapes' skin, not the solver's linear slop.
    solver2d::b2DefaultContactOffset = m_DefaultContactOffset;
    solver2d::b2SolverSettings& solver = solver2d::gSolverSettings;
    solver.velocityThreshold = m_VelocityThreshold;
    solver.maxLinearCorrection = m_MaxLinearCorrection;
    solver.maxAngularCorrection = m_MaxAngularCorrection * kDegreesToRadians;
    solver.maxTranslation = m_MaxTranslationSpeed;
    solver.maxRotation = m_MaxRotationSpeed * kDegreesToRadians;
    solver.RecomputeSquares();
    solver.baumgarte = m_BaumgarteScale;
    solver.baumgarteImpact = m_BaumgarteTimeOfImpactScale;
    solver.timeToSleep = m_TimeToSleep;
    solver.linearSleepTolerance = m_LinearSleepTolerance;
    solver.angularSleepTolerance = m_AngularSleepTolerance * kDegreesToRadians;
}

void Physics2DSettings::SetGravity(const Vector2f& gravity)
{
    // A gravity that is not finite would poison every body of every island.
    if (!std::isfinite(gravity.x) || !std::isfinite(gravity.y))
        return;
    m_Gravity = gravity;
    ApplyGravity();
}

void Physics2DSettings::SetVelocityIterations(int32_t count)
{
    m_VelocityIterations = ClampIterations(count);
}

void Physics2DSettings::SetPositionIterations(int32_t count)
{
    m_PositionIterations = ClampIterations(count);
}

void Physics2DSettings::SetTunable(float& field, float value, float low, float high)
{
    // Clamping lets a NaN through; it would reach every step of the solver.
    if (!std::isfinite(value))
        return;
    field = ClampFloat(value, low, high);
    ApplySolverSettings();
}

void Physics2DSettings::SetVelocityThreshold(float value)
{
    SetTunable(m_VelocityThreshold, value, kMinTunable, kMaxTunable);
}

void Physics2DSettings::SetMaxLinearCorrection(float value)
{
    SetTunable(m_MaxLinearCorrection, value, kMinTunable, kMaxTunable);
}

void Physics2DSettings::SetMaxAngularCorrection(float degrees)
{
    SetTunable(m_MaxAngularCorrection, degrees, kMinTunable, kMaxTunable);
}

void Physics2DSettings::SetMaxTranslationSpeed(float value)
{
    SetTunable(m_MaxTranslationSpeed, value, kMinTunable, kMaxTunable);
}

void Physics2DSettings::SetMaxRotationSpeed(float degrees)
{
    SetTunable(m_MaxRotationSpeed, degrees, kMinTunable, kMaxTunable);
}

void Physics2DSettings::SetDefaultContactOffset(float value)
{
    SetTunable(m_DefaultContactOffset, value, kMinTunable, kMaxContactOffset);
}

void Physics2DSettings::SetBaumgarteScale(float value)
{
    SetTunable(m_BaumgarteScale, value, kMinTunable, kMaxTunable);
}

void Physics2DSettings::SetBaumgarteTOIScale(float value)
{
    SetTunable(m_BaumgarteTimeOfImpactScale, value, kMinTunable, kMaxTunable);
}

void Physics2DSettings::SetTimeToSleep(float value)
{
    SetTunable(m_TimeToSleep, value, kMinTunable, kMaxTunable);
}

void Physics2DSettings::SetLinearSleepTolerance(float value)
{
    SetTunable(m_LinearSleepTolerance, value, kMinTunable, kMaxTunable);
}

void Physics2DSettings::SetAngularSleepTolerance(float degrees)
{
    SetTunable(m_AngularSleepTolerance, degrees, kMinTunable, kMaxTunable);
}

void Physics2DSettings::SetContactArrowScale(float value)
{
    if (std::isfinite(value))
        m_ContactArrowScale = ClampFloat(value, 0.1f, 1.0f);
}

void Physics2DSettings::IgnoreLayerCollision(int32_t layerA, int32_t layerB, bool ignore)
{
    if (!IsPhysics2DLayer(layerA) || !IsPhysics2DLayer(layerB))
    {
        ReportLayerRange("IgnoreLayerCollision");
        return;
    }
    const uint32_t bitB = 1u << layerB;
    const uint32_t bitA = 1u << layerA;
    if (ignore)
    {
        m_LayerCollisionMatrix[static_cast<size_t>(layerA)] &= ~bitB;
        m_LayerCollisionMatrix[static_cast<size_t>(layerB)] &= ~bitA;
    }
    else
    {
        m_LayerCollisionMatrix[static_cast<size_t>(layerA)] |= bitB;
        m_LayerCollisionMatrix[static_cast<size_t>(layerB)] |= bitA;
    }
}

bool Physics2DSettings::GetIgnoreLayerCollision(int32_t layerA, int32_t layerB) const
{
    if (!IsPhysics2DLayer(layerA) || !IsPhysics2DLayer(layerB))
    {
        ReportLayerRange("GetIgnoreLayerCollision");
        return false;
    }
    return (m_LayerCollisionMatrix[static_cast<size_t>(layerA)] & (1u << layerB)) == 0;
}

void Physics2DSettings::SetLayerCollisionMask(int32_t layer, uint32_t mask)
{
    if (!IsPhysics2DLayer(layer))
    {
        ReportLayerRange("SetLayerCollisionMask");
        return;
    }
    m_LayerCollisionMatrix[static_cast<size_t>(layer)] = mask;
}

uint32_t Physics2DSettings::GetLayerCollisionMask(int32_t layer) const
{
    if (!IsPhysics2DLayer(layer))
    {
        ReportLayerRange("GetLayerCollisionMask");
        return kAllLayers;
    }
    return m_LayerCollisionMatrix[static_cast<size_t>(layer)];
}
