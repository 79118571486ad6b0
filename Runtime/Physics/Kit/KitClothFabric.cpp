/*
 * Cooks a welded mesh into the tables a cloth is built from: unique edges, triangles and one
 * tether per particle. Cook refuses bad input before it allocates the fabric, so those refusals
 * leave nothing to free. Scratch lists use the temporary allocator, while the fabric and its
 * arrays use kMemPhysics and live until Release drops the last reference.
 */
#include "Runtime/Physics/Kit/KitClothFabric.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Physics/Kit/KitPhysics.h"

namespace
{
void ReportFabricError(const char* message)
{
    if (KitPhysics* physics = KitPhysics::Get())
        physics->ReportError(kKitErrorInvalidParameter, message, __FILE__, __LINE__);
}

struct FabricParticle
{
    Vector3f position;
    float inverseMass;
};

FabricParticle ReadFabricParticle(const KitClothMeshDesc& desc, uint32_t index)
{
    // Copied bytewise because a caller's stride may leave the record unaligned for floats. The
    // offset is computed in size_t, so a large index times a large stride does not wrap at 32
    // bits.
    FabricParticle particle;
    std::memcpy(&particle, static_cast<const uint8_t*>(desc.particles) + size_t(index) * desc.stride, sizeof(particle));
    return particle;
}

// One key for both directions of an edge, the smaller index in the high half: (5, 2) and (2, 5)
// both give 2 << 32 | 5. Cook splits the key again, so stored pairs have the smaller index first.
uint64_t EdgeKey(uint32_t a, uint32_t b)
{
    return a < b ? (uint64_t(a) << 32) | b : (uint64_t(b) << 32) | a;
}
} // namespace

KitClothFabric::KitClothFabric()
    : m_Edges(kMemPhysics), m_Triangles(kMemPhysics), m_TetherAnchors(kMemPhysics), m_TetherLengths(kMemPhysics)
{
}

KitClothFabric* KitClothFabric::Cook(const KitClothMeshDesc& desc)
{
    if (desc.particles == nullptr || desc.particleCount == 0 || desc.particleCount > kKitMaxClothParticles ||
        desc.stride < sizeof(FabricParticle) || (desc.triangleCount > 0 && desc.triangles == nullptr))
    {
        ReportFabricError("KitClothFabric::Cook: the mesh description is not valid");
        return nullptr;
    }
    dynamic_array<FabricParticle> particles(kMemTempAlloc);
    particles.resize_uninitialized(desc.particleCount);
    for (uint32_t i = 0; i < desc.particleCount; ++i)
    {
        particles[i] = ReadFabricParticle(desc, i);
        const Vector3f& p = particles[i].position;
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z) || !std::isfinite(particles[i].inverseMass) ||
            particles[i].inverseMass < 0.0f)
        {
            ReportFabricError("KitClothFabric::Cook: a particle is not finite or has a negative inverse mass");
            return nullptr;
        }
    }
    for (uint32_t i = 0; i < desc.triangleCount * 3; ++i)
        if (desc.triangles[i] >= desc.particleCount)
        {
            ReportFabricError("KitClothFabric::Cook: a triangle names a particle past the end");
            return nullptr;
        }

    // Running out of memory returns null without a report, unlike the refusals above. Placement
    // new pairs with the explicit destructor call and FreeMemory in Release, under the same memory
    // label.
    void* memory = AllocateMemory(sizeof(KitClothFabric), 16, kMemPhysics, kAllocateOptionReturnNullIfOutOfMemory);
    if (memory == nullptr)
        return nullptr;
    KitClothFabric* fabric = new (memory) KitClothFabric();
    fabric->m_ParticleCount = desc.particleCount;

    // Edges once each, in the order the triangles first name them, so that the cloth's links and
    // with them its results do not depend on a hash order.
    dynamic_array<uint64_t> seen(kMemTempAlloc);
    seen.reserve(size_t(desc.triangleCount) * 3);
    fabric->m_Triangles.reserve(size_t(desc.triangleCount) * 3);
    for (uint32_t t = 0; t < desc.triangleCount; ++t)
    {
        const uint32_t corners[3] = {desc.triangles[t * 3], desc.triangles[t * 3 + 1], desc.triangles[t * 3 + 2]};
        for (uint32_t corner : corners)
            fabric->m_Triangles.push_back(corner);
        // The third edge wraps back to corner 0. A triangle 4, 4, 7 yields no 4-4 edge and names
        // 4-7 twice, which the pass below merges; its corners stay in m_Triangles.
        for (int e = 0; e < 3; ++e)
        {
            const uint32_t a = corners[e], b = corners[(e + 1) % 3];
            if (a != b)
                seen.push_back(EdgeKey(a, b));
        }
    }
    // The sorted copy keeps duplicates, and lower_bound finds the first of equals, so a repeated
    // key lands on the same slot of `taken`. For seen B, A, B the sorted list is A, B, B: B takes
    // slot 1, A slot 0, the second B is skipped, and the edges come out B, A.
    dynamic_array<uint64_t> sorted(seen, kMemTempAlloc);
    std::sort(sorted.begin(), sorted.end());
    dynamic_array<uint8_t> taken(kMemTempAlloc);
    taken.resize_initialized(sorted.size(), 0);
    for (uint64_t key : seen)
    {
        const size_t slot = size_t(std::lower_bound(sorted.begin(), sorted.end(), key) - sorted.begin());
        if (taken[slot] != 0)
            continue;
        taken[slot] = 1;
        fabric->m_Edges.push_back(uint32_t(key >> 32));
        fabric->m_Edges.push_back(uint32_t(key & 0xFFFFFFFFu));
    }

    // Tethers: the nearest fixed particle by straight distance, the first of equals.
    dynamic_array<uint32_t> fixedParticles(kMemTempAlloc);
    for (uint32_t i = 0; i < desc.particleCount; ++i)
        if (particles[i].inverseMass == 0.0f)
            fixedParticles.push_back(i);
    fabric->m_HasTethers = !fixedParticles.empty();
    // These defaults remain when nothing is fixed; otherwise the loop below overwrites them for
    // each particle.
    fabric->m_TetherAnchors.resize_initialized(desc.particleCount, kKitNoTether);
    fabric->m_TetherLengths.resize_initialized(desc.particleCount, 0.0f);
    if (fabric->m_HasTethers)
        for (uint32_t i = 0; i < desc.particleCount; ++i)
        {
            // Negative means no anchor yet. Only a strictly smaller distance replaces the best, so
            // a fixed particle finds itself at 0 unless an earlier fixed one shares its position.
            float best = -1.0f;
            for (uint32_t anchor : fixedParticles)
            {
                const Vector3f d = particles[i].position - particles[anchor].position;
                const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
                if (best < 0.0f || distance < best)
                {
                    best = distance;
                    fabric->m_TetherAnchors[i] = anchor;
                }
            }
            fabric->m_TetherLengths[i] = best;
        }
    return fabric;
}

void KitClothFabric::Release()
{
    // The count starts at 1 for the creator and is not atomic, so references must not be taken or
    // dropped from several threads at once.
    if (--m_References != 0)
        return;
    this->~KitClothFabric();
    FreeMemory(this, kMemPhysics);
}
