// Cooking engine meshes for the kit: bytes and kit meshes, the parameters put back after every
// cook, inflation, the transform and its winding flag, the refused hull's message, and the fast
// cooker's triangles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Physics/Cooking/MeshCooking.h"
#include "Runtime/Physics/Kit/KitCooking.h"
#include "Runtime/Physics/Kit/KitMeshes.h"
#include "Runtime/Physics/Kit/Tests/KitTestWorld.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"

namespace
{
// Adds to KitTestWorld the meshes a test makes and a copy of the shared cooking object's
// parameters. That object outlives the single test, so a cook that left its own values behind
// would also change the tests after it.
class MeshCookingTest : public KitTestWorld
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        // A fatal assertion in the base's SetUp returns from that function alone; the wrapper
        // stops this one as well.
        ASSERT_NO_FATAL_FAILURE(KitTestWorld::SetUp());
        m_Saved = GetMeshCooking().GetParams();
    }
    void TearDown() override
    {
        for (Mesh* mesh : m_Meshes)
            DestroyObjectInstance(mesh);
        KitTestWorld::TearDown();
    }
    // The unit cube's corners as 12 triangles facing out, or a flat square of two.
    Mesh& MakeMesh(bool flat, const char* name)
    {
        Mesh* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
        m_Meshes.push_back(mesh);
        mesh->SetName(name);
        std::vector<Vector3f> points;
        // The bits of i pick the side on x, y and z: corner 5 is (0.5, -0.5, 0.5). A flat mesh has
        // y at 0, so 2, 3, 6 and 7 fall on 0, 1, 4 and 5 and the weld leaves four points.
        for (int i = 0; i < 8; ++i)
            points.push_back(Vector3f(i & 1 ? 0.5f : -0.5f, flat ? 0.0f : (i & 2 ? 0.5f : -0.5f), i & 4 ? 0.5f : -0.5f));
        const std::vector<uint16_t> cube = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4, 2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
        const std::vector<uint16_t> square = {0, 4, 1, 1, 4, 5};
        const std::vector<uint16_t>& triangles = flat ? square : cube;
        mesh->SetVertices(points.data(), uint32_t(points.size()));
        mesh->SetIndices16(triangles.data(), uint32_t(triangles.size()), 0, kPrimitiveTriangles, false);
        return *mesh;
    }
    void ExpectParamsAsSaved()
    {
        const KitCookingParams now = GetMeshCooking().GetParams();
        // Exact comparison is right even for the floats, since the saved values are copied back
        // and not computed.
        EXPECT_EQ(now.meshPreprocessFlags, m_Saved.meshPreprocessFlags);
        EXPECT_EQ(now.skinWidth, m_Saved.skinWidth);
        EXPECT_EQ(now.areaTestEpsilon, m_Saved.areaTestEpsilon);
        EXPECT_EQ(now.meshSizePerformanceTradeOff, m_Saved.meshSizePerformanceTradeOff);
    }

    KitCookingParams m_Saved;
    std::vector<Mesh*> m_Meshes;
};

TEST_F(MeshCookingTest, EveryCookPutsTheParametersBackAndInflationTakesTheGivenSkinWidth)
{
    Mesh& cube = MakeMesh(false, "Cube");
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    for (const bool convex : {false, true})
        for (const bool flag : {false, true})
        {
            SCOPED_TRACE(convex * 2 + flag);
            CookPhysicsMeshToBytes(cube, convex, false, flag, bytes);
            ASSERT_FALSE(bytes.empty());
            EXPECT_TRUE(KitValidateCookedMesh(bytes.data(), uint32_t(bytes.size()), convex));
            ExpectParamsAsSaved();
        }
    struct Case
    {
        bool inflate;
        float skin;
        float inflation;
    };
    // The middle case gives a skin width without asking for inflation: 0.05 must then leave no
    // trace in the hull.
    for (const Case& c : {Case{true, 0.05f, 0.05f}, Case{false, 0.05f, 0.0f}, Case{true, 0.2f, 0.2f}})
    {
        KitMeshBase* mesh = CreatePhysicsMeshFromMesh(cube, true, c.inflate, Matrix4x4f::identity, 0, c.skin);
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(static_cast<KitConvexMesh*>(mesh)->GetInflation(), c.inflation);
        mesh->Release();
        ExpectParamsAsSaved();
    }
}

TEST_F(MeshCookingTest, TheTransformCarriesThePointsAndItsWindingBitTurnsTheTriangles)
{
    Mesh& cube = MakeMesh(false, "Cube");
    Matrix4x4f scale = Matrix4x4f::identity;
    scale.Get(0, 0) = 2.0f;
    // A matrix applied in full would put the largest x at 101 and not 1, so this entry shows
    // whether the translation is left out.
    scale.Get(0, 3) = 100.0f;
    struct Case
    {
        uint32_t flags;
        float x;
        bool flipped;
    };
    // Flags of 0 ignore the matrix, leaving 0.5; 1 doubles it to 1; 4 doubles it too and also
    // turns the triangles.
    for (const Case& c : {Case{0, 0.5f, false}, Case{1, 1.0f, false}, Case{kCookTransformFlipsWinding, 1.0f, true}})
    {
        SCOPED_TRACE(c.flags);
        KitTriangleMesh* mesh = static_cast<KitTriangleMesh*>(CreatePhysicsMeshFromMesh(cube, false, false, scale, c.flags, 0.0f));
        ASSERT_NE(mesh, nullptr);
        float largest = 0.0f;
        for (uint32_t i = 0; i < mesh->GetNbVertices(); ++i)
            largest = std::fmax(largest, mesh->GetVertices()[i].x);
        // Rotation and scale only: the translation column is left out.
        EXPECT_EQ(largest, c.x);
        // The cube's first triangle goes in as 0, 2, 1. Turned, its last two corners swap, so the
        // second index reads 1.
        EXPECT_EQ(mesh->GetTriangles()[1], c.flipped ? 1 : 2);
        mesh->Release();
    }
}

TEST_F(MeshCookingTest, AFlatHullIsReportedWithTheMeshNameAndAFailedExtractionCooksNothing)
{
    Mesh& plane = MakeMesh(true, "Plane");
    LogCapture capture;
    // The flat points enclose no volume, so the kit must refuse the hull; the null result comes
    // with CookMesh's report, which carries the name.
    EXPECT_EQ(CreatePhysicsMeshFromMesh(plane, true, false, Matrix4x4f::identity, 0, 0.01f), nullptr);
    EXPECT_EQ(capture.CountContaining("Failed to create Convex Mesh from source mesh \"Plane\". Source mesh is likely have too many smooth surface regions."), 1u);
    ExpectParamsAsSaved();
    // As triangles the square cooks.
    KitMeshBase* triangles = CreatePhysicsMeshFromMesh(plane, false, false, Matrix4x4f::identity, 0, 0.01f);
    ASSERT_NE(triangles, nullptr);
    triangles->Release();

    // A mesh without vertices fails in the extraction, which reports nothing for it, hence the
    // empty capture expected below.
    Mesh* empty = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    m_Meshes.push_back(empty);
    // The capture still holds the plane's message, which would fail the check for silence.
    capture.Clear();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // A leftover byte, to see that failure empties an array that was already filled.
    bytes.push_back(7);
    CookPhysicsMeshToBytes(*empty, true, false, false, bytes);
    EXPECT_TRUE(bytes.empty());
    EXPECT_TRUE(capture.Empty());
}

TEST_F(MeshCookingTest, TheFastCookerTurnsThreeTrianglesIntoFourAndNeedsTheKit)
{
    FastCooker cooker;
    CreateFastCooker(cooker);
    ASSERT_NE(cooker.cooking, nullptr);
    // Both values are set in FastCookerParams and not taken from GetMeshCooking.
    EXPECT_EQ(cooker.cooking->GetParams().skinWidth, 0.025f);
    EXPECT_EQ(cooker.cooking->GetParams().reserved8, 1u);
    const Vector3f points[5] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1), Vector3f(2, 0, 0)};
    const uint16_t nine[9] = {0, 2, 1, 1, 2, 3, 1, 3, 4};
    KitTriangleMesh* mesh = FastCookerCreateTriangleMesh16(cooker, points, 5, nine, 9);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetNbTriangles(), 4u);
    const uint16_t* t = mesh->GetTriangles();
    // Entries 9 to 11 are the added triangle: the first one, 0, 2, 1, read backwards.
    EXPECT_EQ(t[9], 1);
    EXPECT_EQ(t[10], 2);
    EXPECT_EQ(t[11], 0);
    mesh->Release();
    // Two triangles stay two: the extra one is added for a count of exactly three.
    const uint32_t wide[6] = {0, 2, 1, 1, 2, 3};
    mesh = FastCookerCreateTriangleMesh32(cooker, points, 5, wide, 6);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetNbTriangles(), 2u);
    mesh->Release();
    // 70000 does not fit 16 bits, so the whole call gives null.
    const uint32_t tooWide[3] = {0, 70000, 1};
    EXPECT_EQ(FastCookerCreateTriangleMesh32(cooker, points, 5, tooWide, 3), nullptr);
    ReleaseFastCooker(cooker);
    EXPECT_EQ(cooker.cooking, nullptr);
    EXPECT_EQ(FastCookerCreateTriangleMesh16(cooker, points, 5, nine, 9), nullptr);

    // CreateFastCooker must find no physics object, so the fixture's own is released here. The
    // last line makes a new one, as m_Physics would otherwise still hold the released pointer when
    // TearDown runs.
    m_Physics->Release();
    LogCapture capture;
    CreateFastCooker(cooker);
    EXPECT_EQ(cooker.cooking, nullptr);
    EXPECT_EQ(capture.CountContaining("Could not initialize FastCooker because the kit's physics object is null."), 1u);
    m_Physics = KitPhysics::Create(kKitVersion, KitToleranceScale(), &m_Errors);
}
} // namespace
