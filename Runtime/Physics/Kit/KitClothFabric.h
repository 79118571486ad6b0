#pragma once
// A cooked cloth fabric: what a welded mesh becomes before a kit cloth is made from it. The edges
// of its triangles (each once), the triangles themselves, and one tether per particle to its
// nearest fixed particle with the rest distance between them. Bending links are not cooked: the
// cloth derives them from the edges (two links apart). Shared by the cloths made from it; the
// creator releases its own reference. Main thread.
#include <cstdint>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

/// What a fabric is cooked from: particle positions and inverse masses (`stride` bytes apart,
/// the inverse mass right after each position as a kit cloth particle has it) and 16-bit
/// triangles.
struct KitClothMeshDesc
{
    const void* particles = nullptr;
    uint32_t particleCount = 0;
    uint32_t stride = 16;
    const uint16_t* triangles = nullptr;
    uint32_t triangleCount = 0;
};

/// The most particles a fabric takes (16-bit triangle indices).
constexpr uint32_t kKitMaxClothParticles = 65536;

class KitClothFabric
{
public:
    /// Null (reported) for no particles, more than kKitMaxClothParticles, a stride below a
    /// particle, positions or inverse masses that are not finite, a negative inverse mass, or a
    /// triangle index past the particles.
    static KitClothFabric* Cook(const KitClothMeshDesc& desc);

    void AddReference() { ++m_References; }
    void Release();

    uint32_t GetNbParticles() const { return m_ParticleCount; }
    /// Edge pairs (two particle indices each), each shared edge once, in first-seen order.
    uint32_t GetNbEdges() const { return static_cast<uint32_t>(m_Edges.size() / 2); }
    const uint32_t* GetEdges() const { return m_Edges.data(); }
    uint32_t GetNbTriangles() const { return static_cast<uint32_t>(m_Triangles.size() / 3); }
    const uint32_t* GetTriangles() const { return m_Triangles.data(); }
    /// Each particle's nearest fixed particle (itself when it is fixed) and the rest distance to
    /// it; without a fixed particle every anchor is kKitNoTether.
    const uint32_t* GetTetherAnchors() const { return m_TetherAnchors.data(); }
    const float* GetTetherLengths() const { return m_TetherLengths.data(); }
    bool HasTethers() const { return m_HasTethers; }

private:
    KitClothFabric();
    ~KitClothFabric() = default;

    dynamic_array<uint32_t> m_Edges;
    dynamic_array<uint32_t> m_Triangles;
    dynamic_array<uint32_t> m_TetherAnchors;
    dynamic_array<float> m_TetherLengths;
    uint32_t m_ParticleCount = 0;
    uint32_t m_References = 1;
    bool m_HasTethers = false;
};

constexpr uint32_t kKitNoTether = 0xFFFFFFFFu;
