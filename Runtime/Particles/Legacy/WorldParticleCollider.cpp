/*
 * Runs an emitter's legacy particles against the physics scene with this component's settings and
 * reports the hits as messages. UpdateParticleCollider packs the fields into a settings struct,
 * lets CollideLegacyParticles work on the particle array and gets back the instance IDs of what
 * was hit. Messages leave only after that pass, and each target is found again by ID before it is
 * used. The fields are filled by Reset, the setters or Transfer, whose order of calls is the
 * stored layout.
 */
#include "Runtime/Particles/Legacy/WorldParticleCollider.h"

#include <type_traits>

#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/ModuleMessages.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Tags/BitField.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Particles/Legacy/LegacyParticleCollision.h"
#include "Runtime/Particles/Legacy/ParticleEmitter.h"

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

template<class TransferFunction>
void WorldParticleCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // These fields hold no object references, so the remap pass has nothing to visit beyond the
    // base class.
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        transfer.Transfer(m_BounceFactor, "m_BounceFactor");
        transfer.Transfer(m_CollisionEnergyLoss, "m_CollisionEnergyLoss");
        // The mask travels as a BitField. When the transfer reads, the copy back below is what
        // brings the loaded value into the field.
        BitField mask;
        mask.m_Bits = m_CollidesWith;
        transfer.Transfer(mask, "m_CollidesWith");
        m_CollidesWith = mask.m_Bits;
        transfer.Transfer(m_SendCollisionMessage, "m_SendCollisionMessage");
        // Pads after the one-byte bool so that the next float starts aligned. Moving it changes
        // the stored layout.
        transfer.Align();
        transfer.Transfer(m_MinKillVelocity, "m_MinKillVelocity");
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(WorldParticleCollider)

namespace
{
// Looked up again for every message: an earlier receiver may have destroyed either GameObject.
GameObject* LiveGameObject(int32_t instanceID)
{
    // The ID may by now name nothing or an object of another class. The exact type comparison is
    // what makes the cast valid.
    Object* object = FindObjectByInstanceID(instanceID, false);
    return object != nullptr && object->GetTypeRecord() == GameObject::GetClassTypeRecord() ? static_cast<GameObject*>(object)
                                                                                          : nullptr;
}

void SendParticleCollision(GameObject& target, GameObject& other)
{
    MessageData data = MessageData::Make(GameObject::GetClassTypeRecord(), static_cast<Object*>(&other));
    target.SendMessageToComponents(g_OnParticleCollisionMessage, data);
}
} // namespace

void WorldParticleCollider::UpdateParticleCollider(dynamic_array<LegacyParticle>& particles,
    LegacyParticleUpdateData& data, float deltaTime)
{
    GameObject* own = GetGameObjectPtr();
    if (own == nullptr)
        return;
    LegacyCollisionSettings settings;
    settings.bounceFactor = m_BounceFactor;
    settings.energyLoss = m_CollisionEnergyLoss;
    settings.minKillVelocity = m_MinKillVelocity;
    settings.collidesWith = m_CollidesWith;
    // Filled only for local simulation, from rotation and position without scale. If there is no
    // transform the default space is still passed on.
    LegacyCollisionSpace space;
    if (!data.useWorldSpace)
    {
        const Transform* transform = own->GetTransform();
        if (transform != nullptr)
        {
            space.rotation = QuaternionToMatrix(transform->GetRotation());
            space.position = transform->GetPosition();
        }
    }
    // With messages switched off the pass gets a null pointer instead, so this stays empty and the
    // loop below does nothing.
    dynamic_array<int32_t> hits(kMemTempAlloc);
    CollideLegacyParticles(particles, settings, deltaTime, GetPhysicsQueryInterface(), data.bounds,
        m_SendCollisionMessage ? &hits : nullptr, data.useWorldSpace ? nullptr : &space);

    // From here on `this` and the particles may be gone: only instance IDs are used.
    const int32_t ownID = own->GetInstanceID();
    for (const int32_t hitID : hits)
    {
        // The collider's own object hears of the hit first. If its receiver destroys the other
        // object, the second lookup gives null and the return message is skipped.
        GameObject* self = LiveGameObject(ownID);
        GameObject* other = LiveGameObject(hitID);
        if (self != nullptr && other != nullptr)
            SendParticleCollision(*self, *other);
        self = LiveGameObject(ownID);
        other = LiveGameObject(hitID);
        if (self != nullptr && other != nullptr)
            SendParticleCollision(*other, *self);
    }
}
