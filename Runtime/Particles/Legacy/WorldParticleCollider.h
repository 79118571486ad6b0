#pragma once
// The legacy particle collider (class 76): how particles of its GameObject's emitter bounce off
// the 3D physics scene, and who is told. Main thread.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseLevels/Component.h"
#include "Runtime/Particles/Legacy/LegacyParticle.h"

struct LegacyParticleUpdateData;

class WorldParticleCollider : public Component
{
    QUELT_DECLARE_OBJECT_CLASS(WorldParticleCollider, Component)

public:
    WorldParticleCollider(MemLabelIdentifier label, ObjectCreationMode mode);

    /// "m_BounceFactor" 0.5, "m_CollisionEnergyLoss" 0, "m_CollidesWith" every layer,
    /// "m_SendCollisionMessage" false, "m_MinKillVelocity" 0.
    void Reset() override;

    /// The Component fields, then "m_BounceFactor", "m_CollisionEnergyLoss", "m_CollidesWith"
    /// (a layer mask), "m_SendCollisionMessage" and "m_MinKillVelocity".
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// Collides the emitter's particles after the animator. "OnParticleCollision" goes to both
    /// GameObjects of each hit only after the pass, in particle order: its receivers may change
    /// or free the particles.
    void UpdateParticleCollider(dynamic_array<LegacyParticle>& particles, LegacyParticleUpdateData& data, float deltaTime);

    float GetBounceFactor() const { return m_BounceFactor; }
    float GetCollisionEnergyLoss() const { return m_CollisionEnergyLoss; }
    uint32_t GetCollidesWith() const { return m_CollidesWith; }
    bool GetSendCollisionMessage() const { return m_SendCollisionMessage; }
    float GetMinKillVelocity() const { return m_MinKillVelocity; }
    void SetBounceFactor(float value) { m_BounceFactor = value; }
    void SetCollisionEnergyLoss(float value) { m_CollisionEnergyLoss = value; }
    void SetCollidesWith(uint32_t mask) { m_CollidesWith = mask; }
    void SetSendCollisionMessage(bool on) { m_SendCollisionMessage = on; }
    void SetMinKillVelocity(float value) { m_MinKillVelocity = value; }

private:
    // Zero until Reset or a load fills them, as every component's settings are.
    float m_BounceFactor = 0.0f;
    float m_CollisionEnergyLoss = 0.0f;
    uint32_t m_CollidesWith = 0;
    bool m_SendCollisionMessage = false;
    float m_MinKillVelocity = 0.0f;
};

/// Registers class 76 (the legacy particles module calls it).
void RegisterWorldParticleColliderType();
