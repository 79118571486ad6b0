#pragma once
// The kit's mesh cooking: a convex hull of points or a triangle mesh of 16-bit triangles, written
// as cooked bytes (KitMeshes.h) into a memory stream. One cooking object with its parameters lives
// beside the physics object; a second, fast one cooks triangle meshes straight into kit meshes.
// Main thread; cooks must not overlap.
#include <cstdint>

#include "Runtime/Physics/Kit/KitTypes.h"

class KitMemoryStream;
class KitTriangleMesh;

/// The cooking parameters, read and written whole.
struct KitCookingParams
{
    uint32_t meshPreprocessFlags = 0;
    float skinWidth = 0.025f;
    float areaTestEpsilon = 0.06f;
    uint8_t suppressTriangleMeshRemap = 0;
    uint8_t buildTriangleAdjacencies = 0;
    KitToleranceScale scale;
    uint32_t reserved7 = 0;
    uint32_t reserved8 = 1;
    uint32_t reserved9 = 0;
    float meshSizePerformanceTradeOff = 0.55f;
};

/// Convex descriptor flags.
enum KitConvexFlags : uint16_t
{
    kKitConvexComputeHull = 4,
    /// The hull grows by the cooking skin width.
    kKitConvexInflate = 8,
};

/// Triangle descriptor flags.
enum KitMeshFlags : uint16_t
{
    kKitMeshFlipNormals = 1,
    kKitMesh16BitIndices = 2,
};

struct KitConvexMeshDesc
{
    const Vector3f* points = nullptr;
    uint32_t pointCount = 0;
    uint16_t flags = kKitConvexComputeHull;
    uint16_t vertexLimit = 256;
};

struct KitTriangleMeshDesc
{
    const Vector3f* points = nullptr;
    uint32_t pointCount = 0;
    const uint16_t* triangles = nullptr;
    uint32_t triangleCount = 0;
    uint16_t flags = kKitMesh16BitIndices;
};

class KitCooking
{
public:
    explicit KitCooking(const KitCookingParams& params) : m_Params(params) {}

    const KitCookingParams& GetParams() const { return m_Params; }
    void SetParams(const KitCookingParams& params) { m_Params = params; }

    /// The hull of the points (at most the vertex limit, 256 at most): false (reported) for points
    /// that are not finite, fewer than four, or all in one plane.
    bool CookConvexMesh(const KitConvexMeshDesc& desc, KitMemoryStream& stream) const;
    /// False (reported) for points that are not finite, an index not below the point count, or no
    /// triangle with an area; triangles without an area are left out (the others keep their
    /// source numbers).
    bool CookTriangleMesh(const KitTriangleMeshDesc& desc, KitMemoryStream& stream) const;
    /// CookTriangleMesh straight into a kit mesh; null when cooking refused.
    KitTriangleMesh* CreateTriangleMesh(const KitTriangleMeshDesc& desc) const;

private:
    KitCookingParams m_Params;
};
