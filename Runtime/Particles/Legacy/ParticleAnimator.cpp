/*
 * Advances an emitter's particles by one frame and decides when their GameObject should go away.
 * UpdateAnimator brings the rotation axes into the space the particles are simulated in, passes
 * the settings to AnimateLegacyParticles, and writes the bounds and the largest grown size into
 * the update data it shares with the emitter. The autodestruct state advances once particles have
 * been seen; the emitter consults the same decision through WillAutodestruct before it fires
 * another burst, so the emitter must fill the update data first.
 */
#include "Runtime/Particles/Legacy/ParticleAnimator.h"

#include <algorithm>
#include <type_traits>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/DelayedCalls/DelayedCallManager.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Particles/Legacy/LegacyParticleAnimation.h"
#include "Runtime/Particles/Legacy/LegacyParticleRandom.h"
#include "Runtime/Particles/Legacy/ParticleEmitter.h"
#include "Runtime/Serialization/FieldTypes/Vector3Transfer.h"
#include "Runtime/Serialization/FlaggedNodeTransfer.h"
#include "Runtime/Serialization/TransferMetaFlags.h"

namespace
{
constexpr PersistentTypeID kParticleAnimatorClassID = 12;
constexpr uint32_t kAnimatorAxisNodeFlag = 0x200000;
// Far in the past: the destruction runs at the next delayed-call pass.
constexpr float kAutodestructDelay = -100.0f;

// A key as files store it: "ColorRGBA" version 2 holding one "rgba" word, r in the lowest byte.
struct AnimatorColorKeyField
{
    // A reference, so reading the field writes straight into the animator's own key.
    ColorRGBA32& color;

    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        uint32_t packed = color.ToPacked();
        transfer.Transfer(packed, "rgba", kTransferMetaHidden);
        if constexpr (TransferFunction::kIsReading)
            color = ColorRGBA32::FromPacked(packed);
    }
};

uint8_t AnimatorColorByte(float channel)
{
    // The negated comparison sends NaN to 0 along with the negatives; a conversion of NaN to an
    // integer would be undefined.
    const float clamped = !(channel > 0.0f) ? 0.0f : std::min(channel, 1.0f);
    // Adding a half rounds to nearest: 0.5 becomes 127.5 + 0.5 = 128.
    return static_cast<uint8_t>(clamped * 255.0f + 0.5f);
}

void ParticleAnimatorResetRandom() { ReseedLegacyAnimatorRandom(); }
void InitializeParticleAnimatorClass()
{
    CallbackArray<>& activated = GetCallbackRegistry().afterSceneActivation;
    // Keeps the reseed to one entry in the callback list if the class is initialised again.
    if (!activated.Contains(&ParticleAnimatorResetRandom))
        activated.Register(&ParticleAnimatorResetRandom);
}
void CleanupParticleAnimatorClass() { GetCallbackRegistry().afterSceneActivation.Unregister(&ParticleAnimatorResetRandom); }
} // namespace

QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(ParticleAnimator, kParticleAnimatorClassID)

void RegisterParticleAnimatorType()
{
    RegisterCatalogueClass(kParticleAnimatorClassID, &ParticleAnimator::CreateInstance, int32_t(sizeof(ParticleAnimator)),
        ClassCallbacks{&InitializeParticleAnimatorClass, nullptr, &CleanupParticleAnimatorClass});
}

ParticleAnimator::ParticleAnimator(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode)
{
    const uint8_t alphas[5] = {10, 180, 255, 180, 10};
    for (int i = 0; i < 5; ++i)
        m_ColorAnimation[i] = ColorRGBA32(255, 255, 255, alphas[i]);
}

template<class TransferFunction>
void ParticleAnimator::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        // The spaces and the question mark belong to the stored field name, so a tidier spelling
        // would no longer match existing data.
        transfer.Transfer(doesAnimateColor, "Does Animate Color?");
        transfer.Align();
        // The keys are stored as five separately named fields, not as an array; the brackets are
        // simply part of each name.
        const char* keyNames[5] = {"colorAnimation[0]", "colorAnimation[1]", "colorAnimation[2]", "colorAnimation[3]",
            "colorAnimation[4]"};
        for (int i = 0; i < 5; ++i)
        {
            AnimatorColorKeyField key{m_ColorAnimation[i]};
            transfer.Transfer(key, keyNames[i]);
        }
        TransferWithNodeFlag(transfer, worldRotationAxis, "worldRotationAxis", kAnimatorAxisNodeFlag);
        TransferWithNodeFlag(transfer, localRotationAxis, "localRotationAxis", kAnimatorAxisNodeFlag);
        transfer.Transfer(sizeGrow, "sizeGrow");
        TransferWithNodeFlag(transfer, rndForce, "rndForce", kAnimatorAxisNodeFlag);
        TransferWithNodeFlag(transfer, force, "force", kAnimatorAxisNodeFlag);
        transfer.Transfer(damping, "damping");
    }
    // Every kind clamps, the reference remap included; NaN becomes 0.
    damping = !(damping > 0.0f) ? 0.0f : std::min(damping, 1.0f);
    // The stored fields are split into two blocks only so that the clamp between them also runs
    // for the reference remap.
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        transfer.Transfer(stopSimulation, "stopSimulation", kTransferMetaHidden);
        bool autodestruct = m_AutodestructState != 0;
        transfer.Transfer(autodestruct, "autodestruct");
        // Reading true over state 2 keeps 2, so a reload does not forget that particles were seen;
        // over state 0 it gives 1. Reading false switches it off from any state.
        if constexpr (TransferFunction::kIsReading)
            m_AutodestructState = !autodestruct ? 0 : std::max(m_AutodestructState, 1);
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(ParticleAnimator)

bool ParticleAnimator::WillAutodestruct(const LegacyParticleUpdateData& data) const
{
    return LegacyAnimatorShouldAutodestruct(m_AutodestructState, IsWorldPlaying(), data.hasEverEmitted, data.emitNow);
}

void ParticleAnimator::UpdateAnimator(dynamic_array<LegacyParticle>& particles, LegacyParticleUpdateData& data,
    float deltaTime)
{
    if (particles.empty())
    {
        // The emitter goes on to look up the collider and renderer on this GameObject after the
        // call returns, so the destruction is queued rather than done on the spot.
        if (WillAutodestruct(data))
            DestroyObjectDelayed(GetGameObjectPtr(), kAutodestructDelay);
        return;
    }
    // Placed ahead of the stopSimulation test so that a halted animator still records that
    // particles existed.
    if (m_AutodestructState == 1)
        m_AutodestructState = 2;
    if (stopSimulation)
        return;

    LegacyAnimationSettings settings;
    const GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    // The two axes are summed in the simulation's space: world simulation turns the local axis
    // into world directions, local simulation turns the world axis into the emitter's. Without a
    // transform they are added as they stand.
    if (data.useWorldSpace)
        settings.rotationAxis =
            worldRotationAxis + (transform != nullptr ? transform->TransformDirection(localRotationAxis) : localRotationAxis);
    else
        settings.rotationAxis =
            (transform != nullptr ? transform->InverseTransformDirection(worldRotationAxis) : worldRotationAxis) +
            localRotationAxis;
    settings.rndForce = rndForce;
    settings.force = force;
    settings.damping = damping;
    settings.sizeGrow = sizeGrow;
    for (int i = 0; i < 5; ++i)
        settings.colorKeys[i] = m_ColorAnimation[i];
    settings.animateColor = doesAnimateColor;
    AnimateLegacyParticles(particles, settings, deltaTime, GetLegacyAnimatorRandom(), data.bounds);
    // Replaces the ungrown maximum that the emitter wrote earlier in the frame. The early returns
    // above leave that value standing, so an empty or halted animator reports the plain start
    // size.
    data.maxGrownSize = LegacyMaxGrownSize(data.maxStartSize, sizeGrow, data.maxEnergy);
}

void ParticleAnimator::GetColorAnimation(ColorRGBAf colors[5]) const
{
    for (int i = 0; i < 5; ++i)
    {
        const ColorRGBA32& key = m_ColorAnimation[i];
        // A byte read here and passed back to SetColorAnimation returns to the same byte, since
        // the setter rounds to nearest.
        colors[i] = ColorRGBAf(key.r / 255.0f, key.g / 255.0f, key.b / 255.0f, key.a / 255.0f);
    }
}

void ParticleAnimator::SetColorAnimation(const ColorRGBAf colors[5])
{
    for (int i = 0; i < 5; ++i)
        m_ColorAnimation[i] = ColorRGBA32(AnimatorColorByte(colors[i].r), AnimatorColorByte(colors[i].g),
            AnimatorColorByte(colors[i].b), AnimatorColorByte(colors[i].a));
}
