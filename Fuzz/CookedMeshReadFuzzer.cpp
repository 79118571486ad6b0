// Cooked mesh bytes from outside handed to the kit layer's cooked-mesh reader. Checked on every
// input:
// - the reader refuses the bytes with null or yields a mesh that a shape is built from;
// - 64 seeded rays cast at that shape in a scene of its own give finite hits at finite distances
//   within the ray, and a hit on a triangle mesh names one of the mesh's own source triangles;
// - "Physics" memory is back where it was once the mesh, the scene and the kit are released.
//
// Input: byte 0 bit 0 picks the kind (convex mesh, else triangle mesh); the rest are the cooked
// bytes.
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Physics/Kit/KitActor.h"
#include "Runtime/Physics/Kit/KitMaterial.h"
#include "Runtime/Physics/Kit/KitMemoryStream.h"
#include "Runtime/Physics/Kit/KitMeshes.h"
#include "Runtime/Physics/Kit/KitPhysics.h"
#include "Runtime/Physics/Kit/KitScene.h"
#include "Runtime/Physics/Kit/KitSceneQuery.h"
#include "Runtime/Physics/Kit/KitShape.h"

namespace
{
constexpr int kCookedMeshFuzzRays = 64;

struct QuietKitErrors final : KitErrorCallback
{
    void ReportError(int32_t, const char*, const char*, int32_t) override {}
};

KitFilterResult CookedMeshFuzzKeepPairs(uint32_t, const KitFilterData&, uint32_t, const KitFilterData&, uint16_t& pairFlags)
{
    pairFlags = kKitPairContactDefault;
    return kKitFilterKeep;
}

struct CookedMeshFuzzHit final : KitHitCallback
{
    CookedMeshFuzzHit() : KitHitCallback(nullptr, 0) {}
};

bool IsFiniteHitVector(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Rays from a box around the mesh's vertices towards points inside it.
void CastAtShape(const KitScene& scene, const KitMeshBase& mesh, const KitTriangleMesh* triangles)
{
    Vector3f low = mesh.GetVertices()[0], high = low;
    for (uint32_t i = 1; i < mesh.GetNbVertices(); ++i)
        for (int axis = 0; axis < 3; ++axis)
        {
            low[axis] = std::fmin(low[axis], mesh.GetVertices()[i][axis]);
            high[axis] = std::fmax(high[axis], mesh.GetVertices()[i][axis]);
        }
    std::mt19937 random(141);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int ray = 0; ray < kCookedMeshFuzzRays; ++ray)
    {
        Vector3f target, origin;
        for (int axis = 0; axis < 3; ++axis)
        {
            const float extent = std::fmax(high[axis] - low[axis], 1.0f);
            target[axis] = low[axis] + (high[axis] - low[axis]) * unit(random);
            origin[axis] = low[axis] - extent + 3.0f * extent * unit(random);
        }
        Vector3f direction = target - origin;
        const float length = Magnitude(direction);
        if (!(length > 1e-6f) || !std::isfinite(length))
            continue;
        direction = direction / length;
        const float reach = length * 2.0f;
        CookedMeshFuzzHit hit;
        const uint16_t flags = uint16_t(kKitHitPosition | kKitHitNormal | kKitHitDistance | ((ray & 1) != 0 ? kKitHitMeshBothSides : 0));
        KitSceneRaycast(scene, origin, direction, reach, hit, flags, KitQueryFilterData(), nullptr);
        if (!hit.hasBlock)
            continue;
        QUELT_FUZZ_CHECK(IsFiniteHitVector(hit.block.position) && IsFiniteHitVector(hit.block.normal), "a hit is not finite");
        QUELT_FUZZ_CHECK(hit.block.distance >= 0.0f && hit.block.distance <= reach * 1.0001f, "a hit lies outside the ray");
        if (triangles == nullptr)
        {
            QUELT_FUZZ_CHECK(hit.block.faceIndex == -1, "a hull hit names a face");
            continue;
        }
        bool known = false;
        for (uint32_t t = 0; t < triangles->GetNbTriangles() && !known; ++t)
            known = triangles->GetSourceTriangle(int32_t(t)) == hit.block.faceIndex;
        QUELT_FUZZ_CHECK(known, "a mesh hit names a triangle the mesh does not have");
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 24))
        return 0;
    const int64_t physicsBytes = GetMemoryLabelLiveBytes(kMemPhysics);
    QuietKitErrors errors;
    KitPhysics* physics = KitPhysics::Create(kKitVersion, KitToleranceScale(), &errors);
    QUELT_FUZZ_CHECK(physics != nullptr, "the kit could not be made");
    const bool convex = (data[0] & 1) != 0;
    std::vector<uint8_t> bytes(data + 1, data + size);
    KitMemoryStream stream(bytes.empty() ? nullptr : bytes.data(), uint32_t(bytes.size()), kMemTempAlloc);
    KitMeshBase* mesh = nullptr;
    KitGeometry geometry;
    KitTriangleMesh* triangles = nullptr;
    if (convex)
    {
        KitConvexMesh* hull = KitCreateConvexMesh(stream);
        mesh = hull;
        geometry = KitGeometry::ConvexMesh(hull, Vector3f(1.0f, 1.0f, 1.0f));
    }
    else
    {
        triangles = KitCreateTriangleMesh(stream);
        mesh = triangles;
        geometry = KitGeometry::TriangleMesh(triangles, Vector3f(1.0f, 1.0f, 1.0f));
    }
    if (mesh != nullptr)
    {
        QUELT_FUZZ_CHECK(mesh->GetNbVertices() > 0, "an accepted mesh has no vertices");
        KitSceneDesc desc;
        desc.filterShader = &CookedMeshFuzzKeepPairs;
        KitScene* scene = physics->CreateScene(desc);
        QUELT_FUZZ_CHECK(scene != nullptr, "the scene could not be made");
        KitMaterial* material = physics->CreateMaterial(0.5f, 0.5f, 0.0f);
        KitShape* shape = physics->CreateShape(geometry, *material, kKitShapeSimulation | kKitShapeSceneQuery);
        QUELT_FUZZ_CHECK(shape != nullptr, "an accepted mesh gives no shape");
        KitRigidStatic* actor = physics->CreateRigidStatic(KitTransform());
        actor->AttachShape(*shape);
        scene->AddActor(*actor);
        // The shape holds the mesh from here on.
        mesh->Release();
        CastAtShape(*scene, *mesh, triangles);
        actor->Release();
        scene->Release();
    }
    physics->Release();
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemPhysics) == physicsBytes, "physics memory outlived the mesh");
    return 0;
}
