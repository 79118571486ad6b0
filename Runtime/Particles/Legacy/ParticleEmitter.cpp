/*
 * Runs particle emitters each frame and holds what the concrete emitter kinds share. Registered
 * emitters sit in a circular linked list, which UpdateAllParticleEmitters walks; an emitter's
 * update refreshes the shared update data, emits, and then passes the particles to the animator,
 * the collider and the renderer in that order. EmitParticles appends zeroed particles, works out
 * the common velocity and leaves the starting values to InitNewParticles. The current and previous
 * emitter positions feed that velocity and the motion given to the spawn code, so they must be
 * refreshed or reset before spawning.
 */
#include "Runtime/Particles/Legacy/ParticleEmitter.h"

#include <algorithm>
#include <type_traits>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Particles/Legacy/LegacyParticleRandom.h"
#include "Runtime/Particles/Legacy/LegacyScriptParticles.h"
#include "Runtime/Particles/Legacy/LegacyTimedEmission.h"
#include "Runtime/Particles/Legacy/ParticleAnimator.h"
#include "Runtime/Particles/Legacy/ParticleRenderer.h"
#include "Runtime/Particles/Legacy/WorldParticleCollider.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Serialization/FieldTypes/Vector3Transfer.h"

namespace
{
constexpr PersistentTypeID kParticleEmitterClassID = 88;
constexpr float kEmitterSmallestFrame = 0.0001f;
constexpr float kEmitterLongestLife = 1e20f;
// Stored version 1 kept the share of the emitter's motion 40 times larger.
constexpr float kVersion1VelocityScaleDivisor = 40.0f;
constexpr float kEmitterDegreesToRadians = 2.0f * 3.1415927f / 360.0f;

// The list head links to itself when empty; the exit handler below clears it.
LegacyEmitterListNode s_EmitterListHead = {&s_EmitterListHead, &s_EmitterListHead, nullptr};

struct EmitterListTeardown
{
    // Null links make both the empty test and the update at the end treat the list as having
    // nothing to visit.
    ~EmitterListTeardown()
    {
        s_EmitterListHead.next = nullptr;
        s_EmitterListHead.prev = nullptr;
    }
};
EmitterListTeardown s_EmitterListTeardown;

// A frame of 0.02 s gives 50. Frames of 0.00001 s or less, and NaN, give 1 so that the emitter's
// motion is not multiplied by a huge or infinite factor.
float EmitterInvDeltaTime(float deltaTime) { return deltaTime > 0.00001f ? 1.0f / deltaTime : 1.0f; }

// Negative and NaN lives become 0 and an infinite one becomes 1e20, so the size estimate made from
// this value starts from a finite life.
float ClampLife(float energy) { return energy > 0.0f ? std::min(energy, kEmitterLongestLife) : 0.0f; }

void ReseedEmissionRandomOnSceneActivation() { ReseedLegacyEmissionRandom(); }
void InitializeParticleEmitterClass()
{
    CallbackArray<>& activated = GetCallbackRegistry().afterSceneActivation;
    if (!activated.Contains(&ReseedEmissionRandomOnSceneActivation))
        activated.Register(&ReseedEmissionRandomOnSceneActivation);
}
void CleanupParticleEmitterClass()
{
    GetCallbackRegistry().afterSceneActivation.Unregister(&ReseedEmissionRandomOnSceneActivation);
}
} // namespace

QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(ParticleEmitter, kParticleEmitterClassID)

void RegisterParticleEmitterType()
{
    RegisterCatalogueClass(kParticleEmitterClassID, &CreateNoObjectInstance, int32_t(sizeof(ParticleEmitter)),
        ClassCallbacks{&InitializeParticleEmitterClass, nullptr, &CleanupParticleEmitterClass});
}

ParticleEmitter::ParticleEmitter(MemLabelIdentifier label, ObjectCreationMode mode)
    : Component(label, mode), m_Particles(kMemParticles)
{
    // The list links nodes, not emitters; this pointer is how the update walk gets back to the
    // emitter.
    m_RegistryNode.owner = this;
}

ParticleEmitter::~ParticleEmitter()
{
    // A node left linked would have its neighbours pointing into freed memory.
    SetRegistered(false);
}

bool ParticleEmitter::IsActiveInHierarchy() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActiveInHierarchy();
}

Vector3f ParticleEmitter::CurrentEmitterPosition() const
{
    // In local simulation the emitter is the origin of its own space, so it sits at zero however
    // the GameObject moves.
    if (!m_UseWorldSpace)
        return Vector3f();
    const GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    return transform != nullptr ? transform->GetPosition() : Vector3f();
}

void ParticleEmitter::SetRegistered(bool on)
{
    // Both branches test the present state, so repeated calls with the same value change nothing
    // and callers need not check first.
    if (on && !IsRegistered())
    {
        // A new node goes directly behind the head: registering A and then B gives head, B, A, and
        // the backward walk visits A first.
        m_RegistryNode.prev = &s_EmitterListHead;
        m_RegistryNode.next = s_EmitterListHead.next;
        s_EmitterListHead.next->prev = &m_RegistryNode;
        s_EmitterListHead.next = &m_RegistryNode;
    }
    else if (!on && IsRegistered())
    {
        m_RegistryNode.prev->next = m_RegistryNode.next;
        m_RegistryNode.next->prev = m_RegistryNode.prev;
        m_RegistryNode.next = nullptr;
        m_RegistryNode.prev = nullptr;
    }
}

void ParticleEmitter::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    // Starting with both positions equal keeps the first frame from reading the move to the loaded
    // place as emitter motion.
    if (IsActiveInHierarchy())
        ResetEmitterPosition();
    // A burst fires only into an empty array, so particles left from before would hold the next
    // one back.
    if (m_OneShot)
        m_Particles.clear();
    SetRegistered(IsActiveInHierarchy());
}

void ParticleEmitter::Deactivate(int32_t deactivationMode)
{
    Super::Deactivate(deactivationMode);
    // Clearing this makes the autodestruct decision depend on emission after the next activation,
    // not on what happened before it. The particle array itself is kept.
    m_UpdateData.hasEverEmitted = false;
    SetRegistered(false);
}

void ParticleEmitter::ResetEmitterPosition()
{
    // Equal positions mean zero emitter motion, which removes its share of the spawn velocity.
    m_EmitterPosition = CurrentEmitterPosition();
    m_PreviousEmitterPosition = m_EmitterPosition;
}

void ParticleEmitter::SetEmit(bool emit)
{
    if (emit == m_Emit)
        return;
    m_Emit = emit;
    SetRegistered(IsActiveInHierarchy());
    // Positions are not followed while emission is off. Without the reset, 10 units moved in the
    // meantime would count as one frame's motion, which is 500 units per second at 0.02 s.
    if (emit)
        ResetEmitterPosition();
}

void ParticleEmitter::ClearParticles()
{
    m_Particles.clear();
    SetRegistered(IsActiveInHierarchy());
}

void ParticleEmitter::UpdateParticleSystem(float deltaTime)
{
    // The activity test also proves that a GameObject exists, which the dereference further down
    // relies on.
    if (!IsActiveInHierarchy() || !m_Enabled)
        return;
    // Refilled every update, before anything reads it, so changed settings take effect in the same
    // frame. The grown size starts as the plain maximum and the animator may raise it.
    m_UpdateData.maxStartSize = m_Spawn.maxSize;
    m_UpdateData.maxGrownSize = m_Spawn.maxSize;
    m_UpdateData.maxEnergy = ClampLife(m_Spawn.maxEnergy);
    m_UpdateData.useWorldSpace = m_UseWorldSpace;
    // Set here but not cleared when emission stops; Deactivate clears it. The autodestruct test is
    // given both this history and the present emitNow.
    if (m_Emit)
        m_UpdateData.hasEverEmitted = true;
    m_UpdateData.emitNow = m_Emit;
    GameObject& gameObject = *GetGameObjectPtr();
    auto* animator = static_cast<ParticleAnimator*>(FindComponentOfType(gameObject, *ParticleAnimator::GetClassTypeRecord()));
    // A one-shot emitter whose particles have run out would fire again right here, and the array
    // would not be empty when the animator looks. Holding the burst back lets the animator see the
    // empty array and queue the destruction.
    if (m_Emit && !(animator != nullptr && m_OneShot && m_Particles.empty() && animator->WillAutodestruct(m_UpdateData)))
        TimedEmit(deltaTime);
    // New particles are animated in the frame they appear. The collider then works on the moved
    // positions, and the renderer comes last so that it follows both.
    if (animator != nullptr)
        animator->UpdateAnimator(m_Particles, m_UpdateData, deltaTime);
    auto* collider = static_cast<WorldParticleCollider*>(
        FindComponentOfType(gameObject, *WorldParticleCollider::GetClassTypeRecord()));
    if (collider != nullptr)
        collider->UpdateParticleCollider(m_Particles, m_UpdateData, deltaTime);
    auto* renderer = static_cast<ParticleRenderer*>(FindComponentOfType(gameObject, *ParticleRenderer::GetClassTypeRecord()));
    if (renderer != nullptr)
        renderer->UpdateParticleRenderer();
}

void ParticleEmitter::TimedEmit(float deltaTime)
{
    LegacyEmissionSettings settings;
    settings.minEmission = m_MinEmission;
    settings.maxEmission = m_MaxEmission;
    settings.maxEnergy = m_Spawn.maxEnergy;
    settings.oneShot = m_OneShot;
    const LegacyTimedEmission plan = PlanLegacyTimedEmission(settings, deltaTime, m_Particles.size(),
        m_Particles.capacity(), GetLegacyEmissionRandom(), m_EmissionFraction);
    // The planned count already assumes this capacity, so the growth has to come before the
    // particles are appended.
    if (static_cast<size_t>(plan.reserve) > m_Particles.capacity())
        m_Particles.reserve(static_cast<size_t>(plan.reserve));

    // The pair moves on even in frames that emit nothing; otherwise a later emission would divide
    // several frames of movement by a single frame's time.
    if (m_UseWorldSpace)
    {
        m_PreviousEmitterPosition = m_EmitterPosition;
        m_EmitterPosition = CurrentEmitterPosition();
    }
    else
    {
        m_PreviousEmitterPosition = Vector3f();
        m_EmitterPosition = Vector3f();
    }
    if (plan.toEmit > 0)
        EmitParticles(plan.toEmit, EmitterInvDeltaTime(deltaTime));
}

void ParticleEmitter::EmitParticles(int count, float invDeltaTime)
{
    if (count <= 0)
        return;
    // Until the first emission the stored positions may predate the emitter being put in place, so
    // they are brought up to date once.
    if (m_FirstEmission)
    {
        ResetEmitterPosition();
        m_FirstEmission = false;
    }
    const size_t old = m_Particles.size();
    // The total is limited to the particle cap, so a large request is cut short rather than
    // refused; at the cap nothing is added.
    const size_t wanted = std::min(old + static_cast<size_t>(count), static_cast<size_t>(kMaxLegacyParticleCount));
    if (wanted <= old)
        return;
    // The zero fill matters: a spawn routine that returns early leaves particles without energy
    // instead of uninitialised memory. Entries before the old size are existing particles and must
    // not be touched by InitNewParticles.
    m_Particles.resize_initialized(wanted, LegacyParticle{});

    Vector3f velocity;
    Matrix3x3f rotation(1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    const GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (m_UseWorldSpace)
    {
        m_EmitterPosition = CurrentEmitterPosition();
        if (transform != nullptr)
            rotation = QuaternionToMatrix(transform->GetRotation());
        // The last term hands on part of the emitter's own movement: 0.2 units in a 0.02 s frame
        // is 10 units per second, and a scale of 0.05 adds 0.5.
        velocity = rotation.MultiplyVector3(m_LocalVelocity) + m_WorldVelocity +
                   (m_EmitterPosition - m_PreviousEmitterPosition) * invDeltaTime * m_EmitterVelocityScale;
    }
    else
    {
        // Here the particles live in the emitter's space, so the world velocity is turned into it,
        // the rotation stays identity and the emitter's movement adds nothing.
        velocity = m_LocalVelocity +
                   (transform != nullptr ? transform->InverseTransformDirection(m_WorldVelocity) : m_WorldVelocity);
    }
    InitNewParticles(m_Particles, velocity, rotation, old);
}

LegacyEmitterMotion ParticleEmitter::MakeMotion(const Vector3f& emitterVelocity, const Matrix3x3f& rotation) const
{
    LegacyEmitterMotion motion;
    motion.previousPosition = m_PreviousEmitterPosition;
    motion.position = m_EmitterPosition;
    motion.velocity = emitterVelocity;
    motion.rotation = rotation;
    const TimeManager* time = GetTimeManagerForReading();
    // This is the time manager's frame length, not the one passed to the update, so script
    // emission gets a value as well; without a manager it is 0.
    motion.deltaTime = time != nullptr ? time->GetDeltaTime() : 0.0f;
    return motion;
}

void ParticleEmitter::EmitOne(const Vector3f& position, const Vector3f& velocity, float size, float energy,
    const ColorRGBA32& color, float rotationDegrees, float angularVelocityDegrees)
{
    // At the cap the request is dropped without a report to the caller.
    if (m_Particles.size() >= static_cast<size_t>(kMaxLegacyParticleCount))
        return;
    LegacyParticle particle{};
    particle.position = position;
    particle.velocity = velocity;
    particle.size = size;
    // Callers give degrees while particles hold radians: 180 becomes about 3.14159.
    particle.rotation = rotationDegrees * kEmitterDegreesToRadians;
    particle.angularVelocity = angularVelocityDegrees * kEmitterDegreesToRadians;
    particle.energy = energy;
    particle.startEnergy = energy;
    particle.color = color;
    m_Particles.push_back(particle);
    // This path bypasses InitNewParticles, which otherwise extends the bounds, so the position is
    // added here.
    m_UpdateData.bounds.Encapsulate(position);
    // The emitter has to be in the list for the new particle to be updated, even if it is not
    // emitting by itself.
    SetRegistered(IsActiveInHierarchy());
}

void ParticleEmitter::EmitFromScript(int count)
{
    if (count <= 0)
        return;
    ResetEmitterPosition();
    // After the reset the positions are equal, and the factor of 0 also cancels the motion term,
    // so a script's burst takes no velocity from the emitter's movement.
    EmitParticles(count, 0.0f);
}

void ParticleEmitter::WriteParticles(const LegacyScriptParticle* source, int count)
{
    WriteLegacyScriptParticles(source, count, m_Particles, m_UpdateData.bounds);
}

bool ParticleEmitter::ReadParticles(LegacyScriptParticle* destination, int first, int count) const
{
    return ReadLegacyScriptParticles(m_Particles, first, count, destination);
}

template<class TransferFunction>
void ParticleEmitter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        transfer.SetVersion(2);
        // The order of the fields from here on is the stored layout, and the alignment after the
        // two flags is part of it.
        transfer.Transfer(m_Enabled, "m_Enabled", 1);
        transfer.Transfer(m_Emit, "m_Emit");
        transfer.Align();
        transfer.Transfer(m_Spawn.minSize, "minSize");
        transfer.Transfer(m_Spawn.maxSize, "maxSize");
        transfer.Transfer(m_Spawn.minEnergy, "minEnergy");
        transfer.Transfer(m_Spawn.maxEnergy, "maxEnergy");
        transfer.Transfer(m_MinEmission, "minEmission");
        transfer.Transfer(m_MaxEmission, "maxEmission");
        transfer.Transfer(m_WorldVelocity, "worldVelocity");
        transfer.Transfer(m_LocalVelocity, "localVelocity");
        transfer.Transfer(m_Spawn.rndVelocity, "rndVelocity");
        transfer.Transfer(m_EmitterVelocityScale, "emitterVelocityScale");
        if constexpr (std::is_same_v<TransferFunction, TypeCheckedReadTransfer>)
        {
            // Only this reader checks for an older version. The division follows the read at once:
            // a version 1 value of 2 becomes 0.05.
            if (!transfer.IsCurrentVersion())
                m_EmitterVelocityScale /= kVersion1VelocityScaleDivisor;
        }
        transfer.Transfer(m_Spawn.tangentVelocity, "tangentVelocity");
        transfer.Transfer(m_Spawn.angularVelocity, "angularVelocity");
        transfer.Transfer(m_Spawn.rndAngularVelocity, "rndAngularVelocity");
        transfer.Transfer(m_Spawn.rndRotation, "rndRotation");
        transfer.Transfer(m_UseWorldSpace, "Simulate in Worldspace?");
        transfer.Transfer(m_OneShot, "m_OneShot");
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(ParticleEmitter)

bool IsParticleEmitterListEmpty()
{
    // A self-linked head is the ordinary empty list; a null one is the state after the exit
    // handler has run.
    return s_EmitterListHead.next == &s_EmitterListHead || s_EmitterListHead.next == nullptr;
}

void UpdateAllParticleEmitters()
{
    const TimeManager* time = GetTimeManagerForReading();
    const float deltaTime = time != nullptr ? time->GetDeltaTime() : 0.0f;
    // The negated comparison turns away NaN as well as frames shorter than 0.0001 s, so a frame of
    // zero length neither emits nor ages particles.
    if (!IsWorldPlaying() || !(deltaTime >= kEmitterSmallestFrame) || s_EmitterListHead.next == nullptr)
        return;
    // Insertion is behind the head, so the oldest emitter is at the tail: walk backwards.
    LegacyEmitterListNode* node = s_EmitterListHead.prev;
    while (node != &s_EmitterListHead)
    {
        // Read before the update, because an emitter that leaves the list during its own update
        // has its links cleared. Despite its name it holds the previous node, as the walk runs
        // backwards.
        LegacyEmitterListNode* next = node->prev;
        node->owner->UpdateParticleSystem(deltaTime);
        node = next;
    }
}
