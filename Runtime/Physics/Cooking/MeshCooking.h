#pragma once
// Cooking of engine meshes for the kit: a mesh's collision data, optionally carried through a
// matrix, cooked as a convex hull or a triangle mesh into a memory stream, then kept as bytes or
// made into a kit mesh. The module's one cooking object keeps its parameters between cooks; each
// cook changes them only while it runs. The fast cooker is a second cooking object of its own
// parameters that turns triangles straight into kit meshes. Main thread; cooks must not overlap.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

class KitCooking;
class KitMemoryStream;
class KitMeshBase;
class KitTriangleMesh;
class Matrix4x4f;
class Mesh;
struct PhysicsCollisionMesh;
struct Vector3f;

/// The bit of CookMesh's transform flags that turns the triangles' winding.
constexpr uint32_t kCookTransformFlipsWinding = 4;

/// The physics module's cooking object.
KitCooking& GetMeshCooking();

/// Cooks the mesh into the stream: false when its collision data cannot be extracted (reported
/// there) or the kit refuses (a refused hull reported with the mesh's name). Non-zero transform
/// flags carry the positions through the matrix's rotation and scale first.
bool CookMesh(const Mesh& mesh, bool convex, bool inflate, const Matrix4x4f& matrix, uint32_t transformFlags, KitMemoryStream& stream);
/// The cooked bytes of the mesh (parameter word 0 set to 2 with `firstWordFlag`, else 0, for the
/// cook); emptied and freed on failure.
void CookPhysicsMeshToBytes(const Mesh& mesh, bool convex, bool inflate, bool firstWordFlag, dynamic_array<uint8_t>& bytes);
/// A kit convex mesh (convex) or triangle mesh cooked with the given skin width; null on failure.
/// The caller owns one reference.
KitMeshBase* CreatePhysicsMeshFromMesh(const Mesh& mesh, bool convex, bool inflate, const Matrix4x4f& matrix,
    uint32_t transformFlags, float skinWidth);

/// The kit mesh behind a collision mesh the physics module handed to a Mesh, and back.
KitMeshBase* KitMeshFromCollisionMesh(PhysicsCollisionMesh* mesh);
PhysicsCollisionMesh* CollisionMeshFromKitMesh(KitMeshBase* mesh);

/// The fast cooker: null until created.
struct FastCooker
{
    KitCooking* cooking = nullptr;
};

/// Without a kit physics object warns "Could not initialize FastCooker because the kit's physics
/// object is null." and leaves the record empty.
void CreateFastCooker(FastCooker& cooker);
void ReleaseFastCooker(FastCooker& cooker);
/// Triangles straight into a kit triangle mesh (three triangles get a fourth, the first one
/// turned); null without a cooking object or when cooking refuses. 32-bit indices must fit 16 bits.
KitTriangleMesh* FastCookerCreateTriangleMesh16(const FastCooker& cooker, const Vector3f* vertices, uint32_t vertexCount,
    const uint16_t* indices, uint32_t indexCount);
KitTriangleMesh* FastCookerCreateTriangleMesh32(const FastCooker& cooker, const Vector3f* vertices, uint32_t vertexCount,
    const uint32_t* indices, uint32_t indexCount);
