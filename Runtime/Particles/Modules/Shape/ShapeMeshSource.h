#pragma once
// The mesh a mesh-type shape emits from and the tables derived from it: every used triangle with
// its area (largest first), a coarse area lookup for picking by area, one colour per used
// sub-mesh, and the source's local bounds. The mesh's geometry is held by a counted reference
// for an emission, never copied.
//
// Main thread resolves, builds, acquires and releases (inside the owning system's calls, after
// waiting for its job); the samplers read the tables and the held geometry, possibly in that job.
#include <cstdint>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Rendering/Meshes/Mesh.h"

class ShapeModule;
struct SharedMeshGeometry;
struct SkinMeshInfo;

/// One triangle of a used sub-mesh: its area, its three vertex indices in stored order, and the
/// ordinal of its sub-mesh among the used ones (its index in the colour table).
struct ShapeTriangle
{
    float area;
    uint16_t index[3];
    uint16_t subMeshSlot;
};

/// The summed area of the triangles before `triangleIndex` (in the sorted table).
struct ShapeAreaLookupEntry
{
    float areaBefore;
    uint32_t triangleIndex;
};

/// The running sums one lookup entry's walk meets, stored for a direct look-up: the sums going up
/// from the entry (after adding triangle `triangleIndex`, `triangleIndex` + 1, ...) and going down
/// (after taking off triangle `triangleIndex` − 1, − 2, ...), each as far as a target that can
/// start at the entry reaches. They are the walk's own float sums, so a look-up finds the triangle
/// the walk would. Each run of sums has as many buckets, of the width `upWidth` or `downWidth`
/// from the entry's sum: bucket b holds the first position whose sum has passed b widths.
struct ShapeAreaWalkSums
{
    uint32_t upFirst;
    uint32_t upCount;
    uint32_t downFirst;
    uint32_t downCount;
    float upWidth;
    float downWidth;
};

/// The sum bucket b of a run starts at: going up, `start` + b widths; going down, `start` − b
/// widths. The build and the look-up share these so that both round alike.
inline float ShapeAreaBucketUp(float start, uint32_t b, float width)
{
    return start + float(b) * width;
}
inline float ShapeAreaBucketDown(float start, uint32_t b, float width)
{
    return start - float(b) * width;
}

/// Writes one record per index triple of `indices` (3 × `triangleCount`), with the area of the
/// triangle of the positions read at `positions` + index × `stride`, and returns the summed area.
float ComputeTriangleAreas(ShapeTriangle* records, const uint8_t* positions, uint32_t stride, const uint16_t* indices,
    size_t triangleCount, uint16_t slot);

/// An 8-bit colour (red in the lowest byte) from four float channels, each clamped to 0..1.
uint32_t ConvertColorToRGBA32(const float color[4]);

class ShapeMeshSource
{
public:
    static constexpr uint32_t kMaxAreaLookup = 50;

    explicit ShapeMeshSource(Object* owner = nullptr);
    ~ShapeMeshSource();
    ShapeMeshSource(const ShapeMeshSource&) = delete;
    ShapeMeshSource& operator=(const ShapeMeshSource&) = delete;

    /// The owner the mesh's messages reach (the particle system).
    void SetOwner(Object* owner) { m_UserNode.m_Target = owner; }

    /// Finds the mesh by the shape's type (the mesh, the mesh renderer's filter mesh or the
    /// skinned renderer's mesh), joins its users, clamps the material index and rebuilds the tables.
    void Resolve(ShapeModule& shape);
    /// The tables from the cached mesh; a sub-mesh without indices, of a topology other than
    /// triangles or strips, or a mesh without float positions leaves no mesh and empty tables.
    void BuildTriangleTable(const ShapeModule& shape);
    /// The mesh went away: nothing is cached (the tables stay until the next build).
    void Forget() { m_CachedMesh = nullptr; }
    /// Before an emission: drops a stale cache, resolves when nothing is cached, and holds the
    /// mesh's geometry and the sub-mesh colours, and for a skinned renderer the record of its
    /// current pose and blend shapes. Nothing for other types or when already held.
    void Acquire(ShapeModule& shape);
    /// After an emission: lets go of the geometry and the pose record.
    void Release();
    /// Leaves the mesh's list of users (before the owner is destroyed).
    void Unlink() { m_UserNode.Unlink(); }
    /// Back to no mesh: the geometry released, the tables emptied, out of the users' list.
    void Clear();

    const Mesh* GetCachedMesh() const { return m_CachedMesh; }
    const SharedMeshGeometry* GetGeometry() const { return m_Geometry; }
    /// The skinned renderer's pose record held for this emission, in the renderer's local space;
    /// null for the other types or without one.
    const SkinMeshInfo* GetSkinning() const { return m_Skinning; }
    bool ColorsSwapped() const { return m_ColorsSwapped; }
    const AABB& GetLocalBounds() const { return m_LocalBounds; }
    const dynamic_array<ShapeTriangle>& GetTriangles() const { return m_Triangles; }
    float GetTotalArea() const { return m_TotalArea; }
    const dynamic_array<ShapeAreaLookupEntry>& GetAreaLookup() const { return m_AreaLookup; }
    const dynamic_array<uint32_t>& GetSubMeshColors() const { return m_SubMeshColors; }
    /// One record per lookup entry, empty when the lookup is or when an area is not finite (the
    /// walk is then taken step by step); the sums the records index.
    const dynamic_array<ShapeAreaWalkSums>& GetAreaWalks() const { return m_AreaWalks; }
    const dynamic_array<float>& GetAreaWalkSums() const { return m_AreaWalkSums; }
    /// Per stored sum, its bucket's first position (indexed as the sums).
    const dynamic_array<uint32_t>& GetAreaWalkBuckets() const { return m_AreaWalkBuckets; }
    bool IsUser() const { return m_UserNode.IsLinked(); }

private:
    void EmptyTables();
    void BuildAreaWalks();
    void UpdateSubMeshColors(const ShapeModule& shape);
    Mesh* FindCurrentMesh(const ShapeModule& shape, AABB* bounds) const;

    Mesh* m_CachedMesh = nullptr;
    AABB m_LocalBounds = AABB::zero;
    SharedMeshGeometry* m_Geometry = nullptr;
    SkinMeshInfo* m_Skinning = nullptr;
    bool m_ColorsSwapped = false;
    dynamic_array<ShapeTriangle> m_Triangles;
    float m_TotalArea = 0.0f;
    dynamic_array<ShapeAreaLookupEntry> m_AreaLookup;
    dynamic_array<uint32_t> m_SubMeshColors;
    dynamic_array<ShapeAreaWalkSums> m_AreaWalks;
    dynamic_array<float> m_AreaWalkSums;
    dynamic_array<uint32_t> m_AreaWalkBuckets;
    MeshUserNode m_UserNode;
};
