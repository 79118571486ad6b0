#pragma once
// The value types every kit object shares: poses, geometries, filter records and the flag words of
// shapes, pairs and reports. Bullet's own types never appear here, so engine code that includes the
// kit layer's headers stays free of Bullet's headers.
#include <cstdint>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

/// The interface version the engine asks for; any other is refused at creation.
constexpr uint32_t kKitVersion = 0x03030300u;

/// A rigid pose: rotate by q, then move by p.
struct KitTransform
{
    Vector3f p;
    Quaternionf q;
};

/// The scale the kit's tolerances are derived from (metres, kilograms, metres per second).
struct KitToleranceScale
{
    float length = 1.0f;
    float mass = 1000.0f;
    float speed = 10.0f;
};

/// Geometry kinds, numbered as the engine's collider code tests them (5 and 6 are never simulated
/// on a moving body).
enum KitGeometryType : int32_t
{
    kKitGeometrySphere = 0,
    kKitGeometryPlane = 1,
    kKitGeometryCapsule = 2,
    kKitGeometryBox = 3,
    kKitGeometryConvexMesh = 4,
    kKitGeometryTriangleMesh = 5,
    kKitGeometryHeightField = 6,
};

class KitConvexMesh;
class KitHeightField;
class KitTriangleMesh;

/// A shape's geometry; the layer builds spheres, boxes, capsules (along the shape's X axis:
/// `radius` around a segment of twice `halfHeight`), convex meshes and triangle meshes (a cooked
/// mesh under `meshScale`; the shape keeps a reference to the mesh) and height fields (sample
/// (row, column) at (row × `rowScale`, height × `heightScale`, column × `columnScale`) in the
/// shape's frame; the shape keeps a reference to the field).
struct KitGeometry
{
    KitGeometryType type = kKitGeometrySphere;
    float radius = 0.5f;
    float halfHeight = 0.5f;
    Vector3f halfExtents = Vector3f(0.5f, 0.5f, 0.5f);
    KitConvexMesh* convexMesh = nullptr;
    KitTriangleMesh* triangleMesh = nullptr;
    Vector3f meshScale = Vector3f(1.0f, 1.0f, 1.0f);
    KitHeightField* heightField = nullptr;
    float heightScale = 1.0f;
    float rowScale = 1.0f;
    float columnScale = 1.0f;

    static KitGeometry Sphere(float radius)
    {
        KitGeometry geometry;
        geometry.type = kKitGeometrySphere;
        geometry.radius = radius;
        return geometry;
    }
    static KitGeometry Capsule(float radius, float halfHeight)
    {
        KitGeometry geometry;
        geometry.type = kKitGeometryCapsule;
        geometry.radius = radius;
        geometry.halfHeight = halfHeight;
        return geometry;
    }
    static KitGeometry ConvexMesh(KitConvexMesh* mesh, const Vector3f& scale)
    {
        KitGeometry geometry;
        geometry.type = kKitGeometryConvexMesh;
        geometry.convexMesh = mesh;
        geometry.meshScale = scale;
        return geometry;
    }
    static KitGeometry TriangleMesh(KitTriangleMesh* mesh, const Vector3f& scale)
    {
        KitGeometry geometry;
        geometry.type = kKitGeometryTriangleMesh;
        geometry.triangleMesh = mesh;
        geometry.meshScale = scale;
        return geometry;
    }
    static KitGeometry HeightField(KitHeightField* field, float heightScale, float rowScale, float columnScale)
    {
        KitGeometry geometry;
        geometry.type = kKitGeometryHeightField;
        geometry.heightField = field;
        geometry.heightScale = heightScale;
        geometry.rowScale = rowScale;
        geometry.columnScale = columnScale;
        return geometry;
    }
    static KitGeometry Box(const Vector3f& halfExtents)
    {
        KitGeometry geometry;
        geometry.type = kKitGeometryBox;
        geometry.halfExtents = halfExtents;
        return geometry;
    }
};

/// Four words that the filter shader and the query filters read; their meaning is the engine's.
struct KitFilterData
{
    uint32_t word0 = 0;
    uint32_t word1 = 0;
    uint32_t word2 = 0;
    uint32_t word3 = 0;
};

inline bool operator==(const KitFilterData& a, const KitFilterData& b)
{
    return a.word0 == b.word0 && a.word1 == b.word1 && a.word2 == b.word2 && a.word3 == b.word3;
}

/// Shape flags.
enum KitShapeFlags : uint8_t
{
    kKitShapeSimulation = 1,
    kKitShapeSceneQuery = 2,
    kKitShapeTrigger = 4,
    kKitShapeVisualization = 8,
};

/// Pair flags a filter shader answers; the report bits are the ones the contact reports honour.
enum KitPairFlags : uint16_t
{
    kKitPairSolveContact = 0x1,
    kKitPairModifyContacts = 0x2,
    kKitPairNotifyTouchFound = 0x4,
    kKitPairNotifyTouchPersists = 0x8,
    kKitPairNotifyTouchLost = 0x10,
    kKitPairNotifyContactPoints = 0x200,
    kKitPairDetectDiscreteContact = 0x400,
    kKitPairDetectCcdContact = 0x800,
    /// Two solid shapes.
    kKitPairContactDefault = kKitPairSolveContact | kKitPairDetectDiscreteContact,
    /// A trigger and another shape.
    kKitPairTriggerDefault = kKitPairNotifyTouchFound | kKitPairNotifyTouchLost | kKitPairDetectDiscreteContact,
};

/// What a filter shader decides for a pair.
enum KitFilterResult : uint32_t
{
    kKitFilterKeep = 0,
    kKitFilterKill = 1,
    kKitFilterSuppress = 2,
};

/// The attribute bit a filter shader sees for a trigger shape.
constexpr uint32_t kKitFilterAttributeTrigger = 0x20;

/// The filter shader: called for each new pair of shapes, from the stepping job as well as from the
/// main thread. It writes the pair flags when it keeps the pair.
using KitFilterShader = KitFilterResult (*)(uint32_t attributes0, const KitFilterData& data0, uint32_t attributes1,
    const KitFilterData& data1, uint16_t& pairFlags);

/// Actor kinds.
enum KitActorType : int32_t
{
    kKitActorRigidDynamic = 5,
    kKitActorRigidStatic = 6,
};

/// Error codes of the kit's error callback (a bit each, so that a mask can pick them).
enum KitErrorCode : int32_t
{
    kKitErrorDebugInfo = 1,
    kKitErrorDebugWarning = 2,
    kKitErrorInvalidParameter = 4,
    kKitErrorInvalidOperation = 8,
    kKitErrorOutOfMemory = 16,
    kKitErrorInternal = 32,
    kKitErrorAbort = 64,
    kKitErrorPerfWarning = 128,
};
