// The cloth's frame: its late update (accelerations, fade, wake-up), the exchange with the
// renderer's skinned stream and the read-back of the simulation into it (the Cloth component's
// LateUpdate, SetUpSkinnedBuffers, ReadBackSimulation and ClearTransformMotion).
#include "Runtime/Physics/Cloth/Cloth.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/Cloth/ClothRandom.h"
#include "Runtime/Physics/Kit/KitCloth.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshRenderer.h"

namespace
{
// The largest finite float, used as "no limit". The tests against it are strict, so a distance of
// exactly this value counts as unlimited.
constexpr float kUnconstrained = 3.4028235e38f;

Vector3f ReadStreamVector(const void* stream, size_t index, int32_t stride)
{
    Vector3f value;
    // A byte copy puts no alignment demand on the stream, so the stride can be any number of
    // bytes.
    std::memcpy(&value, static_cast<const uint8_t*>(stream) + index * size_t(stride), sizeof(value));
    return value;
}

void WriteStreamVector(void* stream, size_t index, int32_t stride, const Vector3f& value)
{
    std::memcpy(static_cast<uint8_t*>(stream) + index * size_t(stride), &value, sizeof(value));
}
} // namespace

// One generator is shared by all cloths, so the numbers a cloth draws depend on how many draws
// came before it.
ClothRandom& GetClothRandom()
{
    static ClothRandom random;
    return random;
}

void Cloth::LateUpdate()
{
    const TimeManager* time = GetTimeManagerForReading();
    const float dt = time != nullptr ? time->GetDeltaTime() : 0.0f;
    // A delta time at or near zero gives a factor of 1 instead of a huge or infinite one. A delta
    // time of 0.02 gives 50.
    AdvanceFrame(dt, dt > 0.00001f ? 1.0f / dt : 1.0f);
}

// Prepares the next step but does not simulate: it sets the kit cloth's acceleration, moves the
// fade on and handles a wake request. The fade also advances without a kit cloth.
void Cloth::AdvanceFrame(float deltaTime, float inverseDeltaTime)
{
    if (m_KitCloth != nullptr)
    {
        Vector3f a = m_ExternalAcceleration;
        // Each component moves by a uniform amount in [−R, R]: z, then y, then x.
        ClothRandom& random = GetClothRandom();
        const Vector3f& r = m_RandomAcceleration;
        const float r1 = random.NextFloat();
        // Equals r.z * (1 - 2 * r1): a draw of 0 gives +r.z, 0.5 gives nothing, and with r.z = 2 a
        // draw of 0.25 adds 1.5 - 0.5 = 1.
        a.z += (1.0f - r1) * r.z - r.z * r1;
        const float r2 = random.NextFloat();
        a.y += (1.0f - r2) * r.y - r.y * r2;
        const float r3 = random.NextFloat();
        a.x += (1.0f - r3) * r.x - r.x * r3;
        if (const Transform* root = FindRootBone())
        {
            const Vector3f p = root->GetPosition();
            // Only a cloth held by fixed particles feels its root's motion through the air.
            if (m_HasFixedParticles)
            {
                // Points against the root's motion, and the pull grows with the square of the
                // speed, like air drag. A root that moves 0.1 along +x in 0.02 seconds gives v.x =
                // -5 and speed 5, which adds -25 times m_WorldVelocityScale to a.x.
                const Vector3f v = (m_PreviousRootPosition - p) * inverseDeltaTime;
                const float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
                a += v * (speed * m_WorldVelocityScale);
            }
            // Kept up to date for cloths without fixed particles too, so the next difference spans
            // one update only.
            m_PreviousRootPosition = p;
        }
        m_KitCloth->SetExternalAcceleration(a);
    }
    if (m_FadeCurrent != m_FadeTarget)
    {
        // A fade time of 0 jumps straight to the target and avoids the division. Otherwise the
        // fade is linear and clamped, so it lands exactly on the target and the outer test ends
        // it: with a fade time of 0.5 and steps of 0.1 it moves by 0.2 each update.
        if (m_FadeTime == 0.0f)
            m_FadeCurrent = m_FadeTarget;
        else if (m_FadeCurrent > m_FadeTarget)
            m_FadeCurrent = std::max(m_FadeTarget, m_FadeCurrent - deltaTime / m_FadeTime);
        else
            m_FadeCurrent = std::min(m_FadeTarget, m_FadeCurrent + deltaTime / m_FadeTime);
    }
    if (m_KitCloth != nullptr && m_WakeRequest && !m_PutToSleep)
        m_KitCloth->WakeUp();
    // A request lasts for one update: it is dropped even when the cloth was put to sleep or has no
    // kit cloth.
    m_WakeRequest = false;
}

// Turns the renderer's skinned vertices into the kit's target pose and constraints, then keeps the
// stream for ReadBackSimulation, which overwrites it with the simulated result. The stream must
// therefore stay valid until that read-back.
void Cloth::SetUpSkinnedBuffers(void* positions, const void* normals, int32_t stride, uint32_t vertexCount)
{
    if (m_KitCloth == nullptr || positions == nullptr || stride < int32_t(sizeof(Vector3f)))
        return;
    const Transform* root = FindRootBone();
    if (root == nullptr)
        return;
    KitTransform pose;
    pose.p = root->GetPosition();
    pose.q = root->GetRotation();
    const Vector3f scale = root->GetLossyScale();
    m_KitCloth->SetTargetPose(pose);
    // Only the vertices both the stream and the welded mesh have are read.
    const uint32_t count = std::min(vertexCount, m_MeshVertexCount);

    // After a teleport, and whenever the world is not playing, the particles are set straight onto
    // the skinned mesh.
    if (m_Teleport || !IsWorldPlaying())
    {
        m_Teleport = false;
        dynamic_array<KitClothParticle> particles(kMemTempAlloc);
        particles.resize_uninitialized(m_ParticleCount);
        // Starting from the kit's own particles keeps their weights, and also the positions of
        // particles that none of the read vertices map to. Where several vertices share a
        // particle, the last one read sets its position.
        std::copy(m_KitCloth->GetParticles(), m_KitCloth->GetParticles() + m_ParticleCount, particles.begin());
        for (uint32_t i = 0; i < count; ++i)
            particles[m_VertexRemap[i]].position = ReadStreamVector(positions, i, stride);
        // The same array serves as current and previous state, so the jump leaves the particles
        // with no velocity.
        m_KitCloth->SetParticles(particles.data(), particles.data());
        m_KitCloth->SetGlobalPose(pose);
        m_KitCloth->ClearInertia();
    }

    // A radius is one number, so an uneven root scale is averaged: (1, 2, 3) gives 2.
    const float s = (scale.x + scale.y + scale.z) / 3.0f;
    dynamic_array<KitClothConstraint> constraints(kMemTempAlloc);
    constraints.resize_initialized(m_ParticleCount, KitClothConstraint{Vector3f(), kUnconstrained});
    bool constrained = false;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint16_t p = m_VertexRemap[i];
        const float maxDistance = m_Coefficients[p].maxDistance;
        constraints[p] = {ReadStreamVector(positions, i, stride), maxDistance};
        // An unlimited distance is left unscaled, since multiplying it by a scale above 1 would
        // overflow to infinity.
        if (maxDistance < kUnconstrained)
        {
            constraints[p].radius = maxDistance * s;
            constrained = true;
        }
    }
    // While a fade is under way the constraints are sent even if none of them limits anything,
    // because ReadBackSimulation takes the skinned positions for its blend from them.
    if (constrained || m_FadeCurrent != 1.0f)
        m_KitCloth->SetMotionConstraints(constraints.data());
    else if (m_KitCloth->HasMotionConstraints())
        m_KitCloth->SetMotionConstraints(nullptr);

    bool separated = false;
    if (normals != nullptr)
    {
        SkinnedMeshRenderer* renderer = FindRenderer();
        const Vector3f extent = renderer != nullptr ? renderer->GetMeshLocalBounds().m_Extent : Vector3f();
        const float l = std::sqrt(extent.x * extent.x + extent.y * extent.y + extent.z * extent.z);
        for (uint32_t i = 0; i < count; ++i)
        {
            const uint16_t p = m_VertexRemap[i];
            // Capped by the length of the mesh's extent, so an unlimited maxDistance still gives a
            // usable sphere. At scale 1, with l = 1, maxDistance 0.2 and collisionSphereDistance
            // 0.05, r is 0.4 and d is 0.45: the sphere sits behind the skin and its surface comes
            // within 0.05 of it.
            const float r = std::min(l, 2.0f * m_Coefficients[p].maxDistance);
            const float d = m_Coefficients[p].collisionSphereDistance + r;
            constraints[p].radius = r;
            constraints[p].position = constraints[p].position - ReadStreamVector(normals, i, stride) * d;
            if (d < kUnconstrained)
            {
                constraints[p].radius = r * s;
                separated = true;
            }
        }
    }
    if (separated)
        m_KitCloth->SetSeparationConstraints(constraints.data());
    else if (m_KitCloth->HasSeparationConstraints())
        m_KitCloth->SetSeparationConstraints(nullptr);

    m_OutputPositions = positions;
    m_OutputNormals = const_cast<void*>(normals);
    m_OutputStride = stride;
    m_OutputVertexCount = count;
}

// Writes the simulated particles over the skinned vertices. A disabled cloth returns early, so its
// renderer shows plain skinning.
void Cloth::ReadBackSimulation()
{
    if (m_OutputPositions == nullptr || m_KitCloth == nullptr || !GetEnabled())
        return;
    const KitClothParticle* particles = m_KitCloth->GetParticles();
    const float f = m_FadeCurrent;
    const KitClothConstraint* skinned = m_KitCloth->GetMotionConstraints();
    const bool blend = f != 1.0f && skinned != nullptr;
    // Blended by the fade: f = 0.25 takes three quarters of the skinned position and one quarter
    // of the simulated one. The result goes into m_ParticlePositions first because ComputeNormals
    // reads it from there.
    for (uint32_t p = 0; p < m_ParticleCount; ++p)
        m_ParticlePositions[p] = blend ? skinned[p].position * (1.0f - f) + particles[p].position * f : particles[p].position;
    // Vertices welded into one particle all receive the same position, so seams in the mesh do not
    // open.
    for (uint32_t i = 0; i < m_OutputVertexCount; ++i)
        WriteStreamVector(m_OutputPositions, i, m_OutputStride, m_ParticlePositions[m_VertexRemap[i]]);
    if (m_OutputNormals != nullptr)
    {
        ComputeNormals();
        for (uint32_t i = 0; i < m_OutputVertexCount; ++i)
            WriteStreamVector(m_OutputNormals, i, m_OutputStride, m_ParticleNormals[m_VertexRemap[i]]);
    }
    Vector3f min, max;
    m_KitCloth->GetWorldBounds(min, max);
    m_BoundsCentre = (min + max) * 0.5f;
    m_BoundsExtent = (max - min) * 0.5f;
}

// Takes the root's present place as the starting point, so a sudden move of the root is not felt
// as wind in the next AdvanceFrame. The particles' own positions are not reset here.
void Cloth::ClearTransformMotion()
{
    const Transform* root = FindRootBone();
    if (root == nullptr)
        return;
    if (m_KitCloth != nullptr)
    {
        KitTransform pose;
        pose.p = root->GetPosition();
        pose.q = root->GetRotation();
        m_KitCloth->SetGlobalPose(pose);
    }
    m_PreviousRootPosition = root->GetPosition();
}
