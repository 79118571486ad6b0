/*
 * Turns cooked bytes into reference-counted meshes in two passes: the unread part of a stream is
 * checked in place, then its arrays are copied out by counts the check has proved. The creators
 * therefore rely on CheckStream running before ReadCooked, which tests nothing itself. A triangle
 * mesh also gets a Bullet tree that points into the mesh's own arrays, so those arrays must stay
 * put until the mesh dies.
 */
#include "Runtime/Physics/Kit/KitMeshes.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Physics/Kit/KitBullet.h"
#include "Runtime/Physics/Kit/KitMemoryStream.h"
#include "Runtime/Physics/Kit/KitPhysics.h"

namespace
{
// A flag bit outside this set makes the check refuse the mesh.
constexpr uint32_t kKnownFlags = kKitCookedConvex | kKitCookedFlipped | kKitCookedInflated;

void ReportCookedError(const char* message)
{
    if (KitPhysics* physics = KitPhysics::Get())
        physics->ReportError(kKitErrorInvalidParameter, message, __FILE__, __LINE__);
}

uint64_t CookedLength(const KitCookedMeshHeader& header, bool convex)
{
    // Computed in 64 bits so that large counts cannot wrap into a matching length. A triangle mesh
    // with 4 vertices and 2 triangles takes 24 + 48 + 12 + 8 = 92 bytes.
    const uint64_t triangles = header.triangleCount;
    return sizeof(KitCookedMeshHeader) + uint64_t(header.vertexCount) * 12u + triangles * 6u + (convex ? 0u : triangles * 4u);
}

// The header, the counts against the length, then every value; nothing is built before all hold.
const char* CheckCookedMesh(const uint8_t* bytes, uint32_t length, bool convex)
{
    if (bytes == nullptr || length < sizeof(KitCookedMeshHeader))
        return "the cooked mesh is shorter than its header";
    KitCookedMeshHeader header;
    // Copied rather than cast, as the bytes may start at any address; the values below are read
    // the same way.
    std::memcpy(&header, bytes, sizeof(header));
    if (header.magic != kKitCookedMeshMagic)
        return "the bytes are not a cooked mesh";
    if (header.version != kKitCookedMeshVersion)
        return "the cooked mesh has another version";
    if ((header.flags & ~kKnownFlags) != 0 || ((header.flags & kKitCookedConvex) != 0) != convex)
        return "the cooked mesh is of another kind";
    // A hull carries vertices only. The upper limit for a triangle mesh, 65536, is as many
    // vertices as a 16-bit index can reach.
    if (convex ? (header.vertexCount < 4 || header.vertexCount > kKitMaxHullVertices || header.triangleCount != 0)
               : (header.vertexCount < 3 || header.vertexCount > kKitMaxMeshVertices || header.triangleCount == 0))
        return "the cooked mesh's counts are out of range";
    if (!std::isfinite(header.inflation) || header.inflation < 0.0f || (!convex && header.inflation != 0.0f))
        return "the cooked mesh's inflation is not valid";
    // The loops below walk by the counts alone, so this equality is what keeps them inside the
    // bytes. It also bounds the triangle count, so the 32-bit products here and in ReadCooked
    // cannot wrap.
    if (CookedLength(header, convex) != length)
        return "the cooked mesh's counts do not match its length";
    const uint8_t* cursor = bytes + sizeof(header);
    for (uint32_t i = 0; i < header.vertexCount * 3; ++i, cursor += 4)
    {
        float value = 0.0f;
        std::memcpy(&value, cursor, 4);
        // The size limit leaves room for squaring: 1e18 squared is 1e36, still within a float.
        if (!std::isfinite(value) || std::fabs(value) > 1e18f)
            return "a cooked mesh vertex is not finite";
    }
    for (uint32_t i = 0; i < header.triangleCount * 3; ++i, cursor += 2)
    {
        uint16_t index = 0;
        std::memcpy(&index, cursor, 2);
        if (index >= header.vertexCount)
            return "a cooked mesh index is not below the vertex count";
    }
    for (uint32_t i = 0; i < (convex ? 0u : header.triangleCount); ++i, cursor += 4)
    {
        uint32_t source = 0;
        std::memcpy(&source, cursor, 4);
        // GetSourceTriangle returns these as int32_t with -1 for no triangle, so the top bit must
        // be clear.
        if (source > 0x7FFFFFFFu)
            return "a cooked mesh's source triangle is out of range";
    }
    return nullptr;
}

// Reads a checked mesh's arrays; the stream is left after it.
KitCookedMeshHeader ReadCooked(KitMemoryStream& stream, dynamic_array<Vector3f>& vertices, dynamic_array<uint16_t>* indices,
    dynamic_array<uint32_t>* sources)
{
    KitCookedMeshHeader header;
    stream.Read(&header, sizeof(header));
    vertices.resize_uninitialized(header.vertexCount);
    stream.Read(vertices.data(), header.vertexCount * 12u);
    if (indices != nullptr)
    {
        // A caller that passes indices must pass sources as well; only the first pointer is
        // tested.
        indices->resize_uninitialized(size_t(header.triangleCount) * 3);
        stream.Read(indices->data(), header.triangleCount * 6u);
        sources->resize_uninitialized(header.triangleCount);
        stream.Read(sources->data(), header.triangleCount * 4u);
    }
    return header;
}

const char* CheckStream(KitMemoryStream& stream, bool convex)
{
    // The whole unread rest counts as the mesh, so extra bytes after it fail the length
    // comparison.
    const uint32_t unread = stream.GetLength() - stream.GetReadPosition();
    return CheckCookedMesh(stream.GetData() != nullptr ? stream.GetData() + stream.GetReadPosition() : nullptr, unread, convex);
}
} // namespace

KitMeshBase::KitMeshBase() : m_Vertices(kMemPhysics) {}

template<class T>
T* KitMeshBase::New()
{
    // Release undoes this pair of steps by hand, so a mesh must not be freed with delete.
    void* memory = AllocateMemory(sizeof(T), alignof(T) > 16 ? alignof(T) : 16, kMemPhysics, kAllocateOptionReturnNullIfOutOfMemory);
    return memory != nullptr ? new (memory) T() : nullptr;
}

KitMeshBase::~KitMeshBase() = default;

void KitMeshBase::Release()
{
    MutexAutoLock lock(KitLock());
    // The count starts at one for the creator. The virtual destructor runs the derived part first,
    // and the lock lives outside the mesh, so it can still be unlocked after the memory is gone.
    if (--m_References != 0)
        return;
    this->~KitMeshBase();
    FreeMemory(this, kMemPhysics);
}

KitTriangleMesh::KitTriangleMesh() : m_Indices(kMemPhysics), m_SourceTriangles(kMemPhysics) {}

KitTriangleMesh::~KitTriangleMesh()
{
    // The shape refers to the array, and the array to the index and vertex storage, so they go in
    // that order; the storage follows as members. Both pointers are null if Build never ran.
    delete m_Shape;
    delete m_Array;
}

int32_t KitTriangleMesh::GetSourceTriangle(int32_t index) const
{
    return index >= 0 && static_cast<size_t>(index) < m_SourceTriangles.size() ? static_cast<int32_t>(m_SourceTriangles[index]) : -1;
}

void KitTriangleMesh::Build()
{
    // Bullet keeps these pointers instead of copying the data: indices in steps of three 16-bit
    // values, vertices in steps of three floats. Resizing either array afterwards would leave the
    // tree reading freed memory.
    btIndexedMesh part;
    part.m_numTriangles = static_cast<int>(GetNbTriangles());
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(m_Indices.data());
    part.m_triangleIndexStride = 6;
    part.m_numVertices = static_cast<int>(m_Vertices.size());
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(m_Vertices.data());
    part.m_vertexStride = 12;
    part.m_indexType = PHY_SHORT;
    part.m_vertexType = PHY_FLOAT;
    m_Array = new btTriangleIndexVertexArray();
    m_Array->addIndexedMesh(part, PHY_SHORT);
    // The constructor builds the tree from the triangles at once, so the arrays must be filled by
    // now; `true` asks for quantized bounds.
    m_Shape = new btBvhTriangleMeshShape(m_Array, true);
}

bool KitValidateCookedMesh(const uint8_t* bytes, uint32_t length, bool convex)
{
    return CheckCookedMesh(bytes, length, convex) == nullptr;
}

KitConvexMesh* KitCreateConvexMesh(KitMemoryStream& stream)
{
    MutexAutoLock lock(KitLock());
    if (const char* problem = CheckStream(stream, true))
    {
        // The check only looks at the bytes, so the stream's read position has not moved.
        ReportCookedError(problem);
        return nullptr;
    }
    KitConvexMesh* mesh = KitMeshBase::New<KitConvexMesh>();
    if (mesh == nullptr)
        return nullptr;
    const KitCookedMeshHeader header = ReadCooked(stream, mesh->m_Vertices, nullptr, nullptr);
    // Without the flag a nonzero inflation in the header passes the check but is ignored.
    mesh->m_Inflation = (header.flags & kKitCookedInflated) != 0 ? header.inflation : 0.0f;
    return mesh;
}

KitTriangleMesh* KitCreateTriangleMesh(KitMemoryStream& stream)
{
    MutexAutoLock lock(KitLock());
    if (const char* problem = CheckStream(stream, false))
    {
        ReportCookedError(problem);
        return nullptr;
    }
    KitTriangleMesh* mesh = KitMeshBase::New<KitTriangleMesh>();
    if (mesh == nullptr)
        return nullptr;
    const KitCookedMeshHeader header = ReadCooked(stream, mesh->m_Vertices, &mesh->m_Indices, &mesh->m_SourceTriangles);
    mesh->m_Flipped = (header.flags & kKitCookedFlipped) != 0;
    // Corners (0, 1, 2) become (0, 2, 1), which turns the winding. The triangles keep their order,
    // so the source triangle list still matches.
    if (mesh->m_Flipped)
        for (size_t t = 0; t + 2 < mesh->m_Indices.size(); t += 3)
            std::swap(mesh->m_Indices[t + 1], mesh->m_Indices[t + 2]);
    mesh->Build();
    return mesh;
}
