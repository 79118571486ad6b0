#pragma once
// The project's 2D physics settings (class 19, global manager slot 16), loaded from
// "globalgamemanagers": the world's gravity, the default material, the solver's iteration counts
// and tunables, the switches of queries, callbacks, transform syncing and automatic simulation, the
// 32 x 32 layer collision matrix, and the collider display values the script API offers. Setters
// check their value, store it and push it at once into the solver's process-wide tunables or the
// world's gravity, so a script's change holds from the next step. Angles are stored in degrees;
// the solver receives radians. Main thread.
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseLevels/GameManager.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"

class Physics2DSettings : public GlobalGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(Physics2DSettings, GlobalGameManager)

public:
    static constexpr int32_t kSerializedVersion = 3;
    static constexpr int32_t kLayerCount = 32;
    static constexpr float kDegreesToRadians = 0.017453292f;
    /// The range of every solver tunable.
    static constexpr float kMinTunable = 0.0001f;
    static constexpr float kMaxTunable = 1000000.0f;
    static constexpr float kMaxContactOffset = 1.0f;
    /// Each iteration count drives a loop of every step: a stored or scripted count beyond this
    /// would stall the player, so counts are kept in [1, kMaxIterations].
    static constexpr int32_t kMaxIterations = 1000;

    /// The layer matrix is empty until Reset or a load fills it.
    Physics2DSettings(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Physics2DSettings() override;

    /// The defaults of every field and tunable; the matrix 32 rows of all bits. The world's
    /// gravity is left alone.
    void Reset() override;
    /// Clamps the stored values into their ranges; a value that is not finite takes its default
    /// (what the settings held before the load). Pushes nothing.
    void CheckConsistency() override;
    /// ApplyGravity, then ApplySolverSettings; with automatic simulation the manager then clears
    /// the contacts a stopped simulation kept.
    void ApplyLoadedState(int32_t mode) override;

    /// "m_Gravity", "m_DefaultMaterial", "m_VelocityIterations", "m_PositionIterations",
    /// "m_VelocityThreshold", "m_MaxLinearCorrection", "m_MaxAngularCorrection",
    /// "m_MaxTranslationSpeed", "m_MaxRotationSpeed", "m_BaumgarteScale",
    /// "m_BaumgarteTimeOfImpactScale", "m_TimeToSleep", "m_LinearSleepTolerance",
    /// "m_AngularSleepTolerance", "m_DefaultContactOffset", "m_AutoSimulation",
    /// "m_QueriesHitTriggers", "m_QueriesStartInColliders", "m_ChangeStopsCallbacks",
    /// "m_CallbacksOnDisable", "m_AutoSyncTransforms", "m_LayerCollisionMatrix"; version 3. The
    /// remap kind visits the default material alone.
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// Gravity into the world (when there is one); a non-zero gravity wakes every sleeping
    /// dynamic body that gravity moves.
    void ApplyGravity() const;
    /// Every solver tunable and the contact offset from the stored fields.
    void ApplySolverSettings() const;

    const Vector2f& GetGravity() const { return m_Gravity; }
    /// A component that is not finite keeps the old gravity.
    void SetGravity(const Vector2f& gravity);
    int32_t GetDefaultMaterial() const { return m_DefaultMaterial; }
    void SetDefaultMaterial(int32_t instanceID) { m_DefaultMaterial = instanceID; }
    int32_t GetVelocityIterations() const { return m_VelocityIterations; }
    int32_t GetPositionIterations() const { return m_PositionIterations; }
    /// Clamped to [1, kMaxIterations]; read at every step.
    void SetVelocityIterations(int32_t count);
    void SetPositionIterations(int32_t count);

    // The tunables: a value that is not finite keeps the old one; others are clamped to
    // [0.0001, 1000000] (the contact offset to [0.0001, 1]), stored and applied.
    float GetVelocityThreshold() const { return m_VelocityThreshold; }
    void SetVelocityThreshold(float value);
    float GetMaxLinearCorrection() const { return m_MaxLinearCorrection; }
    void SetMaxLinearCorrection(float value);
    /// Degrees.
    float GetMaxAngularCorrection() const { return m_MaxAngularCorrection; }
    void SetMaxAngularCorrection(float degrees);
    float GetMaxTranslationSpeed() const { return m_MaxTranslationSpeed; }
    void SetMaxTranslationSpeed(float value);
    /// Degrees.
    float GetMaxRotationSpeed() const { return m_MaxRotationSpeed; }
    void SetMaxRotationSpeed(float degrees);
    float GetDefaultContactOffset() const { return m_DefaultContactOffset; }
    void SetDefaultContactOffset(float value);
    float GetBaumgarteScale() const { return m_BaumgarteScale; }
    void SetBaumgarteScale(float value);
    float GetBaumgarteTOIScale() const { return m_BaumgarteTimeOfImpactScale; }
    void SetBaumgarteTOIScale(float value);
    float GetTimeToSleep() const { return m_TimeToSleep; }
    void SetTimeToSleep(float value);
    float GetLinearSleepTolerance() const { return m_LinearSleepTolerance; }
    void SetLinearSleepTolerance(float value);
    /// Degrees.
    float GetAngularSleepTolerance() const { return m_AngularSleepTolerance; }
    void SetAngularSleepTolerance(float degrees);

    bool GetQueriesHitTriggers() const { return m_QueriesHitTriggers; }
    void SetQueriesHitTriggers(bool on) { m_QueriesHitTriggers = on; }
    bool GetQueriesStartInColliders() const { return m_QueriesStartInColliders; }
    void SetQueriesStartInColliders(bool on) { m_QueriesStartInColliders = on; }
    bool GetChangeStopsCallbacks() const { return m_ChangeStopsCallbacks; }
    void SetChangeStopsCallbacks(bool on) { m_ChangeStopsCallbacks = on; }
    bool GetCallbacksOnDisable() const { return m_CallbacksOnDisable; }
    void SetCallbacksOnDisable(bool on) { m_CallbacksOnDisable = on; }
    bool GetAutoSyncTransforms() const { return m_AutoSyncTransforms; }
    void SetAutoSyncTransforms(bool on) { m_AutoSyncTransforms = on; }
    bool GetAutoSimulation() const { return m_AutoSimulation; }
    void SetAutoSimulation(bool on) { m_AutoSimulation = on; }

    // The collider display, read by the script API alone.
    bool GetAlwaysShowColliders() const { return m_AlwaysShowColliders; }
    void SetAlwaysShowColliders(bool on) { m_AlwaysShowColliders = on; }
    bool GetShowColliderSleep() const { return m_ShowColliderSleep; }
    void SetShowColliderSleep(bool on) { m_ShowColliderSleep = on; }
    bool GetShowColliderContacts() const { return m_ShowColliderContacts; }
    void SetShowColliderContacts(bool on) { m_ShowColliderContacts = on; }
    bool GetShowColliderAABB() const { return m_ShowColliderAABB; }
    void SetShowColliderAABB(bool on) { m_ShowColliderAABB = on; }
    float GetContactArrowScale() const { return m_ContactArrowScale; }
    /// Clamped to [0.1, 1]; a value that is not finite keeps the old one. Not a solver value.
    void SetContactArrowScale(float value);
    const ColorRGBAf& GetColliderAwakeColor() const { return m_ColliderAwakeColor; }
    void SetColliderAwakeColor(const ColorRGBAf& color) { m_ColliderAwakeColor = color; }
    const ColorRGBAf& GetColliderAsleepColor() const { return m_ColliderAsleepColor; }
    void SetColliderAsleepColor(const ColorRGBAf& color) { m_ColliderAsleepColor = color; }
    const ColorRGBAf& GetColliderContactColor() const { return m_ColliderContactColor; }
    void SetColliderContactColor(const ColorRGBAf& color) { m_ColliderContactColor = color; }
    const ColorRGBAf& GetColliderAABBColor() const { return m_ColliderAABBColor; }
    void SetColliderAABBColor(const ColorRGBAf& color) { m_ColliderAABBColor = color; }

    // The layer collision matrix: bit j of row i set means layers i and j collide. A layer outside
    // 0-31 logs "Failed <operation> : layer numbers must be between 0 and 31" and changes nothing.

    /// Clears (ignore) or sets bit b of row a and bit a of row b.
    void IgnoreLayerCollision(int32_t layerA, int32_t layerB, bool ignore);
    /// Whether bit b of row a is clear; false for a layer out of range.
    bool GetIgnoreLayerCollision(int32_t layerA, int32_t layerB) const;
    /// Replaces row `layer` alone.
    void SetLayerCollisionMask(int32_t layer, uint32_t mask);
    /// Row `layer`; every bit for a layer out of range.
    uint32_t GetLayerCollisionMask(int32_t layer) const;
    const dynamic_array<uint32_t>& GetLayerCollisionMatrix() const { return m_LayerCollisionMatrix; }

private:
    void SetDefaults();
    /// Brings the matrix to 32 rows: missing rows collide with everything, extra rows go.
    void NormalizeLayerCollisionMatrix();
    void SetTunable(float& field, float value, float low, float high);

    Vector2f m_Gravity;
    int32_t m_DefaultMaterial = 0;
    int32_t m_VelocityIterations;
    int32_t m_PositionIterations;
    float m_VelocityThreshold;
    float m_MaxLinearCorrection;
    float m_MaxAngularCorrection;
    float m_MaxTranslationSpeed;
    float m_MaxRotationSpeed;
    float m_BaumgarteScale;
    float m_BaumgarteTimeOfImpactScale;
    float m_TimeToSleep;
    float m_LinearSleepTolerance;
    float m_AngularSleepTolerance;
    float m_DefaultContactOffset;
    bool m_AutoSimulation;
    bool m_QueriesHitTriggers;
    bool m_QueriesStartInColliders;
    bool m_ChangeStopsCallbacks;
    bool m_CallbacksOnDisable;
    bool m_AutoSyncTransforms;
    dynamic_array<uint32_t> m_LayerCollisionMatrix;

    bool m_AlwaysShowColliders;
    bool m_ShowColliderSleep;
    bool m_ShowColliderContacts;
    bool m_ShowColliderAABB;
    float m_ContactArrowScale;
    ColorRGBAf m_ColliderAwakeColor;
    ColorRGBAf m_ColliderAsleepColor;
    ColorRGBAf m_ColliderContactColor;
    ColorRGBAf m_ColliderAABBColor;
};

/// Global manager slot 16; null while no settings are loaded.
Physics2DSettings* GetPhysics2DSettings();

/// The class initialisation: registers the old names of four stored fields.
void InitializePhysics2DSettingsClass();
