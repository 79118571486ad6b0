// The super-size capture's cameras: each tile renders every on-screen camera with its projection
// shifted by the tile's sub-pixel sample position (perspective cameras in the third column,
// orthographic ones in the fourth, with the opposite sign), and afterwards every camera has its
// viewport and implicit projection back.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Rendering/Camera/Tests/CameraStackTestFixture.h"
#include "Runtime/Rendering/Images/ScreenCapture.h"
#include "Runtime/Rendering/Textures/Image.h"

namespace
{
// A small screen keeps the numbers easy to follow: at super size 2 it gives a 16 x 8 image from
// four tiles.
class ScreenCaptureCameraScreen final : public CameraTestScreen
{
public:
    int32_t GetScreenWidth() const override { return 8; }
    int32_t GetScreenHeight() const override { return 4; }
};

// What a camera had at the moment it rendered. It is copied then because the capture puts the
// projection back before the test can look.
struct TileProjection
{
    int32_t cameraID;
    Matrix4x4f projection;
    bool implicit;
};

class ScreenCaptureCameraTest : public CameraStackTest
{
protected:
    void SetUp() override
    {
        CameraStackTest::SetUp();
        // The display entry repeats the 8 x 4 of the screen getters, so camera pixel rectangles
        // and the capture size agree.
        m_CaptureScreen.displays = {{8, 4}, {0, 0, false}};
        SetFrameScreenServices(&m_CaptureScreen);
    }
    ScreenCaptureCameraScreen m_CaptureScreen;
};
} // namespace

TEST_F(ScreenCaptureCameraTest, TilesShiftEachCameraBySubPixelOffsetsAndEverythingIsRestored)
{
    Camera& perspective = AddCamera(0.0f);
    Camera& orthographic = AddCamera(1.0f);
    orthographic.SetOrthographic(true);
    const Rectf viewport(0.25f, 0.0f, 0.5f, 1.0f);
    perspective.SetNormalizedViewportRect(viewport);
    // The baselines are taken after the viewport and the orthographic mode are set, so any later
    // difference comes from the tile shift alone.
    const Matrix4x4f perspectiveReset = perspective.GetProjectionMatrix();
    const Matrix4x4f orthographicReset = orthographic.GetProjectionMatrix();
    const Rectf perspectivePixels = perspective.GetPixelRect();
    const Rectf orthographicPixels = orthographic.GetPixelRect();

    std::vector<TileProjection> seen;
    // Runs once per camera and tile and refers to the local list, so it must not be called after
    // the test body has ended.
    m_Seam.onRender = [&](Camera& camera) {
        seen.push_back({camera.GetInstanceID(), camera.GetProjectionMatrix(), camera.IsProjectionMatrixImplicit()});
    };
    Image* image = CaptureScreenshotImage(2);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 16);
    EXPECT_EQ(image->height, 8);
    // The caller owns the returned image.
    delete image;

    // Tiles run x inside y; the sample positions are x / S - 0.5 pixels.
    const float expectedPixels[4][2] = {{-0.5f, -0.5f}, {0.0f, -0.5f}, {-0.5f, 0.0f}, {0.0f, 0.0f}};
    // Four tiles with two cameras each. Within a tile the camera added with 0 comes before the one
    // added with 1, so even entries are perspective and odd ones orthographic.
    ASSERT_EQ(seen.size(), 8u);
    for (size_t tile = 0; tile < 4; ++tile)
    {
        SCOPED_TRACE(tile);
        const TileProjection& p = seen[tile * 2];
        const TileProjection& o = seen[tile * 2 + 1];
        ASSERT_EQ(p.cameraID, perspective.GetInstanceID());
        ASSERT_EQ(o.cameraID, orthographic.GetInstanceID());
        // During a tile the projection is an explicit matrix, since an implicit one would be
        // recomputed without the shift.
        EXPECT_FALSE(p.implicit);
        // Clip space spans 2 across the viewport, so half the difference times the pixel width is
        // the shift in pixels. The viewport is half of 8 pixels wide: a shift of -0.5 pixels is a
        // matrix change of -0.25, and -0.25 * 0.5 * 4 gives -0.5 again.
        EXPECT_NEAR((p.projection.Get(0, 2) - perspectiveReset.Get(0, 2)) * 0.5f * perspectivePixels.width,
            expectedPixels[tile][0], 1e-5f);
        EXPECT_NEAR((p.projection.Get(1, 2) - perspectiveReset.Get(1, 2)) * 0.5f * perspectivePixels.height,
            expectedPixels[tile][1], 1e-5f);
        EXPECT_FLOAT_EQ(p.projection.Get(0, 3), perspectiveReset.Get(0, 3));
        // The operands are swapped because the sign is reversed. This camera covers all 8 pixels,
        // so -0.5 pixels raises the fourth-column entry by 0.125. A third-column term is scaled by
        // depth and divided by w, which is why the two kinds need different columns.
        EXPECT_NEAR((orthographicReset.Get(0, 3) - o.projection.Get(0, 3)) * 0.5f * orthographicPixels.width,
            expectedPixels[tile][0], 1e-5f);
        EXPECT_NEAR((orthographicReset.Get(1, 3) - o.projection.Get(1, 3)) * 0.5f * orthographicPixels.height,
            expectedPixels[tile][1], 1e-5f);
        EXPECT_FLOAT_EQ(o.projection.Get(0, 2), orthographicReset.Get(0, 2));
    }

    // Checked after the last tile. The implicit flag matters as well as the matrix: a camera left
    // with an explicit copy would stop following later changes to its settings.
    const Rectf restored = perspective.GetNormalizedViewportRect();
    EXPECT_EQ(restored.x, viewport.x);
    EXPECT_EQ(restored.width, viewport.width);
    EXPECT_TRUE(perspective.IsProjectionMatrixImplicit());
    EXPECT_TRUE(orthographic.IsProjectionMatrixImplicit());
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(perspective.GetProjectionMatrix().m_Data[i], perspectiveReset.m_Data[i]) << i;
}
