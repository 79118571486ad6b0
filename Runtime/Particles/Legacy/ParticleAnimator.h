#pragma once
// The legacy particle animator (class 12): ages, moves, colours and grows the particles of the
// emitter on its GameObject after emission, and can take the GameObject away once the emitter has
// finished (autodestruct). Main thread.
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseLevels/Component.h"
#include "Runtime/Particles/Legacy/LegacyParticle.h"

struct LegacyParticleUpdateData;

class ParticleAnimator : public Component
{
    QUELT_DECLARE_OBJECT_CLASS(ParticleAnimator, Component)

public:
    /// The defaults: no forces or rotation, damping 1, no growth, the white keys fading in and out.
    ParticleAnimator(MemLabelIdentifier label, ObjectCreationMode mode);

    /// The Component fields, then the 14 settings; damping is clamped to [0, 1] by every kind.
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// One frame of the emitter's particles (or the self-destruction once they are gone).
    void UpdateAnimator(dynamic_array<LegacyParticle>& particles, LegacyParticleUpdateData& data, float deltaTime);
    /// Whether an empty emitter would now take its GameObject away.
    bool WillAutodestruct(const LegacyParticleUpdateData& data) const;

    void GetColorAnimation(ColorRGBAf colors[5]) const;
    /// Each channel clamped to [0, 1] and rounded to a byte.
    void SetColorAnimation(const ColorRGBAf colors[5]);
    const ColorRGBA32* GetColorKeys() const { return m_ColorAnimation; }

    bool GetAutodestruct() const { return m_AutodestructState != 0; }
    void SetAutodestruct(bool on) { m_AutodestructState = on ? 1 : 0; }
    int GetAutodestructState() const { return m_AutodestructState; }

    Vector3f worldRotationAxis;
    Vector3f localRotationAxis;
    Vector3f rndForce;
    Vector3f force;
    float damping = 1.0f; // scripts may store any value; transfers clamp it
    float sizeGrow = 0.0f;
    bool doesAnimateColor = true;
    bool stopSimulation = false;

private:
    ColorRGBA32 m_ColorAnimation[5];
    int m_AutodestructState = 0; // 0 off, 1 armed, 2 armed and particles seen
};

/// Registers class 12 with the reseed of the animator's generator at every scene activation.
void RegisterParticleAnimatorType();
