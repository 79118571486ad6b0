// The saved render state on the recording device: what off-screen drawing changes (the current
// camera, the active target with its mip and face, the viewport, the matrices, the back-face mode)
// comes back as it was.
#include "Runtime/Rendering/Textures/RenderTextures/Tests/RenderTextureTestFixture.h"

#include <algorithm>
#include <iterator>

#include "Runtime/Math/Vector3.h"

#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Camera/Tests/RenderManagerTestScope.h"
#include "Runtime/Rendering/Camera/RenderStateSnapshot.h"

namespace
{
class RenderStateSnapshotTest : public RenderTextureTest
{
protected:
    // The base fixture's device has to exist before the manager scope begins, and TearDown undoes
    // the two in the opposite order.
    void SetUp() override
    {
        RenderTextureTest::SetUp();
        m_ManagerScope.Begin();
    }
    void TearDown() override
    {
        m_ManagerScope.End();
        RenderTextureTest::TearDown();
    }

    RenderManagerTestScope m_ManagerScope;
};

// Exact equality with no tolerance: a restore has to hand back the very values saved, not
// recomputed ones.
bool SavedStateSameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    return std::equal(std::begin(a.m_Data), std::end(a.m_Data), std::begin(b.m_Data));
}
} // namespace

TEST_F(RenderStateSnapshotTest, RestoreGivesBackTargetViewportMatricesAndBackfaceMode)
{
    RenderTextureDescriptor mipped = Desc(64, 64);
    // The mip flag gives the texture a level 1 to make active. That level is 32x32, so the
    // viewport set below, which reaches x 22 and y 13, fits inside it.
    mipped.flags |= kRTFlagUseMipMap;
    RenderTexture* before = MakeRenderTexture(mipped);
    RenderTexture* during = MakeRenderTexture(Desc(16, 16));
    RenderTexture::SetActive(before, 1);
    m_Device->SetViewport(RectInt(2, 3, 20, 10));
    Matrix4x4f world, view, projection;
    world.SetTranslate(Vector3f(4.0f, 0.0f, 0.0f));
    view.SetTranslate(Vector3f(0.0f, 5.0f, 0.0f));
    projection.SetOrtho(-2.0f, 2.0f, -1.0f, 1.0f, 0.1f, 9.0f);
    m_Device->SetProjectionMatrix(projection);
    m_Device->SetViewMatrix(view);
    m_Device->SetWorldMatrix(world);
    GetRenderManager()->SetCurrentCameraID(77);

    GlobalShaderState& state = GetGlobalShaderState();
    RenderStateSnapshot saved;
    SaveRenderState(saved, state.GetGlobalSheet());
    // The snapshot names the target by instance ID, not by pointer.
    EXPECT_EQ(saved.renderTextureID, before->GetInstanceID());
    EXPECT_EQ(saved.mipLevel, 1);

    // Target, mip, viewport, view and projection now all differ from the saved ones, so a value
    // the restore skipped would fail its check.
    RenderTexture::SetActive(during);
    m_Device->SetViewport(RectInt(0, 0, 16, 16));
    m_Device->SetProjectionMatrix(Matrix4x4f::identity);
    m_Device->SetViewMatrix(Matrix4x4f::identity);
    GetRenderManager()->SetCurrentCameraID(0);
    // With the trace emptied here, the back-face call found at the end can only come from the
    // restore.
    m_Device->GetTrace().Clear();

    RestoreRenderState(saved, state.GetGlobalSheet());
    EXPECT_EQ(RenderTexture::GetActive(0), before);
    // GetActive returns just the texture, so the mip is read from the last target setup the device
    // recorded.
    EXPECT_EQ(m_Device->m_Setups.back().mipLevel, 1);
    EXPECT_EQ(m_Device->GetViewport(), RectInt(2, 3, 20, 10));
    EXPECT_TRUE(SavedStateSameMatrix(m_Device->GetViewMatrix(), view));
    EXPECT_TRUE(SavedStateSameMatrix(m_Device->GetProjectionMatrix(), projection));
    EXPECT_TRUE(SavedStateSameMatrix(m_Device->GetWorldMatrix(), world));
    // No camera has ID 77: a camera gone since the save leaves none current.
    EXPECT_EQ(GetRenderManager()->GetCurrentCameraID(), 0);
    // 24 is the trace slot of the user back-face mode call.
    const TracedGfxCall* backface = m_Device->GetTrace().FindLastCall(24);
    ASSERT_NE(backface, nullptr);
    EXPECT_EQ(backface->arguments, "false");
}
