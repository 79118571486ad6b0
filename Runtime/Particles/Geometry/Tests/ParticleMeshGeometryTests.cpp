/*
 * Checks how mesh particles are planned into ranges and written as vertices and 16-bit indices.
 * The fixture makes simple meshes and particles, lets the planner fill a mesh list, sizes the
 * buffers from that plan and then runs the generator for one or for several meshes. Tests read
 * back the list, the buffers and the captured log. Because the list is kept between runs, a test
 * that plans more than once releases it first. The last test builds single particle matrices
 * without any planning.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Particles/Geometry/ParticleGeometryPreparation.h"
#include "Runtime/Particles/Geometry/ParticleMeshGeometry.h"
#include "Runtime/Particles/Random/ParticleRandom.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/Streams/ParticleVertexStreams.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"

namespace
{
// The fixed start of the planner's warning; the tests append the vertex total and the limit in
// brackets.
constexpr const char* kTooManyVertices = "Mesh particle system has too many vertices - some particles will be ignored";

class ParticleMeshGeometryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Meshes are created through the class registry, so the classes have to be registered
        // before MakeMesh runs.
        EnsureAllClassesRegistered();
        particles = ParticleSystemParticles::Create(kMemParticles);
        // Filling the whole list with the end marker terminates it after whatever entries are set,
        // here after the position alone.
        std::memset(streams, kParticleVertexStreamEnd, sizeof(streams));
        streams[0] = kParticleStreamPosition;
        job.streams = streams;
        // A vertex is just its position, three floats; Position and the buffer size in Generate
        // rely on this stride.
        job.vertexStride = 12;
        job.alignment = 1;
    }
    void TearDown() override
    {
        // The list goes before the meshes it was planned from.
        ReleaseParticleMeshList(list);
        particles->Release();
        for (Mesh* mesh : meshes)
            DestroyObjectInstance(mesh);
    }

    // `vertices` positions (j, 0, 0) and triangles (0, 1, 2), (1, 2, 3), ... up to `indexCount` indices.
    Mesh* MakeMesh(uint32_t vertices, uint32_t indexCount, const char* name = "grid")
    {
        Mesh* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
        // The fixture owns the mesh from here on and destroys it in TearDown, so tests hold plain
        // pointers.
        meshes.push_back(mesh);
        mesh->SetName(name);
        mesh->ResizeVertices(vertices, VertexChannelBit(kVertexChannelVertex));
        VertexData& data = mesh->GetGeometry().m_VertexData;
        for (uint32_t j = 0; j < vertices; ++j)
        {
            // The x coordinate is the vertex number, so an output position tells which mesh vertex
            // it was copied from.
            const float p[3] = {float(j), 0.0f, 0.0f};
            std::memcpy(data.GetChannelDataPtr(kVertexChannelVertex) + j * data.GetChannelStride(kVertexChannelVertex), p, 12);
        }
        std::vector<uint16_t> indices(indexCount);
        // Index k is k / 3 + k % 3, so k = 3, 4, 5 give 1, 2, 3. It is capped at the last vertex
        // and at 65535, which keeps the 16-bit cast from wrapping for the 100000-vertex mesh. The
        // mesh needs at least one vertex for the cap to hold.
        for (uint32_t k = 0; k < indexCount; ++k)
            indices[k] = uint16_t(std::min<uint32_t>(k / 3 + k % 3, std::min<uint32_t>(vertices, 65536) - 1));
        EXPECT_TRUE(mesh->SetIndices16(indices.data(), indexCount, 0, kPrimitiveTriangles, false));
        return mesh;
    }
    void MakeParticles(uint32_t count)
    {
        particles->ReserveForCount(count);
        particles->Resize(count);
        for (uint32_t i = 0; i < count; ++i)
        {
            for (ParticleFloat3Arrays* a : {&particles->position, &particles->velocity, &particles->moduleVelocity})
                a->x[i] = a->y[i] = a->z[i] = 0.0f;
            // With unit size and no rotation, vertex j of particle i lands at (j, i, 0), so a
            // position identifies both its mesh vertex and its particle.
            particles->position.y[i] = float(i);
            particles->size.x[i] = 1.0f;
            particles->rotation.z[i] = 0.0f;
            // Ten percent keeps the particles alive; at 100 percent their vertices would collapse
            // onto the centre.
            particles->agePercent[i] = 10.0f;
            particles->randomSeed[i] = i * 2654435761u;
            particles->color[i] = ColorRGBA32(255, 255, 255, 255);
            particles->inverseStartLifetime[i] = 1.0f;
        }
    }
    // Plans and generates into buffers of exactly the planned sizes (ASan sees any write past them).
    void Generate(std::initializer_list<const Mesh*> used)
    {
        std::vector<const Mesh*> slots(used);
        // Planning must come first: it decides the ranges and the totals from which both buffers
        // are sized.
        PlanParticleMeshBatches(slots.data(), uint32_t(slots.size()), *particles, list, 0);
        vertices.assign(size_t(list.GetVertexCount()) * job.vertexStride, 0xCD);
        // The fill pattern marks slots that the generator never wrote, which the drawing order
        // test counts afterwards.
        indices.assign(list.GetIndexCount(), 0xCDCD);
        // The choice depends on the meshes the planner accepted, not on those passed in. With none
        // accepted no generator runs and the buffers are empty.
        if (list.meshCount == 1)
            GenerateMeshParticles(list, job, *particles, vertices.data(), indices.data());
        else if (list.meshCount > 1)
            GenerateMultiMeshParticles(list, job, *particles, vertices.data(), indices.data());
    }
    // Works for any stride as long as the position is the first part of the vertex.
    Vector3f Position(uint32_t vertex) const
    {
        Vector3f p;
        std::memcpy(&p, vertices.data() + size_t(vertex) * job.vertexStride, sizeof(p));
        return p;
    }
    std::vector<std::string> Warnings(const LogCapture& log) const
    {
        std::vector<std::string> out;
        // Entries are taken whatever their severity, so an unexpected message of another kind also
        // makes a comparison fail.
        for (const CapturedLogEntry& e : log.Entries())
            out.push_back(e.message);
        return out;
    }

    ParticleSystemParticles* particles = nullptr;
    std::vector<Mesh*> meshes;
    // The job points into this array, so changing an entry here changes the job's layout.
    uint8_t streams[kParticleVertexStreamListBytes];
    ParticleMeshJob job;
    ParticleMeshList list;
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
};
} // namespace

TEST(ParticleMeshChoice, SeedsPickTheirMeshWithTheChoiceOffset)
{
    struct Case
    {
        uint32_t seed;
        float r;
        uint32_t mesh;
    };
    // The mesh is the whole part of r times the mesh count: 0.4804 × 3 = 1.44 gives 1 and 0.8090 ×
    // 3 = 2.43 gives 2. The third case, 0.5841 × 3 = 1.75, still gives 1, so the product is cut
    // and not rounded.
    const Case cases[] = {{0u, 0.4804017f, 1}, {1u, 0.8089539f, 2}, {0x43ADB1A1u, 0.5841396f, 1}};
    for (const Case& c : cases)
    {
        EXPECT_NEAR(GetParticleRandomValue(c.seed, kParticleMeshChoiceOffset), c.r, 1e-6f) << c.seed;
        EXPECT_EQ(ChooseParticleMesh(c.seed, 3), c.mesh) << c.seed;
        EXPECT_EQ(ChooseParticleMesh(c.seed, 1), 0u);
    }
}

TEST_F(ParticleMeshGeometryTest, RangesCutAtTheVertexLimitAndStopAtTheEighth)
{
    struct Case
    {
        uint32_t meshVertices;
        uint32_t meshIndices;
        uint32_t particles;
        // For each range, the number of the particle just past its last one.
        std::vector<uint32_t> rangeEnds;
        uint32_t vertexTotal;
        uint32_t indexTotal;
        std::string warning;
    };
    // A range stays below 65535 vertices: 2730 copies of 24 make 65520, and one more would pass
    // it, so 3000 particles split into 2730 and 270. A mesh of 40000 leaves room for one copy a
    // range, and after eight ranges the other two particles are dropped. The warning follows from
    // running out of ranges: 400000 is the count for all ten particles, and it warns although it
    // lies below 8 × 65535 = 524280.
    const Case cases[] = {
        {24, 36, 10, {10}, 240, 360, ""},
        {24, 36, 3000, {2730, 3000}, 72000, 108000, ""},
        {40000, 3, 10, {1, 2, 3, 4, 5, 6, 7, 8}, 320000, 24, "(400000 exceeds limit of 524280)"},
        {65534, 3, 10, {1, 2, 3, 4, 5, 6, 7, 8}, 8 * 65534, 24, "(655340 exceeds limit of 524280)"},
        // Cut before the first particle too: range 0 stays empty.
        {65535, 3, 10, {0, 1, 2, 3, 4, 5, 6, 7}, 7 * 65535, 21, "(655350 exceeds limit of 524280)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.meshVertices << " x " << c.particles);
        // The list still holds the previous case's plan and is emptied before it is planned again.
        ReleaseParticleMeshList(list);
        MakeParticles(c.particles);
        const Mesh* mesh = MakeMesh(c.meshVertices, c.meshIndices);
        // Capturing starts after the mesh is made, so only planning and generating can add
        // messages.
        LogCapture log;
        Generate({mesh});
        EXPECT_EQ(std::vector<uint32_t>(list.rangeEnds, list.rangeEnds + list.rangeCount), c.rangeEnds);
        EXPECT_EQ(list.GetVertexCount(), c.vertexTotal);
        EXPECT_EQ(list.GetIndexCount(), c.indexTotal);
        const std::vector<std::string> warnings = Warnings(log);
        if (c.warning.empty())
            EXPECT_TRUE(warnings.empty());
        else
        {
            // This has to stop the test on a mismatch, since the first warning is read next.
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_EQ(warnings[0], std::string(kTooManyVertices) + " " + c.warning);
        }
        // Each range's indices count from its own first vertex.
        for (uint32_t k = 0; k < list.rangeCount; ++k)
        {
            // Only the vertices of this range count as room. An index that ran on from the
            // previous range would pass a check against the whole buffer but fails this one.
            const uint32_t room = list.rangeVertexEnds[k] - list.GetRangeFirstVertex(k);
            for (uint32_t x = list.GetRangeFirstIndex(k); x < list.rangeIndexEnds[k]; ++x)
                ASSERT_LT(indices[x], room) << "range " << k << " index " << x;
        }
    }
}

TEST_F(ParticleMeshGeometryTest, ACubePerParticleFollowsItsIndicesInItsRange)
{
    MakeParticles(3000);
    const Mesh* cube = MakeMesh(24, 36, "cube");
    Generate({cube});
    ASSERT_EQ(list.rangeCount, 2u);
    // Particle 1's copy sits at its centre (0, 1, 0); particle 2730 opens range 1 at base 0.
    EXPECT_EQ(Position(24 + 5).x, 5.0f);
    // Vertex 29 is vertex 5 of particle 1: x = 5 comes from the mesh, y = 1 from the particle.
    EXPECT_EQ(Position(24 + 5).y, 1.0f);
    // Index 36 is the first of particle 1, whose copy starts at vertex 24.
    EXPECT_EQ(indices[36], 24u + cube->GetSubMeshIndexPointer(0)[0]);
    EXPECT_EQ(indices[2730 * 36], 0u);
    // Particle 2731 is the second in range 1, so its base is 24 again. The mesh's index 4 is 2,
    // which makes 26.
    EXPECT_EQ(indices[2731 * 36 + 4], 24u + cube->GetSubMeshIndexPointer(0)[4]);
    // Only the indices restart with a range. The vertices run on through the whole buffer, so
    // particle 2730 starts at vertex 2730 × 24 = 65520.
    EXPECT_EQ(Position(2730 * 24 + 3).y, 2730.0f);
}

// A mesh past what 16-bit indices address draws nothing, with a warning of its own, while the
// walk still counts its vertices.
TEST_F(ParticleMeshGeometryTest, AMeshOfMoreThan65536VerticesDrawsNothing)
{
    MakeParticles(10);
    const Mesh* mesh = MakeMesh(100000, 3, "huge");
    LogCapture log;
    Generate({mesh});
    EXPECT_EQ(list.GetVertexCount(), 0u);
    EXPECT_EQ(list.GetIndexCount(), 0u);
    // The mesh's own warning comes first, then the one for the total, which still counts 10 ×
    // 100000 vertices.
    EXPECT_EQ(Warnings(log), (std::vector<std::string>{"Mesh 'huge' has too many vertices for mesh particles (100000, at most 65536)",
                                 std::string(kTooManyVertices) + " (1000000 exceeds limit of 524280)"}));
}

TEST_F(ParticleMeshGeometryTest, BadMeshesAreSkippedWithOneWarning)
{
    MakeParticles(4);
    Mesh* half = MakeMesh(3, 3, "half");
    // The position channel as half floats: the writers would read past each vertex.
    const uint32_t streamsLayout[kMaxVertexStreams] = {1, 0, 0, 0};
    // A copy of the default formats in which only the position differs, so the format alone makes
    // this mesh unusable.
    VertexChannelFormats formats = kDefaultChannelFormats;
    formats.channels[kVertexChannelVertex].format = kVertexFormatFloat16;
    half->ResizeVertices(3, 1, 1, formats, streamsLayout);
    Mesh* wrongIndex = MakeMesh(3, 3, "indexed");
    // The vertex data shrinks to two vertices while the index list still names vertex 2.
    wrongIndex->GetGeometry().m_VertexData.Resize(2, 0, 0, streamsLayout, kDefaultChannelFormats);
    for (const Mesh* bad : {static_cast<const Mesh*>(half), static_cast<const Mesh*>(wrongIndex)})
    {
        ReleaseParticleMeshList(list);
        LogCapture log;
        Generate({bad});
        // A rejected mesh is not counted, so Generate calls no generator for it.
        EXPECT_EQ(list.meshCount, 0u) << bad->GetName();
        EXPECT_EQ(list.GetVertexCount(), 0u);
        ASSERT_EQ(log.Entries().size(), 1u) << bad->GetName();
        // The message has to name the mesh, so that a user can find the asset.
        EXPECT_NE(log.Entries()[0].message.find(bad->GetName()), std::string::npos);
    }
}

// With a drawing order and meshes of different sizes the generator's ranges can fill differently
// from the planner's storage-order walk: it must still stay inside the planned buffers, and every
// index inside its range.
TEST_F(ParticleMeshGeometryTest, ADrawingOrderStaysInsideThePlannedRanges)
{
    // Two copies of the big mesh fit into one range and a third does not, so the order in which
    // sizes arrive changes where ranges are cut.
    const Mesh* big = MakeMesh(30000, 6);
    const Mesh* mid = MakeMesh(9000, 9);
    const Mesh* small = MakeMesh(5, 6);
    for (uint32_t count : {7u, 40u, 200u})
    {
        SCOPED_TRACE(count);
        ReleaseParticleMeshList(list);
        MakeParticles(count);
        // The order is padded to a multiple of four, as the sort delivers it: for 7 particles the
        // indices are 6, 5, 4, 3, 2, 1, 0 and a repeated 0.
        std::vector<ParticleSortEntry> order((count + 3u) & ~3u);
        for (uint32_t n = 0; n < order.size(); ++n)
            order[n] = ParticleSortEntry{(n < count ? count - 1u - n : 0u), 0u};
        // The job keeps only the pointer, so the order must stay alive until Generate returns; the
        // next round sets a new one.
        job.order = order.data();
        Generate({big, mid, small});
        ASSERT_EQ(list.meshCount, 3u);
        for (uint32_t k = 0; k < list.rangeCount; ++k)
        {
            const uint32_t room = list.rangeVertexEnds[k] - list.GetRangeFirstVertex(k);
            ASSERT_LE(room, 65536u);
            // A range without vertices may still own index slots. These are cleared to 0, so a
            // room of 0 is raised to 1 to let them pass.
            for (uint32_t x = list.GetRangeFirstIndex(k); x < list.rangeIndexEnds[k]; ++x)
                ASSERT_LT(indices[x], std::max(room, 1u)) << "range " << k;
        }
        // Nothing is left as it was before the job: unused slots are cleared.
        EXPECT_EQ(std::count(indices.begin(), indices.end(), uint16_t(0xCDCD)), 0);
    }
}

// An index list that ends inside a triangle fills the rest with the copy's first vertex.
TEST_F(ParticleMeshGeometryTest, AnUnfinishedTriangleEndsOnTheCopysFirstVertex)
{
    MakeParticles(2);
    Mesh* mesh = MakeMesh(4, 3);
    // Stored as a file may hold it: five indices in a triangle list.
    const uint16_t five[5] = {0, 1, 2, 1, 2};
    dynamic_array<uint8_t> bytes(kMemVertexData);
    bytes.resize_uninitialized(sizeof(five));
    std::memcpy(bytes.data(), five, sizeof(five));
    dynamic_array<SubMesh> subMeshes;
    SubMesh sub;
    sub.indexCount = 5;
    sub.vertexCount = 4;
    subMeshes.push_back(sub);
    // The raw index data replaces the three indices given to MakeMesh, and the submesh says how
    // many there are.
    mesh->SetIndexData(bytes, subMeshes);
    Generate({mesh});
    ASSERT_EQ(indices.size(), 10u);
    // The second copy starts at vertex 4, so its list would read 4, 5, 6, 5, 6. The first three
    // form a triangle, and the two left over become 4, 4.
    EXPECT_EQ(std::vector<uint16_t>(indices.begin() + 5, indices.end()), (std::vector<uint16_t>{4, 5, 6, 4, 4}));
}

TEST_F(ParticleMeshGeometryTest, ParticleMatricesFollowAlignmentRotationSizeAndPivot)
{
    MakeParticles(1);
    particles->position.y[0] = 0.0f;
    Matrix4x4f m;
    Matrix3x3f n;
    Vector3f pivot;
    // The pivot offset is added in mesh space and the matrix applied afterwards, which is the
    // order in which the vertex writer uses the two.
    auto apply = [&](const Vector3f& p) {
        const Vector3f local = p + pivot;
        return m.MultiplyPoint3(local);
    };

    // Pivot (1, 0, 0) at size 2 moves every vertex by 4 along x.
    particles->size.x[0] = 2.0f;
    job.pivot = Vector3f(1.0f, 0.0f, 0.0f);
    BuildMeshParticleMatrix(job, *particles, 0, m, n, pivot);
    // The returned offset is already scaled by the size, 1 × 2 = 2, and the matrix scales it
    // again: 2 × (0.5 + 2) = 5.
    EXPECT_EQ(apply(Vector3f(0.5f, 0.0f, 0.0f)).x, 1.0f + 4.0f);
    // Pivot and size go back to neutral so that the checks below see the orientation alone.
    job.pivot = Vector3f(0.0f, 0.0f, 0.0f);
    particles->size.x[0] = 1.0f;

    // View alignment takes the camera's axes negated; 5 (no alignment) behaves as view.
    job.cameraToWorld = Matrix4x4f::identity;
    // The camera's axes are now x, y and -z. Negated they give the diagonal -1, -1, 1 expected
    // below.
    job.cameraToWorld.Get(2, 2) = -1.0f;
    for (int32_t alignment : {0, 5})
    {
        job.alignment = alignment;
        BuildMeshParticleMatrix(job, *particles, 0, m, n, pivot);
        EXPECT_EQ(m.Get(0, 0), -1.0f) << alignment;
        EXPECT_EQ(m.Get(1, 1), -1.0f) << alignment;
        EXPECT_EQ(m.Get(2, 2), 1.0f) << alignment;
    }

    // Velocity alignment at rest: identity. Facing at the camera: direction (0, 0, 1).
    for (int32_t alignment : {3, 4})
    {
        job.alignment = alignment;
        // Camera and particle are both at the origin and both velocities are zero, so there is no
        // direction to derive. Either alignment must still yield an identity rather than a NaN.
        job.cameraToWorld = Matrix4x4f::identity;
        BuildMeshParticleMatrix(job, *particles, 0, m, n, pivot);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(m.Get(r, c), r == c ? 1.0f : 0.0f, 1e-6f) << alignment << " " << r << c;
    }

    // A zero axis turns about y by the z rotation.
    job.alignment = 1;
    particles->rotation.z[0] = 1.5707964f;
    BuildMeshParticleMatrix(job, *particles, 0, m, n, pivot);
    // A quarter turn about y takes +x to -z.
    const Vector3f turned = apply(Vector3f(1.0f, 0.0f, 0.0f));
    EXPECT_NEAR(turned.x, 0.0f, 1e-6f);
    EXPECT_NEAR(turned.z, -1.0f, 1e-6f);

    // Three angles negated by the shape's alignment give the matrix of the negated angles.
    particles->EnableRotation3D();
    // From here on all three angles count, so each of them gets a value.
    particles->rotation.x[0] = 0.3f;
    particles->rotation.y[0] = -0.7f;
    particles->rotation.z[0] = 1.1f;
    job.negateRotation3D = true;
    BuildMeshParticleMatrix(job, *particles, 0, m, n, pivot);
    // The matrix is copied because the second build writes into the same variable.
    const Matrix4x4f negated = m;
    job.negateRotation3D = false;
    particles->rotation.x[0] = -0.3f;
    particles->rotation.y[0] = 0.7f;
    particles->rotation.z[0] = -1.1f;
    BuildMeshParticleMatrix(job, *particles, 0, m, n, pivot);
    // Elements are compared exactly, so negating inside the job must give the same floats as
    // negating the input.
    for (int e = 0; e < 16; ++e)
        EXPECT_EQ(negated.m_Data[e], m.m_Data[e]) << e;

    // Past its life a particle collapses onto its centre.
    particles->position.x[0] = 3.0f;
    // Exactly 100 percent already counts as past its life. Any mesh vertex, here (7, 8, 9), then
    // lands on the particle's position.
    particles->agePercent[0] = 100.0f;
    BuildMeshParticleMatrix(job, *particles, 0, m, n, pivot);
    EXPECT_EQ(apply(Vector3f(7.0f, 8.0f, 9.0f)).x, 3.0f);
}
