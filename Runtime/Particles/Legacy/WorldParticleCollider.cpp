#include "Runtime/Particles/Legacy/WorldParticleCollider.h"

#include "Runtime/Objects/Types/ClassRegistration.h"

namespace
{
constexpr PersistentTypeID kWorldParticleColliderClassID = 76;
} // namespace

// The legacy particles module registers the class: it has no registrar of its own.
QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(WorldParticleCollider, kWorldParticleColliderClassID)

void RegisterWorldParticleColliderType()
{
    RegisterCatalogueClass(kWorldParticleColliderClassID, &WorldParticleCollider::CreateInstance,
        int32_t(sizeof(WorldParticleCollider)), ClassCallbacks{nullptr, nullptr, nullptr});
}

WorldParticleCollider::WorldParticleCollider(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}

void WorldParticleCollider::Reset()
{
    Super::Reset();
    m_BounceFactor = 0.5f;
    m_CollisionEnergyLoss = 0.0f;
    m_CollidesWith = 0xFFFFFFFFu;
    m_SendCollisionMessage = false;
    m_MinKillVelocity = 0.0f;
}
