/*
 * Exercises particle emission from meshes, from the tables a shape's mesh source builds up to
 * whole systems that emit, simulate and place particles. The cases build small meshes whose areas,
 * edges and colours can be worked out by hand, then compare the sorted triangle table, the area
 * lookup and the particles with those figures. Some drive a bare ShapeModule, where the source
 * must be resolved or acquired before its tables are read; others go through a ParticleSystem,
 * whose Emit does that itself. Two cases guard the area search and the samplers as a whole: one
 * compares each pick with a plain step-by-step walk, the other hashes the emitted bits. Mesh
 * lifetime belongs to the fixture, which destroys what its cases made.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Math/Color.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Modules/Shape/ShapeMeshSampling.h"
#include "Runtime/Particles/Modules/Shape/ShapeMeshSource.h"
#include "Runtime/Particles/Modules/ShapeModule.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/Tests/ParticleSystemSceneTest.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"

namespace
{
// One sub-mesh as MakeMesh takes it. The indices count from the start of the mesh's single vertex
// list, not from a start of the sub-mesh's own, so several sub-meshes can share the points that
// AddTriangle appends.
struct SubMeshDescription
{
    std::vector<uint16_t> indices;
    int32_t topology = kPrimitiveTriangles;
};

// Meshes the cases make, destroyed at the end; systems on GameObjects of their own.
class ShapeMeshTest : public ParticleSystemSceneTest
{
protected:
    // The meshes go before the base class takes down the scene. A case that destroys its mesh
    // itself has to empty m_Meshes, or this loop would destroy the same pointer again.
    void TearDown() override
    {
        for (Mesh* mesh : m_Meshes)
            DestroyObjectInstance(mesh);
        ParticleSystemSceneTest::TearDown();
    }

    // Vertices are set first, then the sub-mesh count, then the indices of each sub-mesh by its
    // slot. The check on SetIndices16 is an EXPECT because a fatal gtest assertion can't be used
    // in a function that returns a value. The reference returned stays usable until TearDown, or
    // until the case destroys the mesh.
    Mesh& MakeMesh(const std::vector<Vector3f>& points, const std::vector<SubMeshDescription>& subMeshes)
    {
        auto* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
        // Recorded before it is filled, so TearDown finds the mesh even when a later step reports
        // a failure.
        m_Meshes.push_back(mesh);
        mesh->SetVertices(points.data(), uint32_t(points.size()));
        mesh->SetSubMeshCount(uint32_t(subMeshes.size()), false);
        for (size_t s = 0; s < subMeshes.size(); ++s)
            EXPECT_TRUE(mesh->SetIndices16(subMeshes[s].indices.data(), uint32_t(subMeshes[s].indices.size()), uint32_t(s),
                subMeshes[s].topology, true));
        return *mesh;
    }

    // A right triangle of legs a and b in the z = 0 plane, corners at (ox, 0, 0), (ox + a, 0, 0)
    // and (ox, b, 0): its area is a·b/2.
    static void AddTriangle(std::vector<Vector3f>& points, std::vector<uint16_t>& indices, float ox, float a, float b)
    {
        // Taken before the three points are added, so it is the index of the first of them: with
        // six points present the triangle becomes 6, 7, 8. The cast to 16 bits limits a mesh to
        // 65,536 points; the largest case here, 1,000 triangles, uses 3,000.
        const uint16_t first = uint16_t(points.size());
        points.push_back(Vector3f(ox, 0.0f, 0.0f));
        points.push_back(Vector3f(ox + a, 0.0f, 0.0f));
        points.push_back(Vector3f(ox, b, 0.0f));
        indices.insert(indices.end(), {first, uint16_t(first + 1), uint16_t(first + 2)});
    }

    // Plain pointers to the meshes made by MakeMesh; the destruction is done by TearDown, not by
    // the vector.
    std::vector<Mesh*> m_Meshes;
};
} // namespace

TEST_F(ShapeMeshTest, TheTriangleTableHoldsTheUsedSubMeshesLargestFirstWithItsAreaLookup)
{
    // Sub-mesh 0: areas 1 and 4; sub-mesh 1: areas 9 and 0.5.
    std::vector<Vector3f> points;
    SubMeshDescription first;
    SubMeshDescription second;
    AddTriangle(points, first.indices, 0.0f, 1.0f, 2.0f);
    AddTriangle(points, first.indices, 10.0f, 2.0f, 4.0f);
    AddTriangle(points, second.indices, 20.0f, 3.0f, 6.0f);
    AddTriangle(points, second.indices, 30.0f, 1.0f, 1.0f);
    Mesh& mesh = MakeMesh(points, {first, second});

    ShapeModule shape;
    shape.type = ShapeModule::kShapeMesh;
    shape.mesh = mesh.GetInstanceID();
    shape.placementMode = ShapeModule::kPlacementTriangle;
    shape.meshSource.Resolve(shape);
    const ShapeMeshSource& source = shape.meshSource;
    ASSERT_EQ(source.GetCachedMesh(), &mesh);
    EXPECT_FALSE(source.IsUser()) << "a module without an owner hears no messages";
    // This reference and the one to the source are kept across the later Resolve calls, which
    // refill the same table; the checks after them therefore read the new contents through it.
    const dynamic_array<ShapeTriangle>& triangles = source.GetTriangles();
    ASSERT_EQ(triangles.size(), 4u);
    // Legs 3 and 6 give 9, 2 and 4 give 4, 1 and 2 give 1, 1 and 1 give 0.5. The order mixes the
    // two sub-meshes, so each triangle has to carry the slot it came from for its colour to be
    // found.
    const float areas[] = {9.0f, 4.0f, 1.0f, 0.5f};
    const uint16_t slots[] = {1, 0, 0, 1};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(triangles[i].area, areas[i]) << i;
        EXPECT_EQ(triangles[i].subMeshSlot, slots[i]) << i;
    }
    // The area-9 triangle was the third one added, after six points, so its corners are 6, 7 and
    // 8. Sorting moves whole triangles and leaves the corner order alone.
    EXPECT_EQ(triangles[0].index[0], 6u) << "indices in their stored order";
    EXPECT_EQ(triangles[0].index[2], 8u);
    EXPECT_FLOAT_EQ(source.GetTotalArea(), 14.5f);
    // Four entries of 14.5 / 4: the 9 covers the first two steps.
    const dynamic_array<ShapeAreaLookupEntry>& lookup = source.GetAreaLookup();
    ASSERT_EQ(lookup.size(), 4u);
    // Entry j stands at j × 3.625 along the summed areas. Positions 0, 3.625 and 7.25 still lie
    // inside the 9, so they name triangle 0 with nothing before it; 10.875 lies past it and names
    // triangle 1 with 9 before it.
    const float before[] = {0.0f, 0.0f, 0.0f, 9.0f};
    const uint32_t at[] = {0, 0, 0, 1};
    for (size_t j = 0; j < 4; ++j)
    {
        EXPECT_FLOAT_EQ(lookup[j].areaBefore, before[j]) << j;
        EXPECT_EQ(lookup[j].triangleIndex, at[j]) << j;
    }
    ASSERT_EQ(source.GetSubMeshColors().size(), 2u);
    EXPECT_EQ(source.GetSubMeshColors()[0], 0xFFFFFFFFu) << "a mesh without a renderer has white sub-meshes";
    // Sub-mesh 0 starts at x = 0 and sub-mesh 1 at x = 20, so the lowest x of the whole mesh is
    // that of sub-mesh 0.
    EXPECT_EQ(source.GetLocalBounds().GetMin().x, mesh.GetSubMesh(0).localAABB.GetMin().x);

    // The material index: 5 clamps to the last sub-mesh, whose triangles alone are kept, slot 0.
    shape.useMeshMaterialIndex = true;
    shape.meshMaterialIndex = 5;
    shape.meshSource.Resolve(shape);
    // Resolve writes the clamped index back into the module, so the setting itself changes from 5
    // to 1.
    EXPECT_EQ(shape.meshMaterialIndex, 1);
    ASSERT_EQ(triangles.size(), 2u);
    EXPECT_EQ(triangles[0].subMeshSlot, 0u);
    EXPECT_EQ(triangles[1].subMeshSlot, 0u);
    EXPECT_EQ(source.GetSubMeshColors().size(), 1u);
    // The low end clamps the same way: -3 becomes 0, and the total is that of sub-mesh 0 alone, 1
    // + 4 = 5.
    shape.meshMaterialIndex = -3;
    shape.meshSource.Resolve(shape);
    EXPECT_EQ(shape.meshMaterialIndex, 0);
    EXPECT_FLOAT_EQ(source.GetTotalArea(), 5.0f);
}

TEST_F(ShapeMeshTest, TheLookupSizeFollowsTheTrianglesAndThePlacementAndStripsCount)
{
    const struct
    {
        const char* name;
        // The number of separate triangles made by AddTriangle. It is 0 for the strip row, whose
        // points and indices are written out instead.
        size_t triangles;
        int32_t placement;
        bool strip;
        size_t expectTriangles;
        size_t expectLookup;
    } rows[] = {
        {"three triangles, three entries", 3, ShapeModule::kPlacementEdge, false, 3, 3},
        {"a thousand triangles, fifty entries", 1000, ShapeModule::kPlacementTriangle, false, 1000, 50},
        {"vertex placement builds none", 3, ShapeModule::kPlacementVertex, false, 3, 0},
        {"a strip of six indices without degenerate triangles, four", 0, ShapeModule::kPlacementTriangle, true, 4, 4},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        std::vector<Vector3f> points;
        SubMeshDescription description;
        if (row.strip)
        {
            // A zigzag of (0,0), (0,1), (1,0), (1,1), (2,0), (2,1). In a strip each index after
            // the second closes one more triangle, so six indices give 6 - 2 = 4, each of area
            // 0.5.
            for (int k = 0; k < 6; ++k)
                points.push_back(Vector3f(float(k / 2), float(k % 2), 0.0f));
            description.indices = {0, 1, 2, 3, 4, 5};
            description.topology = kPrimitiveTriangleStrip;
        }
        // The first leg runs through 1 to 7 while the second stays 1, so areas of 0.5 to 3.5 come
        // in an order that rises and falls back. The descending order checked below thus has to
        // come from sorting.
        for (size_t t = 0; t < row.triangles; ++t)
            AddTriangle(points, description.indices, float(t) * 3.0f, 1.0f + float(t % 7), 1.0f);
        Mesh& mesh = MakeMesh(points, {description});
        auto shape = std::make_unique<ShapeModule>();
        shape->type = ShapeModule::kShapeMesh;
        shape->mesh = mesh.GetInstanceID();
        shape->placementMode = row.placement;
        shape->meshSource.Resolve(*shape);
        EXPECT_EQ(shape->meshSource.GetTriangles().size(), row.expectTriangles);
        EXPECT_EQ(shape->meshSource.GetAreaLookup().size(), row.expectLookup);
        // Equal neighbours are allowed, since the areas repeat with each seventh triangle.
        for (size_t i = 1; i < shape->meshSource.GetTriangles().size(); ++i)
            ASSERT_GE(shape->meshSource.GetTriangles()[i - 1].area, shape->meshSource.GetTriangles()[i].area) << i;
    }
}

// With a total of 4 the two entries stand at 0 and 2, both inside the first triangle's 3. The
// small triangle has no entry of its own and is reached only by walking on: a draw of 0.9 aims at
// 3.6, passes the 3 and stops at triangle 1.
TEST_F(ShapeMeshTest, AreasThreeAndOneGiveTwoEntriesThatBothStartAtTheLargest)
{
    std::vector<Vector3f> points;
    SubMeshDescription description;
    AddTriangle(points, description.indices, 0.0f, 2.0f, 3.0f);
    AddTriangle(points, description.indices, 5.0f, 1.0f, 2.0f);
    Mesh& mesh = MakeMesh(points, {description});
    ShapeModule shape;
    shape.type = ShapeModule::kShapeMesh;
    shape.mesh = mesh.GetInstanceID();
    shape.placementMode = ShapeModule::kPlacementTriangle;
    shape.meshSource.Resolve(shape);
    const dynamic_array<ShapeAreaLookupEntry>& lookup = shape.meshSource.GetAreaLookup();
    ASSERT_EQ(lookup.size(), 2u);
    for (const ShapeAreaLookupEntry& entry : lookup)
    {
        EXPECT_EQ(entry.areaBefore, 0.0f);
        EXPECT_EQ(entry.triangleIndex, 0u);
    }
}

// Each row must give the same empty state: no cached mesh, empty tables, zero area and zero
// extent. Code that emits can then rely on that one state, whatever the reason a mesh couldn't be
// used.
TEST_F(ShapeMeshTest, UnusableMeshesAndReferencesLeaveNoMeshAndEmptyTables)
{
    std::vector<Vector3f> points;
    SubMeshDescription triangles;
    AddTriangle(points, triangles.indices, 0.0f, 1.0f, 1.0f);
    SubMeshDescription lines;
    // Two segments over the same three points. Sub-mesh 0 is a good triangle, so this row shows
    // that one sub-mesh of lines rules out the whole mesh and not just that sub-mesh.
    lines.indices = {0, 1, 1, 2};
    lines.topology = kPrimitiveLines;
    Mesh& withLines = MakeMesh(points, {triangles, lines});
    const struct
    {
        const char* name;
        int32_t type;
        int32_t mesh;
    } rows[] = {
        {"a sub-mesh of lines", ShapeModule::kShapeMesh, withLines.GetInstanceID()},
        {"no mesh", ShapeModule::kShapeMesh, 0},
        {"an id that names nothing", ShapeModule::kShapeMesh, 0x7FFFFFF0},
        {"a mesh renderer that does not resolve", ShapeModule::kShapeMeshRenderer, withLines.GetInstanceID()},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        ShapeModule shape;
        shape.type = row.type;
        // Both references get the row's id, so a row needs no extra field to say which of them its
        // type uses. For the renderer row the id does name an object, but that object is a Mesh.
        shape.mesh = row.mesh;
        shape.meshRenderer = row.mesh;
        shape.meshSource.Resolve(shape);
        EXPECT_EQ(shape.meshSource.GetCachedMesh(), nullptr);
        EXPECT_TRUE(shape.meshSource.GetTriangles().empty());
        EXPECT_TRUE(shape.meshSource.GetAreaLookup().empty());
        EXPECT_TRUE(shape.meshSource.GetSubMeshColors().empty());
        EXPECT_EQ(shape.meshSource.GetTotalArea(), 0.0f);
        EXPECT_EQ(shape.meshSource.GetLocalBounds().m_Extent.x, 0.0f);
        // Acquire on a source that found no mesh must leave the geometry null, so no reference is
        // held that would have to be released.
        shape.meshSource.Acquire(shape);
        EXPECT_EQ(shape.meshSource.GetGeometry(), nullptr);
    }
}

// Follows one mesh through its life as a system sees it: acquired twice, released, changed,
// destroyed. The module sits in a system here, so unlike a bare module its source has an owner
// through which messages can arrive.
TEST_F(ShapeMeshTest, TheSystemHoldsOneGeometryReferencePerEmissionAndHearsTheMeshGo)
{
    std::vector<Vector3f> points;
    SubMeshDescription description;
    AddTriangle(points, description.indices, 0.0f, 1.0f, 1.0f);
    Mesh& mesh = MakeMesh(points, {description});
    // The message table built for the system's mesh handlers alone.
    MessageHandlerTable& table = GetMessageHandlerTable();
    // The order matters: the handlers are registered on an initialized table, and Build comes
    // after them so that they are part of what it builds.
    table.Initialize(*GetTypeRegistry(), *Object::GetClassTypeRecord());
    ParticleSystem::RegisterMeshHandlers();
    table.Build();
    // Clears the global table when the test body is left by any path, so these handlers don't stay
    // for later cases. That happens before TearDown, which therefore runs with the table already
    // cleared.
    struct ClearTable
    {
        ~ClearTable() { GetMessageHandlerTable().Clear(); }
    } clearTable;
    ParticleSystem& system = SystemOf(Node("system", true));
    ShapeModule& shape = system.GetModules().shape;
    shape.type = ShapeModule::kShapeMesh;
    shape.mesh = mesh.GetInstanceID();
    // Taken as a baseline because the geometry already has holders of its own; only the difference
    // from here on belongs to the system.
    const int32_t holders = mesh.GetGeometry().GetRefCount();
    system.AcquireShapeMesh();
    system.AcquireShapeMesh();
    EXPECT_EQ(mesh.GetGeometry().GetRefCount(), holders + 1) << "a second acquire takes no second reference";
    EXPECT_TRUE(shape.meshSource.IsUser());
    shape.meshSource.Release();
    EXPECT_EQ(mesh.GetGeometry().GetRefCount(), holders);

    // A change of the mesh rebuilds the tables; its destruction leaves nothing to emit from.
    std::vector<Vector3f> larger = points;
    // Doubling each coordinate multiplies the area by four, from 0.5 to 2.
    for (Vector3f& p : larger)
        p = p * 2.0f;
    mesh.SetVertices(larger.data(), uint32_t(larger.size()));
    // No Resolve is called between the new vertices and this check, so the tables must have been
    // rebuilt by the mesh's change message. It also shows that the source went on listening after
    // Release, which gave back just the geometry.
    EXPECT_FLOAT_EQ(shape.meshSource.GetTotalArea(), 2.0f);
    DestroyObjectInstance(&mesh);
    // The mesh is gone already; leaving its pointer in the list would make TearDown destroy it a
    // second time.
    m_Meshes.clear();
    EXPECT_EQ(shape.meshSource.GetCachedMesh(), nullptr);
    // The module still stores the id of the destroyed mesh. Acquiring again must treat it as
    // naming nothing, and must not make the source a user of it again.
    system.AcquireShapeMesh();
    EXPECT_EQ(shape.meshSource.GetGeometry(), nullptr);
    EXPECT_FALSE(shape.meshSource.IsUser());
}

// One number u picks a point on the outline of a triangle. As u falls from 1 to 0 the point goes
// from corner 0 to corner 1, on to corner 2 and back, a third of the range for each edge. The rows
// are the three edge midpoints and the two ends, which both fall on corner 0. At least one weight
// is 0 in each row, since a point on an edge takes nothing from the opposite corner.
TEST_F(ShapeMeshTest, EdgeWeightsWalkTheThreeEdgesAndColoursMultiplyInFixedPoint)
{
    const struct
    {
        float u;
        float w[3];
    } rows[] = {
        {5.0f / 6.0f, {0.5f, 0.5f, 0.0f}},
        {0.5f, {0.0f, 0.5f, 0.5f}},
        {1.0f / 6.0f, {0.5f, 0.0f, 0.5f}},
        {1.0f, {1.0f, 0.0f, 0.0f}},
        {0.0f, {1.0f, 0.0f, 0.0f}},
    };
    for (const auto& row : rows)
    {
        float w[3];
        ShapeEdgeWeights(row.u, w);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(w[k], row.w[k], 1e-6f) << row.u << " corner " << k;
    }
    EXPECT_EQ(MultiplyColors32(0xFF0064C8u, 0x00FFFF80u), 0x00006464u) << "200 × 128 / 255 is 100, a 0 channel clears";
    // This needs a true division by 255. Dividing by 256 would darken each channel that isn't 0:
    // 0x78 is 120, and 120 × 255 / 256 gives 119.
    EXPECT_EQ(MultiplyColors32(0x12345678u, 0xFFFFFFFFu), 0x12345678u) << "white leaves the colour";
    // Covers a value above the range, one below it, one inside and a NaN. They become 255, 0, 128
    // (127.5 rounded up) and 0. Red is the lowest byte and alpha the highest, hence 0x008000FF.
    const float over[4] = {1.2f, -0.5f, 0.5f, std::nanf("")};
    EXPECT_EQ(ConvertColorToRGBA32(over), 0x008000FFu);
}

// Runs the whole path of Emit for each placement and then checks each particle against the
// geometry alone, so the checks hold for whatever random draws were made.
TEST_F(ShapeMeshTest, EmissionFromAMeshPlacesOnItsVerticesEdgesOrFacesAlongTheNormal)
{
    // One triangle in the z = 0 plane, normals +z, vertex colours red, green and blue.
    const std::vector<Vector3f> corners = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 2, 0)};
    const struct
    {
        const char* name;
        int32_t placement;
        bool useColors;
        float normalOffset;
    } rows[] = {
        {"vertices keep their own colours", ShapeModule::kPlacementVertex, true, 0.0f},
        {"edges", ShapeModule::kPlacementEdge, true, 0.0f},
        {"faces, lifted by the normal offset", ShapeModule::kPlacementTriangle, true, 0.5f},
        {"faces, colours off", ShapeModule::kPlacementTriangle, false, 0.0f},
    };
    // Numbers the nodes so that each row's system has a name of its own within the one scene.
    int n = 0;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        Mesh& mesh = MakeMesh(corners, {SubMeshDescription{{0, 1, 2}, kPrimitiveTriangles}});
        const Vector3f normals[3] = {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1)};
        mesh.SetNormals(normals, 3);
        const ColorRGBAf colors[3] = {ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 1, 0, 1), ColorRGBAf(0, 0, 1, 1)};
        mesh.SetColors(colors, 3);
        ParticleSystem& system = SystemOf(Node(("system" + std::to_string(n++)).c_str(), true));
        ShapeModule& shape = system.GetModules().shape;
        shape.type = ShapeModule::kShapeMesh;
        shape.mesh = mesh.GetInstanceID();
        shape.placementMode = row.placement;
        shape.useMeshColors = row.useColors;
        shape.meshNormalOffset = row.normalOffset;
        // A fixed speed of 2, so along a +z normal the velocity must have exactly that z part.
        system.GetModules().initial.startSpeed.Reset(kMinMaxCurveScalar, 2.0f);
        system.Emit(64);
        const ParticleSystemParticles& p = system.GetParticles();
        ASSERT_EQ(p.GetParticleCount(), 64u);
        EXPECT_EQ(shape.meshSource.GetGeometry(), nullptr) << "the emission lets the geometry go";
        for (size_t i = 0; i < 64; ++i)
        {
            SCOPED_TRACE(i);
            const float x = p.position.x[i];
            const float y = p.position.y[i];
            // The triangle lies at z = 0 and its normals are +z, so the height of a particle is
            // the normal offset and nothing else.
            EXPECT_NEAR(p.position.z[i], row.normalOffset, 1e-5f);
            EXPECT_NEAR(p.velocity.z[i], 2.0f, 1e-4f) << "along the normal at the start speed";
            EXPECT_GE(x, -1e-5f);
            EXPECT_GE(y, -1e-5f);
            EXPECT_LE(x + y, 2.0f + 1e-5f) << "inside the triangle";
            const ColorRGBA32 c = p.color[i];
            if (row.placement == ShapeModule::kPlacementVertex)
            {
                // Taken alone this test would also accept (2, 2), which is no corner; the bound on
                // x + y above rules that point out.
                const bool atCorner = (std::fabs(x) < 1e-5f || std::fabs(x - 2.0f) < 1e-5f) && (std::fabs(y) < 1e-5f || std::fabs(y - 2.0f) < 1e-5f);
                EXPECT_TRUE(atCorner) << x << " " << y;
                // Corner coordinates are either 0 or 2, so comparing with 1 tells them apart
                // without a tolerance. The start colour is white, so the product with the vertex
                // colour is the vertex colour itself.
                const ColorRGBA32 expected = x > 1.0f ? ColorRGBA32(0, 255, 0, 255) : (y > 1.0f ? ColorRGBA32(0, 0, 255, 255) : ColorRGBA32(255, 0, 0, 255));
                EXPECT_EQ(c.r, expected.r);
                EXPECT_EQ(c.g, expected.g);
                EXPECT_EQ(c.b, expected.b);
            }
            else if (row.placement == ShapeModule::kPlacementEdge)
            {
                // The two legs lie on the axes and the long edge on x + y = 2. That last test adds
                // two rounded numbers and has a wider tolerance.
                const bool onEdge = std::fabs(x) < 1e-5f || std::fabs(y) < 1e-5f || std::fabs(x + y - 2.0f) < 1e-4f;
                EXPECT_TRUE(onEdge) << x << " " << y;
            }
            if (!row.useColors)
            {
                EXPECT_EQ(c.r, 255);
                EXPECT_EQ(c.g, 255);
                EXPECT_EQ(c.b, 255) << "the start colour stays";
            }
            else if (row.placement == ShapeModule::kPlacementTriangle)
            {
                // The barycentric blend of the corners: red falls with x and y.
                const float w0 = 1.0f - 0.5f * (x + y);
                EXPECT_NEAR(float(c.r), 255.0f * w0, 3.0f);
                EXPECT_NEAR(float(c.g), 255.0f * 0.5f * x, 3.0f);
                EXPECT_NEAR(float(c.b), 255.0f * 0.5f * y, 3.0f);
            }
        }
    }
}

TEST_F(ShapeMeshTest, AMeshShapeWithoutAMeshLeavesTheParticlesAtTheEmitterAlongZ)
{
    ParticleSystem& system = SystemOf(Node("system", true));
    // The renderer reference is left unset. A shape without a usable mesh must not drop the
    // particles: all five still appear, at the origin and moving along z at the start speed.
    system.GetModules().shape.type = ShapeModule::kShapeMeshRenderer;
    system.GetModules().initial.startSpeed.Reset(kMinMaxCurveScalar, 3.0f);
    system.Emit(5);
    const ParticleSystemParticles& p = system.GetParticles();
    ASSERT_EQ(p.GetParticleCount(), 5u);
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(p.position.x[i], 0.0f);
        EXPECT_EQ(p.position.z[i], 0.0f);
        EXPECT_FLOAT_EQ(p.velocity.z[i], 3.0f);
    }
}

TEST_F(ShapeMeshTest, TrianglesArePickedByTheirShareOfTheArea)
{
    // Areas 3 (at x < 5) and 1 (at x >= 5), in both surface modes: 3 of 4 particles on the first.
    for (int32_t placement : {ShapeModule::kPlacementEdge, ShapeModule::kPlacementTriangle})
    {
        SCOPED_TRACE(placement);
        std::vector<Vector3f> points;
        SubMeshDescription description;
        // The small triangle is added first, so the order in the mesh is the reverse of the order
        // by area. A pick that mixed up the two would show as a share near 0.25.
        AddTriangle(points, description.indices, 5.0f, 1.0f, 2.0f);
        AddTriangle(points, description.indices, 0.0f, 2.0f, 3.0f);
        Mesh& mesh = MakeMesh(points, {description});
        ParticleSystem& system = SystemOf(Node(placement == ShapeModule::kPlacementEdge ? "edges" : "faces", true));
        // Set before Emit, so that the system has room for all 8,000 particles that the share is
        // computed from.
        system.GetModules().initial.SetMaxNumParticles(8000);
        ShapeModule& shape = system.GetModules().shape;
        shape.type = ShapeModule::kShapeMesh;
        shape.mesh = mesh.GetInstanceID();
        shape.placementMode = placement;
        system.Emit(8000);
        const ParticleSystemParticles& p = system.GetParticles();
        ASSERT_EQ(p.GetParticleCount(), 8000u);
        // The large triangle ends at x = 2 and the small one begins at x = 5, so 4.5 separates
        // them with room to spare. For 8,000 independent draws at 0.75 the standard deviation is
        // about 0.005, which makes the tolerance of 0.02 about four of them.
        size_t large = 0;
        for (size_t i = 0; i < p.GetParticleCount(); ++i)
            large += p.position.x[i] < 4.5f ? 1 : 0;
        EXPECT_NEAR(double(large) / 8000.0, 0.75, 0.02);
    }
}

// The walk is the reference and PickShapeTriangleByArea the code under test; both read the same
// tables. They must agree on the very triangle for each draw, including draws where float rounding
// decides, so a faster search can't shift where particles land.
TEST_F(ShapeMeshTest, TheAreaSearchPicksTheTriangleOfTheStepByStepWalkForEveryDraw)
{
    // The walk as it is taken one triangle at a time from the nearest lookup entry.
    const auto walk = [](const ShapeMeshSource& source, float u) -> uint32_t {
        const auto& triangles = source.GetTriangles();
        const auto& lookup = source.GetAreaLookup();
        const float target = u * source.GetTotalArea();
        const int64_t e = int64_t(lookup.size());
        // The nearest entry, not the one below: 2.4 starts at entry 2 and 2.6 at entry 3. Under
        // the default rounding mode an exact half goes to the even neighbour. A draw of 1 gives e,
        // one past the end, and the next line brings it back to the last entry.
        int64_t start = int64_t(std::nearbyint(u * float(e)));
        start = start < 0 ? 0 : (start > e - 1 ? e - 1 : start);
        float acc = lookup[size_t(start)].areaBefore;
        int64_t j = lookup[size_t(start)].triangleIndex;
        // The entry's sum is the area in front of its triangle, so a target at or beyond it lies
        // in that triangle or a later one. The areas are added one by one in float; adding them in
        // another order could round differently and pick another neighbour.
        if (target >= acc)
        {
            for (; j < int64_t(triangles.size()); ++j)
                if ((acc += triangles[size_t(j)].area) >= target)
                    return uint32_t(j);
            // Reached when rounding leaves the sum of all areas just below the target. The walk
            // then answers with the largest triangle instead of running off the end.
            return 0;
        }
        // Rounding to the nearest entry can start past the target, so the walk goes back. With a
        // sum of 3 in front of triangle 3 and a target of 2.8, it subtracts the area 1 of triangle
        // 2, gets 2, which is below 2.8, and returns 2.
        for (--j; j >= 0; --j)
            if ((acc -= triangles[size_t(j)].area) < target)
                return uint32_t(j);
        return 0;
    };
    // The second leg is 1 in each row, so an area is half the leg. The spread row has 101
    // different legs from 0.05 to 1.35 and the few-areas row just three, which gives long runs of
    // ties. The huge one has 50 against 0.005 for its neighbours, and the zero row makes the total
    // itself 0.
    const struct
    {
        const char* name;
        uint32_t triangles;
        // Leg lengths of triangle t.
        float (*leg)(uint32_t t);
        // Whether the source is expected to have filled GetAreaWalks. An area that isn't finite
        // makes the running sums infinite or NaN, which can't be searched in order, so that table
        // must then stay empty.
        bool searched;
    } rows[] = {
        {"1,000 triangles of spread areas", 1000, [](uint32_t t) { return 0.05f + float((t * 37u) % 101u) * 0.013f; }, true},
        {"1,000 triangles of a few equal areas", 1000, [](uint32_t t) { return 0.5f + float(t % 3u); }, true},
        {"three triangles, one huge", 3, [](uint32_t t) { return t == 1 ? 100.0f : 0.01f; }, true},
        {"zero areas", 60, [](uint32_t) { return 0.0f; }, true},
        {"a non-finite area: step by step", 60, [](uint32_t t) { return t == 7 ? INFINITY : 1.0f; }, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        std::vector<Vector3f> points;
        SubMeshDescription description;
        for (uint32_t t = 0; t < row.triangles; ++t)
            AddTriangle(points, description.indices, 3.0f * float(t), row.leg(t), 1.0f);
        Mesh& mesh = MakeMesh(points, {description});
        for (int32_t placement : {ShapeModule::kPlacementEdge, ShapeModule::kPlacementTriangle})
        {
            ShapeModule shape;
            shape.type = ShapeModule::kShapeMesh;
            shape.mesh = mesh.GetInstanceID();
            shape.placementMode = placement;
            shape.meshSource.Resolve(shape);
            const ShapeMeshSource& source = shape.meshSource;
            ASSERT_EQ(source.GetTriangles().size(), row.triangles);
            EXPECT_EQ(!source.GetAreaWalks().empty(), row.searched);
            // A sweep, both ends, and the draws around each entry's switch-over and stored sum.
            std::vector<float> draws = {0.0f, 1.0f, std::nextafter(1.0f, 0.0f), std::nextafter(0.0f, 1.0f)};
            for (int i = 0; i <= 20000; ++i)
                draws.push_back(float(i) / 20000.0f);
            const float e = float(source.GetAreaLookup().size());
            for (size_t k = 0; k < source.GetAreaLookup().size(); ++k)
            {
                // The draw where the nearest entry changes from k to k + 1; with 50 entries and k
                // = 0 it is 0.01. The floats directly on either side are tried too, as a
                // difference in rounding would show there first.
                const float edge = (float(k) + 0.5f) / e;
                // The draw that lands on the entry's stored sum, where the walk turns from forward
                // to backward. When the total is 0 this division gives NaN, and the range test
                // below drops it because comparisons with NaN are false.
                const float before = source.GetAreaLookup()[k].areaBefore / source.GetTotalArea();
                for (float d : {edge, before})
                    for (float x : {std::nextafter(d, 0.0f), d, std::nextafter(d, 2.0f)})
                        if (x >= 0.0f && x <= 1.0f)
                            draws.push_back(x);
            }
            // All mismatches are counted but only the first five are printed, so a broken search
            // doesn't flood the output with thousands of lines.
            size_t mismatches = 0;
            for (float u : draws)
                if (PickShapeTriangleByArea(source, u) != walk(source, u) && ++mismatches <= 5)
                    ADD_FAILURE() << "u = " << u << ": " << PickShapeTriangleByArea(source, u) << " instead of " << walk(source, u);
            EXPECT_EQ(mismatches, 0u);
            shape.meshSource.Clear();
        }
    }
}

TEST_F(ShapeMeshTest, ASubEmitterWithAMeshShapeEmitsOnItsMeshFromItsParentsUpdate)
{
    // The child's triangle spans x and y in 0..2 at z = 0; the parent sits at the origin and its
    // particles stay still, so every child lies on the triangle around them.
    Mesh& mesh = MakeMesh({Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 2, 0)}, {SubMeshDescription{{0, 1, 2}, kPrimitiveTriangles}});
    ParticleSystem& parent = SystemOf(Node("parent", true));
    ParticleSystem& child = SystemOf(Node("child", true));
    parent.GetReadOnlyState().looping = false;
    // With its shape off the parent places its particles at its own origin, and speed 0 keeps them
    // there, so the position of a child depends on the child's mesh alone.
    parent.GetModules().shape.SetEnabled(false);
    parent.GetModules().initial.startSpeed.Reset(kMinMaxCurveScalar, 0.0f);
    EmissionModule& burst = parent.GetModules().emission;
    burst.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
    burst.burstCount = 1;
    burst.bursts[0].time = 0.0f;
    // Two parent particles at time 0 and no rate, so the number of parents is fixed for the whole
    // simulation.
    burst.bursts[0].countCurve.Reset(kMinMaxCurveScalar, 2.0f);
    EmissionModule& rate = child.GetModules().emission;
    // The child emits nothing by itself; what it holds afterwards comes from the parent's update.
    // Its rate of 50 is still what that update uses: two parents over 0.3 seconds give about 2 ×
    // 50 × 0.3 = 30 particles, and the check asks for at least 20.
    rate.SetEnabled(false);
    rate.burstCount = 0;
    rate.rateOverTime.Reset(kMinMaxCurveScalar, 50.0f);
    ShapeModule& shape = child.GetModules().shape;
    shape.type = ShapeModule::kShapeMesh;
    shape.mesh = mesh.GetInstanceID();
    shape.placementMode = ShapeModule::kPlacementTriangle;
    child.GetModules().initial.startSpeed.Reset(kMinMaxCurveScalar, 0.0f);
    SubModule& sub = parent.GetModules().sub;
    sub.SetEnabled(true);
    sub.subEmitters.push_back(ParticleSubEmitterEntry{child.GetInstanceID(), 0, 0});
    parent.Simulate(0.3f, true, true);
    const ParticleSystemParticles& p = child.GetParticles();
    ASSERT_GE(p.GetParticleCount(), 20u);
    // The origin is a corner of the triangle, so children left at the parents' point would pass
    // the bounds in the loop. At least one of them has to lie clearly away from it.
    bool spread = false;
    for (size_t i = 0; i < p.GetParticleCount(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_NEAR(p.position.z[i], 0.0f, 1e-5f);
        EXPECT_GE(p.position.x[i], -1e-5f);
        EXPECT_GE(p.position.y[i], -1e-5f);
        EXPECT_LE(p.position.x[i] + p.position.y[i], 2.0f + 1e-5f);
        spread = spread || p.position.x[i] + p.position.y[i] > 0.1f;
    }
    EXPECT_TRUE(spread) << "placed on the mesh, not all at the parents' point";
}

TEST_F(ShapeMeshTest, TheEmissionBoundsOfAMeshShapeAreItsMeshsBoundsScaled)
{
    Mesh& mesh = MakeMesh({Vector3f(-1, 0, 0), Vector3f(3, 0, 0), Vector3f(0, 2, 1)}, {SubMeshDescription{{0, 1, 2}, kPrimitiveTriangles}});
    ShapeModule shape;
    shape.type = ShapeModule::kShapeMesh;
    MinMaxAABB box;
    // The module has no mesh yet, and the bounds must still be defined: a box at the origin, not
    // one left inverted or unset.
    shape.ExpandBounds(box, Vector3f(1, 1, 1), 0.0f, 0.0f);
    EXPECT_EQ(box.m_Min.x, 0.0f) << "no mesh: the zero box";
    EXPECT_EQ(box.m_Max.x, 0.0f);
    shape.mesh = mesh.GetInstanceID();
    // Only x is scaled, so -1 and 3 become -2 and 6 while the upper y of 2 and z of 1 stay as they
    // are in the mesh.
    shape.scale = Vector3f(2.0f, 1.0f, 1.0f);
    shape.meshSource.Resolve(shape);
    // The box still holds the origin from the first call. The mesh's bounds contain the origin as
    // well, so that can't change the figures below.
    shape.ExpandBounds(box, Vector3f(1, 1, 1), 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(box.m_Min.x, -2.0f);
    EXPECT_FLOAT_EQ(box.m_Max.x, 6.0f);
    EXPECT_FLOAT_EQ(box.m_Max.y, 2.0f);
    EXPECT_FLOAT_EQ(box.m_Max.z, 1.0f);
}

namespace
{
// Mixes in one byte at a time, so the result depends on the order of the bytes as well as their
// values. It takes the running hash and returns the new one, which lets several arrays be chained
// into one number. The multiplication wraps, which is defined for unsigned integers.
uint64_t HashEmissionBytes(uint64_t hash, const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}
} // namespace

// The exact bits of mesh emission (positions, directions and colours) from a wavy grid of 4,800
// triangles of differing areas with normals and vertex colours, in each placement, with and
// without mesh colours, moved along the normal: the area search and the samplers may be made
// faster, never different. The hashes were taken from the emission as it stood before such work.
TEST_F(ShapeMeshTest, MeshEmissionKeepsItsExactBitsInEveryPlacement)
{
    // 41 × 61 points make 2,501 vertices, well within 16-bit indices, and 40 × 60 cells of two
    // triangles each make the 4,800.
    constexpr uint32_t kColumns = 41;
    constexpr uint32_t kRows = 61;
    std::vector<Vector3f> points;
    std::vector<Vector3f> normals;
    std::vector<ColorRGBAf> colors;
    for (uint32_t r = 0; r < kRows; ++r)
        for (uint32_t c = 0; c < kColumns; ++c)
        {
            // The heights repeat with period 7 and the sideways shift with period 4, so cells
            // differ in shape and their triangles in area. The formula is part of the expected
            // hashes: any change to it changes them all.
            points.push_back(Vector3f(float(c) * 0.1f + 0.013f * float(r % 4), 0.07f * float((c * 5 + r * 3) % 7), float(r) * 0.1f));
            normals.push_back(Normalize(Vector3f(0.1f * float(c % 3), 1.0f, 0.05f * float(r % 5))));
            colors.push_back(ColorRGBAf(float(c) / kColumns, float(r) / kRows, float((c + r) % 9) / 8.0f, 1.0f - float(c % 2) * 0.25f));
        }
    std::vector<uint16_t> indices;
    for (uint32_t r = 0; r + 1 < kRows; ++r)
        for (uint32_t c = 0; c + 1 < kColumns; ++c)
        {
            // The corners of one cell: a and b in this row, d and e below them in the next. The
            // first cell gives 0, 41, 1 and 1, 41, 42. Both loops stop one short of the last row
            // and column, where a cell would have no far side.
            const uint16_t a = uint16_t(r * kColumns + c);
            const uint16_t b = uint16_t(a + 1);
            const uint16_t d = uint16_t(a + kColumns);
            const uint16_t e = uint16_t(d + 1);
            indices.insert(indices.end(), {a, d, b, b, d, e});
        }
    Mesh& mesh = MakeMesh(points, {SubMeshDescription{indices, kPrimitiveTriangles}});
    mesh.SetNormals(normals.data(), uint32_t(normals.size()));
    mesh.SetColors(colors.data(), uint32_t(colors.size()));
    // The same grid with positions alone: the directions are then the shape's fallback.
    Mesh& bare = MakeMesh(points, {SubMeshDescription{indices, kPrimitiveTriangles}});

    const struct
    {
        const char* name;
        int32_t placement;
        bool useColors;
        uint64_t expected;
        // Last in the struct and false by default, so the rows that use the full mesh can leave it
        // out.
        bool bareMesh = false;
    } rows[] = {
        {"vertices", ShapeModule::kPlacementVertex, true, 5774468019539213583ull},
        {"edges", ShapeModule::kPlacementEdge, true, 832424303896012447ull},
        {"faces", ShapeModule::kPlacementTriangle, true, 6936491726751109049ull},
        {"faces, mesh colours off", ShapeModule::kPlacementTriangle, false, 6439439410261814682ull},
        {"vertices of a mesh without normals or colours", ShapeModule::kPlacementVertex, true, 8967732725218523852ull, true},
        {"edges of a mesh without normals or colours", ShapeModule::kPlacementEdge, true, 16090857195141293236ull, true},
        {"faces of a mesh without normals or colours", ShapeModule::kPlacementTriangle, true, 13766750883553458664ull, true},
    };
    // Not a multiple of four or of any larger power of two, so a loop that takes the particles in
    // such groups ends on a partly filled one.
    constexpr size_t kCount = 3001;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        ParticleSystemParticles* p = ParticleSystemParticles::Create(kMemParticles);
        p->ReserveForCount(kCount);
        p->Resize(kCount);
        // Each array that enters the hash gets a known value first: position 0, direction +z and a
        // colour that isn't white, so that multiplying by the mesh colours is real arithmetic in
        // the colour channels.
        for (size_t i = 0; i < kCount; ++i)
        {
            p->position.x[i] = p->position.y[i] = p->position.z[i] = 0.0f;
            p->velocity.x[i] = p->velocity.y[i] = 0.0f;
            p->velocity.z[i] = 1.0f;
            p->color[i] = ColorRGBA32(250, 200, 150, 255);
        }
        p->FillTail();
        // A new module for each row, so nothing it holds carries over from the row before and the
        // rows can be reordered.
        ShapeModule shape;
        shape.SetEnabled(true);
        shape.type = ShapeModule::kShapeMesh;
        shape.placementMode = row.placement;
        shape.useMeshColors = row.useColors;
        shape.meshNormalOffset = 0.3f;
        shape.mesh = (row.bareMesh ? bare : mesh).GetInstanceID();
        // No Resolve comes before this: Acquire fills the tables as well as taking the geometry,
        // which the next line relies on. The reference has to be held through PlaceNewParticles
        // and is given back after it.
        shape.meshSource.Acquire(shape);
        ASSERT_EQ(shape.meshSource.GetTriangles().size(), size_t(2 * (kColumns - 1) * (kRows - 1)));
        const Matrix4x4f emitter = Matrix4x4f().SetIdentity();
        shape.PlaceNewParticles(*p, Vector3f(1.0f, 1.0f, 1.0f), ShapeEmissionTiming(), emitter, 0, false, int32_t(kCount));
        shape.meshSource.Release();
        shape.meshSource.Clear();
        uint64_t hash = 14695981039346656037ull;
        // Positions first, then velocities, then colours, a fixed order that the expected numbers
        // depend on. Only the first 3,001 elements are read, so what FillTail writes beyond them
        // has no part in the hash.
        for (const dynamic_array<float>* v : {&p->position.x, &p->position.y, &p->position.z, &p->velocity.x, &p->velocity.y, &p->velocity.z})
            hash = HashEmissionBytes(hash, v->data(), kCount * sizeof(float));
        hash = HashEmissionBytes(hash, p->color.data(), kCount * sizeof(ColorRGBA32));
        p->Release();
        // A failure prints the hash it got with its literal suffix, in the same form as the
        // numbers in the table.
        EXPECT_EQ(hash, row.expected) << hash << "ull";
    }
}
