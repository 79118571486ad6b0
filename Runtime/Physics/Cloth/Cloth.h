#pragma once
// The cloth component (class 183): it simulates the mesh of the SkinnedMeshRenderer on its
// GameObject as a kit cloth. This file holds its settings, their clamps and their push to the kit
// cloth, enabling and disabling with sleep requests and fading (Cloth.cpp), the kit cloth's
// creation from the renderer's welded mesh (ClothCreation.cpp) and its colliders
// (ClothColliders.cpp).
//
// The cloth frame is the root bone's world position and rotation; particles are the mesh's welded
// vertices under the root bone's world scale. Main thread; the cloth job reads the arrays and the
// kit cloth between the two cloth player-loop entries, when nothing else changes them.
#include <cstdint>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"
#include "Runtime/Objects/Behaviours/BehaviourManager.h"

class ClothScene;
class KitCloth;
class Mesh;
class SkinnedMeshRenderer;
class Transform;

/// How far a particle may move from its skinned position, and the radius of the sphere it keeps
/// out of behind it. The largest float leaves it unconstrained.
struct ClothConstrainCoefficients
{
    float maxDistance = 3.4028235e38f;
    float collisionSphereDistance = 3.4028235e38f;

    static const char* GetTypeString() { return "ClothConstrainCoefficients"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

/// Two sphere colliders (instance IDs, 0 = none) the cloth collides with, joined into a capsule
/// when both are there and differ.
struct ClothSphereColliderPair
{
    int32_t first = 0;
    int32_t second = 0;

    static const char* GetTypeString() { return "pair"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

/// A stored capsule-collider reference of the cloth's list.
struct ClothCapsuleColliderReference
{
    int32_t collider = 0;

    static const char* GetTypeString() { return "PPtr<CapsuleCollider>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class Cloth : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(Cloth, Behaviour)

public:
    Cloth(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Cloth() override;

    /// The settings' defaults; the coefficients, the collider lists and the runtime state stay.
    void Reset() override;
    /// Stored settings that are not finite take their defaults.
    void CheckConsistency() override;
    /// Settings applied again; active and enabled: the kit cloth woken or built; otherwise it goes
    /// and the renderer lets go of the cloth. A disabled cloth asks for sleep.
    void ApplyLoadedState(int32_t mode) override;
    /// Disabling takes the kit cloth out of the scene and asks it to sleep; enabling fades it in
    /// over 0.1 s from the skinned shape and re-attaches or builds it.
    void SetEnabled(bool value) override;
    void AddToManager() override;
    void RemoveFromManager() override;
    /// The renderer lets go of the cloth before it goes, and the kit cloth goes with it.
    void ReleaseBeforeDestroy() override;

    /// The Behaviour fields, then the settings in the table's order and the three lists.
    QUELT_DECLARE_OBJECT_TRANSFERS

    float GetStretchingStiffness() const { return m_StretchingStiffness; }
    float GetBendingStiffness() const { return m_BendingStiffness; }
    bool GetUseTethers() const { return m_UseTethers; }
    bool GetUseGravity() const { return m_UseGravity; }
    float GetDamping() const { return m_Damping; }
    const Vector3f& GetExternalAcceleration() const { return m_ExternalAcceleration; }
    const Vector3f& GetRandomAcceleration() const { return m_RandomAcceleration; }
    float GetWorldVelocityScale() const { return m_WorldVelocityScale; }
    float GetWorldAccelerationScale() const { return m_WorldAccelerationScale; }
    float GetFriction() const { return m_Friction; }
    float GetCollisionMassScale() const { return m_CollisionMassScale; }
    bool GetUseContinuousCollision() const { return m_UseContinuousCollision; }
    bool GetUseVirtualParticles() const { return m_UseVirtualParticles; }
    float GetSolverFrequency() const { return m_SolverFrequency; }
    float GetSleepThreshold() const { return m_SleepThreshold; }

    /// Clamped to 0..1 (the frequency to at least 1, the others to at least 0); a kit cloth takes
    /// the value at once. Every setter ignores a value that is not finite.
    void SetStretchingStiffness(float value);
    void SetBendingStiffness(float value);
    void SetDamping(float value);
    void SetFriction(float value);
    void SetCollisionMassScale(float value);
    void SetSolverFrequency(float value);
    void SetSleepThreshold(float value);
    void SetUseTethers(bool value);
    void SetUseGravity(bool value);
    void SetUseContinuousCollision(bool value);
    void SetWorldAccelerationScale(float value);
    void SetUseVirtualParticles(bool value);
    /// A changed value asks the kit cloth to wake at the next late update.
    void SetExternalAcceleration(const Vector3f& value);
    void SetRandomAcceleration(const Vector3f& value);
    void SetWorldVelocityScale(float value);

    /// Enables the cloth when asked to, and fades towards on (1) or off (0) over `time` seconds.
    void SetEnabledFading(bool enabled, float time);
    /// Every setting again, in the kit's order.
    void ApplySettings();
    /// One more (or one fewer) reason to sleep: any reason puts the kit cloth to sleep, none wakes
    /// the one this component put to sleep.
    void RequestSleep(bool add);

    const dynamic_array<ClothConstrainCoefficients>& GetCoefficients() const { return m_Coefficients; }
    /// One record per existing coefficient (the caller checks the count).
    void SetCoefficients(const ClothConstrainCoefficients* coefficients);
    /// Exactly `count` entries: the existing ones kept, new ones unconstrained.
    void ResizeCoefficients(size_t count);

    const dynamic_array<ClothSphereColliderPair>& GetSphereColliders() const { return m_SphereColliders; }
    const dynamic_array<ClothCapsuleColliderReference>& GetCapsuleColliders() const { return m_CapsuleColliders; }
    /// Store the list; with a kit cloth the colliders are set up again at once.
    void SetSphereColliders(const ClothSphereColliderPair* pairs, size_t count);
    void SetCapsuleColliders(const int32_t* colliders, size_t count);

    /// Builds the kit cloth from the renderer's mesh, or re-attaches the one that exists for the
    /// same mesh; reports what stops it, once for the same mesh, count and root scale.
    void Create();
    /// Creates again when the renderer's mesh or its vertex count changed; true when it did. A
    /// failure already reported for the same mesh, count and root scale is not retried.
    bool RefreshForRenderer(SkinnedMeshRenderer& renderer);
    /// Area-weighted particle normals from the positions and triangles.
    void ComputeNormals();

    /// The sphere list from the pairs, the capsules from the pairs and the capsule colliders, and
    /// the spheres, set as the kit cloth's whole collider lists.
    void SetUpColliders();
    /// The spheres' centres in the cloth frame and their radii, handed to the kit cloth.
    void UpdateCollisionSpheres();

    /// The late update: LateUpdate runs AdvanceFrame with the frame's delta time and its inverse
    /// (1 for a delta time of at most 0.00001). The external acceleration with its random part
    /// (three draws: z, y, x) and, for a cloth with fixed particles, the root's speed through the
    /// air; then the fade; then the asked-for wake-up.
    void LateUpdate() override;
    void AdvanceFrame(float deltaTime, float inverseDeltaTime);
    /// The renderer's skinned stream of this frame (`vertexCount` vertices `stride` bytes apart,
    /// positions first, normals or null): the target pose, a teleport when asked, the motion and
    /// separation constraints; the stream is kept for the read-back. Cloth job or main thread.
    void SetUpSkinnedBuffers(void* positions, const void* normals, int32_t stride, uint32_t vertexCount);
    /// The simulated positions (faded against the skinned ones) and their normals written into the
    /// kept stream, and the bounds refreshed. Nothing while disabled or before an exchange.
    void ReadBackSimulation();
    /// The cloth frame jumps to the root bone, which then has no motion to answer for.
    void ClearTransformMotion();
    const Vector3f& GetBoundsCentre() const { return m_BoundsCentre; }
    const Vector3f& GetBoundsExtent() const { return m_BoundsExtent; }

    KitCloth* GetKitCloth() const { return m_KitCloth; }
    ClothScene* GetScene() const { return m_Scene; }
    uint32_t GetParticleCount() const { return m_ParticleCount; }
    uint32_t GetMeshVertexCount() const { return m_MeshVertexCount; }
    const dynamic_array<Vector3f>& GetParticlePositions() const { return m_ParticlePositions; }
    const dynamic_array<Vector3f>& GetParticleNormals() const { return m_ParticleNormals; }
    const dynamic_array<uint16_t>& GetVertexRemap() const { return m_VertexRemap; }
    const dynamic_array<uint16_t>& GetTriangleIndices() const { return m_TriangleIndices; }
    const dynamic_array<int32_t>& GetSphereList() const { return m_SphereList; }
    bool HasFixedParticles() const { return m_HasFixedParticles; }
    float GetFadeCurrent() const { return m_FadeCurrent; }
    float GetFadeTarget() const { return m_FadeTarget; }
    float GetFadeTime() const { return m_FadeTime; }
    bool GetWakeRequest() const { return m_WakeRequest; }
    bool GetTeleport() const { return m_Teleport; }
    int32_t GetSleepRequestCount() const { return m_SleepRequests; }

private:
    /// Whether the last reported failure was for this mesh (and its vertex count) and root scale.
    bool IsReportedFailure(const Mesh& mesh, const Vector3f& rootScale) const;
    void ApplyTethers();
    void ReleaseKitCloth();
    void DetachFromRenderer();
    Transform* FindRootBone() const;
    SkinnedMeshRenderer* FindRenderer() const;

    // Settings, in their stored order.
    float m_StretchingStiffness = 1.0f;
    float m_BendingStiffness = 0.0f;
    bool m_UseTethers = true;
    bool m_UseGravity = true;
    float m_Damping = 0.0f;
    Vector3f m_ExternalAcceleration;
    Vector3f m_RandomAcceleration;
    float m_WorldVelocityScale = 0.5f;
    float m_WorldAccelerationScale = 1.0f;
    float m_Friction = 0.5f;
    float m_CollisionMassScale = 0.0f;
    bool m_UseContinuousCollision = true;
    bool m_UseVirtualParticles = true;
    float m_SolverFrequency = 120.0f;
    float m_SleepThreshold = 0.1f;
    dynamic_array<ClothConstrainCoefficients> m_Coefficients;
    dynamic_array<ClothCapsuleColliderReference> m_CapsuleColliders;
    dynamic_array<ClothSphereColliderPair> m_SphereColliders;

    // Runtime state.
    KitCloth* m_KitCloth = nullptr;
    ClothScene* m_Scene = nullptr;
    /// The renderer that took this cloth (instance ID, 0: none).
    int32_t m_AttachedRenderer = 0;
    int32_t m_RecordedMesh = 0;
    uint32_t m_ParticleCount = 0;
    uint32_t m_MeshVertexCount = 0;
    dynamic_array<uint16_t> m_VertexRemap;
    dynamic_array<uint16_t> m_TriangleIndices;
    dynamic_array<Vector3f> m_ParticlePositions;
    dynamic_array<Vector3f> m_ParticleNormals;
    dynamic_array<int32_t> m_SphereList;
    bool m_HasFixedParticles = false;
    Vector3f m_PreviousRootPosition;
    /// The failure last reported (mesh, vertex count, root scale), so that a refresh neither
    /// retries nor reports it again until one of them changes.
    int32_t m_FailedMesh = 0;
    int32_t m_FailedVertexCount = -1;
    Vector3f m_FailedScale;
    float m_FadeCurrent = 0.0f;
    float m_FadeTarget = 1.0f;
    float m_FadeTime = 0.1f;
    int32_t m_SleepRequests = 0;
    bool m_PutToSleep = false;
    bool m_WakeRequest = false;
    bool m_Teleport = true;
    /// The renderer's stream of the last exchange, valid until its results are uploaded.
    void* m_OutputPositions = nullptr;
    void* m_OutputNormals = nullptr;
    int32_t m_OutputStride = 0;
    uint32_t m_OutputVertexCount = 0;
    Vector3f m_BoundsCentre;
    Vector3f m_BoundsExtent;
    BehaviourListNode m_LateUpdateNode;
};
