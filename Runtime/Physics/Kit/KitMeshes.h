#pragma once
// Cooked meshes of the kit: a convex hull (at most 256 vertices, optionally inflated) or a triangle
// mesh (16-bit indices with each cooked triangle's source triangle), made from cooked bytes, which
// are checked whole before anything is built: the magic, the version, the counts against the
// length, finite values and every index below the vertex count. Shapes hold a reference; the
// creator releases its own. Main thread.
#include <cstdint>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class KitConvexMesh;
class KitMemoryStream;
class KitTriangleMesh;
class btBvhTriangleMeshShape;
class btTriangleIndexVertexArray;

/// The cooked form: this header, the vertices (three floats each), the triangles' indices (three
/// 16-bit each) and, for a triangle mesh, each triangle's source triangle (32-bit each).
struct KitCookedMeshHeader
{
    uint32_t magic;
    uint32_t version;
    uint32_t flags;
    uint32_t vertexCount;
    uint32_t triangleCount;
    /// How far a convex hull is inflated (flag kKitCookedInflated).
    float inflation;
};

constexpr uint32_t kKitCookedMeshMagic = 0x4D434B51u; // "QKCM"
constexpr uint32_t kKitCookedMeshVersion = 1;
constexpr uint32_t kKitMaxHullVertices = 256;
constexpr uint32_t kKitMaxMeshVertices = 65536;

enum KitCookedMeshFlags : uint32_t
{
    kKitCookedConvex = 1,
    /// The triangles' winding is turned when the mesh is made.
    kKitCookedFlipped = 2,
    kKitCookedInflated = 4,
};

/// Shared by the shapes that use it; freed with the last reference.
class KitMeshBase
{
public:
    void AddReference() { ++m_References; }
    /// Drops one reference; the last frees the mesh.
    void Release();
    uint32_t GetReferenceCount() const { return m_References; }

    uint32_t GetNbVertices() const { return static_cast<uint32_t>(m_Vertices.size()); }
    const Vector3f* GetVertices() const { return m_Vertices.data(); }

protected:
    friend KitConvexMesh* KitCreateConvexMesh(KitMemoryStream& stream);
    friend KitTriangleMesh* KitCreateTriangleMesh(KitMemoryStream& stream);
    KitMeshBase();
    virtual ~KitMeshBase();
    /// A mesh under "Physics"; null when memory ran out.
    template<class T>
    static T* New();

    dynamic_array<Vector3f> m_Vertices;
    uint32_t m_References = 1;
};

class KitConvexMesh final : public KitMeshBase
{
public:
    float GetInflation() const { return m_Inflation; }

private:
    friend class KitMeshBase;
    friend KitConvexMesh* KitCreateConvexMesh(KitMemoryStream& stream);
    KitConvexMesh() = default;
    float m_Inflation = 0.0f;
};

class KitTriangleMesh final : public KitMeshBase
{
public:
    uint32_t GetNbTriangles() const { return static_cast<uint32_t>(m_Indices.size() / 3); }
    const uint16_t* GetTriangles() const { return m_Indices.data(); }
    /// The source triangle of cooked triangle `index` (−1 past the end).
    int32_t GetSourceTriangle(int32_t index) const;
    /// Whether each triangle's last two corners were swapped from the source's order.
    bool IsFlipped() const { return m_Flipped; }

    // The layer's own bookkeeping: the tree every shape of this mesh shares.
    btBvhTriangleMeshShape* GetBulletShape() const { return m_Shape; }

private:
    friend class KitMeshBase;
    friend KitTriangleMesh* KitCreateTriangleMesh(KitMemoryStream& stream);
    KitTriangleMesh();
    ~KitTriangleMesh() override;
    void Build();

    dynamic_array<uint16_t> m_Indices;
    dynamic_array<uint32_t> m_SourceTriangles;
    bool m_Flipped = false;
    btTriangleIndexVertexArray* m_Array = nullptr;
    btBvhTriangleMeshShape* m_Shape = nullptr;
};

/// The checks of the cooked form alone: true when the unread bytes of `stream` hold one whole
/// cooked mesh of the given kind.
bool KitValidateCookedMesh(const uint8_t* bytes, uint32_t length, bool convex);
/// Reads one cooked mesh from the unread bytes; null (reported) for bytes that fail a check.
KitConvexMesh* KitCreateConvexMesh(KitMemoryStream& stream);
KitTriangleMesh* KitCreateTriangleMesh(KitMemoryStream& stream);
