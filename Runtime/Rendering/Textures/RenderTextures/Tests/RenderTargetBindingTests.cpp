// Binding render textures and the back buffer on the recording device: the surfaces handed over,
// mip clamping and the viewport, resolves of multisampled targets, one-shot actions, the flip.
#include <cmath>

#include "Runtime/Math/Geometry/RectRounding.h"
#include "Runtime/Rendering/Textures/RenderTextures/Tests/RenderTextureTestFixture.h"

// A render texture is bound first so that every value checked afterwards has to change: the
// viewport starts at 64 x 64 and the projection inverted, and binding null must undo both.
TEST_F(RenderTextureTest, TheBackBufferBindsAtTheScreenSizeWithoutInversion)
{
    RenderTexture* texture = MakeRenderTexture(Desc(64, 64));
    RenderTexture::SetActive(texture);
    EXPECT_EQ(RenderTexture::GetActive(0), texture);
    EXPECT_TRUE(m_Device->GetInvertProjectionMatrix());

    // Mip 3 is asked for on purpose. The back buffer has a single level, so the setup must carry 0
    // and the viewport stay 1920 x 1080 instead of shrinking with the mip.
    RenderTexture::SetActive(nullptr, 3, -1, 0, 0);
    // This refers to an element of m_Setups, which grows with each binding. Bind nothing more
    // while it is in use, since a reallocation would leave it dangling.
    const RenderTargetSetup& setup = m_Device->m_Setups.back();
    EXPECT_EQ(setup.color[0], m_Device->WindowColor());
    EXPECT_EQ(setup.depth, m_Device->WindowDepth());
    EXPECT_EQ(setup.mipLevel, 0);
    EXPECT_EQ(m_Device->GetViewport(), (RectInt {0, 0, 1920, 1080}));
    EXPECT_FALSE(m_Device->GetInvertProjectionMatrix());
    EXPECT_EQ(RenderTexture::GetActive(0), nullptr);
}

// A camera that is rendering draws into its own rect of the screen: binding the back buffer then
// sets that rect as the viewport, not the whole screen.
TEST_F(RenderTextureTest, TheBackBufferBindsAtTheRenderingCamerasPixelRect)
{
    RenderManagerTestScope managerScope;
    Camera* camera = MakeCurrentCamera(managerScope, Rectf(0.25f, 0.25f, 0.5f, 0.5f));
    const RectInt pixels = RectfToRectInt(camera->GetPixelRect());
    // The rect has to differ from the whole screen. With x at 0 and a full width, the two viewport
    // expectations below could not be told apart.
    ASSERT_GT(pixels.width, 0);
    ASSERT_GT(pixels.x, 0);

    // First the camera is current but not rendering, then the same call is repeated with only the
    // rendering flag changed, so the flag alone accounts for the different viewport.
    RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
    EXPECT_EQ(m_Device->GetViewport(), (RectInt {0, 0, 1920, 1080})) << "a current camera that is not rendering";
    camera->SetIsRendering(true);
    RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
    EXPECT_EQ(m_Device->GetViewport(), pixels);
    // A render texture keeps its own size.
    RenderTexture* texture = MakeRenderTexture(Desc(64, 32));
    // The camera is still rendering here, so this shows that its rect applies to the back buffer
    // only.
    RenderTexture::SetActive(texture);
    EXPECT_EQ(m_Device->GetViewport(), (RectInt {0, 0, 64, 32}));
    // The camera outlives the scope, because TearDown destroys it. It is taken out of the manager
    // before the scope ends so that the manager is not left pointing at it.
    camera->SetIsRendering(false);
    GetRenderManager()->SetCurrentCameraOnly(nullptr);
    managerScope.End();
}

// A 256 texel side has levels 0 to 8, and the viewport side is 256 >> mip. Mip 3 gives 32, mip 20
// is clamped to 8 and gives 1, and -2 is clamped to 0. Without mips level 0 is the only one, so
// mip 3 on the plain texture still binds 256.
TEST_F(RenderTextureTest, AMipLevelIsClampedToTheChainAndSetsItsViewport)
{
    RenderTextureDescriptor desc = Desc(256, 256);
    desc.flags |= kRTFlagUseMipMap;
    RenderTexture* mips = MakeRenderTexture(desc);
    RenderTexture* plain = MakeRenderTexture(Desc(256, 256));
    const struct
    {
        RenderTexture* texture;
        int32_t mip;
        int32_t boundMip;
        int32_t side;
    } cases[] = {{mips, 3, 3, 32}, {mips, 20, 8, 1}, {mips, -2, 0, 256}, {plain, 3, 0, 256}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mip);
        RenderTexture::SetActive(c.texture, c.mip, -1, 0, 0);
        EXPECT_EQ(m_Device->m_Setups.back().mipLevel, c.boundMip);
        EXPECT_EQ(m_Device->GetViewport(), (RectInt {0, 0, c.side, c.side}));
    }
    // Bind flag 0x1 keeps the viewport.
    m_Device->SetViewport(RectInt {1, 2, 3, 4});
    // No binding would set {1, 2, 3, 4} by itself, so finding it afterwards proves that the
    // viewport was left alone.
    RenderTexture::SetActive(plain, 0, -1, 0, kBindKeepViewport);
    EXPECT_EQ(m_Device->GetViewport(), (RectInt {1, 2, 3, 4}));
}

// The trace counts resolves over the whole test, so each expected count is a running total and
// depends on the order of the bindings before it.
TEST_F(RenderTextureTest, AMultisampledTargetIsResolvedWhenItStopsBeingBound)
{
    UsePreset(GpuCapabilitiesPreset::kSampleMasks1And4);
    RenderTextureDescriptor multi = Desc(64, 64);
    multi.antiAliasing = 4;
    RenderTexture* a = MakeRenderTexture(multi);
    RenderTexture* b = MakeRenderTexture(Desc(64, 64));
    GfxCallTrace& trace = m_Device->GetTrace();
    // The texture was not created beforehand. Binding it creates it, which is why the resolved
    // surface can be checked right after.
    RenderTexture::SetActive(a);
    ASSERT_NE(a->GetResolvedColorSurface(), nullptr);
    EXPECT_EQ(trace.CountCalls(kSlotResolveColorSurface), 0);
    RenderTexture::SetActive(b);
    EXPECT_EQ(trace.CountCalls(kSlotResolveColorSurface), 1);
    RenderTexture::SetActive(b);
    EXPECT_EQ(trace.CountCalls(kSlotResolveColorSurface), 1) << "b has nothing to resolve";

    // Going from b back to a adds nothing, as b is single-sampled. The step from 1 to 2 therefore
    // comes from the next call, where a stays bound and the flag asks for the resolve.
    RenderTexture::SetActive(a);
    RenderTexture::SetActive(a, 0, -1, 0, kBindResolveKeptTargets);
    EXPECT_EQ(trace.CountCalls(kSlotResolveColorSurface), 2) << "0x2 resolves a target that stays bound";
    RenderTexture::SetActive(a);
    EXPECT_EQ(trace.CountCalls(kSlotResolveColorSurface), 2) << "staying bound resolves nothing";
    // Here a is replaced, which would normally make the count 3. The flag holds it at 2, so the
    // samples last drawn into a are not resolved by this binding.
    RenderTexture::SetActive(b, 0, -1, 0, kBindNoResolve);
    EXPECT_EQ(trace.CountCalls(kSlotResolveColorSurface), 2) << "0x20 skips the resolve step";

    // A texture without a resolved surface is never resolved here.
    multi.flags |= kRTFlagWithoutResolveSurface;
    RenderTexture* unresolved = MakeRenderTexture(multi);
    RenderTexture::SetActive(unresolved);
    RenderTexture::SetActive(b);
    EXPECT_EQ(unresolved->GetResolvedColorSurface(), nullptr);
    EXPECT_EQ(trace.CountCalls(kSlotResolveColorSurface), 2);
}

// A multisampled texture made without its resolve surface has no surface holding its own id:
// sampler settings given to that id made the device create a texture nothing ever freed.
TEST_F(RenderTextureTest, AMultisampledTextureWithoutAResolveSurfaceGivesNoSamplerSettingsToItsId)
{
    UsePreset(GpuCapabilitiesPreset::kSampleMasks1And4);
    GfxCallTrace& trace = m_Device->GetTrace();
    RenderTextureDescriptor multi = Desc(64, 64);
    multi.antiAliasing = 4;
    RenderTexture* resolved = MakeRenderTexture(multi);
    ASSERT_TRUE(resolved->Create());
    // The count after the first texture is the baseline. The second texture uses the same sample
    // count and differs only in the missing resolve surface, so any increase would come from
    // settings given to its id.
    const int settingsOfResolved = trace.CountCalls(kSlotSetTextureParams);
    EXPECT_GE(settingsOfResolved, 1) << "the resolve surface holds the id and is sampled";

    multi.flags |= kRTFlagWithoutResolveSurface;
    RenderTexture* unresolved = MakeRenderTexture(multi);
    ASSERT_TRUE(unresolved->Create());
    EXPECT_EQ(unresolved->GetResolvedColorSurface(), nullptr);
    EXPECT_EQ(trace.CountCalls(kSlotSetTextureParams), settingsOfResolved);
}

// Load and store actions are set on the surface, copied into the next target setup and then put
// back to 0, unless the surface is marked sticky.
TEST_F(RenderTextureTest, PendingActionsApplyToOneBindingUnlessSticky)
{
    RenderTexture* texture = MakeRenderTexture(Desc(64, 64));
    // The surface exists only once the texture is created, so creation cannot be left to the first
    // binding here.
    ASSERT_TRUE(texture->Create());
    RenderSurface* color = texture->GetColorSurface();
    color->m_LoadAction = kRenderLoadActionDontCare;
    color->m_StoreAction = kRenderStoreActionDontCare;
    RenderTexture::SetActive(texture);
    EXPECT_EQ(m_Device->m_Setups.back().colorLoadAction[0], kRenderLoadActionDontCare);
    EXPECT_EQ(m_Device->m_Setups.back().colorStoreAction[0], kRenderStoreActionDontCare);
    RenderTexture::SetActive(texture);
    EXPECT_EQ(m_Device->m_Setups.back().colorLoadAction[0], 0);
    EXPECT_EQ(m_Device->m_Setups.back().colorStoreAction[0], 0);

    color->m_Flags |= kRenderSurfaceStickyActions;
    color->m_LoadAction = kRenderLoadActionDontCare;
    // Two bindings are needed: the first would carry the action even without the sticky flag, and
    // only the second shows that it was kept.
    RenderTexture::SetActive(texture);
    RenderTexture::SetActive(texture);
    EXPECT_EQ(m_Device->m_Setups.back().colorLoadAction[0], kRenderLoadActionDontCare);

    // Bind flags 0x4 and 0x8 discard on load whatever the surfaces hold.
    RenderTexture::SetActive(texture, 0, -1, 0, kBindDiscardColor | kBindDiscardDepth);
    // The colour surface still holds its sticky discard, so the depth action is the one that shows
    // the effect of the bind flags.
    EXPECT_EQ(m_Device->m_Setups.back().depthLoadAction, kRenderLoadActionDontCare);
    EXPECT_EQ(m_Device->m_Setups.back().flags & 0x3, 0x3u);
}

// Binding tries to create the texture first. When that fails the error is logged and the back
// buffer is bound, so drawing still has a valid target.
TEST_F(RenderTextureTest, ATextureThatCannotBeCreatedBindsTheBackBuffer)
{
    RenderTexture* broken = MakeRenderTexture();
    // The width is set after construction and no loaded state is applied, because loading would
    // raise 0 to 1 and creation would succeed.
    broken->SetWidth(0);
    LogCapture capture;
    RenderTexture::SetActive(broken);
    EXPECT_EQ(m_Device->m_Setups.back().color[0], m_Device->WindowColor());
    EXPECT_TRUE(capture.Contains("RenderTexture.Create failed: width & height must be larger than 0"));
}

TEST_F(RenderTextureTest, TheProjectionFlipsOnlyForFlaggedTexturesOnTopDownDevices)
{
    RenderTextureDescriptor unflagged = Desc(32, 32);
    // A default descriptor has the flip flag set, so the unflagged case has to clear it.
    unflagged.flags &= ~kRTFlagFlipProjectionInTexture;
    RenderTexture* flagged = MakeRenderTexture(Desc(32, 32));
    RenderTexture* plain = MakeRenderTexture(unflagged);
    RenderTexture::SetActive(flagged);
    EXPECT_TRUE(m_Device->GetInvertProjectionMatrix());
    RenderTexture::SetActive(plain);
    EXPECT_FALSE(m_Device->GetInvertProjectionMatrix());
    // The capability is changed in place and the same flagged texture is bound again. It flipped
    // above and must not flip now, so the flag and the device's texture origin both decide.
    GetGpuCapabilities().uvStartsAtBottom = true;
    RenderTexture::SetActive(flagged);
    EXPECT_FALSE(m_Device->GetInvertProjectionMatrix());
}

TEST_F(RenderTextureTest, ReleasingTheActiveTextureReportsAndMakesTheBackBufferActive)
{
    RenderTexture* texture = MakeRenderTexture(Desc(64, 64));
    RenderTexture::SetActive(texture);
    // The capture starts after the binding, so entry 0 can only come from the release.
    LogCapture capture;
    RenderTexture::Release(texture);
    EXPECT_TRUE(capture.Contains("Releasing render texture that is set to be RenderTexture.active!"));
    // Release frees the surfaces but not the object, so the texture can still be asked for its id
    // and state.
    EXPECT_EQ(capture.Entries()[0].instanceID, texture->GetInstanceID());
    EXPECT_FALSE(texture->IsCreated());
    EXPECT_EQ(m_Device->m_Setups.back().color[0], m_Device->WindowColor());
    EXPECT_EQ(RenderTexture::GetActive(0), nullptr);
}
