// The per-camera detail renderer: the patch range around the camera, the camera's intermediate
// mesh renderers of the visible patches with the mode's material and the frame's wave values
// (no wave for the vertex-lit mode), the collecting mode freeing what left the range while the
// keep-all mode keeps it, the wave standing still outside play, and the drops.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Math/Geometry/Frustum.h"
#include "Runtime/Rendering/Core/IntermediateRendererCameraMap.h"
#include "Runtime/Rendering/Core/IntermediateRenderers.h"
#include "Runtime/Rendering/Core/MeshIntermediateRenderer.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Terrain/Details/DetailRenderer.h"
#include "Runtime/Terrain/Details/Tests/DetailTestSupport.h"

namespace
{
// Keys this test's entry in the global camera map; TearDown erases the entry so that no renderers
// are left for the next test.
constexpr int32_t kDetailTestCameraID = 7407;

class DetailRendererTest : public DetailTestBase
{
protected:
    void SetUp() override
    {
        DetailTestBase::SetUp();
        Texture2D* texture = MakeLayerTexture({120, 200, 80, 255});
        UsePrototypes({Quad(texture, kDetailRenderModeVertexLit), Quad(texture, kDetailRenderModeGrass)});
        Details().SetDetailResolution(4, 8); // 4 × 4 patches of 16 × 16 world units
        // FillLayer sizes its data from the current detail resolution, so the resolution has to be
        // set first.
        FillLayer(0, 1);
        FillLayer(1, 2);
    }
    void TearDown() override
    {
        // The renderer refers to the terrain by ID and holds built patches, so it goes before the
        // base class destroys the terrain and compares memory.
        m_Renderer.reset();
        GetIntermediateRendererCameraMap().Erase(kDetailTestCameraID);
        DetailTestBase::TearDown();
    }

    /// A camera at `position` looking down −y with a frustum holding the whole terrain.
    static ScriptableCullingParameters Camera(const Vector3f& position)
    {
        ScriptableCullingParameters camera {};
        camera.m_Culling.m_Position = position;
        camera.m_Culling.m_SceneMask = 0x8000000000000000ull;
        Matrix4x4f ortho = Matrix4x4f::identity;
        // World x, z in [-200, 200] and y in [-200, 200] map to clip space.
        ortho.m_Data[0] = 1.0f / 200.0f;
        // The matrix ignores `position`. The terrain's 64 units reach only 0.32 in clip space, so
        // the frustum rejects no patch and distance alone decides what is visible.
        ortho.m_Data[5] = 1.0f / 200.0f;
        ortho.m_Data[10] = 1.0f / 200.0f;
        camera.m_Culling.m_CullingMatrix = ortho;
        camera.m_Right = Vector3f(1, 0, 0);
        camera.m_Up = Vector3f(0, 0, 1);
        camera.m_CameraKey.m_CameraInstanceID = kDetailTestCameraID;
        return camera;
    }
    // Built on first use and then kept, so that successive Render calls in a test work on the same
    // patch cache.
    DetailRenderer& Renderer()
    {
        if (!m_Renderer)
            m_Renderer = std::make_unique<DetailRenderer>(m_Terrain->GetInstanceID(), Vector3f(0, 0, 0));
        return *m_Renderer;
    }
    IntermediateRenderers* CameraList() { return GetIntermediateRendererCameraMap().Find(kDetailTestCameraID); }

    std::unique_ptr<DetailRenderer> m_Renderer;
};
} // namespace

// With 1000 units over 32 patches a patch is 31.25 wide. Position 500 is patch 16 and distance 50
// reaches ceil(1.6) + 1 = 3 patches, giving 13 to 19. Both ends are clamped to the grid
// separately, so a camera far outside gets just the border patch, as with x = −200 giving 0 to 0.
TEST(DetailRendererRange, ThePatchUnderTheCameraPlusCeilOfTheDistanceInPatchesPlusOne)
{
    struct Case
    {
        Vector3f local;
        float size;
        int32_t patches;
        float distance;
        DetailRenderer::PatchRange range;
    } const cases[] = {
        {Vector3f(500, 0, 500), 1000.0f, 32, 50.0f, {13, 19, 13, 19}},
        {Vector3f(-200, 0, 500), 1000.0f, 32, 50.0f, {0, 0, 13, 19}},
        {Vector3f(1200, 0, 990), 1000.0f, 32, 50.0f, {31, 31, 29, 31}},
        {Vector3f(8, 0, 40), 64.0f, 4, 5.0f, {0, 3, 1, 3}},
    };
    for (const Case& c : cases)
    {
        // The last case pins the rounding. With patches of 16 units, z = 40 is 2.5 and counts as
        // 3; the reach is ceil(5 / 16) + 1 = 2, so the range runs from 1 to 5, clamped to 3.
        const DetailRenderer::PatchRange range =
            DetailRenderer::ComputePatchRange(c.local, Vector3f(c.size, 1, c.size), c.patches, c.distance);
        EXPECT_EQ(range.x0, c.range.x0) << c.local.x;
        EXPECT_EQ(range.x1, c.range.x1) << c.local.x;
        EXPECT_EQ(range.z0, c.range.z0) << c.local.z;
        EXPECT_EQ(range.z1, c.range.z1) << c.local.z;
    }
}

TEST_F(DetailRendererTest, VisiblePatchesBecomeTheCamerasMeshRenderersWithTheirModesWave)
{
    // The camera above patch (0, 0)'s corner with distance 12: patches (0, 0) to (2, 2) are asked
    // for, and only those within 12 of the camera stay visible.
    DetailRenderer& renderer = Renderer();
    // The reach is ceil(12 / 16) + 1 = 2 patches from patch 0, hence three by three patches for
    // each mode.
    renderer.Render(Camera(Vector3f(2, 12, 2)), 5, true, 12.0f, 1.0f);
    // Indexed by render mode; entry 0 stays unused because the fixture has no prototype of that
    // mode.
    int visible[3] = {};
    for (int32_t mode : {1, 2})
        for (const auto& [key, entry] : renderer.GetCache(mode))
        {
            (void)key;
            EXPECT_TRUE(entry.built);
            EXPECT_LE(entry.x, 2);
            EXPECT_LE(entry.y, 2);
            visible[mode] += entry.visible ? 1 : 0;
        }
    EXPECT_EQ(renderer.GetCache(1).size(), 9u);
    EXPECT_EQ(renderer.GetCache(2).size(), 9u);
    EXPECT_GT(visible[2], 0);
    EXPECT_LT(visible[2], 9) << "the far patches of the range fail the distance test";
    IntermediateRenderers* list = CameraList();
    ASSERT_NE(list, nullptr);
    // One mesh renderer for each visible patch and mode. Hidden patches remain cached but add
    // nothing to the camera's list.
    ASSERT_EQ(list->GetCount(), size_t(visible[1] + visible[2]));
    const int32_t waveAndDistance = PropertyNameToId("_WaveAndDistance");
    for (size_t i = 0; i < list->GetCount(); ++i)
    {
        // The cast relies on the detail renderer being the only source of renderers under this
        // camera ID.
        auto& mesh = static_cast<MeshIntermediateRenderer&>(list->GetRenderer(i));
        const int32_t material = mesh.GetMaterialID(0);
        // The material is what tells the two modes apart in the list.
        const bool vertexLit = material == renderer.GetMaterial(kDetailRenderModeVertexLit)->GetInstanceID();
        EXPECT_TRUE(vertexLit || material == renderer.GetMaterial(kDetailRenderModeGrass)->GetInstanceID());
        EXPECT_EQ(mesh.GetLayer(), 5);
        EXPECT_EQ(mesh.GetShadowCastingMode(), 0u);
        const ShaderParameterSheet* block = mesh.GetOwnPropertyBlock();
        ASSERT_NE(block, nullptr);
        const int32_t index = block->Find(kShaderParamVector, waveAndDistance);
        ASSERT_GE(index, 0);
        const Vector4f wave = block->GetVectorAt(index);
        EXPECT_FLOAT_EQ(wave.z, vertexLit ? 0.0f : 3.0f) << "6 × the waving amount, none when vertex lit";
        // The square of the render distance, 12 × 12.
        EXPECT_FLOAT_EQ(wave.w, 144.0f);
        EXPECT_FLOAT_EQ(wave.x, 0.0f) << "the wave stands still outside play";
    }
    EXPECT_EQ(renderer.GetWaveTime(), 0.0f);
}

TEST_F(DetailRendererTest, CollectingFreesPatchesThatLeftTheRangeAndKeepAllKeepsThem)
{
    DetailRenderer& renderer = Renderer();
    renderer.Render(Camera(Vector3f(2, 12, 2)), 0, true, 5.0f, 1.0f);
    const size_t nearCount = renderer.GetCache(2).size();
    EXPECT_GT(nearCount, 0u);
    // Empties the camera's list so the next Render does not add to renderers of the previous one;
    // the patch cache is untouched.
    GetIntermediateRendererCameraMap().Clear(kDetailTestCameraID, 0);
    // Position 62 is 3.875 patches, counted as 4, and the reach is 2, so the range starts at patch
    // 2 and patches 0 and 1 have to be freed.
    renderer.Render(Camera(Vector3f(62, 12, 62)), 0, true, 5.0f, 1.0f);
    for (const auto& [key, entry] : renderer.GetCache(2))
    {
        (void)key;
        EXPECT_GE(entry.x, 1) << "the patches near the first place are gone";
        EXPECT_GE(entry.y, 1);
    }
    GetIntermediateRendererCameraMap().Clear(kDetailTestCameraID, 0);

    // The third argument switches from collecting to keep-all. FillLayer put details in every
    // cell, so all 4 × 4 patches have something to build.
    renderer.Render(Camera(Vector3f(2, 12, 2)), 0, false, 5.0f, 1.0f);
    EXPECT_EQ(renderer.GetCache(2).size(), 16u) << "keep-all builds every non-empty patch";
    size_t visible = 0;
    for (const auto& [key, entry] : renderer.GetCache(2))
    {
        (void)key;
        visible += entry.visible ? 1 : 0;
        // The range around the first place ends at patch 2: column and row 3 are held in the cache
        // but must not be drawn.
        if (entry.x > 2 || entry.y > 2)
        {
            EXPECT_FALSE(entry.visible);
        }
    }
    EXPECT_GT(visible, 0u);
    GetIntermediateRendererCameraMap().Clear(kDetailTestCameraID, 0);
    renderer.Render(Camera(Vector3f(62, 12, 62)), 0, false, 5.0f, 1.0f);
    EXPECT_EQ(renderer.GetCache(2).size(), 16u);

    // Dropping ignores the keep-all mode and has to empty the cache of every render mode.
    renderer.DropAllPatches();
    for (int32_t mode = 0; mode < DetailRenderer::kModeCount; ++mode)
        EXPECT_TRUE(renderer.GetCache(mode).empty());
}
