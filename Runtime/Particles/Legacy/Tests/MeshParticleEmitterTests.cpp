// The mesh emitter as a component: its stored form, and where its particles are born on a mesh
// the test builds, on one that names vertices it does not have, and on none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Particles/Legacy/MeshParticleEmitter.h"
#include "Runtime/Particles/Legacy/Tests/LegacyEmitterTest.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"

namespace
{
// Builds on the legacy emitter fixture: the base supplies the frame clock and object helpers, and
// this class adds mesh emitters, small meshes and a fresh random sequence for each test.
class MeshParticleEmitterTest : public LegacyEmitterTest
{
protected:
    void SetUp() override
    {
        LegacyEmitterTest::SetUp();
        // The sequence is reseeded for each test, so the picks a test sees do not depend on which
        // tests ran before it.
        ReseedLegacyMeshRandom();
    }

    // A still mesh emitter at `position` with no start velocity: a particle sits where it was born.
    MeshParticleEmitter& AddMeshEmitter(const Vector3f& position)
    {
        GameObject& gameObject = CreateGameObject("mesh emitter", {"Transform", "MeshParticleEmitter"});
        m_GameObjects.push_back(&gameObject);
        gameObject.GetTransform()->SetPosition(position);
        auto* emitter = static_cast<MeshParticleEmitter*>(
            FindComponentOfType(gameObject, *MeshParticleEmitter::GetClassTypeRecord()));
        // An ASSERT returns void from its function, so it cannot be used where a reference is
        // returned; EXPECT records a missing component instead.
        EXPECT_NE(emitter, nullptr);
        emitter->Reset();
        return *emitter;
    }
    // Vertices go in before indices because the index setter checks each index against the
    // vertices the mesh already has.
    Mesh& MakeMesh(const std::vector<Vector3f>& points, const std::vector<uint16_t>& indices, int32_t topology)
    {
        Mesh& mesh = Bare<Mesh>();
        mesh.SetVertices(points.data(), uint32_t(points.size()));
        mesh.SetIndices16(indices.data(), uint32_t(indices.size()), 0, topology, false);
        return mesh;
    }
    // Emits `count` particles by script in one go.
    static void Emit(MeshParticleEmitter& emitter, int count) { emitter.EmitFromScript(count); }
};

// The unit square in the z = 0 plane. Indices {0, 1, 2, 1, 3, 2} cover it with two triangles
// sharing the diagonal from vertex 1 to vertex 2.
const std::vector<Vector3f> kSquare = {
    Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), Vector3f(1.0f, 1.0f, 0.0f)};
} // namespace

TEST_F(MeshParticleEmitterTest, TheStoredFormRoundTripsInEveryKindWithItsMesh)
{
    MeshParticleEmitter& written = Bare<MeshParticleEmitter>();
    written.interpolateTriangles = true;
    written.systematic = true;
    written.minNormalVelocity = 1.0f;
    written.maxNormalVelocity = 2.0f;
    Mesh& mesh = MakeMesh(kSquare, {0, 1, 2}, kPrimitiveTriangles);
    // The emitter holds its mesh by instance ID, so the round trip below compares IDs and never
    // needs the geometry.
    written.SetMesh(mesh.GetInstanceID());
    StoredObject stored;
    BuildStoredTree(stored.tree, written, "MeshParticleEmitter");
    stored.bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(written);
    std::vector<std::string> names;
    for (TypeTreeIterator child = stored.tree.Root().FirstChild(); !child.IsNull(); child = child.Next())
        names.push_back(child.Name());
    // The range below starts five names before the end, which is only valid when the list has at
    // least five entries.
    ASSERT_GE(names.size(), 5u);
    // Comparing just the tail leaves the fields stored ahead of the mesh emitter's own out of this
    // test.
    EXPECT_EQ(std::vector<std::string>(names.end() - 5, names.end()),
        (std::vector<std::string>{"m_InterpolateTriangles", "m_Systematic", "m_MinNormalVelocity", "m_MaxNormalVelocity", "m_Mesh"}));
    EXPECT_STREQ(FindStoredChild(stored.tree.Root(), "m_Mesh").Type(), "PPtr<Mesh>");

    // Each byte order is written, read into a fresh emitter and written again in the same order.
    // Equal bytes cover all stored fields at once, while the mesh ID is also checked directly.
    for (const bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped);
        const std::vector<uint8_t> bytes = swapped ? WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(written) : stored.bytes;
        MeshParticleEmitter& read = Bare<MeshParticleEmitter>();
        const StoredReadResult result = swapped ? ReadStoredBytes<SwappedBinaryStreamReadTransfer>(bytes, read)
                                                : ReadStoredBytes<BinaryStreamReadTransfer>(bytes, read);
        EXPECT_FALSE(result.outOfRange);
        EXPECT_EQ(read.GetMesh(), mesh.GetInstanceID());
        EXPECT_EQ(swapped ? WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(read) : WriteStoredBytes<BinaryStreamWriteTransfer>(read), bytes);
    }
    MeshParticleEmitter& checked = Bare<MeshParticleEmitter>();
    ASSERT_FALSE(ReadTypeChecked(stored.tree, stored.bytes, checked, 0, nullptr, "MeshParticleEmitter").outOfRange);
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(checked), stored.bytes);
    // The mesh reference is stored last, so cutting three bytes leaves it incomplete and the read
    // has to run past the end.
    const std::vector<uint8_t> shortBytes(stored.bytes.begin(), stored.bytes.end() - 3);
    EXPECT_TRUE(ReadStoredBytes<BinaryStreamReadTransfer>(shortBytes, Bare<MeshParticleEmitter>()).outOfRange);
}

// Ten particles over four vertices make the walk wrap twice, which shows both the order of the
// picks and where the next emission would continue.
TEST_F(MeshParticleEmitterTest, TheSystematicWalkVisitsTheVerticesInOrderAndKeepsItsCursor)
{
    MeshParticleEmitter& emitter = AddMeshEmitter(Vector3f(10.0f, 0.0f, 0.0f));
    emitter.systematic = true;
    emitter.SetMesh(MakeMesh(kSquare, {0, 1, 2, 1, 3, 2}, kPrimitiveTriangles).GetInstanceID());
    Frame(0.02);
    Emit(emitter, 10);
    ASSERT_EQ(emitter.GetParticles().size(), 10u);
    const int expected[10] = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1};
    for (int i = 0; i < 10; ++i)
    {
        SCOPED_TRACE(i);
        // Script emission spreads nothing along the path: the emitter did not move.
        EXPECT_EQ(emitter.GetParticles()[i].position, kSquare[expected[i]] + Vector3f(10.0f, 0.0f, 0.0f));
    }
    // Ten picks are two full rounds of four plus two more, so the cursor rests on 10 - 8 = 2 and
    // not on the running total.
    EXPECT_EQ(emitter.GetVertexCursor(), 2);
}

TEST_F(MeshParticleEmitterTest, NormalsPushAlongTheScaledSurfaceAndTrianglesHoldTheirPoints)
{
    MeshParticleEmitter& emitter = AddMeshEmitter(Vector3f());
    emitter.GetGameObjectPtr()->GetTransform()->SetLocalScale(Vector3f(2.0f, 1.0f, 1.0f));
    // Equal limits fix the speed at exactly 3, so dividing a velocity by 3 below gives its unit
    // direction.
    emitter.minNormalVelocity = 3.0f;
    emitter.maxNormalVelocity = 3.0f;
    Mesh& mesh = MakeMesh(kSquare, {0, 1, 2, 1, 3, 2}, kPrimitiveTriangles);
    // A normal tilted 45° in x and y: a scale of 2 in x tilts it towards y (the inverse transpose).
    const std::vector<Vector3f> normals(4, Vector3f(0.70710677f, 0.70710677f, 0.0f));
    mesh.SetNormals(normals.data(), 4);
    emitter.SetMesh(mesh.GetInstanceID());
    Frame(0.02);
    Emit(emitter, 20);
    for (const LegacyParticle& particle : emitter.GetParticles())
    {
        const Vector3f direction = particle.velocity / 3.0f;
        // The inverse transpose halves x: (0.707, 0.707) becomes (0.354, 0.707), which normalises
        // to (1/√5, 2/√5), about (0.447, 0.894). Scaling the normal like a position would swap the
        // two values.
        EXPECT_NEAR(direction.x, 1.0f / std::sqrt(5.0f), 1e-5f);
        EXPECT_NEAR(direction.y, 2.0f / std::sqrt(5.0f), 1e-5f);
        EXPECT_LE(particle.position.x, 2.0f);
    }

    // On triangles every particle lies inside the scaled square.
    emitter.ClearParticles();
    // The switch follows the clear, so the loop below sees just the fifty particles placed on
    // triangles and none of the vertex picks.
    emitter.interpolateTriangles = true;
    Emit(emitter, 50);
    for (const LegacyParticle& particle : emitter.GetParticles())
    {
        // The x scale of 2 stretches the square to 2 by 1. The small tolerance allows for rounding
        // when corners are blended.
        EXPECT_GE(particle.position.x, -1e-6f);
        EXPECT_LE(particle.position.x, 2.0f + 1e-6f);
        EXPECT_GE(particle.position.y, -1e-6f);
        EXPECT_LE(particle.position.y, 1.0f + 1e-6f);
        EXPECT_GT(particle.energy, 0.0f);
    }
}

TEST_F(MeshParticleEmitterTest, UnusableMeshesSpawnAtTheEmitter)
{
    // The mesh's own setter refuses indices past its vertices and a list that is not whole
    // triangles, so those two meshes reach the emitter without indices; what a file can still hold
    // is checked where the picks are.
    LogCapture capture;
    struct Case
    {
        const char* name;
        std::vector<uint16_t> indices;
        int32_t topology;
        bool interpolate;
    };
    // The strip {0, 0, 1, 1, 2, 2} gives the triangles (0,0,1), (0,1,1), (1,1,2) and (1,2,2). Each
    // repeats a vertex, so no triangle with an area is left to pick. The case interpolates because
    // that is the path which needs triangles.
    const Case cases[] = {
        {"an index past the vertices", {0, 1, 9}, kPrimitiveTriangles, false},
        {"fewer than three indices", {0, 1}, kPrimitiveTriangles, false},
        {"a strip of only degenerate triangles", {0, 0, 1, 1, 2, 2}, kPrimitiveTriangleStrip, true},
        {"no mesh", {}, kPrimitiveTriangles, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MeshParticleEmitter& emitter = AddMeshEmitter(Vector3f(5.0f, 6.0f, 7.0f));
        emitter.interpolateTriangles = c.interpolate;
        // Empty indices stand for the case without a mesh: the emitter is left with no mesh
        // assigned, not given one that has no indices.
        if (!c.indices.empty())
            emitter.SetMesh(MakeMesh(kSquare, c.indices, c.topology).GetInstanceID());
        Frame(0.02);
        Emit(emitter, 4);
        ASSERT_EQ(emitter.GetParticles().size(), 4u);
        for (const LegacyParticle& particle : emitter.GetParticles())
        {
            // With no usable pick a particle is still born, exactly at the emitter's position. The
            // count of four above shows that the emission is not dropped.
            EXPECT_EQ(particle.position, Vector3f(5.0f, 6.0f, 7.0f));
            // The fallback replaces the place of birth alone; such particles still get a lifetime.
            EXPECT_GT(particle.energy, 0.0f);
        }
    }
}
