// The terrain patch renderer on the tracing device: LOD selection against the pixel error (the
// maximum LOD's clamps, the strict switching test, deferred regions), neighbour constraints and
// edge masks against a model of the balanced quad tree written here, stitched borders sharing
// their vertices with the coarser patch, buffer reuse across frames and after an unload, and the
// patch renderers of a terrain renderer that goes away before they are flattened, and the named
// meshes and collected position data of the finest patches.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/GfxDevice/TestSupport/Tests/TracingGfxDevice.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Pools/FixedSizePool.h"
#include "Runtime/Objects/GameObject/Tests/ObjectModelTestSetup.h"
#include "Runtime/Objects/Object/Tests/NotedTestObjects.h"
#include "Runtime/Rendering/Core/IntermediateRendererCameraMap.h"
#include "Runtime/Rendering/Core/TriangleStrips.h"
#include "Runtime/Rendering/Core/IntermediateRenderers.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshDrawData.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Terrain/Heightmap/PatchIndexLists.h"
#include "Runtime/Terrain/Rendering/QuadTreeNodeRenderer.h"
#include "Runtime/Terrain/Rendering/TerrainRenderer.h"
#include "Runtime/Terrain/TerrainData/TerrainData.h"

namespace
{
constexpr int32_t kPatchTestCameraID = 7301;
constexpr int32_t kSlotCreateBuffer = 67;
constexpr int32_t kSlotUpdateBuffer = 68;
constexpr int32_t kSlotDrawBuffers = 73;

/// A camera at `position` whose LOD scale is exactly 1 / pixelError (near 1, 90°, 2 pixels high).
ScriptableCullingParameters PatchTestCamera(const Vector3f& position, float pixelError, float& outScale)
{
    ScriptableCullingParameters culling {};
    culling.m_Culling.m_Position = position;
    culling.m_Culling.m_LODParameters.m_FieldOfView = 90.0f;
    culling.m_Culling.m_SceneMask = 0x8000000000000000ull;
    culling.m_NearClip = 1.0f;
    culling.m_PixelRect = Rectf(0.0f, 0.0f, 2.0f, 2.0f);
    culling.m_CameraKey.m_CameraInstanceID = kPatchTestCameraID;
    outScale = 1.0f / std::fabs(std::tan(90.0f * float(M_PI) / 360.0f)) / (2.0f * pixelError / 2.0f);
    return culling;
}

class TerrainRendererTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetUpObjectModelForTest().Build();
        m_PreviousDevice = GetGfxDevice();
        SetGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        m_Queue.Cleanup();
        m_Renderers.clear();
        GetIntermediateRendererCameraMap().Erase(kPatchTestCameraID);
        // The pool keeps its chunks for the process; the test gives back the one it made.
        if (FixedSizePool* pool = GetQuadTreeNodeRendererPool())
            pool->Release();
        EXPECT_EQ(m_Device.GetLiveBufferCount(), 0) << "every patch buffer is deleted with its renderer";
        SetGfxDevice(m_PreviousDevice);
        DestroyObjectsMadeForTest(m_Objects);
        TearDownObjectModelForTest();
    }

    /// A terrain of `resolution` samples a side, 1 world unit per cell, heights f(x, z) in [0, 1]
    /// times `height`.
    template<class Function>
    TerrainData* MakeTerrain(int32_t resolution, float height, Function f)
    {
        auto* data = static_cast<TerrainData*>(MakeNotedTestObject(TerrainData::GetClassTypeRecord(), m_Objects));
        Heightmap& heightmap = data->GetHeightmap();
        heightmap.SetResolution(resolution);
        heightmap.SetSize(Vector3f(float(resolution - 1), height, float(resolution - 1)));
        std::vector<float> values(size_t(resolution) * size_t(resolution));
        for (int32_t z = 0; z < resolution; ++z)
            for (int32_t x = 0; x < resolution; ++x)
                values[size_t(z) * size_t(resolution) + size_t(x)] = f(x, z);
        heightmap.SetHeights(0, 0, resolution, resolution, values.data(), false);
        return data;
    }
    TerrainData* MakeRollingTerrain(int32_t resolution)
    {
        return MakeTerrain(resolution, 40.0f, [](int32_t x, int32_t z) {
            return 0.5f + 0.3f * std::sin(float(x) * 0.21f) * std::cos(float(z) * 0.17f) + 0.1f * std::sin(float(x * z) * 0.01f);
        });
    }
    TerrainRenderer& MakeRenderer(const TerrainData& data, const Vector3f& position)
    {
        m_Renderers.push_back(std::make_unique<TerrainRenderer>(data.GetInstanceID(), position));
        return *m_Renderers.back();
    }

    /// The terrain manager's part of a camera frame over the renderers: selection, constraints,
    /// then the patches emitted with `splat` near and `baseMap` far.
    void EmitFrame(const std::vector<TerrainRenderer*>& renderers, const ScriptableCullingParameters& culling,
        int32_t maximumLOD, float pixelError, float baseMapDistance = 1000.0f, const std::vector<int32_t>& splat = {11},
        int32_t baseMap = 12)
    {
        for (TerrainRenderer* renderer : renderers)
            renderer->SelectLOD(culling, maximumLOD, pixelError, baseMapDistance);
        for (TerrainRenderer* renderer : renderers)
            renderer->EnforceNeighbourConstraints();
        TerrainRenderParameters parameters;
        parameters.culling = &culling;
        parameters.splatMaterials = splat.data();
        parameters.splatMaterialCount = int32_t(splat.size());
        parameters.baseMapMaterial = baseMap;
        for (TerrainRenderer* renderer : renderers)
            renderer->Render(parameters);
    }
    /// EmitFrame, then the render loop's part: each emitted patch flattened and drawn, its node
    /// cleaned up, the camera's list emptied. Returns the patches drawn.
    int RunFrame(const std::vector<TerrainRenderer*>& renderers, const ScriptableCullingParameters& culling,
        int32_t maximumLOD, float pixelError, float baseMapDistance = 1000.0f)
    {
        EmitFrame(renderers, culling, maximumLOD, pixelError, baseMapDistance);
        return FlattenAndDraw();
    }
    /// What the queue build does with a visible renderer: a slot, then the renderer's flatten.
    uint32_t Flatten(RendererInterface& renderer)
    {
        RenderNodeFlattenContext context;
        context.m_Renderer = &renderer;
        context.m_NodeIndex = static_cast<uint32_t>(m_Queue.AddNode());
        return renderer.AddAsRenderNode(m_Queue, context);
    }
    int FlattenAndDraw()
    {
        int drawn = 0;
        if (IntermediateRenderers* list = GetIntermediateRendererCameraMap().Find(kPatchTestCameraID))
            for (size_t i = 0; i < list->GetCount(); ++i)
            {
                const uint32_t index = Flatten(list->GetRenderer(i));
                if (index == kNoRenderNode)
                    continue;
                const RenderNode& node = m_Queue.GetNode(index);
                if (node.m_DrawCallback != nullptr)
                {
                    node.m_DrawCallback(m_Queue.GetNodes(), index, TerrainRenderer::kPatchChannelMask, 0);
                    ++drawn;
                }
            }
        m_Queue.Cleanup();
        GetIntermediateRendererCameraMap().Clear(kPatchTestCameraID, 0);
        return drawn;
    }
    IntermediateRenderers* CameraList() { return GetIntermediateRendererCameraMap().Find(kPatchTestCameraID); }

    static std::vector<const QuadTreeNode*> DrawnNodes(const TerrainRenderer& renderer)
    {
        std::vector<const QuadTreeNode*> drawn;
        for (const QuadTreeNode& node : renderer.GetNodes())
            if (node.state == kQuadTreeNodeDrawn)
                drawn.push_back(&node);
        return drawn;
    }

    TracingGfxDevice m_Device;
    GfxDevice* m_PreviousDevice = nullptr;
    RenderNodeQueue m_Queue;
    std::vector<Object*> m_Objects;
    std::vector<std::unique_ptr<TerrainRenderer>> m_Renderers;
};

// ---------------------------------------------------------------------------------------------
// A model of the balanced quad tree, apart from the renderer's code: leaves selected by the same
// error test, then every leaf that borders a leaf two or more levels finer split (its children
// drawn) until none does. The terrains lie side by side along x.

struct ModelLeaf
{
    int32_t terrain, x, z, level;
    bool operator<(const ModelLeaf& o) const
    {
        return std::tie(terrain, level, z, x) < std::tie(o.terrain, o.level, o.z, o.x);
    }
};

class BalancedQuadTreeModel
{
public:
    BalancedQuadTreeModel(int32_t terrains, int32_t levels) : m_Terrains(terrains), m_Cells(1 << levels)
    {
        m_Level.assign(size_t(terrains) * size_t(m_Cells) * size_t(m_Cells), -1);
    }

    /// Selection: the node's world bounds and error come from the heightmap of its terrain.
    template<class NodeInfo>
    void Select(int32_t terrain, int32_t x, int32_t z, int32_t level, float scale, int32_t maximumLevel,
        const Vector3f& camera, NodeInfo info)
    {
        AABB bounds;
        float error = 0.0f;
        info(terrain, x, z, level, bounds, error);
        const float d2 = bounds.SqrDistance(camera);
        if (d2 > (scale * error) * (scale * error) || level == maximumLevel)
        {
            SetLeaf(terrain, x, z, level);
            return;
        }
        for (int32_t c = 0; c < 4; ++c)
            Select(terrain, x * 2 + (c & 1), z * 2 + (c >> 1), level - 1, scale, maximumLevel, camera, info);
    }

    void Balance()
    {
        for (bool changed = true; changed;)
        {
            changed = false;
            for (int32_t t = 0; t < m_Terrains; ++t)
                for (int32_t gz = 0; gz < m_Cells; ++gz)
                    for (int32_t gx = 0; gx < m_Cells; ++gx)
                    {
                        const int32_t level = LevelAt(t, gx, gz);
                        static constexpr int32_t kStep[4][2] = {{-1, 0}, {1, 0}, {0, 1}, {0, -1}};
                        for (const auto& step : kStep)
                        {
                            int32_t nt = t, nx = gx + step[0], nz = gz + step[1];
                            if (!Wrap(nt, nx, nz))
                                continue;
                            const int32_t other = LevelAt(nt, nx, nz);
                            if (other >= level + 2)
                            {
                                Split(nt, nx >> other << other, nz >> other << other, other);
                                changed = true;
                            }
                        }
                    }
        }
    }

    std::vector<ModelLeaf> Leaves() const
    {
        std::vector<ModelLeaf> leaves;
        for (int32_t t = 0; t < m_Terrains; ++t)
            for (int32_t gz = 0; gz < m_Cells; ++gz)
                for (int32_t gx = 0; gx < m_Cells; ++gx)
                {
                    const int32_t level = LevelAt(t, gx, gz);
                    if ((gx & ((1 << level) - 1)) == 0 && (gz & ((1 << level) - 1)) == 0)
                        leaves.push_back({t, gx >> level, gz >> level, level});
                }
        return leaves;
    }

    /// Bit d set when the leaf's side d meets a leaf of its level or finer, or the outer border.
    int32_t EdgeMask(const ModelLeaf& leaf) const
    {
        int32_t mask = 0;
        static constexpr int32_t kStep[4][2] = {{-1, 0}, {1, 0}, {0, 1}, {0, -1}};
        for (int32_t d = 0; d < 4; ++d)
        {
            int32_t t = leaf.terrain;
            int32_t gx = (leaf.x << leaf.level) + (kStep[d][0] > 0 ? (1 << leaf.level) : kStep[d][0]);
            int32_t gz = (leaf.z << leaf.level) + (kStep[d][1] > 0 ? (1 << leaf.level) : kStep[d][1]);
            if (!Wrap(t, gx, gz) || LevelAt(t, gx, gz) <= leaf.level)
                mask |= 1 << d;
        }
        return mask;
    }

    int32_t LevelAt(int32_t t, int32_t gx, int32_t gz) const
    {
        return m_Level[(size_t(t) * size_t(m_Cells) + size_t(gz)) * size_t(m_Cells) + size_t(gx)];
    }

private:
    void SetLeaf(int32_t t, int32_t x, int32_t z, int32_t level)
    {
        for (int32_t gz = z << level; gz < (z + 1) << level; ++gz)
            for (int32_t gx = x << level; gx < (x + 1) << level; ++gx)
                m_Level[(size_t(t) * size_t(m_Cells) + size_t(gz)) * size_t(m_Cells) + size_t(gx)] = level;
    }
    void Split(int32_t t, int32_t gx, int32_t gz, int32_t level)
    {
        for (int32_t c = 0; c < 4; ++c)
            SetLeaf(t, (gx >> (level - 1)) + (c & 1), (gz >> (level - 1)) + (c >> 1), level - 1);
    }
    /// Finest-cell coordinates one step outside a terrain continue in the next one along x.
    bool Wrap(int32_t& t, int32_t& gx, int32_t& gz) const
    {
        if (gz < 0 || gz >= m_Cells)
            return false;
        if (gx < 0)
        {
            t -= 1;
            gx += m_Cells;
        }
        else if (gx >= m_Cells)
        {
            t += 1;
            gx -= m_Cells;
        }
        return t >= 0 && t < m_Terrains;
    }

    int32_t m_Terrains, m_Cells;
    std::vector<int32_t> m_Level;
};
} // namespace

TEST_F(TerrainRendererTest, TheMaximumLODClampsToZeroAndTheLevels)
{
    // A camera inside the terrain with every patch's error far above the pixel error: every patch
    // that contains it splits down to the maximum LOD level.
    const TerrainData& data = *MakeRollingTerrain(65); // 2 levels
    TerrainRenderer& renderer = MakeRenderer(data, Vector3f(0, 0, 0));
    ASSERT_EQ(renderer.GetLevels(), 2);
    struct Case
    {
        int32_t maximumLOD;
        int32_t drawnLevel;
        size_t drawnCount;
    } const cases[] = {{-5, 0, 16}, {0, 0, 16}, {1, 1, 4}, {2, 2, 1}, {9, 2, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.maximumLOD);
        float scale = 0.0f;
        const ScriptableCullingParameters culling = PatchTestCamera(Vector3f(32, 20, 32), 1e-6f, scale);
        RunFrame({&renderer}, culling, c.maximumLOD, 1e-6f);
        const std::vector<const QuadTreeNode*> drawn = DrawnNodes(renderer);
        EXPECT_EQ(drawn.size(), c.drawnCount);
        for (const QuadTreeNode* node : drawn)
            EXPECT_EQ(node->level, c.drawnLevel);
    }
}

TEST_F(TerrainRendererTest, APatchExactlyAtTheSwitchingDistanceSplits)
{
    // A flat terrain has zero errors: a patch is drawn as soon as the camera is outside its box
    // (d² > 0) and split while the camera touches it (d² = 0 = (κ · 0)²).
    const TerrainData& data = *MakeTerrain(33, 10.0f, [](int32_t, int32_t) { return 0.0f; });
    TerrainRenderer& renderer = MakeRenderer(data, Vector3f(0, 0, 0));
    float scale = 0.0f;
    // On the +x border at the middle of z: the root and the two right quadrants touch it.
    RunFrame({&renderer}, PatchTestCamera(Vector3f(32, 0, 16), 1.0f, scale), 0, 1.0f);
    ASSERT_EQ(renderer.GetLevels(), 1);
    EXPECT_EQ(renderer.FindNode(0, 0, 1)->state, kQuadTreeNodeSplit);
    for (int32_t z = 0; z < 2; ++z)
        for (int32_t x = 0; x < 2; ++x)
            EXPECT_EQ(renderer.FindNode(x, z, 0)->state, kQuadTreeNodeDrawn);

    // Just outside, the root's box no longer holds the camera: one patch.
    RunFrame({&renderer}, PatchTestCamera(Vector3f(32.5f, 0, 16), 1.0f, scale), 0, 1.0f);
    EXPECT_EQ(renderer.FindNode(0, 0, 1)->state, kQuadTreeNodeDrawn);
    EXPECT_EQ(DrawnNodes(renderer).size(), 1u);
}

TEST_F(TerrainRendererTest, LevelsAndEdgeMasksOfLinkedTerrainsEqualTheBalancedModel)
{
    // Two linked 257² terrains (4 levels) side by side, cameras at several places and pixel
    // errors: per-level patch counts and the histogram of edge masks equal the model's, and no
    // drawn patch borders one more than a level away, across the link too.
    const TerrainData& leftData = *MakeRollingTerrain(257);
    const TerrainData& rightData = *MakeTerrain(257, 60.0f, [](int32_t x, int32_t z) {
        return 0.5f + 0.4f * std::sin(float(x) * 0.05f + float(z) * 0.09f);
    });
    TerrainRenderer& left = MakeRenderer(leftData, Vector3f(0, 0, 0));
    TerrainRenderer& right = MakeRenderer(rightData, Vector3f(256, 0, 0));
    left.SetNeighbors(nullptr, nullptr, &right, nullptr);
    right.SetNeighbors(&left, nullptr, nullptr, nullptr);
    const int32_t levels = left.GetLevels();
    ASSERT_EQ(levels, 4);

    struct Case
    {
        Vector3f camera;
        float pixelError;
        int32_t maximumLOD;
    } const cases[] = {
        {Vector3f(250, 30, 128), 0.02f, 0}, {Vector3f(10, 80, 10), 0.05f, 0}, {Vector3f(420, 5, 200), 0.1f, 1},
        {Vector3f(-100, 200, 128), 0.02f, 0}, {Vector3f(256, 40, 0), 0.004f, 0}};
    size_t forcedSplits = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.camera.x << ", " << c.camera.y << ", " << c.camera.z);
        float scale = 0.0f;
        const ScriptableCullingParameters culling = PatchTestCamera(c.camera, c.pixelError, scale);
        RunFrame({&left, &right}, culling, c.maximumLOD, c.pixelError);

        BalancedQuadTreeModel model(2, levels);
        const TerrainData* datas[2] = {&leftData, &rightData};
        const Vector3f offsets[2] = {Vector3f(0, 0, 0), Vector3f(256, 0, 0)};
        auto info = [&](int32_t t, int32_t x, int32_t z, int32_t level, AABB& bounds, float& error) {
            bounds = datas[t]->GetHeightmap().GetPatchBounds(x, z, level);
            bounds.m_Center += offsets[t];
            error = datas[t]->GetHeightmap().GetPatchError(x, z, level);
        };
        const int32_t m = std::clamp(c.maximumLOD, 0, levels);
        for (int32_t t = 0; t < 2; ++t)
            model.Select(t, 0, 0, levels, scale, m, c.camera, info);
        const size_t selectedLeaves = model.Leaves().size();
        model.Balance();
        forcedSplits += model.Leaves().size() - selectedLeaves;

        std::map<std::pair<int32_t, int32_t>, int> expectedLevels, actualLevels;
        std::map<int32_t, int> expectedMasks, actualMasks;
        for (const ModelLeaf& leaf : model.Leaves())
        {
            ++expectedLevels[{leaf.terrain, leaf.level}];
            ++expectedMasks[model.EdgeMask(leaf)];
        }
        const TerrainRenderer* renderers[2] = {&left, &right};
        for (int32_t t = 0; t < 2; ++t)
            for (const QuadTreeNode* node : DrawnNodes(*renderers[t]))
            {
                ++actualLevels[{t, node->level}];
                ++actualMasks[node->edgeMask];
                // The model's cells under the patch are at the patch's level.
                EXPECT_EQ(model.LevelAt(t, node->x << node->level, node->z << node->level), node->level);
            }
        EXPECT_EQ(actualLevels, expectedLevels);
        EXPECT_EQ(actualMasks, expectedMasks);
        std::set<int32_t> distinctLevels;
        for (const auto& entry : expectedLevels)
            distinctLevels.insert(entry.first.second);
        EXPECT_GE(distinctLevels.size(), 3u) << "the case should mix levels";
        // Balanced: every cell's neighbours within one level.
        for (int32_t t = 0; t < 2; ++t)
            for (int32_t gz = 0; gz < 16; ++gz)
                for (int32_t gx = 0; gx < 16; ++gx)
                {
                    const int32_t level = model.LevelAt(t, gx, gz);
                    if (gx + 1 < 16)
                    {
                        EXPECT_LE(std::abs(model.LevelAt(t, gx + 1, gz) - level), 1);
                    }
                    if (gz + 1 < 16)
                    {
                        EXPECT_LE(std::abs(model.LevelAt(t, gx, gz + 1) - level), 1);
                    }
                }
        for (int32_t gz = 0; gz < 16; ++gz)
            EXPECT_LE(std::abs(model.LevelAt(0, 15, gz) - model.LevelAt(1, 0, gz)), 1) << "across the link";
    }
    EXPECT_GT(forcedSplits, 0u) << "some case should need the constraints";
}

TEST_F(TerrainRendererTest, AStitchedBorderUsesTheMaskListAndSharesTheCoarserPatchesVertices)
{
    // 65² (2 levels), camera near the −x, −z corner: fine patches there meet coarser ones.
    const TerrainData& data = *MakeRollingTerrain(65);
    TerrainRenderer& renderer = MakeRenderer(data, Vector3f(5, 1, 7));
    float scale = 0.0f;
    const ScriptableCullingParameters culling = PatchTestCamera(Vector3f(5, 30, 7), 0.15f, scale);
    const int patches = RunFrame({&renderer}, culling, 0, 0.15f);
    ASSERT_GT(patches, 0);

    // Find a level-0 patch whose +x side (direction 1) meets a level-1 patch.
    const QuadTreeNode* fine = nullptr;
    for (const QuadTreeNode* node : DrawnNodes(renderer))
        if (node->level == 0 && (node->edgeMask & 2) == 0)
            fine = node;
    ASSERT_NE(fine, nullptr) << "the camera should put a fine patch beside a coarse one";
    const QuadTreeNode* coarse = renderer.FindNode((fine->x + 1) / 2, fine->z / 2, 1);
    ASSERT_NE(coarse, nullptr);
    ASSERT_EQ(coarse->state, kQuadTreeNodeDrawn);
    ASSERT_NE(fine->vertexBuffer, nullptr);
    ASSERT_NE(coarse->vertexBuffer, nullptr);
    EXPECT_EQ(fine->indexBuffer, renderer.GetIndexBuffer(fine->edgeMask));

    // The index buffer holds the triangle list of the mask's strip.
    const PatchIndexList strip = GetPatchIndexList(uint32_t(fine->edgeMask));
    std::vector<uint16_t> expected(size_t(strip.count) * 3);
    expected.resize(StripToTriangleList(strip.indices, size_t(strip.count), expected.data()));
    GfxBuffer* indexBuffer = fine->indexBuffer->m_Buffer;
    ASSERT_EQ(indexBuffer->m_Desc.m_Size, expected.size() * 2);
    const auto* indices = static_cast<const uint16_t*>(m_Device.BeginBufferWrite(indexBuffer, 0, indexBuffer->m_Desc.m_Size));
    ASSERT_NE(indices, nullptr);
    EXPECT_EQ(std::memcmp(indices, expected.data(), expected.size() * 2), 0);

    // Every vertex of the fine patch's +x border that its triangles use lies on a vertex of the
    // coarse patch's −x border (positions relative to the same terrain origin).
    auto positionOf = [&](const QuadTreeNode& node, int32_t vertex) {
        const auto* bytes = static_cast<const uint8_t*>(
            m_Device.BeginBufferWrite(node.vertexBuffer->m_Buffer, 0, TerrainRenderer::kVertexStride * 289));
        Vector3f p;
        std::memcpy(&p, bytes + vertex * TerrainRenderer::kVertexStride, sizeof(p));
        return p;
    };
    std::vector<Vector3f> coarseBorder;
    for (int32_t b = 0; b <= 16; ++b)
        coarseBorder.push_back(positionOf(*coarse, 17 * 0 + b));
    int borderVertices = 0;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const int32_t v = expected[i];
        if (v / 17 != 16)
            continue;
        ++borderVertices;
        const Vector3f p = positionOf(*fine, v);
        const bool shared = std::any_of(coarseBorder.begin(), coarseBorder.end(),
            [&](const Vector3f& q) { return p.x == q.x && p.y == q.y && p.z == q.z; });
        EXPECT_TRUE(shared) << "border vertex " << v << " at (" << p.x << ", " << p.y << ", " << p.z << ")";
    }
    EXPECT_GT(borderVertices, 0);
}

TEST_F(TerrainRendererTest, AStillCameraReusesEveryBufferAndAnUnloadMakesThemAgain)
{
    const TerrainData& data = *MakeRollingTerrain(129);
    TerrainRenderer& renderer = MakeRenderer(data, Vector3f(0, 0, 0));
    float scale = 0.0f;
    const ScriptableCullingParameters culling = PatchTestCamera(Vector3f(40, 50, 70), 0.05f, scale);
    GfxCallTrace& trace = m_Device.GetTrace();
    const int first = RunFrame({&renderer}, culling, 0, 0.05f);
    const size_t drawnPatches = DrawnNodes(renderer).size();
    ASSERT_EQ(size_t(first), drawnPatches) << "one splat material: one node per patch";
    int masks = 0;
    for (int32_t mask = 0; mask < 16; ++mask)
        masks += renderer.GetIndexBuffer(mask) != nullptr ? 1 : 0;
    EXPECT_EQ(trace.CountCalls(kSlotCreateBuffer), int(drawnPatches) + masks);
    EXPECT_EQ(trace.CountCalls(kSlotUpdateBuffer), int(drawnPatches));
    EXPECT_EQ(trace.CountCalls(kSlotDrawBuffers), first);

    RunFrame({&renderer}, culling, 0, 0.05f);
    // From the third frame on nothing is made, written or kept anew.
    const int64_t terrainBytes = GetMemoryLabelLiveBytes(kMemTerrain);
    const int64_t geometryBytes = GetMemoryLabelLiveBytes(kMemGeometry);
    for (int frame = 3; frame <= 10; ++frame)
    {
        trace.Clear();
        EXPECT_EQ(RunFrame({&renderer}, culling, 0, 0.05f), first);
        EXPECT_EQ(trace.CountCalls(kSlotCreateBuffer), 0) << "frame " << frame;
        EXPECT_EQ(trace.CountCalls(kSlotUpdateBuffer), 0) << "frame " << frame;
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTerrain), terrainBytes) << "frame " << frame;
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemGeometry), geometryBytes) << "frame " << frame;
    }

    renderer.UnloadGfxResources();
    EXPECT_EQ(m_Device.GetLiveBufferCount(), 0);
    trace.Clear();
    EXPECT_EQ(RunFrame({&renderer}, culling, 0, 0.05f), first);
    EXPECT_EQ(trace.CountCalls(kSlotCreateBuffer), int(drawnPatches) + masks);
    EXPECT_EQ(trace.CountCalls(kSlotUpdateBuffer), int(drawnPatches));
}

TEST_F(TerrainRendererTest, AMovingCameraRecyclesReleasedVertexBuffers)
{
    const TerrainData& data = *MakeRollingTerrain(129);
    TerrainRenderer& renderer = MakeRenderer(data, Vector3f(0, 0, 0));
    float scale = 0.0f;
    RunFrame({&renderer}, PatchTestCamera(Vector3f(10, 30, 10), 0.05f, scale), 0, 0.05f);
    const int liveAfterFirst = m_Device.GetLiveBufferCount();
    GfxCallTrace& trace = m_Device.GetTrace();
    trace.Clear();
    RunFrame({&renderer}, PatchTestCamera(Vector3f(118, 30, 118), 0.05f, scale), 0, 0.05f);
    const int created = trace.CountCalls(kSlotCreateBuffer);
    const int updated = trace.CountCalls(kSlotUpdateBuffer);
    EXPECT_GT(updated, 0);
    EXPECT_LT(created, updated) << "released buffers are written again rather than made anew";
    EXPECT_LE(m_Device.GetLiveBufferCount(), liveAfterFirst + created);
}

TEST_F(TerrainRendererTest, ADeferredRegionIsRefinedUntilTheErrorsAreReloaded)
{
    TerrainData& data = *MakeTerrain(129, 20.0f, [](int32_t, int32_t) { return 0.25f; });
    // A pending edit near the far corner: its patches' errors are infinite.
    std::vector<float> bump(9 * 9, 0.75f);
    data.GetHeightmap().SetHeights(100, 100, 9, 9, bump.data(), true);
    TerrainRenderer& renderer = MakeRenderer(data, Vector3f(0, 0, 0));
    float scale = 0.0f;
    const ScriptableCullingParameters culling = PatchTestCamera(Vector3f(-50, 10, -50), 1.0f, scale);
    RunFrame({&renderer}, culling, 0, 1.0f);
    const QuadTreeNode* pending = renderer.FindNode(6, 6, 0);
    ASSERT_NE(pending, nullptr);
    EXPECT_EQ(pending->state, kQuadTreeNodeDrawn) << "refined to the maximum LOD level";
    EXPECT_TRUE(std::isinf(pending->error));
    GfxCallTrace& trace = m_Device.GetTrace();
    trace.Clear();
    RunFrame({&renderer}, culling, 0, 1.0f);
    int infinite = 0;
    for (const QuadTreeNode* node : DrawnNodes(renderer))
        infinite += std::isinf(node->error) ? 1 : 0;
    EXPECT_GT(infinite, 0);
    EXPECT_EQ(trace.CountCalls(kSlotUpdateBuffer), infinite) << "pending patches are rebuilt every frame";

    dynamic_array<int32_t> recomputed(kMemTempAlloc);
    data.GetHeightmap().RecomputeInvalidPatches(recomputed);
    renderer.ReloadPrecomputedError();
    RunFrame({&renderer}, culling, 0, 1.0f);
    EXPECT_NE(renderer.FindNode(6, 6, 0)->state, kQuadTreeNodeDrawn) << "a far flat region is drawn coarse again";
    trace.Clear();
    RunFrame({&renderer}, culling, 0, 1.0f);
    EXPECT_EQ(trace.CountCalls(kSlotUpdateBuffer), 0);
}

TEST_F(TerrainRendererTest, BaseMapDistanceChoosesTheMaterials)
{
    const TerrainData& data = *MakeRollingTerrain(65);
    TerrainRenderer& renderer = MakeRenderer(data, Vector3f(0, 0, 0));
    float scale = 0.0f;
    const ScriptableCullingParameters culling = PatchTestCamera(Vector3f(32, 60, 32), 0.5f, scale);
    const int32_t splat[2] = {21, 22};
    struct Case
    {
        float distance;
        bool near;
    } const cases[] = {{3.4028235e38f, true}, {0.0f, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.distance);
        EmitFrame({&renderer}, culling, 0, 0.5f, c.distance, {splat[0], splat[1]}, 23);
        const size_t drawn = DrawnNodes(renderer).size();
        IntermediateRenderers* list = CameraList();
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->GetCount(), c.near ? drawn * 2 : drawn);
        for (size_t i = 0; i < list->GetCount(); ++i)
        {
            const int32_t material = list->GetRenderer(i).GetMaterialID(0);
            EXPECT_EQ(material, c.near ? splat[i % 2] : 23);
        }
        FlattenAndDraw();
    }
}

TEST_F(TerrainRendererTest, PatchesOfARendererThatWentAwayMakeNoNode)
{
    // A script between culling and rendering may change the terrain's data, which destroys its
    // renderers: the patches already queued then draw nothing rather than reach freed nodes.
    const TerrainData& data = *MakeRollingTerrain(65);
    TerrainRenderer& renderer = MakeRenderer(data, Vector3f(0, 0, 0));
    float scale = 0.0f;
    EmitFrame({&renderer}, PatchTestCamera(Vector3f(32, 60, 32), 0.5f, scale), 0, 0.5f);
    IntermediateRenderers* list = CameraList();
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->GetCount(), 0u);
    m_Renderers.clear();
    for (size_t i = 0; i < list->GetCount(); ++i)
    {
        auto& patch = static_cast<QuadTreeNodeRenderer&>(list->GetRenderer(i));
        EXPECT_EQ(patch.GetTerrainRenderer(), nullptr);
        EXPECT_EQ(Flatten(patch), kNoRenderNode);
    }
    EXPECT_EQ(m_Device.GetTrace().CountCalls(kSlotCreateBuffer), 0);
}

TEST_F(TerrainRendererTest, ADestroyedNeighbourIsUnlinkedAndItsBorderIsNoLongerStitched)
{
    const TerrainData& leftData = *MakeRollingTerrain(65);
    const TerrainData& rightData = *MakeRollingTerrain(65);
    TerrainRenderer& left = MakeRenderer(leftData, Vector3f(0, 0, 0));
    auto right = std::make_unique<TerrainRenderer>(rightData.GetInstanceID(), Vector3f(64, 0, 0));
    left.SetNeighbors(nullptr, nullptr, right.get(), nullptr);
    right->SetNeighbors(&left, nullptr, nullptr, nullptr);
    float scale = 0.0f;
    // Near the right terrain's far side: the right one is fine there, the left one coarse.
    const ScriptableCullingParameters culling = PatchTestCamera(Vector3f(120, 20, 32), 0.2f, scale);
    RunFrame({&left, right.get()}, culling, 0, 0.2f);
    bool stitchedAtLink = false;
    for (const QuadTreeNode* node : DrawnNodes(left))
        stitchedAtLink |= node->x == (1 << (2 - node->level)) - 1 && (node->edgeMask & 2) == 0;
    EXPECT_FALSE(stitchedAtLink) << "the finer side is the right one";
    bool rightStitched = false;
    for (const QuadTreeNode* node : DrawnNodes(*right))
        rightStitched |= node->x == 0 && (node->edgeMask & 1) == 0;
    EXPECT_TRUE(rightStitched) << "the right terrain's border meets the left one's coarser patches";
    right.reset();
    // The survivor draws on alone: its +x side is a border again, never stitched.
    RunFrame({&left}, culling, 0, 0.2f);
    for (const QuadTreeNode* node : DrawnNodes(left))
        if (node->x == (1 << (2 - node->level)) - 1)
        {
            EXPECT_NE(node->edgeMask & 2, 0);
        }
}

TEST_F(TerrainRendererTest, APendingNodeKeepsItsBuffersAfterTheRendererReleasedThem)
{
    // The render node holds its own references: a renderer destroyed after flattening still lets
    // the node draw, and the node's cleanup deletes the buffers.
    const TerrainData& data = *MakeRollingTerrain(33);
    TerrainRenderer& renderer = MakeRenderer(data, Vector3f(0, 0, 0));
    float scale = 0.0f;
    EmitFrame({&renderer}, PatchTestCamera(Vector3f(16, 200, 16), 10.0f, scale), 0, 10.0f);
    IntermediateRenderers* list = CameraList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), 1u);
    const uint32_t index = Flatten(list->GetRenderer(0));
    ASSERT_NE(index, kNoRenderNode);
    m_Renderers.clear();
    GetIntermediateRendererCameraMap().Clear(kPatchTestCameraID, 0);
    EXPECT_EQ(m_Device.GetLiveBufferCount(), 2) << "the node's vertex and index buffers";
    m_Device.GetTrace().Clear();
    const RenderNode& node = m_Queue.GetNode(index);
    node.m_DrawCallback(m_Queue.GetNodes(), index, TerrainRenderer::kPatchChannelMask, 0);
    const std::vector<std::string> draws = m_Device.GetTrace().ArgumentsOf(kSlotDrawBuffers);
    ASSERT_EQ(draws.size(), 1u);
    m_Queue.Cleanup();
    EXPECT_EQ(m_Device.GetLiveBufferCount(), 0);
}

TEST_F(TerrainRendererTest, PatchMeshesAreTheFinestPatchesNamedByAssetAndPlace)
{
    TerrainData& data = *MakeRollingTerrain(65); // 2 levels: 4 × 4 finest patches
    data.SetName("Meadow");
    TerrainRenderer renderer(data.GetInstanceID(), Vector3f(100, 0, 100));
    dynamic_array<Mesh*> meshes(kMemTempAlloc);
    renderer.CreatePatchMeshes(meshes);
    ASSERT_EQ(meshes.size(), 16u);
    for (Mesh* mesh : meshes)
        m_Objects.push_back(mesh);
    const Heightmap& heightmap = data.GetHeightmap();
    const PatchIndexList strip = GetPatchIndexList(15);
    for (int32_t z = 0; z < 4; ++z)
        for (int32_t x = 0; x < 4; ++x)
        {
            SCOPED_TRACE(testing::Message() << x << ", " << z);
            Mesh* mesh = meshes[size_t(z) * 4 + size_t(x)];
            ASSERT_NE(mesh, nullptr);
            EXPECT_EQ(std::string(mesh->GetName()), "Meadow[" + std::to_string(x) + "][" + std::to_string(z) + "]");
            EXPECT_EQ(mesh->GetHideFlags(), 61u);
            ASSERT_EQ(mesh->GetVertexData().GetVertexCount(), 289u);
            ASSERT_EQ(mesh->GetSubMeshCount(), 1u);
            EXPECT_EQ(mesh->GetSubMesh(0).topology, kPrimitiveTriangleStrip);
            ASSERT_EQ(mesh->GetSubMesh(0).indexCount, uint32_t(strip.count));
            EXPECT_EQ(std::memcmp(mesh->GetSubMeshIndexPointer(0), strip.indices, size_t(strip.count) * 2), 0);
            // Vertex 17·a + b is sample (16x + a, 16z + b), relative to the terrain.
            std::vector<Vector3f> positions(289);
            mesh->GetVertices(positions.data());
            for (int32_t a : {0, 7, 16})
                for (int32_t b : {0, 9, 16})
                {
                    const Vector3f& p = positions[size_t(17 * a + b)];
                    EXPECT_FLOAT_EQ(p.x, float(16 * x + a));
                    EXPECT_FLOAT_EQ(p.z, float(16 * z + b));
                    EXPECT_FLOAT_EQ(p.y, heightmap.GetHeight(16 * x + a, 16 * z + b));
                }
            const AABB bounds = mesh->GetBounds();
            EXPECT_NEAR(bounds.m_Center.x, 16.0f * x + 8.0f, 1e-4f);
            EXPECT_NEAR(bounds.m_Extent.x, 8.0f, 1e-4f);
        }
}

TEST_F(TerrainRendererTest, CollectedPatchDataHoldsThePositionsOfTheFinestPatchesInTheBox)
{
    TerrainData& data = *MakeRollingTerrain(65);
    const Vector3f position(100, 5, 200);
    TerrainRenderer renderer(data.GetInstanceID(), position);
    dynamic_array<TerrainPatchMeshPiece> pieces(kMemTempAlloc);
    // A box over the world x 120..140, z 210..215: finest patches x 1..2 (116..148), z 0 (200..216).
    renderer.CollectPatchMeshData(AABB(Vector3f(130, 0, 212.5f), Vector3f(10, 1000, 2.5f)), pieces);
    ASSERT_EQ(pieces.size(), 2u);
    const Heightmap& heightmap = data.GetHeightmap();
    const PatchIndexList strip = GetPatchIndexList(15);
    for (size_t i = 0; i < pieces.size(); ++i)
    {
        SCOPED_TRACE(i);
        const int32_t px = int32_t(i) + 1;
        SharedMeshGeometry* geometry = pieces[i].geometry;
        ASSERT_NE(geometry, nullptr);
        EXPECT_EQ(geometry->GetRefCount(), 1);
        EXPECT_EQ(geometry->m_VertexData.GetChannelMask(), 1u) << "positions only";
        ASSERT_EQ(geometry->m_VertexData.GetVertexCount(), 289u);
        ASSERT_EQ(geometry->m_SubMeshes.size(), 1u);
        const SubMesh& subMesh = geometry->m_SubMeshes[0];
        EXPECT_EQ(subMesh.topology, kPrimitiveTriangleStrip);
        EXPECT_EQ(subMesh.indexCount, uint32_t(strip.count));
        ASSERT_EQ(geometry->m_IndexBuffer.size(), size_t(strip.count) * 2);
        EXPECT_EQ(std::memcmp(geometry->m_IndexBuffer.data(), strip.indices, geometry->m_IndexBuffer.size()), 0);
        EXPECT_NEAR(pieces[i].centre[0], position.x + 16.0f * px + 8.0f, 1e-3f);
        EXPECT_NEAR(pieces[i].centre[2], position.z + 8.0f, 1e-3f);
        EXPECT_NEAR(subMesh.localAABB.m_Center.x, pieces[i].centre[0], 1e-3f) << "the sub-mesh box is the world box";
        Vector3f corner;
        std::memcpy(&corner, geometry->m_VertexData.GetChannelDataPtr(0) + 16 * geometry->m_VertexData.GetChannelStride(0),
            sizeof(corner));
        // Vertex 16 is (a 0, b 16): sample (16 px, 16), relative to the terrain.
        EXPECT_FLOAT_EQ(corner.x, float(16 * px));
        EXPECT_FLOAT_EQ(corner.z, 16.0f);
        EXPECT_FLOAT_EQ(corner.y, heightmap.GetHeight(16 * px, 16));
        geometry->Release();
    }
    renderer.CollectPatchMeshData(AABB(Vector3f(-500, 0, -500), Vector3f(1, 1, 1)), pieces);
    EXPECT_TRUE(pieces.empty());
}

namespace
{
uint64_t PatchFingerprintStep(uint64_t hash, const void* bytes, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ p[i]) * 0x100000001b3ull;
    return hash;
}
} // namespace

TEST_F(TerrainRendererTest, AFlightOverLinkedTerrainsDrawsTheRecordedPatchesAndVertices)
{
    // Two linked 129² terrains of unlike relief and a camera flying across the link and back:
    // per frame, every drawn patch's place, level and edge mask and every byte of its vertex
    // buffer, hashed in node order. Patches whose buffers are kept, recycled or rebuilt after a
    // level change must all hold what a fresh fill gives; the values were taken from the plain
    // per-patch fill.
    const TerrainData& leftData = *MakeRollingTerrain(129);
    const TerrainData& rightData = *MakeTerrain(129, 55.0f, [](int32_t x, int32_t z) {
        return 0.45f + 0.35f * std::sin(float(x) * 0.11f + float(z) * 0.07f) * std::cos(float(z) * 0.05f);
    });
    TerrainRenderer& left = MakeRenderer(leftData, Vector3f(0, 0, 0));
    TerrainRenderer& right = MakeRenderer(rightData, Vector3f(128, 0, 0));
    struct Step
    {
        Vector3f camera;
        uint64_t fingerprint;
    } const steps[] = {
        {Vector3f(20, 25, 30), 0x8d75a45a47e59f40ull},
        {Vector3f(60, 20, 70), 0x7c1535b30b76f0c9ull},
        {Vector3f(120, 15, 64), 0x6d121be69f12c918ull},
        {Vector3f(130, 12, 60), 0xf51a6dfa1ffce98cull},
        {Vector3f(200, 30, 100), 0xc0ac93aefe4c39c1ull},
        {Vector3f(130, 12, 60), 0xf51a6dfa1ffce98cull},
        {Vector3f(130, 12, 60), 0xf51a6dfa1ffce98cull},
        {Vector3f(-40, 80, 10), 0xee3e69d7bb2f673bull},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(testing::Message() << "camera " << step.camera.x << ", " << step.camera.y << ", " << step.camera.z);
        left.SetNeighbors(nullptr, nullptr, &right, nullptr);
        right.SetNeighbors(&left, nullptr, nullptr, nullptr);
        float scale = 0.0f;
        ASSERT_GT(RunFrame({&left, &right}, PatchTestCamera(step.camera, 0.04f, scale), 0, 0.04f), 0);
        uint64_t hash = 0xcbf29ce484222325ull;
        for (const TerrainRenderer* renderer : {&left, &right})
            for (const QuadTreeNode* node : DrawnNodes(*renderer))
            {
                const int32_t place[4] = {node->x, node->z, node->level, node->edgeMask};
                hash = PatchFingerprintStep(hash, place, sizeof(place));
                ASSERT_NE(node->vertexBuffer, nullptr);
                const void* bytes = m_Device.BeginBufferWrite(node->vertexBuffer->m_Buffer, 0,
                    TerrainRenderer::kVertexStride * TerrainRenderer::kPatchVertexCount);
                ASSERT_NE(bytes, nullptr);
                hash = PatchFingerprintStep(hash, bytes, size_t(TerrainRenderer::kVertexStride) * TerrainRenderer::kPatchVertexCount);
            }
        EXPECT_EQ(hash, step.fingerprint) << std::hex << "0x" << hash;
    }
}
