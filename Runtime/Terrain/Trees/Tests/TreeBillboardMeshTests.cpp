// Billboard meshes of single-mesh trees: each corner's position, atlas and billboard coordinates
// from the prototype's billboard size and the tree's scales, the tint in gamma and linear space,
// the box of the quads, a second mesh past 16384 trees, and a cell's own mesh with its sorted
// indices.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Math/Color.h"
#include "Runtime/Objects/GameObject/Tests/ObjectModelTestSetup.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Meshes/VertexFormat.h"
#include "Runtime/Terrain/Trees/TreeBillboardCell.h"
#include "Runtime/Terrain/Trees/TreeBillboardMesh.h"
#include "Runtime/Terrain/Trees/TreeDatabase.h"
#include "Runtime/Terrain/Trees/TreePrototypeData.h"

namespace
{
// The source holds pointers to the fixture's arrays, not to their elements, so trees added after
// SetUp, even ones that make an array grow, are seen by the next build, cull or insert.
class TreeBillboardMeshTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetUpObjectModelForTest().Build();
        m_Prototypes.resize_initialized(1);
        TreePrototypeData& p = m_Prototypes[0];
        p.kind = kTreePrototypeMeshTree;
        // Centre (0, 3, 0) with extents (1, 2, 1) spans y 1 to 5 and x −1 to 1, and the billboard
        // numbers below agree with it: height 4, top 5, width 2.
        p.bounds = AABB(Vector3f(0, 3, 0), Vector3f(1, 2, 1));
        p.billboardHeight = 4.0f;
        p.billboardTop = 5.0f;
        p.billboardWidth = 2.0f;
        // The rectangle is x, y, width, height, so the atlas cell runs from u 0.25 to 0.25 + 0.5 =
        // 0.75.
        m_Cells.push_back(Rectf(0.25f, 0.0f, 0.5f, 1.0f));
        m_Source.instances = &m_Instances;
        m_Source.prototypes = &m_Prototypes;
        m_Source.terrainSize = Vector3f(100, 10, 100);
    }
    void TearDown() override
    {
        // Objects must be destroyed while the object model still stands, hence before its
        // teardown.
        for (Mesh* mesh : m_Meshes)
            DestroyObjectInstance(mesh);
        TearDownObjectModelForTest();
    }
    void AddTree(const Vector3f& world, float width, float height, ColorRGBA32 color = {255, 255, 255, 255},
        ColorRGBA32 lightmap = {255, 255, 255, 255})
    {
        TreeInstance instance;
        // Instances store positions as fractions of the terrain, so the divisors must match the
        // terrainSize set in SetUp: (10, 2, 20) is stored as (0.1, 0.2, 0.2) and comes back as
        // world units in the mesh.
        instance.position = Vector3f(world.x / 100.0f, world.y / 10.0f, world.z / 100.0f);
        instance.widthScale = width;
        instance.heightScale = height;
        instance.color = color;
        instance.lightmapColor = lightmap;
        m_Instances.push_back(instance);
    }
    Mesh& NewMesh()
    {
        auto* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
        m_Meshes.push_back(mesh);
        return *mesh;
    }
    // Lists the instance indices in ascending order, so quad i of a built mesh, vertices 4i to 4i
    // + 3, belongs to tree i.
    std::vector<int64_t> All() const
    {
        std::vector<int64_t> all(m_Instances.size());
        for (size_t i = 0; i < all.size(); ++i)
            all[i] = int64_t(i);
        return all;
    }
    // Copies one vertex's value out of a channel by stepping the channel's stride. Nothing checks
    // the format: T must have the size and layout the channel is stored with, or the bytes read
    // are meaningless.
    template<class T>
    static T Read(Mesh& mesh, int channel, int32_t vertex)
    {
        VertexData& data = mesh.GetGeometry().m_VertexData;
        T value;
        std::memcpy(&value, data.GetChannelDataPtr(channel) + size_t(vertex) * data.GetChannelStride(channel), sizeof(T));
        return value;
    }

    dynamic_array<TreeInstance> m_Instances{kMemTempAlloc};
    dynamic_array<TreePrototypeData> m_Prototypes{kMemTempAlloc};
    dynamic_array<Rectf> m_Cells{kMemTempAlloc};
    TreeCellSource m_Source;
    std::vector<Mesh*> m_Meshes;
};

struct Float2
{
    float x, y;
};
} // namespace

TEST_F(TreeBillboardMeshTest, CornersSpanTheBillboardOfTheTreesScalesFromItsAtlasCell)
{
    AddTree(Vector3f(10, 2, 20), 1.5f, 2.0f);
    Mesh& mesh = NewMesh();
    const std::vector<int64_t> all = All();
    BuildTreeBillboardMesh(mesh, m_Source, all.data(), all.size(), m_Cells, true);
    ASSERT_EQ(mesh.GetVertexCount(), 4u);
    EXPECT_EQ(mesh.GetVertexData().GetChannelMask(), kTreeBillboardChannels);
    // S = max(4, 2) = 4, E = 0; ws 1.5, hs 2: half width 1.5, V 3, bottom (5 − 4) · 2, top 5 · 2.
    struct Corner
    {
        // Rows follow the vertex order: bottom left, bottom right, top left, top right. The first
        // pair is the atlas coordinate and V, the second the offset from the tree's position.
        float u0, v0, u1, v1;
    } const corners[4] = {{0.25f, -3.0f, -1.5f, 2.0f}, {0.75f, -3.0f, 1.5f, 2.0f}, {0.25f, 3.0f, -1.5f, 10.0f},
        {0.75f, 3.0f, 1.5f, 10.0f}};
    for (int32_t k = 0; k < 4; ++k)
    {
        SCOPED_TRACE(k);
        // All four vertices carry the tree's own position, so the quad has no area in this
        // channel; its spread lies in the second texture coordinate.
        const Vector3f p = Read<Vector3f>(mesh, kVertexChannelVertex, k);
        EXPECT_FLOAT_EQ(p.x, 10.0f);
        EXPECT_FLOAT_EQ(p.y, 2.0f);
        EXPECT_FLOAT_EQ(p.z, 20.0f);
        const Float2 uv0 = Read<Float2>(mesh, kVertexChannelTexCoord0, k);
        const Float2 uv1 = Read<Float2>(mesh, kVertexChannelTexCoord1, k);
        EXPECT_FLOAT_EQ(uv0.x, corners[k].u0);
        EXPECT_FLOAT_EQ(uv0.y, corners[k].v0);
        EXPECT_FLOAT_EQ(uv1.x, corners[k].u1);
        EXPECT_FLOAT_EQ(uv1.y, corners[k].v1);
    }
    // The box: centre (10, 2 + (5 − 2) · 2, 20), extents (1.5, 4 · 2 / 2, 1.5).
    const AABB bounds = mesh.GetBounds();
    // This agrees with the corner offsets: 2 and 10 above the base at y 2 give 4 to 12, so the
    // middle is 8 and the half height 4.
    EXPECT_FLOAT_EQ(bounds.m_Center.y, 8.0f);
    EXPECT_FLOAT_EQ(bounds.m_Extent.x, 1.5f);
    EXPECT_FLOAT_EQ(bounds.m_Extent.y, 4.0f);
    ASSERT_EQ(mesh.GetSubMeshCount(), 1u);
    EXPECT_EQ(mesh.GetSubMesh(0).indexCount, 6u);
}

TEST_F(TreeBillboardMeshTest, TheTintIsTheProductOfColourAndLightmapColourInTheActiveSpace)
{
    uint8_t gamma[4], linear[4];
    // In each channel at least one factor is 255 or 0, so the product is exactly the other factor
    // or 0: 255, 128, 0 and 128.
    ComputeTreeBillboardTint({255, 128, 0, 255}, {255, 255, 200, 128}, false, gamma);
    ComputeTreeBillboardTint({255, 128, 0, 255}, {255, 255, 200, 128}, true, linear);
    const double half = 128.0 / 255.0;
    const uint8_t expectedGamma[4] = {255, 128, 0, uint8_t(half * 255.0 + 0.5)};
    // The sRGB curve takes 128/255 to about 0.216, so green becomes 55, while the alpha of 128
    // does not go through the curve.
    const double halfLinear = std::pow((half + 0.055) / 1.055, 2.4);
    const uint8_t expectedLinear[4] = {255, uint8_t(halfLinear * 255.0 + 0.5), 0, uint8_t(half * 255.0 + 0.5)};
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(gamma[k], expectedGamma[k]) << k;
        EXPECT_NEAR(linear[k], expectedLinear[k], 1) << k << ": alpha stays as it is, the rest turn linear";
    }
}

TEST_F(TreeBillboardMeshTest, MoreThan16384TreesContinueInAnotherMesh)
{
    // 16-bit indices reach 16384 quads: the 16385th tree goes to a second mesh.
    for (int i = 0; i < 16385; ++i)
        AddTree(Vector3f(float(i % 100), 0, float(i / 100 % 100)), 1.0f, 1.0f);
    const std::vector<int64_t> all = All();
    Mesh& first = NewMesh();
    const size_t taken = BuildTreeBillboardMesh(first, m_Source, all.data(), all.size(), m_Cells, true);
    // The return value is the number of trees taken, which the caller uses to advance the index
    // list for the next mesh.
    ASSERT_EQ(taken, 16384u);
    EXPECT_EQ(first.GetVertexCount(), 65536u);
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    first.GetIndices(0, indices);
    ASSERT_EQ(indices.size(), 16384u * 6u);
    // The last quad starts at vertex 16383 · 4 = 65532, so its highest index is 65535, the largest
    // a 16-bit index can hold.
    EXPECT_EQ(indices.back(), 65535u);
    Mesh& second = NewMesh();
    EXPECT_EQ(BuildTreeBillboardMesh(second, m_Source, all.data() + taken, all.size() - taken, m_Cells, true), 1u);
    EXPECT_EQ(second.GetVertexCount(), 4u);
    const Vector3f p = Read<Vector3f>(second, kVertexChannelVertex, 0);
    // The second mesh starts with tree 16384, the first one left over, whose x is 84; starting
    // again from tree 0 would give 0.
    EXPECT_FLOAT_EQ(p.x, float(16384 % 100));
}

TEST_F(TreeBillboardMeshTest, ACellDrawnWholeGetsItsNamedMeshWithSortedIndices)
{
    for (int i = 0; i < 10; ++i)
        AddTree(Vector3f(50.0f + float(i), 0, 50.0f), 1.0f, 1.0f);
    TreeBillboardCell* root = TreeBillboardCell::Build(m_Source);
    ASSERT_NE(root, nullptr);
    TreeCellCullParameters parameters;
    // The nearest tree is 50 units away along x, beyond the mesh distance of 1 and well within the
    // tree distance of 1000 (both are given squared), so no tree needs separate treatment and the
    // cell is drawn whole.
    parameters.cameraPosition = Vector3f(0, 0, 50.5f);
    parameters.meshDistanceSquared = 1.0f;
    parameters.treeDistanceSquared = 1e6f;
    parameters.atlasCells = &m_Cells;
    TreeCellCullResult result;
    root->Cull(m_Source, parameters, result);
    ASSERT_EQ(result.cells.size(), 1u);
    // This mesh comes from the cell, not from NewMesh, so it is not in the list TearDown destroys.
    Mesh* mesh = root->GetMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_STREQ(mesh->GetName(), "tree billboard");
    EXPECT_EQ(mesh->GetHideFlags(), 61u);
    EXPECT_EQ(root->GetState(), 1);
    // Ten trees give 10 · 4 vertices and, below, 10 · 6 indices.
    EXPECT_EQ(mesh->GetVertexCount(), 40u);
    EXPECT_EQ(root->GetCurrentDirection(), 3) << "the camera on the cell's −x side, within its z range";
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    mesh->GetIndices(0, indices);
    ASSERT_EQ(indices.size(), 60u);
    // The comparison is by position, so the mesh must hold the cell's indices in the same order,
    // not just the same set.
    for (size_t i = 0; i < 60; ++i)
        EXPECT_EQ(indices[i], root->GetIndices()[i]);
    // Inserting a tree drops the mesh until the cell is drawn whole again.
    AddTree(Vector3f(55, 0, 50), 1.0f, 1.0f);
    // Insert receives an index into the source's instances, so the tree has to be appended to the
    // array first.
    EXPECT_TRUE(root->Insert(m_Source, int64_t(m_Instances.size() - 1)));
    EXPECT_EQ(root->GetMesh(), nullptr);
    EXPECT_EQ(root->GetState(), 0);
    delete root;
}
