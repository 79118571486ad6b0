#pragma once
// The abstract legacy particle emitter (class 88): it owns the particles of its GameObject, spawns
// new ones at a randomised rate and drives the GameObject's other legacy particle components in a
// fixed order each frame. Its subclasses only place and initialise the newborn particles.
// Main thread.
#include <cstdint>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseLevels/Component.h"
#include "Runtime/Particles/Legacy/LegacyParticle.h"
#include "Runtime/Particles/Legacy/LegacyParticleSpawn.h"

struct LegacyScriptParticle;
class ParticleEmitter;

/// What the emitter lends, with its particles, to its animator, collider and renderer.
struct LegacyParticleUpdateData
{
    MinMaxAABB bounds;         // of the particle positions
    float maxStartSize = 0.0f; // the emitter's maxSize
    float maxGrownSize = 0.0f; // raised by the animator's growth
    float maxEnergy = 0.0f;    // longest life, clamped to [0, 1e20]
    bool useWorldSpace = true;
    bool hasEverEmitted = false; // since the last deactivation
    bool emitNow = false;
};

/// A node of the process-wide list of emitters the frame updates.
struct LegacyEmitterListNode
{
    LegacyEmitterListNode* next = nullptr;
    LegacyEmitterListNode* prev = nullptr;
    ParticleEmitter* owner = nullptr;
};

class ParticleEmitter : public Component
{
    QUELT_DECLARE_OBJECT_CLASS(ParticleEmitter, Component)

public:
    ParticleEmitter(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ParticleEmitter() override;

    void ApplyLoadedState(int32_t mode) override;
    /// The Component fields, then the settings; version 2 (version 1 stored the velocity scale
    /// 40 times larger).
    QUELT_DECLARE_OBJECT_TRANSFERS
    void Deactivate(int32_t deactivationMode) override;
    bool HasEnabledFlag() const override { return true; }
    bool GetEnabled() const override { return m_Enabled; }
    void SetEnabled(bool value) override { m_Enabled = value; }

    /// One frame of this emitter: emission, then the animator, the collider and the renderer.
    void UpdateParticleSystem(float deltaTime);
    /// Emission by rate for one frame.
    void TimedEmit(float deltaTime);
    /// Appends `count` particles (within the cap) and lets the subclass initialise them.
    void EmitParticles(int count, float invDeltaTime);
    /// Appends one given particle unless the cap is reached; angles in degrees.
    void EmitOne(const Vector3f& position, const Vector3f& velocity, float size, float energy, const ColorRGBA32& color,
        float rotationDegrees, float angularVelocityDegrees);
    /// Script emission of `count` particles; a count of 0 or less emits nothing (a negative one
    /// would otherwise wrap in the particle count).
    void EmitFromScript(int count);
    void WriteParticles(const LegacyScriptParticle* source, int count);
    bool ReadParticles(LegacyScriptParticle* destination, int first, int count) const;
    void ClearParticles();
    void SetEmit(bool emit);
    void ResetEmitterPosition();
    /// Links the emitter into the frame's list (on) or out of it.
    void SetRegistered(bool on);
    bool IsRegistered() const { return m_RegistryNode.next != nullptr; }

    dynamic_array<LegacyParticle>& GetParticles() { return m_Particles; }
    const dynamic_array<LegacyParticle>& GetParticles() const { return m_Particles; }
    LegacyParticleUpdateData& GetUpdateData() { return m_UpdateData; }
    const LegacyParticleUpdateData& GetUpdateData() const { return m_UpdateData; }
    float GetEmissionFraction() const { return m_EmissionFraction; }

    // Settings as scripts and files reach them.
    LegacySpawnSettings& GetSpawnSettings() { return m_Spawn; }
    const LegacySpawnSettings& GetSpawnSettings() const { return m_Spawn; }
    float GetMinEmission() const { return m_MinEmission; }
    float GetMaxEmission() const { return m_MaxEmission; }
    void SetEmissionRange(float minEmission, float maxEmission)
    {
        m_MinEmission = minEmission;
        m_MaxEmission = maxEmission;
    }
    float GetEmitterVelocityScale() const { return m_EmitterVelocityScale; }
    void SetEmitterVelocityScale(float scale) { m_EmitterVelocityScale = scale; }
    const Vector3f& GetWorldVelocity() const { return m_WorldVelocity; }
    void SetWorldVelocity(const Vector3f& velocity) { m_WorldVelocity = velocity; }
    const Vector3f& GetLocalVelocity() const { return m_LocalVelocity; }
    void SetLocalVelocity(const Vector3f& velocity) { m_LocalVelocity = velocity; }
    bool GetUseWorldSpace() const { return m_UseWorldSpace; }
    void SetUseWorldSpace(bool on) { m_UseWorldSpace = on; }
    bool GetEmit() const { return m_Emit; }
    bool GetOneShot() const { return m_OneShot; }
    void SetOneShot(bool on) { m_OneShot = on; }

protected:
    /// Initialises particles firstIndex .. end, growing the bounds by each new position.
    virtual void InitNewParticles(dynamic_array<LegacyParticle>& particles, const Vector3f& emitterVelocity,
        const Matrix3x3f& rotation, size_t firstIndex) = 0;
    /// Where the emitter was and moved during the frame, for the subclasses' birth positions.
    LegacyEmitterMotion MakeMotion(const Vector3f& emitterVelocity, const Matrix3x3f& rotation) const;

private:
    bool IsActiveInHierarchy() const;
    Vector3f CurrentEmitterPosition() const;

    Vector3f m_EmitterPosition;
    Vector3f m_PreviousEmitterPosition;
    dynamic_array<LegacyParticle> m_Particles;
    LegacyParticleUpdateData m_UpdateData;
    float m_EmissionFraction = 0.0f;
    LegacySpawnSettings m_Spawn;
    float m_MinEmission = 50.0f;
    float m_MaxEmission = 50.0f;
    float m_EmitterVelocityScale = 0.05f;
    Vector3f m_WorldVelocity;
    Vector3f m_LocalVelocity;
    bool m_UseWorldSpace = true;
    bool m_Enabled = true;
    bool m_Emit = true;
    bool m_OneShot = false;
    bool m_FirstEmission = true;
    LegacyEmitterListNode m_RegistryNode;
};

/// The frame work of the legacy particles: every registered emitter once, oldest first, when the
/// world plays and the frame is at least 0.0001 s long. An emitter may leave the list while it
/// is updated.
void UpdateAllParticleEmitters();
/// Whether the frame's list holds no emitter (tests and shutdown checks).
bool IsParticleEmitterListEmpty();
/// Registers the abstract class 88 with the reseed of the emission generator at every scene
/// activation.
void RegisterParticleEmitterType();
