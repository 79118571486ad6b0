#pragma once
// The legacy emitter that spawns inside or on the surface of an ellipsoid around its GameObject
// (class 15) and can push its particles along the surface tangents. Main thread.
#include "Runtime/Particles/Legacy/LegacyEllipsoidSpawn.h"
#include "Runtime/Particles/Legacy/ParticleEmitter.h"

class EllipsoidParticleEmitter : public ParticleEmitter
{
    QUELT_DECLARE_OBJECT_CLASS(EllipsoidParticleEmitter, ParticleEmitter)

public:
    EllipsoidParticleEmitter(MemLabelIdentifier label, ObjectCreationMode mode);

    /// The emitter fields, then "m_Ellipsoid" and "m_MinEmitterRange".
    QUELT_DECLARE_OBJECT_TRANSFERS

    const LegacyEllipsoidShape& GetShape() const { return m_Shape; }
    void SetShape(const LegacyEllipsoidShape& shape) { m_Shape = shape; }

protected:
    void InitNewParticles(dynamic_array<LegacyParticle>& particles, const Vector3f& emitterVelocity,
        const Matrix3x3f& rotation, size_t firstIndex) override;

private:
    LegacyEllipsoidShape m_Shape;
};

/// Registers class 15 with the reseed of the ellipsoid generator at every scene activation.
void RegisterEllipsoidParticleEmitterType();
