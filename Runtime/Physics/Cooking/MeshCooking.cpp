/*
 * Turns an engine mesh's collision data into cooked kit meshes by two routes. CookMesh extracts
 * positions and 16-bit indices, applies the matrix when asked, and hands a hull or triangle
 * description to the shared cooking object; its two callers swap in their own parameters through
 * ScopedCookingParams, then copy the stream out or build a kit mesh from it. The fast cooker uses
 * neither the stream nor the shared object: CreateFastCooker must fill the record before its
 * triangle functions give anything but null, and ReleaseFastCooker empties it again.
 */
#include "Runtime/Physics/Cooking/MeshCooking.h"

#include <cstring>
#include <new>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Physics/Cooking/CollisionMeshData.h"
#include "Runtime/Physics/Kit/KitCooking.h"
#include "Runtime/Physics/Kit/KitMemoryStream.h"
#include "Runtime/Physics/Kit/KitMeshes.h"
#include "Runtime/Physics/Kit/KitPhysics.h"
#include "Runtime/Rendering/Meshes/Mesh.h"

namespace
{
constexpr uint32_t kMaxHullVertices = 256;

KitCookingParams FastCookerParams()
{
    KitCookingParams params;
    params.meshPreprocessFlags = 0;
    params.skinWidth = 0.025f;
    params.areaTestEpsilon = 0.06f;
    params.suppressTriangleMeshRemap = 0;
    params.buildTriangleAdjacencies = 0;
    params.scale = KitToleranceScale();
    params.reserved7 = 0;
    params.reserved8 = 1;
    params.reserved9 = 0;
    params.meshSizePerformanceTradeOff = 0.55f;
    return params;
}

// The cooking object's parameters for the length of one cook.
class ScopedCookingParams
{
public:
    // The copy is taken in the initializer list, before the body overwrites the parameters; a save
    // made after SetParams would put the temporary values back for good.
    ScopedCookingParams(KitCooking& cooking, const KitCookingParams& params) : m_Cooking(cooking), m_Saved(cooking.GetParams())
    {
        cooking.SetParams(params);
    }
    // Runs on every way out of the owning scope, so a refused cook restores the parameters just as
    // a successful one does.
    ~ScopedCookingParams() { m_Cooking.SetParams(m_Saved); }
    ScopedCookingParams(const ScopedCookingParams&) = delete;
    ScopedCookingParams& operator=(const ScopedCookingParams&) = delete;

private:
    KitCooking& m_Cooking;
    KitCookingParams m_Saved;
};
} // namespace

KitCooking& GetMeshCooking()
{
    static KitCooking cooking{KitCookingParams()};
    return cooking;
}

bool CookMesh(const Mesh& mesh, bool convex, bool inflate, const Matrix4x4f& matrix, uint32_t transformFlags, KitMemoryStream& stream)
{
    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    dynamic_array<uint16_t> remap(kMemTempAlloc);
    if (!ExtractCollisionMeshData(mesh, vertices, indices, remap))
        return false;
    // Works in place and after the weld, so the indices still name the right vertices. With flags
    // of 0 the matrix is not read.
    if (transformFlags != 0)
        TransformPoints3x3(matrix, vertices.data(), vertices.data(), vertices.size());
    KitCooking& cooking = GetMeshCooking();
    if (convex)
    {
        // The hull is built from the points alone: neither the indices nor the winding bit reach
        // the kit here, though the extraction above has already refused a mesh whose triangles are
        // bad.
        KitConvexMeshDesc desc;
        desc.points = vertices.data();
        desc.pointCount = static_cast<uint32_t>(vertices.size());
        desc.flags = static_cast<uint16_t>(inflate ? (kKitConvexComputeHull | kKitConvexInflate) : kKitConvexComputeHull);
        desc.vertexLimit = kMaxHullVertices;
        if (cooking.CookConvexMesh(desc, stream))
            return true;
        ReportLogEntry(FormatString("Failed to create Convex Mesh from source mesh \"%s\". Source mesh is likely have too many smooth surface regions. Please reduce the surface smoothness of the source mesh. Alternatively turn on Inflate Mesh and increase the Skin Width sufficiently for this mesh.",
                           mesh.GetName()).c_str(),
            0, "", 0, kLogModeError, mesh.GetInstanceID());
        return false;
    }
    KitTriangleMeshDesc desc;
    desc.points = vertices.data();
    desc.pointCount = static_cast<uint32_t>(vertices.size());
    desc.triangles = indices.data();
    desc.triangleCount = static_cast<uint32_t>(indices.size() / 3);
    // Any non-zero flags moved the points above, but the winding turns just for bit 4: flags of 1
    // transform without flipping, 4 and 5 do both. The kit is told to flip; the indices stay as
    // extracted.
    desc.flags = static_cast<uint16_t>((transformFlags & kCookTransformFlipsWinding) != 0 ? (kKitMesh16BitIndices | kKitMeshFlipNormals) : kKitMesh16BitIndices);
    return cooking.CookTriangleMesh(desc, stream);
}

void CookPhysicsMeshToBytes(const Mesh& mesh, bool convex, bool inflate, bool firstWordFlag, dynamic_array<uint8_t>& bytes)
{
    KitCooking& cooking = GetMeshCooking();
    KitCookingParams params = cooking.GetParams();
    params.meshPreprocessFlags = firstWordFlag ? 2u : 0u;
    ScopedCookingParams scoped(cooking, params);
    KitMemoryStream stream(nullptr, 0, kMemTempAlloc);
    if (!CookMesh(mesh, convex, inflate, Matrix4x4f::identity, 0, stream))
    {
        bytes.clear();
        bytes.shrink_to_fit();
        return;
    }
    bytes.resize_uninitialized(stream.GetLength());
    std::memcpy(bytes.data(), stream.GetData(), stream.GetLength());
}

KitMeshBase* CreatePhysicsMeshFromMesh(const Mesh& mesh, bool convex, bool inflate, const Matrix4x4f& matrix,
    uint32_t transformFlags, float skinWidth)
{
    KitCooking& cooking = GetMeshCooking();
    KitCookingParams params = cooking.GetParams();
    params.skinWidth = skinWidth;
    ScopedCookingParams scoped(cooking, params);
    KitMemoryStream stream(nullptr, 0, kMemTempAlloc);
    if (!CookMesh(mesh, convex, inflate, matrix, transformFlags, stream))
        return nullptr;
    if (convex)
        return KitCreateConvexMesh(stream);
    return KitCreateTriangleMesh(stream);
}

// Collision meshes leave the module as opaque pointers to the kit meshes themselves.
KitMeshBase* KitMeshFromCollisionMesh(PhysicsCollisionMesh* mesh)
{
    return reinterpret_cast<KitMeshBase*>(mesh);
}

PhysicsCollisionMesh* CollisionMeshFromKitMesh(KitMeshBase* mesh)
{
    return reinterpret_cast<PhysicsCollisionMesh*>(mesh);
}

void CreateFastCooker(FastCooker& cooker)
{
    // Cleared first, so that a missing physics object or a failed allocation leaves a record the
    // other functions treat as empty. A cooker already held must be released before, since its
    // pointer is overwritten here.
    cooker.cooking = nullptr;
    if (KitPhysics::Get() == nullptr)
    {
        ReportLogEntry("Could not initialize FastCooker because the kit's physics object is null.", 0, "", 0, kLogModeWarning, 0);
        return;
    }
    void* memory = AllocateMemory(sizeof(KitCooking), 16, kMemPhysics, kAllocateOptionReturnNullIfOutOfMemory);
    if (memory != nullptr)
        cooker.cooking = new (memory) KitCooking(FastCookerParams());
}

void ReleaseFastCooker(FastCooker& cooker)
{
    if (cooker.cooking == nullptr)
        return;
    // Placement new built the object in raw memory, so it is destroyed by hand and the block freed
    // under the label it was allocated with.
    cooker.cooking->~KitCooking();
    FreeMemory(cooker.cooking, kMemPhysics);
    cooker.cooking = nullptr;
}

KitTriangleMesh* FastCookerCreateTriangleMesh16(const FastCooker& cooker, const Vector3f* vertices, uint32_t vertexCount,
    const uint16_t* indices, uint32_t indexCount)
{
    if (cooker.cooking == nullptr || indices == nullptr)
        return nullptr;
    KitTriangleMeshDesc desc;
    desc.points = vertices;
    desc.pointCount = vertexCount;
    desc.triangles = indices;
    desc.triangleCount = indexCount / 3;
    // Three triangles take a fourth: the first one turned.
    uint16_t four[12];
    // The added triangle has the first one's corners in reverse order, the same face with the
    // opposite winding: 0, 2, 1 adds 1, 2, 0. The count is a whole division, so 9, 10 and 11
    // indices all land here. The array is declared outside this block because desc still points to
    // it in the call below.
    if (desc.triangleCount == 3)
    {
        std::memcpy(four, indices, 9 * sizeof(uint16_t));
        four[9] = indices[2];
        four[10] = indices[1];
        four[11] = indices[0];
        desc.triangles = four;
        desc.triangleCount = 4;
    }
    return cooker.cooking->CreateTriangleMesh(desc);
}

KitTriangleMesh* FastCookerCreateTriangleMesh32(const FastCooker& cooker, const Vector3f* vertices, uint32_t vertexCount,
    const uint32_t* indices, uint32_t indexCount)
{
    if (cooker.cooking == nullptr || indices == nullptr)
        return nullptr;
    // The kit's meshes number their vertices in 16 bits.
    dynamic_array<uint16_t> narrow(kMemTempAlloc);
    narrow.resize_uninitialized(indexCount);
    for (uint32_t i = 0; i < indexCount; ++i)
    {
        // Narrowing 70000 would give 4464, a different vertex, so one index above 65535 refuses
        // the whole mesh, without a report.
        if (indices[i] > 0xFFFFu)
            return nullptr;
        narrow[i] = static_cast<uint16_t>(indices[i]);
    }
    // Going through the 16-bit function gives nine wide indices the same fourth triangle.
    return FastCookerCreateTriangleMesh16(cooker, vertices, vertexCount, narrow.data(), indexCount);
}
