/*
 * Connects the ellipsoid spawn arithmetic to the object system. Class initialisation hooks a
 * reseed of the ellipsoid generator to scene activation, the transfer adds the shape after the
 * base emitter's fields, and the spawn override hands the newborn tail of the particle array to
 * InitLegacyEllipsoidParticles. The emitters draw from the generator that GetLegacyEllipsoidRandom
 * returns, so spawning in another order changes the particles each one gets.
 */
#include "Runtime/Particles/Legacy/EllipsoidParticleEmitter.h"

#include <type_traits>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Particles/Legacy/LegacyParticleRandom.h"
#include "Runtime/Serialization/FieldTypes/Vector3Transfer.h"

namespace
{
constexpr PersistentTypeID kEllipsoidParticleEmitterClassID = 15;

void ReseedEllipsoidRandomOnSceneActivation() { ReseedLegacyEllipsoidRandom(); }
void InitializeEllipsoidEmitterClass()
{
    CallbackArray<>& activated = GetCallbackRegistry().afterSceneActivation;
    // Without this check a repeated initialisation would register the reseed a second time.
    if (!activated.Contains(&ReseedEllipsoidRandomOnSceneActivation))
        activated.Register(&ReseedEllipsoidRandomOnSceneActivation);
}
void CleanupEllipsoidEmitterClass()
{
    GetCallbackRegistry().afterSceneActivation.Unregister(&ReseedEllipsoidRandomOnSceneActivation);
}
} // namespace

QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(EllipsoidParticleEmitter, kEllipsoidParticleEmitterClassID)

void RegisterEllipsoidParticleEmitterType()
{
    RegisterCatalogueClass(kEllipsoidParticleEmitterClassID, &EllipsoidParticleEmitter::CreateInstance,
        int32_t(sizeof(EllipsoidParticleEmitter)),
        ClassCallbacks{&InitializeEllipsoidEmitterClass, nullptr, &CleanupEllipsoidEmitterClass});
}

EllipsoidParticleEmitter::EllipsoidParticleEmitter(MemLabelIdentifier label, ObjectCreationMode mode)
    : ParticleEmitter(label, mode)
{
}

template<class TransferFunction>
void EllipsoidParticleEmitter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The shape holds only numbers and no object references, so a PPtr remap has nothing to do in
    // it.
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        transfer.Align();
        transfer.Transfer(m_Shape.semiAxes, "m_Ellipsoid");
        transfer.Transfer(m_Shape.minEmitterRange, "m_MinEmitterRange");
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(EllipsoidParticleEmitter)

void EllipsoidParticleEmitter::InitNewParticles(dynamic_array<LegacyParticle>& particles,
    const Vector3f& emitterVelocity, const Matrix3x3f& rotation, size_t firstIndex)
{
    // Nothing was born when firstIndex equals the size, and a larger one would wrap the unsigned
    // count below. With 10 particles and firstIndex 8, particles 8 and 9 are initialised.
    if (firstIndex >= particles.size())
        return;
    InitLegacyEllipsoidParticles(particles.data() + firstIndex, particles.size() - firstIndex, GetSpawnSettings(),
        m_Shape, MakeMotion(emitterVelocity, rotation), GetLegacyEllipsoidRandom(), GetUpdateData().bounds);
}
