// Mesh cooking of the kit and the cooked-mesh reader: hulls of many points within the vertex
// limit and still holding every point, inflation, triangle meshes without their flat triangles,
// and cooked bytes refused for each broken part.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <LinearMath/btConvexHullComputer.h>

#include "Runtime/Physics/Kit/KitBullet.h"
#include "Runtime/Physics/Kit/KitCooking.h"
#include "Runtime/Physics/Kit/KitMemoryStream.h"
#include "Runtime/Physics/Kit/KitMeshes.h"
#include "Runtime/Physics/Kit/KitShape.h"
#include "Runtime/Physics/Kit/Tests/KitTestWorld.h"

namespace
{
// Fixture for cooking and for reading cooked bytes back. The physics object and the recorded error
// messages that the tests use come from KitTestWorld.
class KitMeshCookingTest : public KitTestWorld
{
protected:
    // Points on the unit sphere: three normally distributed components, normalized, favour no
    // direction. The fixed seed gives a build the same points at each run, which the vertex counts
    // and distances checked below rely on.
    static std::vector<Vector3f> SpherePoints(uint32_t count, uint32_t seed)
    {
        std::mt19937 random(seed);
        std::normal_distribution<float> normal;
        std::vector<Vector3f> points;
        for (uint32_t i = 0; i < count; ++i)
            points.push_back(Normalize(Vector3f(normal(random), normal(random), normal(random))));
        return points;
    }
    // Cooks a hull into a growing stream and returns the bytes. A refused cook returns an empty
    // vector, which is what the tests take as the sign of failure.
    std::vector<uint8_t> CookHull(const std::vector<Vector3f>& points, uint16_t flags, float skinWidth)
    {
        KitCookingParams params;
        params.skinWidth = skinWidth;
        KitCooking cooking(params);
        KitConvexMeshDesc desc;
        desc.points = points.data();
        desc.pointCount = uint32_t(points.size());
        desc.flags = flags;
        KitMemoryStream stream(nullptr, 0, kMemTempAlloc);
        if (!cooking.CookConvexMesh(desc, stream))
            return {};
        // Copied out because the stream and its buffer end with this call.
        return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetLength());
    }
    static KitMemoryStream* Wrap(std::vector<uint8_t>& bytes)
    {
        return new KitMemoryStream(bytes.data(), uint32_t(bytes.size()), kMemTempAlloc);
    }
};

// The hull may drop points to stay within its vertex limit, and the inflation has to make up for
// what was cut off. The test rebuilds the faces of the kept vertices and measures how far each
// input point lies outside them.
TEST_F(KitMeshCookingTest, AHullOfAThousandPointsKeepsAtMost256AndHoldsEveryPointWithinTheSkin)
{
    const std::vector<Vector3f> points = SpherePoints(1000, 141);
    const float skin = 0.025f;
    std::vector<uint8_t> bytes = CookHull(points, kKitConvexComputeHull | kKitConvexInflate, skin);
    ASSERT_FALSE(bytes.empty());
    KitMemoryStream stream(bytes.data(), uint32_t(bytes.size()), kMemTempAlloc);
    KitConvexMesh* mesh = KitCreateConvexMesh(stream);
    ASSERT_NE(mesh, nullptr);
    EXPECT_LE(mesh->GetNbVertices(), 256u);
    // A lower bound too: a hull of a handful of vertices would satisfy the limit but follow the
    // sphere badly.
    EXPECT_GE(mesh->GetNbVertices(), 64u);
    EXPECT_EQ(mesh->GetInflation(), skin);
    // The faces of the kept vertices, from Bullet directly: no input point lies farther out than
    // the skin.
    btConvexHullComputer hull;
    // The two zeros turn off Bullet's shrinking, so the faces pass through the kept vertices
    // themselves and the distances are measured from the hull before inflation.
    hull.compute(&mesh->GetVertices()[0].x, sizeof(Vector3f), int(mesh->GetNbVertices()), 0.0f, 0.0f);
    ASSERT_GE(hull.faces.size(), 4);
    float farthest = -1.0f;
    for (const Vector3f& point : points)
    {
        // Becomes the largest signed distance to a face plane: negative or zero for a point within
        // the hull, since it is behind every plane, and positive as soon as one plane has the
        // point in front. The start value lies below any distance met here, so the first face
        // replaces it.
        float outside = -1e9f;
        for (int f = 0; f < hull.faces.size(); ++f)
        {
            const btConvexHullComputer::Edge* edge = &hull.edges[hull.faces[f]];
            const btVector3 a = hull.vertices[edge->getSourceVertex()];
            const btVector3 b = hull.vertices[edge->getTargetVertex()];
            const btVector3 c = hull.vertices[edge->getNextEdgeOfFace()->getTargetVertex()];
            // Three successive corners of the face give its normal. The sign of the distance
            // depends on this normal pointing out of the hull.
            const btVector3 normal = (b - a).cross(c - a).normalized();
            outside = std::fmax(outside, normal.dot(ToBullet(point) - a));
        }
        farthest = std::fmax(farthest, outside);
    }
    EXPECT_LE(farthest, skin);
    // Above zero means that some points really were left outside the kept vertices, so the limit
    // checked before it was put to use.
    EXPECT_GT(farthest, 0.0f);
    mesh->Release();

    // Without inflation the hull carries none.
    std::vector<uint8_t> plain = CookHull(points, kKitConvexComputeHull, skin);
    KitMemoryStream plainStream(plain.data(), uint32_t(plain.size()), kMemTempAlloc);
    KitConvexMesh* plainMesh = KitCreateConvexMesh(plainStream);
    ASSERT_NE(plainMesh, nullptr);
    EXPECT_EQ(plainMesh->GetInflation(), 0.0f);
    plainMesh->Release();
}

TEST_F(KitMeshCookingTest, PointsWithoutAVolumeOrNotFiniteCookNoHull)
{
    // A 5 by 4 grid at z = 0; i = 13, for example, gives (3, 2, 0). There are plenty of points,
    // but they enclose nothing.
    std::vector<Vector3f> flat;
    for (int i = 0; i < 20; ++i)
        flat.push_back(Vector3f(float(i % 5), float(i / 5), 0.0f));
    std::vector<Vector3f> nonFinite = SpherePoints(20, 3);
    // One bad coordinate among twenty good points is enough to refuse the whole set.
    nonFinite[4].x = NAN;
    for (const std::vector<Vector3f>* points : {&flat, &nonFinite})
    {
        // Cleared for each set, so the single message expected below belongs to this cook.
        m_Errors.messages.clear();
        EXPECT_TRUE(CookHull(*points, kKitConvexComputeHull, 0.01f).empty());
        EXPECT_EQ(m_Errors.messages.size(), 1u);
    }
    // Three points always lie in one plane, so they fail as the grid does.
    EXPECT_TRUE(CookHull({Vector3f(), Vector3f(1, 0, 0), Vector3f(0, 1, 0)}, kKitConvexComputeHull, 0.01f).empty());
}

TEST_F(KitMeshCookingTest, ATriangleMeshLeavesOutFlatTrianglesAndKeepsTheOthersSourceNumbers)
{
    const Vector3f points[5] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(2, 0, 0), Vector3f(1, 0, 1)};
    // Triangle 1 lies on a line; triangle 2 repeats a vertex.
    const uint16_t triangles[12] = {0, 1, 2, 0, 1, 3, 1, 1, 4, 1, 4, 2};
    for (const bool flip : {false, true})
    {
        SCOPED_TRACE(flip);
        KitCooking cooking{KitCookingParams()};
        KitTriangleMeshDesc desc{points, 5, triangles, 4};
        // The assignment replaces the flags the description started with, so the 16-bit index flag
        // has to be named along with the flip.
        desc.flags = uint16_t(kKitMesh16BitIndices | (flip ? kKitMeshFlipNormals : 0));
        KitTriangleMesh* mesh = cooking.CreateTriangleMesh(desc);
        ASSERT_NE(mesh, nullptr);
        ASSERT_EQ(mesh->GetNbTriangles(), 2u);
        EXPECT_EQ(mesh->GetSourceTriangle(0), 0);
        // Triangles 0 and 3 remain, so the second kept triangle answers with 3, its place in the
        // input. Numbers past either end answer -1.
        EXPECT_EQ(mesh->GetSourceTriangle(1), 3);
        EXPECT_EQ(mesh->GetSourceTriangle(2), -1);
        EXPECT_EQ(mesh->GetSourceTriangle(-1), -1);
        // The second index of the first triangle: {0, 1, 2} keeps its 1, while flipping swaps the
        // last two into {0, 2, 1}.
        EXPECT_EQ(mesh->GetTriangles()[1], flip ? 2 : 1);
        EXPECT_NE(mesh->GetBulletShape(), nullptr);
        mesh->Release();
    }
    KitCooking cooking{KitCookingParams()};
    // With five points the highest valid index is 4, so 5 is the first one out of range.
    const uint16_t outside[3] = {0, 1, 5};
    KitTriangleMeshDesc bad{points, 5, outside, 1};
    EXPECT_EQ(cooking.CreateTriangleMesh(bad), nullptr);
    // Points 0, 1 and 3 all lie on the x axis. Once this triangle is left out none remains, and
    // the result is null and not an empty mesh.
    const uint16_t flatOnly[3] = {0, 1, 3};
    bad.triangles = flatOnly;
    EXPECT_EQ(cooking.CreateTriangleMesh(bad), nullptr);
}

// Starts from bytes that cook correctly and breaks one thing at a time, so that each refusal can
// be put down to one check of the reader.
TEST_F(KitMeshCookingTest, CookedBytesAreRefusedForEachBrokenPart)
{
    const Vector3f points[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 1, 0)};
    const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
    KitCooking cooking{KitCookingParams()};
    const KitTriangleMeshDesc desc{points, 4, triangles, 2};
    KitMemoryStream cooked(nullptr, 0, kMemTempAlloc);
    ASSERT_TRUE(cooking.CookTriangleMesh(desc, cooked));
    const std::vector<uint8_t> good(cooked.GetData(), cooked.GetData() + cooked.GetLength());
    const size_t header = sizeof(KitCookedMeshHeader);
    // The vertices follow the header as three 4-byte floats each, so with four vertices the
    // indices begin 48 bytes after it.
    const size_t firstIndex = header + 4 * 12;
    struct Case
    {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> breakIt;
    };
    const float nan = NAN;
    // Chosen so that the size of the indices does not fit 32 bits: even at 2 bytes an index,
    // 0x40000000 triangles need 0x180000000 bytes. A size computed in uint32_t would wrap and
    // could pass for a small one.
    const uint32_t manyTriangles = 0x40000000u;
    // The offsets written here follow the header's layout, with the version at 4, the flags at 8,
    // the triangle count at 16 and the inflation at 20. A change to KitCookedMeshHeader has to be
    // carried over to them.
    const Case cases[] = {
        {"empty", [](std::vector<uint8_t>& b) { b.clear(); }},
        {"cut header", [](std::vector<uint8_t>& b) { b.resize(10); }},
        {"cut body", [](std::vector<uint8_t>& b) { b.pop_back(); }},
        {"longer", [](std::vector<uint8_t>& b) { b.push_back(0); }},
        {"magic", [](std::vector<uint8_t>& b) { b[0] ^= 1; }},
        {"version", [](std::vector<uint8_t>& b) { b[4] = 2; }},
        {"unknown flag", [](std::vector<uint8_t>& b) { b[8] |= 0x10; }},
        {"convex flag", [](std::vector<uint8_t>& b) { b[8] |= kKitCookedConvex; }},
        {"triangle count", [&](std::vector<uint8_t>& b) { std::memcpy(b.data() + 16, &manyTriangles, 4); }},
        {"vertex not finite", [&](std::vector<uint8_t>& b) { std::memcpy(b.data() + header + 4, &nan, 4); }},
        {"index past the vertices", [&](std::vector<uint8_t>& b) { b[firstIndex + 2] = 4; }},
        {"inflated triangles", [&](std::vector<uint8_t>& b) { const float one = 1.0f; std::memcpy(b.data() + 20, &one, 4); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = good;
        c.breakIt(bytes);
        m_Errors.messages.clear();
        // A cleared vector may still return a non-null data(), so the empty case passes null
        // explicitly.
        KitMemoryStream stream(bytes.empty() ? nullptr : bytes.data(), uint32_t(bytes.size()), kMemTempAlloc);
        EXPECT_EQ(KitCreateTriangleMesh(stream), nullptr);
        // Counted before the validator is called directly, so only what the reader reported is in
        // the count.
        EXPECT_EQ(m_Errors.messages.size(), 1u);
        EXPECT_FALSE(KitValidateCookedMesh(bytes.data(), uint32_t(bytes.size()), false));
    }
    std::vector<uint8_t> bytes = good;
    KitMemoryStream stream(bytes.data(), uint32_t(bytes.size()), kMemTempAlloc);
    // Intact bytes of a triangle mesh are still refused by the convex reader: the kind of mesh is
    // checked as well as the contents.
    EXPECT_EQ(KitCreateConvexMesh(stream), nullptr);
    // A new stream reads from the front again, wherever the refused call left the first one. That
    // the unbroken bytes load shows the refusals above came from the changes made to them.
    KitMemoryStream again(bytes.data(), uint32_t(bytes.size()), kMemTempAlloc);
    KitTriangleMesh* mesh = KitCreateTriangleMesh(again);
    ASSERT_NE(mesh, nullptr);
    mesh->Release();
}
TEST_F(KitMeshCookingTest, RaysMeetCookedMeshShapesUnderTheirScaleAndNameTheSourceTriangle)
{
    KitSceneDesc sceneDesc;
    sceneDesc.filterShader = &KitTestKeepEveryPair;
    KitScene* scene = m_Physics->CreateScene(sceneDesc);
    ASSERT_NE(scene, nullptr);
    KitMaterial* material = m_Physics->CreateMaterial(0.5f, 0.5f, 0.0f);
    // A floor of two triangles in the plane y = 0 with a flat triangle between them.
    const Vector3f points[4] = {Vector3f(-1, 0, -1), Vector3f(1, 0, -1), Vector3f(1, 0, 1), Vector3f(-1, 0, 1)};
    // Both real triangles are wound to face up: for the first, (2, 0, 2) x (2, 0, 0) = (0, 4, 0).
    // The rays from above and below depend on this.
    const uint16_t triangles[9] = {0, 2, 1, 0, 0, 1, 0, 3, 2};
    KitCooking cooking{KitCookingParams()};
    const KitTriangleMeshDesc desc{points, 4, triangles, 3};
    KitTriangleMesh* floorMesh = cooking.CreateTriangleMesh(desc);
    ASSERT_NE(floorMesh, nullptr);
    KitRigidStatic* floor = m_Physics->CreateRigidStatic(KitTransform());
    floor->AttachShape(*m_Physics->CreateShape(KitGeometry::TriangleMesh(floorMesh, Vector3f(3.0f, 1.0f, 3.0f)), *material, 11));
    // Gives up the creator's reference while the shape is still in use; the rays below need the
    // mesh, so the shape must hold a reference of its own.
    floorMesh->Release();
    scene->AddActor(*floor);

    std::vector<uint8_t> bytes = CookHull(SpherePoints(300, 7), kKitConvexComputeHull, 0.0f);
    KitMemoryStream stream(bytes.data(), uint32_t(bytes.size()), kMemTempAlloc);
    KitConvexMesh* ballMesh = KitCreateConvexMesh(stream);
    ASSERT_NE(ballMesh, nullptr);
    KitTransform above;
    // With its centre at y = 5 and a scale of 2, the ball's top is near y = 7, so a ray from y =
    // 10 meets it after about 3.
    above.p = Vector3f(0.0f, 5.0f, 0.0f);
    KitRigidStatic* ball = m_Physics->CreateRigidStatic(above);
    ball->AttachShape(*m_Physics->CreateShape(KitGeometry::ConvexMesh(ballMesh, Vector3f(2.0f, 2.0f, 2.0f)), *material, 11));
    ballMesh->Release();
    scene->AddActor(*ball);

    struct Case
    {
        Vector3f origin;
        Vector3f direction;
        // The -1 of the missing ray is a filler: the loop goes on to the next case before
        // comparing it.
        float distance;
        int32_t face;
        KitActor* actor;
    };
    const Case cases[] = {
        // Inside the scaled floor's first triangle (x > z), then its second (source 2).
        {Vector3f(2.5f, 1.0f, -2.5f), Vector3f(0, -1, 0), 1.0f, 0, floor},
        {Vector3f(-2.5f, 1.0f, 2.5f), Vector3f(0, -1, 0), 1.0f, 2, floor},
        // Outside the floor's scale, the ray goes on.
        {Vector3f(3.5f, 1.0f, 0.0f), Vector3f(0, -1, 0), -1.0f, -1, nullptr},
        {Vector3f(0.0f, 10.0f, 0.0f), Vector3f(0, -1, 0), 3.0f, -1, ball},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.origin.x);
        KitTestClosestHit hits;
        KitQueryFilterData filter;
        KitSceneRaycast(*scene, c.origin, c.direction, 100.0f, hits, kKitHitPosition | kKitHitNormal | kKitHitDistance, filter, nullptr);
        ASSERT_EQ(hits.hasBlock, c.actor != nullptr);
        if (!hits.hasBlock)
            continue;
        EXPECT_EQ(hits.block.actor, c.actor);
        // The hull's vertices lie on the unit sphere: its faces are a little inside.
        EXPECT_NEAR(hits.block.distance, c.distance, c.actor == ball ? 0.05f : 1e-5f);
        // The floor's second kept triangle has to answer 2, its number in the input, and not 1,
        // its place in the cooked mesh. The hull has no source triangles and answers -1.
        EXPECT_EQ(hits.block.faceIndex, c.face);
    }
    // From below the floor's triangles face away: hit only with both sides asked for.
    for (const bool bothSides : {false, true})
    {
        KitTestClosestHit hits;
        const uint16_t flags = uint16_t(kKitHitPosition | kKitHitNormal | kKitHitDistance | (bothSides ? kKitHitMeshBothSides : 0));
        KitSceneRaycast(*scene, Vector3f(2.5f, -1.0f, -2.5f), Vector3f(0, 1, 0), 100.0f, hits, flags, KitQueryFilterData(), nullptr);
        // The ray rises at the same x and z as the first case, about 3.5 from the ball's axis and
        // so clear of its radius of 2. With one side only, it therefore hits nothing at all.
        EXPECT_EQ(hits.hasBlock, bothSides);
        if (bothSides)
        {
            EXPECT_EQ(hits.block.faceIndex, 0);
        }
    }
    floor->Release();
    ball->Release();
    scene->Release();
}
} // namespace
