/*
 * Keeps a cloth component's stored settings in step with the simulated kit cloth, and decides when
 * that kit cloth exists, sleeps and sits in the shared scene. Loading runs CheckConsistency-style
 * repair on the fields, then ApplyLoadedState sends them through the ordinary setters, so clamping
 * lives in one place. A setter stores first and forwards only when m_KitCloth is set, which makes
 * it usable before anything is built. Values with no kit call here, the two accelerations and the
 * world velocity scale, raise m_WakeRequest instead. Teardown goes through ReleaseKitCloth, which
 * takes the cloth out of its scene before releasing it.
 */
#include "Runtime/Physics/Cloth/Cloth.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Physics/Cloth/ClothScene.h"
#include "Runtime/Physics/Cloth/ClothTransfer.h"
#include "Runtime/Physics/Kit/KitCloth.h"
#include "Runtime/Physics/Kit/KitClothFabric.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/Vector3Transfer.h"
#include "Runtime/Serialization/FlaggedNodeTransfer.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(Cloth, 183)

namespace
{
constexpr uint32_t kClothVectorNodeFlag = 0x200000;
constexpr uint32_t kClothSolverFrequencyFlag = 0x800000;
// Weight of each triangle corner in a virtual particle; three equal thirds add up to one, which
// puts the particle at the centroid.
constexpr float kVirtualParticleWeight = 0.33333334f;

// The settings' defaults, which Reset restores and a stored value that is not finite falls back to.
constexpr float kDefaultStretchingStiffness = 1.0f;
constexpr float kDefaultBendingStiffness = 0.0f;
constexpr float kDefaultDamping = 0.0f;
constexpr float kDefaultWorldVelocityScale = 0.5f;
constexpr float kDefaultWorldAccelerationScale = 1.0f;
constexpr float kDefaultFriction = 0.5f;
constexpr float kDefaultCollisionMassScale = 0.0f;
constexpr float kDefaultSolverFrequency = 120.0f;
constexpr float kDefaultSleepThreshold = 0.1f;

// A value that is not finite (from a file or a script) would reach the kit as NaN: the setting
// keeps what it holds instead.
float FiniteOr(float value, float current)
{
    return std::isfinite(value) ? value : current;
}

bool IsFiniteVector(const Vector3f& value)
{
    return std::isfinite(value.x) && std::isfinite(value.y) && std::isfinite(value.z);
}

void MakeFinite(float& value, float fallback)
{
    if (!std::isfinite(value))
        value = fallback;
}

float ClothClamp01(float value, float current)
{
    return std::clamp(FiniteOr(value, current), 0.0f, 1.0f);
}
} // namespace

Cloth::Cloth(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_Coefficients(label), m_CapsuleColliders(label), m_SphereColliders(label),
      m_VertexRemap(kMemVertexData), m_TriangleIndices(kMemVertexData), m_ParticlePositions(kMemVertexData),
      m_ParticleNormals(kMemVertexData), m_SphereList(kMemDynamicArray), m_LateUpdateNode(this)
{
}

// ReleaseBeforeDestroy normally has released the kit cloth by now; the null test in
// ReleaseKitCloth makes this second call do nothing.
Cloth::~Cloth()
{
    ReleaseKitCloth();
}

// Only the fields change here. An existing kit cloth keeps its old values until ApplySettings
// runs.
void Cloth::Reset()
{
    Super::Reset();
    m_StretchingStiffness = kDefaultStretchingStiffness;
    m_BendingStiffness = kDefaultBendingStiffness;
    m_UseTethers = true;
    m_UseGravity = true;
    m_Damping = kDefaultDamping;
    m_ExternalAcceleration = Vector3f();
    m_RandomAcceleration = Vector3f();
    m_WorldVelocityScale = kDefaultWorldVelocityScale;
    m_WorldAccelerationScale = kDefaultWorldAccelerationScale;
    m_Friction = kDefaultFriction;
    m_CollisionMassScale = kDefaultCollisionMassScale;
    m_UseContinuousCollision = true;
    m_UseVirtualParticles = true;
    m_SolverFrequency = kDefaultSolverFrequency;
    m_SleepThreshold = kDefaultSleepThreshold;
}

// Repairs only values that are not finite; ranges are left to the setters. A stored damping of 3
// passes through unchanged and becomes 1 when ApplySettings sends it through SetDamping.
void Cloth::CheckConsistency()
{
    Super::CheckConsistency();
    MakeFinite(m_StretchingStiffness, kDefaultStretchingStiffness);
    MakeFinite(m_BendingStiffness, kDefaultBendingStiffness);
    MakeFinite(m_Damping, kDefaultDamping);
    MakeFinite(m_WorldVelocityScale, kDefaultWorldVelocityScale);
    MakeFinite(m_WorldAccelerationScale, kDefaultWorldAccelerationScale);
    MakeFinite(m_Friction, kDefaultFriction);
    MakeFinite(m_CollisionMassScale, kDefaultCollisionMassScale);
    MakeFinite(m_SolverFrequency, kDefaultSolverFrequency);
    MakeFinite(m_SleepThreshold, kDefaultSleepThreshold);
    // One bad component clears the whole vector, so no half-valid direction survives.
    if (!IsFiniteVector(m_ExternalAcceleration))
        m_ExternalAcceleration = Vector3f();
    if (!IsFiniteVector(m_RandomAcceleration))
        m_RandomAcceleration = Vector3f();
}

// The order of the calls, the names and the alignments together form the stored layout, so moving
// one changes how existing data is read.
template<class TransferFunction>
void Cloth::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // A reference remap has business only with object references. The settings and coefficients
    // hold none, so that pass goes straight to the two collider lists.
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        transfer.Transfer(m_StretchingStiffness, "m_StretchingStiffness");
        transfer.Transfer(m_BendingStiffness, "m_BendingStiffness");
        transfer.Transfer(m_UseTethers, "m_UseTethers");
        transfer.Transfer(m_UseGravity, "m_UseGravity");
        // The two bools before this leave the position off a boundary for the float that follows.
        transfer.Align();
        transfer.Transfer(m_Damping, "m_Damping");
        TransferWithNodeFlag(transfer, m_ExternalAcceleration, "m_ExternalAcceleration", kClothVectorNodeFlag);
        TransferWithNodeFlag(transfer, m_RandomAcceleration, "m_RandomAcceleration", kClothVectorNodeFlag);
        transfer.Transfer(m_WorldVelocityScale, "m_WorldVelocityScale");
        transfer.Transfer(m_WorldAccelerationScale, "m_WorldAccelerationScale");
        transfer.Transfer(m_Friction, "m_Friction");
        transfer.Transfer(m_CollisionMassScale, "m_CollisionMassScale");
        transfer.Transfer(m_UseContinuousCollision, "m_UseContinuousCollision");
        transfer.Transfer(m_UseVirtualParticles, "m_UseVirtualParticles");
        transfer.Align();
        transfer.Transfer(m_SolverFrequency, "m_SolverFrequency", kClothSolverFrequencyFlag);
        transfer.Transfer(m_SleepThreshold, "m_SleepThreshold");
        transfer.Transfer(m_Coefficients, "m_Coefficients", 1);
        transfer.Align();
    }
    transfer.Transfer(m_CapsuleColliders, "m_CapsuleColliders");
    transfer.Align();
    transfer.Transfer(m_SphereColliders, "m_SphereColliders");
    transfer.Align();
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(Cloth)

void Cloth::SetStretchingStiffness(float value)
{
    m_StretchingStiffness = ClothClamp01(value, m_StretchingStiffness);
    if (m_KitCloth != nullptr)
    {
        // The kit keeps stretch stiffness per direction; both take the same value, while bending
        // goes through the same call under its own kind in SetBendingStiffness.
        m_KitCloth->SetStretchStiffness(kKitClothVertical, m_StretchingStiffness);
        m_KitCloth->SetStretchStiffness(kKitClothHorizontal, m_StretchingStiffness);
    }
}

void Cloth::SetBendingStiffness(float value)
{
    m_BendingStiffness = ClothClamp01(value, m_BendingStiffness);
    if (m_KitCloth != nullptr)
        m_KitCloth->SetStretchStiffness(kKitClothBending, m_BendingStiffness);
}

void Cloth::SetDamping(float value)
{
    m_Damping = ClothClamp01(value, m_Damping);
    if (m_KitCloth != nullptr)
        m_KitCloth->SetDamping(m_Damping);
}

void Cloth::SetFriction(float value)
{
    m_Friction = ClothClamp01(value, m_Friction);
    if (m_KitCloth != nullptr)
        m_KitCloth->SetFriction(m_Friction);
}

void Cloth::SetCollisionMassScale(float value)
{
    m_CollisionMassScale = std::max(FiniteOr(value, m_CollisionMassScale), 0.0f);
    if (m_KitCloth != nullptr)
        m_KitCloth->SetCollisionMassScale(m_CollisionMassScale);
}

void Cloth::SetSolverFrequency(float value)
{
    m_SolverFrequency = std::max(FiniteOr(value, m_SolverFrequency), 1.0f);
    if (m_KitCloth != nullptr)
        m_KitCloth->SetSolverFrequency(m_SolverFrequency);
}

void Cloth::SetSleepThreshold(float value)
{
    m_SleepThreshold = std::max(FiniteOr(value, m_SleepThreshold), 0.0f);
    if (m_KitCloth != nullptr)
        m_KitCloth->SetSleepLinearVelocity(m_SleepThreshold);
}

void Cloth::SetUseTethers(bool value)
{
    m_UseTethers = value;
    ApplyTethers();
}

// Called both when the setting changes and from ApplySettings. m_UseTethers keeps the user's wish
// even when the stiffness sent is 0, and m_HasFixedParticles must be settled before the call for
// the wish to take effect.
void Cloth::ApplyTethers()
{
    // Tethers hold particles to the fixed ones: without any there is nothing to hold them to.
    if (m_KitCloth != nullptr)
        m_KitCloth->SetTetherConfig(m_UseTethers && m_HasFixedParticles ? 1.0f : 0.0f, 1.0f);
}

void Cloth::SetUseGravity(bool value)
{
    m_UseGravity = value;
    if (m_KitCloth != nullptr)
        m_KitCloth->SetUseGravity(value);
}

void Cloth::SetUseContinuousCollision(bool value)
{
    m_UseContinuousCollision = value;
    if (m_KitCloth != nullptr)
        m_KitCloth->SetSweptContact(value);
}

void Cloth::SetWorldAccelerationScale(float value)
{
    // No range is applied here, only the finite test; one setting drives both the linear and the
    // angular inertia.
    m_WorldAccelerationScale = FiniteOr(value, m_WorldAccelerationScale);
    if (m_KitCloth != nullptr)
    {
        m_KitCloth->SetLinearInertiaScale(m_WorldAccelerationScale);
        m_KitCloth->SetAngularInertiaScale(m_WorldAccelerationScale);
    }
}

void Cloth::SetUseVirtualParticles(bool value)
{
    m_UseVirtualParticles = value;
    if (m_KitCloth == nullptr)
        return;
    const Vector3f weights(kVirtualParticleWeight, kVirtualParticleWeight, kVirtualParticleWeight);
    if (!value)
    {
        // A null list with a count of 0 removes the virtual particles the kit cloth had.
        m_KitCloth->SetVirtualParticles(nullptr, 0, &weights, 1);
        return;
    }
    // One virtual particle at every triangle's centroid.
    dynamic_array<uint32_t> list(kMemTempAlloc);
    const size_t triangles = m_TriangleIndices.size() / 3;
    // Four entries per triangle: three particle indices, then an index into the weight table.
    // Triangles (0,1,2) and (2,1,3) give 0,1,2,0,2,1,3,0 with a count of 2.
    list.reserve(triangles * 4);
    for (size_t t = 0; t < triangles; ++t)
    {
        for (size_t corner = 0; corner < 3; ++corner)
            list.push_back(m_TriangleIndices[t * 3 + corner]);
        // The weight table has a single row, so its index is 0 for every triangle.
        list.push_back(0);
    }
    // The count is in virtual particles, not in list entries.
    m_KitCloth->SetVirtualParticles(list.data(), static_cast<uint32_t>(triangles), &weights, 1);
}

void Cloth::SetExternalAcceleration(const Vector3f& value)
{
    // Rejected before the comparison below: a NaN differs from everything, itself included, and
    // would ask for a wake-up on every call.
    if (!IsFiniteVector(value))
        return;
    // Compared before the store, so setting the same value again leaves a resting cloth asleep.
    if (value != m_ExternalAcceleration)
        m_WakeRequest = true;
    m_ExternalAcceleration = value;
}

void Cloth::SetRandomAcceleration(const Vector3f& value)
{
    if (!IsFiniteVector(value))
        return;
    if (value != m_RandomAcceleration)
        m_WakeRequest = true;
    m_RandomAcceleration = value;
}

void Cloth::SetWorldVelocityScale(float value)
{
    if (!std::isfinite(value))
        return;
    if (value != m_WorldVelocityScale)
        m_WakeRequest = true;
    m_WorldVelocityScale = value;
}

// Each field is passed to its own setter, which clamps what was loaded and forwards it. Without a
// kit cloth only the clamping remains, so this is valid before Create.
void Cloth::ApplySettings()
{
    SetBendingStiffness(m_BendingStiffness);
    SetStretchingStiffness(m_StretchingStiffness);
    ApplyTethers();
    SetUseGravity(m_UseGravity);
    SetDamping(m_Damping);
    SetWorldAccelerationScale(m_WorldAccelerationScale);
    SetFriction(m_Friction);
    SetCollisionMassScale(m_CollisionMassScale);
    SetUseContinuousCollision(m_UseContinuousCollision);
    SetUseVirtualParticles(m_UseVirtualParticles);
    SetSolverFrequency(m_SolverFrequency);
    SetSleepThreshold(m_SleepThreshold);
}

// The count changes even without a kit cloth, so requests made before one is built are remembered.
// From 0, adding a request puts an awake cloth to sleep and sets m_PutToSleep; removing it returns
// the count to 0 and wakes the cloth if it is in the scene.
void Cloth::RequestSleep(bool add)
{
    m_SleepRequests += add ? 1 : -1;
    if (m_KitCloth == nullptr)
        return;
    if (m_SleepRequests != 0 && !m_KitCloth->IsSleeping())
    {
        m_PutToSleep = true;
        m_KitCloth->PutToSleep();
        return;
    }
    // A cloth that fell asleep by itself has this flag clear and is not woken here.
    if (m_PutToSleep)
    {
        m_PutToSleep = false;
        // The flag is cleared either way, but a cloth outside the scene gets no wake-up call.
        if (m_Scene != nullptr && m_Scene->Contains(*m_KitCloth))
            m_KitCloth->WakeUp();
    }
}

void Cloth::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    // Comes before the branch below so that Create finds settings already in range.
    ApplySettings();
    const GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && gameObject->IsActiveInHierarchy() && GetEnabled())
    {
        // The existing kit cloth is kept; the wake-up waits for the late update.
        if (m_KitCloth != nullptr)
            m_WakeRequest = true;
        else
            Create();
    }
    else
    {
        // Without an active, enabled owner nothing simulates, so the counts go back to zero along
        // with the kit cloth they described.
        ReleaseKitCloth();
        DetachFromRenderer();
        m_ParticleCount = 0;
        m_MeshVertexCount = 0;
    }
    // Loading starts the count afresh. A disabled cloth has no kit cloth at this point, so the
    // request just makes the count 1, which a later SetEnabled(true) takes back to 0.
    m_SleepRequests = 0;
    if (!GetEnabled())
        RequestSleep(true);
}

void Cloth::SetEnabled(bool value)
{
    // Besides saving work, this keeps the sleep requests paired: a repeated disable would
    // otherwise add a second request that one enable could not undo.
    if (GetEnabled() == value)
        return;
    Super::SetEnabled(value);
    // Disabling asks for sleep while the cloth is still in the scene, before its removal below.
    // Enabling withdraws the request while it is still outside, so bringing it back is left to
    // Create.
    RequestSleep(!value);
    if (value)
    {
        // The fade starts from the fully skinned shape, and the teleport request keeps movement
        // made while disabled from counting as motion.
        m_FadeCurrent = 0.0f;
        m_FadeTarget = 1.0f;
        m_FadeTime = 0.1f;
        m_Teleport = true;
        Create();
    }
    else if (m_Scene != nullptr && m_KitCloth != nullptr)
        m_Scene->RemoveCloth(*m_KitCloth);
}

// Fading out moves only the target: the component stays enabled. Fading in on an enabled cloth
// continues from the current fade value.
void Cloth::SetEnabledFading(bool enabled, float time)
{
    if (enabled)
    {
        if (!GetEnabled())
            SetEnabled(true);
        m_FadeTarget = 1.0f;
    }
    else
        m_FadeTarget = 0.0f;
    // Stored last because SetEnabled writes its own 0.1 seconds, which would otherwise replace the
    // caller's time.
    m_FadeTime = time;
}

void Cloth::AddToManager()
{
    if (BehaviourManager* manager = GetLateUpdateBehaviourManager())
        manager->AddBehaviour(m_LateUpdateNode, -1);
    m_Teleport = true;
}

void Cloth::RemoveFromManager()
{
    if (BehaviourManager* manager = GetLateUpdateBehaviourManager())
        manager->RemoveBehaviour(m_LateUpdateNode);
}

void Cloth::ReleaseBeforeDestroy()
{
    // The renderer is found by the ID it had when it took the cloth: a cloth destroyed on its own
    // may already be off its GameObject, and one destroyed with it may outlive its renderer.
    if (SkinnedMeshRenderer* renderer =
            static_cast<SkinnedMeshRenderer*>(ResolveReferenceOfClass(m_AttachedRenderer, SkinnedMeshRenderer::GetClassTypeRecord())))
        if (renderer->GetCloth() == this)
            renderer->SetCloth(nullptr);
    // The pointer test above spares a renderer that has since taken another cloth. The ID is
    // cleared so that a later lookup finds nothing.
    m_AttachedRenderer = 0;
    ReleaseKitCloth();
    Super::ReleaseBeforeDestroy();
}

// The array must hold at least m_Coefficients.size() records, since that size sets how much is
// read; null leaves the coefficients alone. Call ResizeCoefficients first to change the count.
void Cloth::SetCoefficients(const ClothConstrainCoefficients* coefficients)
{
    if (coefficients != nullptr)
        std::copy(coefficients, coefficients + m_Coefficients.size(), m_Coefficients.begin());
}

void Cloth::ResizeCoefficients(size_t count)
{
    m_Coefficients.resize_initialized(count, ClothConstrainCoefficients());
}

void Cloth::SetSphereColliders(const ClothSphereColliderPair* pairs, size_t count)
{
    // The new entries need no initial value because the copy overwrites them all. The source must
    // not point into this list, whose storage may move on resizing.
    m_SphereColliders.resize_uninitialized(count);
    if (count > 0)
        std::copy(pairs, pairs + count, m_SphereColliders.begin());
    SetUpColliders();
}

void Cloth::SetCapsuleColliders(const int32_t* colliders, size_t count)
{
    m_CapsuleColliders.resize_uninitialized(count);
    for (size_t i = 0; i < count; ++i)
        m_CapsuleColliders[i].collider = colliders[i];
    SetUpColliders();
}

// Safe to repeat. The order matters: the scene lets go of the cloth first, so it never refers to
// one already released.
void Cloth::ReleaseKitCloth()
{
    if (m_KitCloth == nullptr)
        return;
    if (m_Scene != nullptr)
    {
        m_Scene->RemoveCloth(*m_KitCloth);
        // The scene goes with its last cloth; the next one takes the gravity of its day.
        if (m_Scene->GetNbCloths() == 0 && m_Scene == GetClothScene())
            ReleaseClothScene();
        // Cleared even when the scene lives on for other cloths, because this component no longer
        // belongs to it.
        m_Scene = nullptr;
    }
    m_KitCloth->Release();
    m_KitCloth = nullptr;
}

// Looks for the renderer on the current GameObject, unlike ReleaseBeforeDestroy, which goes by the
// recorded ID. A renderer holding a different cloth is left as it is.
void Cloth::DetachFromRenderer()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    if (SkinnedMeshRenderer* renderer =
            static_cast<SkinnedMeshRenderer*>(FindComponentOfType(*gameObject, *SkinnedMeshRenderer::GetClassTypeRecord())))
        if (renderer->GetCloth() == this)
            renderer->SetCloth(nullptr);
}
