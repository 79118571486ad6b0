#pragma once
// The legacy particle collider (class 76): how particles of its GameObject's emitters bounce off
// the world. Only its settings and their defaults are here. Main thread.
#include <cstdint>

#include "Runtime/Objects/BaseLevels/Component.h"

class WorldParticleCollider : public Component
{
    QUELT_DECLARE_OBJECT_CLASS(WorldParticleCollider, Component)

public:
    WorldParticleCollider(MemLabelIdentifier label, ObjectCreationMode mode);

    /// "m_BounceFactor" 0.5, "m_CollisionEnergyLoss" 0, "m_CollidesWith" every layer,
    /// "m_SendCollisionMessage" false, "m_MinKillVelocity" 0.
    void Reset() override;

    float GetBounceFactor() const { return m_BounceFactor; }
    float GetCollisionEnergyLoss() const { return m_CollisionEnergyLoss; }
    uint32_t GetCollidesWith() const { return m_CollidesWith; }
    bool GetSendCollisionMessage() const { return m_SendCollisionMessage; }
    float GetMinKillVelocity() const { return m_MinKillVelocity; }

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
