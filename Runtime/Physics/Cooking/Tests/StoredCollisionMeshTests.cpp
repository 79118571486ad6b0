// Collision meshes that come with a stored mesh: cooked bytes stored beside the geometry are kept
// by the read mesh and used by its mesh colliders without cooking, every block that is not a whole
// cooked mesh of its kind is refused (reported, the mesh then cooks from its geometry), and the
// usage flags cook at load what the stored bytes did not give.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Physics/Colliders/MeshCollider.h"
#include "Runtime/Physics/Colliders/Tests/MeshColliderTestMeshes.h"
#include "Runtime/Physics/Cooking/MeshCooking.h"
#include "Runtime/Physics/Kit/KitMemoryStream.h"
#include "Runtime/Physics/Kit/KitMeshes.h"
#include "Runtime/Physics/Kit/KitShape.h"
#include "Runtime/Rendering/Meshes/MeshTransfer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TransferOptions.h"

namespace
{
constexpr const char* kRefused = "is not valid; it is cooked from the mesh instead";

class StoredCollisionMeshTest : public MeshColliderTestBase
{
protected:
    static std::vector<uint8_t> Cooked(const Mesh& mesh, bool convex)
    {
        KitMemoryStream stream(nullptr, 0, kMemTempAlloc);
        EXPECT_TRUE(CookMesh(mesh, convex, false, Matrix4x4f::identity, 0, stream));
        return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetLength());
    }
    static void AppendArray(std::vector<uint8_t>& stored, const std::vector<uint8_t>& bytes)
    {
        const int32_t count = int32_t(bytes.size());
        const uint8_t* countBytes = reinterpret_cast<const uint8_t*>(&count);
        stored.insert(stored.end(), countBytes, countBytes + 4);
        stored.insert(stored.end(), bytes.begin(), bytes.end());
        // The writer pads a byte array to 4; cooked meshes here are whole words already.
        EXPECT_EQ(bytes.size() % 4, 0u);
    }
    /// `source` as the writer stores it, with `usageFlags` and the two baked blocks in place of the
    /// empty ones the writer puts there.
    static std::vector<uint8_t> StoredWith(Mesh& source, int32_t usageFlags, const std::vector<uint8_t>& convex,
        const std::vector<uint8_t>& triangles, uint32_t options = 0)
    {
        std::vector<uint8_t> stored = WriteStoredBytes<BinaryStreamWriteTransfer>(source, options);
        // The usage flags are the last word before the two empty baked arrays.
        std::memcpy(stored.data() + stored.size() - 12, &usageFlags, 4);
        stored.resize(stored.size() - 8);
        AppendArray(stored, convex);
        AppendArray(stored, triangles);
        return stored;
    }
    static float LargestCoordinate(KitMeshBase* mesh)
    {
        float largest = 0.0f;
        for (uint32_t i = 0; i < mesh->GetNbVertices(); ++i)
            largest = std::fmax(largest, std::fabs(mesh->GetVertices()[i].x));
        return largest;
    }
};

TEST_F(StoredCollisionMeshTest, StoredCookedMeshesAreKeptAndUsedByTheCollidersInsteadOfACook)
{
    Mesh& source = CubeOfHalfSize(0.5f);
    // Cooked from a bigger cube, so that what the read mesh keeps tells the stored bytes from a cook.
    Mesh& big = CubeOfHalfSize(1.0f);
    const std::vector<uint8_t> stored = StoredWith(source, 0, Cooked(big, true), Cooked(big, false));

    Mesh& read = MakeMesh({}, {});
    LogCapture capture;
    const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(stored, read);
    EXPECT_FALSE(result.outOfRange);
    EXPECT_EQ(result.endPosition, stored.size());
    EXPECT_TRUE(capture.Empty());
    ASSERT_NE(read.GetConvexCollisionMesh(), nullptr);
    ASSERT_NE(read.GetTriangleCollisionMesh(), nullptr);
    EXPECT_EQ(LargestCoordinate(KitMeshFromCollisionMesh(read.GetConvexCollisionMesh())), 1.0f);
    EXPECT_EQ(LargestCoordinate(KitMeshFromCollisionMesh(read.GetTriangleCollisionMesh())), 1.0f);

    for (const bool convex : {true, false})
    {
        SCOPED_TRACE(convex);
        GameObject& gameObject = MakeGameObject("stored", {"MeshCollider"});
        MeshCollider& collider = *Get<MeshCollider>(gameObject);
        collider.SetConvex(convex);
        collider.SetSharedMesh(read.GetInstanceID());
        ASSERT_NE(collider.GetShape(), nullptr);
        EXPECT_TRUE(collider.UsesSharedKitMesh());
        const KitGeometry& geometry = collider.GetShape()->GetGeometry();
        KitMeshBase* used = convex ? static_cast<KitMeshBase*>(geometry.convexMesh) : geometry.triangleMesh;
        PhysicsCollisionMesh* kept = convex ? read.GetConvexCollisionMesh() : read.GetTriangleCollisionMesh();
        EXPECT_EQ(used, KitMeshFromCollisionMesh(kept));
    }
}

TEST_F(StoredCollisionMeshTest, ABlockThatIsNoWholeCookedMeshOfItsKindIsRefusedAndTheMeshCooksAsBefore)
{
    Mesh& source = CubeOfHalfSize(0.5f);
    Mesh& big = CubeOfHalfSize(1.0f);
    const std::vector<uint8_t> hull = Cooked(big, true);
    const std::vector<uint8_t> triangles = Cooked(big, false);
    struct Case
    {
        const char* what;
        bool convex;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"a word short", true, std::vector<uint8_t>(hull.begin(), hull.end() - 4)});
    std::vector<uint8_t> longer = triangles;
    longer.insert(longer.end(), 4, 0);
    cases.push_back({"a word too long", false, longer});
    std::vector<uint8_t> magic = hull;
    magic[0] ^= 0xFF;
    cases.push_back({"another magic", true, magic});
    std::vector<uint8_t> version = triangles;
    version[4] = 9;
    cases.push_back({"another version", false, version});
    cases.push_back({"a hull where triangles belong", false, hull});
    cases.push_back({"triangles where a hull belongs", true, triangles});
    std::vector<uint8_t> counted = triangles;
    const uint32_t moreTriangles = 13;
    std::memcpy(counted.data() + offsetof(KitCookedMeshHeader, triangleCount), &moreTriangles, 4);
    cases.push_back({"a count against the length", false, counted});
    std::vector<uint8_t> index = triangles;
    const uint32_t vertexCount = 8;
    const uint16_t outside = 8;
    std::memcpy(index.data() + sizeof(KitCookedMeshHeader) + vertexCount * 12 + 2, &outside, 2);
    cases.push_back({"an index past the vertices", false, index});
    std::vector<uint8_t> nan = hull;
    const float notANumber = std::nanf("");
    std::memcpy(nan.data() + sizeof(KitCookedMeshHeader) + 4, &notANumber, 4);
    cases.push_back({"a vertex that is not finite", true, nan});

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> stored = StoredWith(source, 0, c.convex ? c.bytes : std::vector<uint8_t>(),
            c.convex ? std::vector<uint8_t>() : c.bytes);
        Mesh& read = MakeMesh({}, {});
        {
            LogCapture capture;
            const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(stored, read);
            EXPECT_FALSE(result.outOfRange);
            EXPECT_EQ(capture.CountContaining(kRefused), 1u);
            EXPECT_EQ(capture.CountContaining(c.convex ? "\"m_BakedConvexCollisionMesh\"" : "\"m_BakedTriangleCollisionMesh\""), 1u);
        }
        // Nothing of the refused block is kept: the first use cooks the read cube of half size 0.5.
        PhysicsCollisionMesh* cooked = c.convex ? read.GetConvexCollisionMesh() : read.GetTriangleCollisionMesh();
        ASSERT_NE(cooked, nullptr);
        EXPECT_EQ(LargestCoordinate(KitMeshFromCollisionMesh(cooked)), 0.5f);
        DestroyMesh(read);
    }
}

TEST_F(StoredCollisionMeshTest, TheUsageFlagsCookAtLoadWhatTheStoredBytesDidNotGive)
{
    Mesh& source = CubeOfHalfSize(0.5f);
    Mesh& big = CubeOfHalfSize(1.0f);
    struct Case
    {
        int32_t flags;
        bool storedHull;
        uint32_t options;
        bool triangles;
        bool hull;
    };
    const Case cases[] = {
        {0, false, 0, false, false},
        {4, false, 0, true, false},
        {2, false, 0, false, true},
        {6, false, 0, true, true},
        // A stored hull is kept as it is, the triangles are cooked.
        {6, true, 0, true, true},
        // A copy takes the stored bytes but cooks nothing for the flags.
        {6, false, kTransferObjectCopy, false, false},
        {6, true, kTransferObjectCopy, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.flags << " " << c.storedHull << " " << c.options);
        const std::vector<uint8_t> stored = StoredWith(source, c.flags, c.storedHull ? Cooked(big, true) : std::vector<uint8_t>(), {},
            c.options);
        Mesh& read = MakeMesh({}, {});
        LogCapture capture;
        ReadStoredBytes<BinaryStreamReadTransfer>(stored, read, c.options);
        EXPECT_TRUE(capture.Empty());
        // Unreadable now, the mesh can no longer cook: what it holds was made at load.
        read.SetIsReadable(false);
        LogCapture refusals;
        EXPECT_EQ(read.GetTriangleCollisionMesh() != nullptr, c.triangles);
        EXPECT_EQ(read.GetConvexCollisionMesh() != nullptr, c.hull);
        EXPECT_EQ(refusals.CountContaining("marked as non-accessible"), size_t(!c.triangles) + size_t(!c.hull));
        if (c.storedHull)
        {
            EXPECT_EQ(LargestCoordinate(KitMeshFromCollisionMesh(read.GetConvexCollisionMesh())), 1.0f);
        }
        DestroyMesh(read);
    }
}
} // namespace
