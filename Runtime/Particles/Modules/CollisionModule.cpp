#include "Runtime/Particles/Modules/CollisionModule.h"

#include "Runtime/Particles/Modules/ParticleModuleClamps.h"
#include "Runtime/Particles/Modules/ParticleModuleTransfer.h"

namespace
{
// The layer mask is stored as a one-field structure.
struct StoredLayerMask
{
    uint32_t m_Bits = 0;

    static const char* GetTypeString() { return "BitField"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_Bits, "m_Bits");
    }
};

template<class TransferFunction>
void TransferCollisionLayers(TransferFunction& transfer, uint32_t& layers)
{
    StoredLayerMask mask;
    mask.m_Bits = layers;
    transfer.Transfer(mask, "collidesWith");
    layers = mask.m_Bits;
}
} // namespace

CollisionModule::CollisionModule() : ParticleSystemModule(kParticleModuleCollision)
{
    SeedRandom4(random, 0);
    Reset();
}

void CollisionModule::Reset()
{
    // The planes and the generator keep what they hold: the block clears and seeds them once.
    SetEnabled(false);
    type = 0;
    collisionMode = 0;
    colliderForce = 0.0f;
    multiplyColliderForceByCollisionAngle = true;
    multiplyColliderForceByParticleSpeed = false;
    multiplyColliderForceByParticleSize = false;
    minKillSpeed = 0.0f;
    maxKillSpeed = 10000.0f;
    radiusScale = 1.0f;
    collidesWithDynamic = true;
    interiorCollisions = false;
    maxCollisionShapes = 256;
    quality = 0;
    voxelSize = 0.5f;
    collisionMessages = false;
    collidesWith = 0xFFFFFFFFu;
    dampen.Reset(kMinMaxCurveScalar, 0.0f);
    bounce.Reset(kMinMaxCurveScalar, 1.0f);
    energyLossOnCollision.Reset(kMinMaxCurveScalar, 0.0f);
    NotifyReset();
}

void CollisionModule::CheckConsistency()
{
    ClampCurveScalar(dampen, 0.0f, 1.0f);
    ClampCurveScalar(bounce, 0.0f, 2.0f);
    ClampCurveScalar(energyLossOnCollision, 0.0f, 1.0f);
    colliderForce = AtLeast(colliderForce, 0.0f);
    maxKillSpeed = AtLeast(maxKillSpeed, 0.0f);
    if (!(minKillSpeed <= maxKillSpeed))
        minKillSpeed = maxKillSpeed;
    radiusScale = AtLeast(radiusScale, 0.01f);
    maxCollisionShapes = maxCollisionShapes < 0 ? 0 : maxCollisionShapes;
}

template<class TransferFunction>
void CollisionModule::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(type, "type");
    transfer.Transfer(collisionMode, "collisionMode");
    transfer.Transfer(colliderForce, "colliderForce");
    transfer.Transfer(multiplyColliderForceByParticleSize, "multiplyColliderForceByParticleSize");
    transfer.Transfer(multiplyColliderForceByParticleSpeed, "multiplyColliderForceByParticleSpeed");
    transfer.Transfer(multiplyColliderForceByCollisionAngle, "multiplyColliderForceByCollisionAngle");
    transfer.Align();
    for (int32_t i = 0; i < kMaxPlanes; ++i)
    {
        char name[8] = {'p', 'l', 'a', 'n', 'e', char('0' + i), 0, 0};
        TransferParticleReference<TransformReferenceNames>(transfer, planes[i], name);
    }
    transfer.Transfer(dampen, "m_Dampen");
    transfer.Transfer(bounce, "m_Bounce");
    transfer.Transfer(energyLossOnCollision, "m_EnergyLossOnCollision");
    transfer.Transfer(minKillSpeed, "minKillSpeed");
    transfer.Transfer(maxKillSpeed, "maxKillSpeed");
    transfer.Transfer(radiusScale, "radiusScale");
    TransferCollisionLayers(transfer, collidesWith);
    transfer.Transfer(maxCollisionShapes, "maxCollisionShapes");
    transfer.Transfer(quality, "quality");
    transfer.Transfer(voxelSize, "voxelSize");
    transfer.Transfer(collisionMessages, "collisionMessages");
    transfer.Transfer(collidesWithDynamic, "collidesWithDynamic");
    transfer.Transfer(interiorCollisions, "interiorCollisions");
    transfer.Align();
}
QUELT_INSTANTIATE_PARTICLE_MODULE_TRANSFERS(CollisionModule)
