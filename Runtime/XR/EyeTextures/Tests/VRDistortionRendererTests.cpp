/*
 * Tests how the distortion renderer turns a device's grid callback into one mesh per eye. A fake
 * device supplies an evenly spaced grid, counts its calls and can spoil one index, while the
 * fixture puts its function into a zeroed callback block. The tests pass that block to
 * UpdateMeshes and examine the resulting meshes: their sizes, when they are rebuilt, how bad input
 * is handled and what happens when a mesh is destroyed from outside.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/VertexFormat.h"
#include "Runtime/XR/Devices/VRDeviceCallbacks.h"
#include "Runtime/XR/EyeTextures/VRDistortionRenderer.h"

namespace
{
// The device's grid: evenly spaced points with the texture coordinate of their place, and two
// triangles per cell; every call counted.
struct VRTestGrid
{
    int calls = 0;
    int32_t lastColumns = 0;
    int32_t lastRows = 0;
    bool changed = false;
    int32_t badIndex = 0; // written into the first triangle when non-zero

    // The block holds plain function pointers with no context argument, so the static callbacks
    // find their grid through this pointer. It is returned by reference so that the fixture can
    // assign to it, and it must be set before a callback runs.
    static VRTestGrid*& Current()
    {
        static VRTestGrid* s_Current = nullptr;
        return s_Current;
    }
    static void Grid(int32_t, int32_t columns, int32_t rows, float* positions, float* texcoords, int32_t* indices)
    {
        VRTestGrid& self = *Current();
        ++self.calls;
        self.lastColumns = columns;
        self.lastRows = rows;
        for (int32_t r = 0; r < rows; ++r)
            for (int32_t c = 0; c < columns; ++c)
            {
                const int32_t i = r * columns + c;
                // Divides by columns - 1 so that the last point lands exactly on 1; three columns
                // give 0, 0.5 and 1. Both dimensions must therefore be at least 2.
                positions[i * 2] = texcoords[i * 2] = static_cast<float>(c) / static_cast<float>(columns - 1);
                positions[i * 2 + 1] = texcoords[i * 2 + 1] = static_cast<float>(r) / static_cast<float>(rows - 1);
            }
        int32_t k = 0;
        for (int32_t r = 0; r + 1 < rows; ++r)
            for (int32_t c = 0; c + 1 < columns; ++c)
            {
                const int32_t i = r * columns + c;
                // The two triangles share the diagonal between the cell's i + 1 and i + columns
                // corners. With three columns, the first cell gives 0, 1, 3 and 1, 4, 3.
                for (int32_t corner : {i, i + 1, i + columns, i + 1, i + columns + 1, i + columns})
                    indices[k++] = corner;
            }
        // Replaces the second corner of the first triangle after the grid is complete, so exactly
        // one triangle is spoiled.
        if (self.badIndex != 0)
            indices[1] = self.badIndex;
    }
    static bool Changed() { return Current()->changed; }
};

class VRDistortionRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        VRTestGrid::Current() = &m_Grid;
        m_Block.distortionGrid = &VRTestGrid::Grid;
    }
    // The grid is a member of the fixture, so the static pointer must not survive it.
    void TearDown() override { VRTestGrid::Current() = nullptr; }

    static std::vector<float> XValues(Mesh& mesh)
    {
        std::vector<float> values;
        VertexData& data = mesh.GetGeometry().m_VertexData;
        const uint8_t* position = data.GetChannelDataPtr(kVertexChannelVertex);
        const uint32_t stride = data.GetChannelStride(kVertexChannelVertex);
        for (uint32_t i = 0; i < mesh.GetVertexCount(); ++i)
        {
            float x;
            // Steps by the channel's stride, since other vertex data may lie between positions,
            // and copies the bytes rather than assuming their alignment. X is the first float of
            // each position.
            std::memcpy(&x, position + size_t(i) * stride, sizeof(x));
            values.push_back(x);
        }
        return values;
    }
    static size_t IndexCount(const Mesh& mesh)
    {
        dynamic_array<uint32_t> indices;
        mesh.GetIndices(0, indices);
        return indices.size();
    }

    VRTestGrid m_Grid;
    VRDeviceCallbacks m_Block = {};
};
} // namespace

TEST_F(VRDistortionRendererTest, TheDefaultGridGivesEachEyeItsHalf)
{
    VRDistortionRenderer renderer;
    renderer.UpdateMeshes(m_Block);
    // The block's sizes are still zero, which selects the default of 40 in both directions.
    EXPECT_EQ(m_Grid.lastColumns, 40);
    EXPECT_EQ(m_Grid.lastRows, 40);
    for (int32_t eye = 0; eye < 2; ++eye)
    {
        SCOPED_TRACE(eye);
        Mesh* mesh = renderer.GetMesh(eye);
        ASSERT_NE(mesh, nullptr);
        EXPECT_STREQ(mesh->GetName(), "DistortMesh");
        EXPECT_EQ(mesh->GetHideFlags(), VRDistortionRenderer::kMeshHideFlags);
        EXPECT_EQ(mesh->GetVertexCount(), 1600u);
        // 39 x 39 cells with six indices each make 9126.
        EXPECT_EQ(IndexCount(*mesh), 9126u);
        EXPECT_TRUE(mesh->GetGeometry().m_VertexData.HasChannel(kVertexChannelTexCoord0));
        const std::vector<float> x = XValues(*mesh);
        const auto [low, high] = std::minmax_element(x.begin(), x.end());
        // The device gives x from 0 to 1 for both eyes; the renderer squeezes it into 0 to 0.5 for
        // the left and 0.5 to 1 for the right.
        EXPECT_FLOAT_EQ(*low, eye == 0 ? 0.0f : 0.5f);
        EXPECT_FLOAT_EQ(*high, eye == 0 ? 0.5f : 1.0f);
    }
    // No shader in this program: no material, and drawing does nothing.
    EXPECT_EQ(renderer.GetMaterial(), nullptr);
    renderer.Draw(nullptr, nullptr, nullptr);
}

TEST_F(VRDistortionRendererTest, MeshesAreRebuiltOnlyWhenTheDeviceSaysTheGridChanged)
{
    VRDistortionRenderer renderer;
    renderer.UpdateMeshes(m_Block);
    Mesh* left = renderer.GetMesh(0);
    renderer.UpdateMeshes(m_Block);
    // One build asks for the grid once per eye, so two calls mean that the second update built
    // nothing.
    EXPECT_EQ(m_Grid.calls, 2) << "without the query the meshes are built once";
    EXPECT_EQ(renderer.GetMesh(0), left);

    m_Block.distortionGridChanged = &VRTestGrid::Changed;
    renderer.UpdateMeshes(m_Block);
    // The query is now present but answers false, so the count stays at two.
    EXPECT_EQ(m_Grid.calls, 2);
    m_Grid.changed = true;
    m_Block.distortionColumns = 3;
    m_Block.distortionRows = 2;
    renderer.UpdateMeshes(m_Block);
    EXPECT_EQ(m_Grid.calls, 4);
    ASSERT_NE(renderer.GetMesh(0), nullptr);
    // 3 x 2 points make 6 vertices, and their two cells make 12 indices. Checking the left eye's
    // vertices and the right eye's indices shows that both meshes were rebuilt.
    EXPECT_EQ(renderer.GetMesh(0)->GetVertexCount(), 6u);
    EXPECT_EQ(IndexCount(*renderer.GetMesh(1)), 12u);
}

TEST_F(VRDistortionRendererTest, TheDevicesGridSizeAndIndicesAreHeldToTheGrid)
{
    struct Case
    {
        int32_t columns;
        int32_t rows;
        int32_t expectedColumns;
        int32_t expectedRows;
    };
    // Zero selects 40, and other values are clamped to 2..256, each dimension on its own: {1,
    // 1000} becomes {2, 256}, and {0x7fffffff, 0} becomes {256, 40}.
    const std::vector<Case> cases = {
        {0, 0, 40, 40}, {1, 1000, 2, 256}, {-5, 3, 2, 3}, {256, 2, 256, 2}, {0x7fffffff, 0, 256, 40},
    };
    for (const Case& test : cases)
    {
        VRDeviceCallbacks block = m_Block;
        block.distortionColumns = test.columns;
        block.distortionRows = test.rows;
        int32_t columns = 0;
        int32_t rows = 0;
        VRDistortionRenderer::GetGridSize(block, columns, rows);
        EXPECT_EQ(columns, test.expectedColumns) << test.columns;
        EXPECT_EQ(rows, test.expectedRows) << test.rows;
    }

    // A triangle naming a point past the grid is left out; the others stay.
    m_Block.distortionColumns = 3;
    m_Block.distortionRows = 3;
    // A 3 x 3 grid has points 0 to 8, so 9 is the first index past the end; the other two cover a
    // negative and a very large index.
    for (int32_t bad : {9, -1, 1 << 30})
    {
        m_Grid.badIndex = bad;
        // A new renderer for each index, because without the change query an existing one would
        // keep its first meshes.
        VRDistortionRenderer renderer;
        renderer.UpdateMeshes(m_Block);
        ASSERT_NE(renderer.GetMesh(0), nullptr);
        // Four cells give 24 indices, less the three of the dropped triangle.
        EXPECT_EQ(IndexCount(*renderer.GetMesh(0)), 21u) << bad;
    }

    // A device without the grid function gets meshes of zeros rather than of unwritten memory.
    VRDeviceCallbacks silent = {};
    VRDistortionRenderer renderer;
    renderer.UpdateMeshes(silent);
    ASSERT_NE(renderer.GetMesh(1), nullptr);
    // The empty block's zero sizes still mean 40 x 40 points.
    EXPECT_EQ(renderer.GetMesh(1)->GetVertexCount(), 1600u);
}

TEST_F(VRDistortionRendererTest, AMeshSomethingElseDestroyedIsMadeAgainAndNeverDestroyedTwice)
{
    VRDistortionRenderer renderer;
    renderer.UpdateMeshes(m_Block);
    Mesh* left = renderer.GetMesh(0);
    ASSERT_NE(left, nullptr);
    // As the engine's object clean-up does before the device goes.
    DestroyObjectInstance(left);
    // The renderer must answer null here rather than hand out a pointer to the destroyed mesh.
    EXPECT_EQ(renderer.GetMesh(0), nullptr);
    renderer.UpdateMeshes(m_Block);
    EXPECT_NE(renderer.GetMesh(0), nullptr);
    // Only the right mesh is destroyed from outside, so Release meets one mesh that is already
    // gone and one that is still alive.
    DestroyObjectInstance(renderer.GetMesh(1));
    renderer.Release();
    EXPECT_EQ(renderer.GetMesh(0), nullptr);
}
