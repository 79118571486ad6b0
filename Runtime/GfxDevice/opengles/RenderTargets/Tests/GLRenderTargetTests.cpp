// The GL device's render targets on a real context: the request signature, lazy binding with its
// viewport and load actions, clears that reach every channel, surface storage and formats, the
// framebuffer cache and the release of surfaces in this and other contexts.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Programs/GpuProgramValueStream.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLCallCounter.h"
#include "Runtime/GfxDevice/opengles/RenderTargets/Tests/GLRenderTargetTestFixture.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLTextureTestSupport.h"
#include "Runtime/GfxDevice/opengles/Context/VREyeTextureServicesGLES.h"
#include "Runtime/Math/Color.h"

namespace
{
const ColorRGBAf kClearColor(0.25f, 0.5f, 0.75f, 1.0f);

TEST_F(GLRenderTargetTest, ARepeatedRequestChangesNothingAndCountsOneTargetChange)
{
    RenderSurface* color = Color(16, 16);
    RenderSurface* depth = Depth(16, 16);
    m_Device->GetFrameStats().BeginFrameStats();
    const int32_t before = m_Device->GetFrameStats().GetCounters().m_RenderTextureChanges;
    m_Device->SetRenderTargets(Targets(color, depth));
    {
        GLCallCounter<&GLApiWrapper::glBindFramebuffer> binds(GL());
        GLCallCounter<&GLApiWrapper::glGenFramebuffers> made(GL());
        m_Device->SetRenderTargets(Targets(color, depth));
        EXPECT_EQ(binds.Count(), 0);
        EXPECT_EQ(made.Count(), 0);
    }
    EXPECT_EQ(m_Device->GetFrameStats().GetCounters().m_RenderTextureChanges, before + 1);

    // A different mip level or face is a different request; flag 0x10 forces even the same one.
    RenderTargetSetup face = Targets(color, depth);
    face.mipLevel = 0;
    face.cubeFace = 2;
    m_Device->SetRenderTargets(face);
    EXPECT_EQ(m_Device->GetFrameStats().GetCounters().m_RenderTextureChanges, before + 2);
    face.flags = 0x10;
    m_Device->SetRenderTargets(face);
    EXPECT_EQ(m_Device->GetFrameStats().GetCounters().m_RenderTextureChanges, before + 3);
    EXPECT_FALSE(Frame().AreTargetsPending()) << "flag 0x10 binds at once";
    m_Device->GetFrameStats().EndFrameStats();
}

TEST_F(GLRenderTargetTest, ASingleColourWithoutStorageCountsAsNoColour)
{
    RenderSurface* depth = Depth(16, 16);
    RenderSurfaceGLES placeholder = {};
    placeholder.m_Flags = kSurfaceNoStorage;
    placeholder.m_ColorSurface = true;
    placeholder.m_Width = placeholder.m_Height = 16;
    RenderTargetSetup withPlaceholder = Targets(&placeholder, depth);
    RenderTargetSetup depthOnly = Targets(nullptr, depth);
    EXPECT_TRUE(SameRenderTargets(withPlaceholder, depthOnly));
    EXPECT_EQ(MakeFramebufferDesc(withPlaceholder), MakeFramebufferDesc(depthOnly));
    EXPECT_EQ(MakeFramebufferDesc(withPlaceholder).colorCount, 0u);

    // The framebuffer has only the depth and stencil attachments.
    const GLObjectHandle framebuffer = Frame().GetFramebuffer(withPlaceholder);
    EXPECT_EQ(framebuffer, Frame().GetFramebuffer(depthOnly));
    GL().BindFramebuffer(kGLDrawFramebuffer, framebuffer);
    GLint colorType = -1, depthType = -1;
    GL().glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &colorType);
    GL().glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &depthType);
    EXPECT_EQ(colorType, GL_NONE);
    EXPECT_EQ(depthType, GL_RENDERBUFFER);
}

TEST_F(GLRenderTargetTest, RequestsBindLazilyWithTheirViewportAndLoadActionsOnce)
{
    RenderSurface* first = Color(16, 16);
    RenderSurface* second = Color(8, 4);
    RenderTargetSetup a = Targets(first, nullptr);
    RenderTargetSetup b = Targets(second, nullptr);
    second->m_LoadAction = kSurfaceLoadDontCare;
    m_Device->SetRenderTargets(a);
    Frame().GetFramebuffer(b); // made (and bound for that) before counting
    GLCallCounter<&GLApiWrapper::glBindFramebuffer> binds(GL());
    GLCallCounter<&GLApiWrapper::glViewport> viewports(GL());
    m_Device->SetRenderTargets(b);
    EXPECT_EQ(binds.Count(), 0) << "a request alone binds nothing";
    const RectInt rect {1, 1, 4, 2};
    m_Device->SetViewport(rect);
    EXPECT_EQ(viewports.Count(), 0) << "the viewport waits for the bind";
    m_Device->BeforeDrawCall();
    EXPECT_EQ(binds.Count(), 1);
    EXPECT_EQ(viewports.Count(), 1);
    EXPECT_EQ(second->m_LoadAction, 0) << "consumed by the bind";
    GLint viewport[4] = {};
    GL().glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{1, 1, 4, 2}));
    m_Device->BeforeDrawCall();
    EXPECT_EQ(binds.Count(), 1) << "nothing pending, nothing bound again";

    // After the state is invalidated the next draw binds and sets the viewport again.
    m_Device->InvalidateState();
    GL().m_Framebuffers[kGLDrawFramebuffer] = {kGLInvalidName, kNoGLContext};
    binds.Reset();
    viewports.Reset();
    m_Device->BeforeDrawCall();
    EXPECT_EQ(binds.Count(), 1);
    EXPECT_EQ(viewports.Count(), 1) << "the same rectangle is given to GL again";
}

TEST_F(GLRenderTargetTest, ADepthOnlySetGetsTheViewportOfItsDepthSurface)
{
    RenderSurface* shadow = Depth(32, 16, true, 1);
    m_Device->SetRenderTargets(Targets(nullptr, shadow));
    m_Device->BeforeDrawCall();
    GLint viewport[4] = {};
    GL().glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{0, 0, 32, 16}));
    m_Device->Clear(2, kClearColor, 1.0f, 0);
}

TEST_F(GLRenderTargetTest, StencilGoesInTheDepthRenderbufferOnlyWherePackedDepthStencilExists)
{
    GpuCapabilities& caps = GetGpuCapabilities();
    for (const bool packed : {true, false})
    {
        SCOPED_TRACE(packed ? "packed" : "separate");
        caps.gles.hasPackedDepthStencil = packed;
        RenderSurfaceGLES& depth = *AsSurfaceGLES(Depth(8, 8));
        EXPECT_EQ(depth.stencilRenderbuffer != 0, !packed);
        GL().BindFramebuffer(kGLDrawFramebuffer, Frame().GetDepthFramebuffer(&depth));
        GLint stencilName = 0;
        GL().glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &stencilName);
        EXPECT_EQ(GLuint(stencilName), packed ? depth.renderbuffer : depth.stencilRenderbuffer);
        // A 16-bit depth format has no stencil: nothing is attached at the stencil point.
        RenderSurfaceGLES& plain = *AsSurfaceGLES(Depth(8, 8, false, 1));
        GL().BindFramebuffer(kGLDrawFramebuffer, Frame().GetDepthFramebuffer(&plain));
        GL().glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &stencilName);
        EXPECT_EQ(stencilName, 0);
    }
    caps.gles.hasPackedDepthStencil = true;
}

TEST_F(GLRenderTargetTest, AClearReachesEveryChannelAndDepthWhateverTheStateLeft)
{
    RenderSurface* color = Color(8, 8);
    RenderSurface* depth = Depth(8, 8);
    // The renderer's last state writes no colour and no depth.
    GfxBlendState noColor;
    for (GfxBlendTargetState& target : noColor.renderTarget)
        target.writeMask = 0;
    const DeviceBlendState* blend = m_Device->CreateBlendState(noColor);
    GfxDepthState noWrites;
    noWrites.depthWrite = false;
    noWrites.depthFunction = 4;
    const DeviceDepthState* depthState = m_Device->CreateDepthState(noWrites);
    m_Device->SetBlendState(blend);
    m_Device->SetDepthState(depthState);

    m_Device->SetRenderTargets(Targets(color, depth));
    m_Device->Clear(7, kClearColor, 1.0f, 0);
    EXPECT_EQ(ReadPixel(3, 3), (std::vector<uint8_t>{64, 128, 191, 255}));
    GLint mask[4] = {}, depthMask = 0;
    GL().glGetIntegerv(GL_COLOR_WRITEMASK, mask);
    GL().glGetIntegerv(GL_DEPTH_WRITEMASK, &depthMask);
    EXPECT_EQ(std::vector<GLint>(mask, mask + 4), (std::vector<GLint>{1, 1, 1, 1})) << "the variant stays current";
    EXPECT_EQ(depthMask, GL_TRUE);
    {
        // A second clear finds the variants current and switches no state.
        GLCallCounter<&GLApiWrapper::glColorMask> masks(GL());
        GLCallCounter<&GLApiWrapper::glDepthMask> depthMasks(GL());
        m_Device->Clear(3, kClearColor, 1.0f, 0);
        EXPECT_EQ(masks.Count(), 0);
        EXPECT_EQ(depthMasks.Count(), 0);
    }
    // The renderer's own objects are applied again.
    m_Device->SetBlendState(blend);
    m_Device->SetDepthState(depthState);
    GL().glGetIntegerv(GL_COLOR_WRITEMASK, mask);
    GL().glGetIntegerv(GL_DEPTH_WRITEMASK, &depthMask);
    EXPECT_EQ(std::vector<GLint>(mask, mask + 4), (std::vector<GLint>{0, 0, 0, 0}));
    EXPECT_EQ(depthMask, GL_FALSE);
}

TEST_F(GLRenderTargetTest, ColourFormatsFollowTheTableAndTheSurfacesColourSpace)
{
    struct FormatCase
    {
        int32_t renderTextureFormat;
        uint32_t flags;
        uint32_t graphicsFormat;
    };
    const FormatCase cases[] = {
        {25, kSurfaceSRGB, 2}, {25, 0, 6}, {2, kSurfaceSRGB, 48}, {0, kSurfaceSRGB, 4}, {0, 0, 8}, {11, 0, 52},
    };
    for (const FormatCase& c : cases)
    {
        SCOPED_TRACE(c.renderTextureFormat);
        RenderSurface* surface = Color(4, 4, c.renderTextureFormat, c.flags);
        EXPECT_EQ(AsSurfaceGLES(surface)->format, c.graphicsFormat);
        EXPECT_FALSE(IsSurfaceWithoutStorage(surface));
        EXPECT_NE(GLTexture(surface), 0u);
        EXPECT_EQ(*AsSurfaceGLES(surface)->refCount, 1u);
    }
}

TEST_F(GLRenderTargetTest, ASurfaceThatGetsNoStorageIsReportedAsFailedAndMarked)
{
    LogCapture log;
    // Format 28 is outside the table: no graphics format, no GL internal format, no storage.
    RenderSurface* texture = Color(4, 4, 28);
    EXPECT_TRUE(IsSurfaceWithoutStorage(texture));
    // The same for a renderbuffer surface.
    RenderSurface* renderbuffer = m_Device->CreateRenderColorSurface(0, 4, 4, 1, 1, 2, 28, 0);
    m_Surfaces.push_back(renderbuffer);
    EXPECT_TRUE(IsSurfaceWithoutStorage(renderbuffer));
    EXPECT_EQ(AsSurfaceGLES(renderbuffer)->renderbuffer, 0u);
    // A target set of such a surface attaches nothing and clearing it is harmless.
    m_Device->SetRenderTargets(Targets(renderbuffer, nullptr));
    m_Device->Clear(1, kClearColor, 1.0f, 0);
}

// A surface without storage is in no cache key, yet the target sets still point at it: its
// destruction must leave no pointer behind for the next store actions, clears or queries.
TEST_F(GLRenderTargetTest, ADestroyedSurfaceWithoutStorageLeavesTheTargetSets)
{
    struct StorelessCase
    {
        const char* name;
        bool storelessIsDepth;
    };
    const StorelessCase cases[] = {{"no depth (format 0)", true}, {"a colour that got no storage", false}};
    for (const StorelessCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        RenderSurface* storeless = c.storelessIsDepth ? Depth(8, 8, false, 0) : Color(8, 8, 28);
        ASSERT_TRUE(IsSurfaceWithoutStorage(storeless));
        if (c.storelessIsDepth)
        {
            EXPECT_TRUE(log.Empty()) << "a depth surface of format none is no error: " << log.Messages().front();
        }
        RenderSurface* other = c.storelessIsDepth ? Color(8, 8) : Depth(8, 8);
        const RenderTargetSetup targets = c.storelessIsDepth ? Targets(other, storeless) : Targets(storeless, other);
        m_Device->SetRenderTargets(targets);
        m_Device->BeforeDrawCall();
        const auto gone = reinterpret_cast<uintptr_t>(storeless);
        Destroy(storeless);
        EXPECT_EQ(log.CountContaining("Destroying active render texture"), 0u) << "its framebuffer is still good";
        for (const RenderTargetSetup* set : {&Frame().GetActiveTargets(), &Frame().GetBoundTargets()})
        {
            EXPECT_NE(reinterpret_cast<uintptr_t>(set->depth), gone);
            for (RenderSurface* color : set->color)
                EXPECT_NE(reinterpret_cast<uintptr_t>(color), gone);
        }
        // Leaving the set applies the store actions of what is still there.
        m_Device->SetRenderTargets(WindowTargets());
        m_Device->Clear(7, kClearColor, 1.0f, 0);
    }
}

TEST_F(GLRenderTargetTest, TheCacheSharesAFramebufferPerAttachmentsFaceLevelAndSlice)
{
    RenderSurface* cube = Color(8, 8, 0, kSurfaceMipmapped, 4);
    RenderTargetSetup faceTwo = Targets(cube, nullptr);
    faceTwo.cubeFace = 2;
    RenderTargetSetup faceThree = faceTwo;
    faceThree.cubeFace = 3;
    RenderTargetSetup levelOne = faceTwo;
    levelOne.mipLevel = 1;
    const GLObjectHandle a = Frame().GetFramebuffer(faceTwo);
    EXPECT_EQ(a, Frame().GetFramebuffer(faceTwo));
    EXPECT_NE(a, Frame().GetFramebuffer(faceThree));
    EXPECT_NE(a, Frame().GetFramebuffer(levelOne));

    GL().BindFramebuffer(kGLDrawFramebuffer, Frame().GetFramebuffer(faceThree));
    GLint face = 0;
    GL().glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_CUBE_MAP_FACE, &face);
    EXPECT_EQ(face, GL_TEXTURE_CUBE_MAP_POSITIVE_X + 3);
}

TEST_F(GLRenderTargetTest, AMipLevelBeyondTheChainAttachesTheLastAndOtherLevelsNeedTheAbility)
{
    RenderSurface* mipmapped = Color(4, 4, 0, kSurfaceMipmapped); // 3 levels
    RenderTargetSetup levelFive = Targets(mipmapped, nullptr);
    levelFive.mipLevel = 5;
    GpuCapabilities& caps = GetGpuCapabilities();
    caps.gles.shaderTextureLodEnabled = true;
    GL().BindFramebuffer(kGLDrawFramebuffer, Frame().GetFramebuffer(levelFive));
    GLint level = -1;
    GL().glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL, &level);
    EXPECT_EQ(level, 2);

    caps.gles.shaderTextureLodEnabled = false;
    LogCapture log;
    RenderTargetSetup levelOne = Targets(mipmapped, nullptr);
    levelOne.mipLevel = 1;
    GL().BindFramebuffer(kGLDrawFramebuffer, Frame().GetFramebuffer(levelOne));
    GL().glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL, &level);
    EXPECT_EQ(level, 0);
    EXPECT_EQ(log.CountContaining("Warning: Rendering to mipmap levels other than zero is not supported on this device"), 1u);
}

TEST_F(GLRenderTargetTest, ResolvingANonColourSurfaceWarnsAndResolvesNothing)
{
    RenderSurface* color = Color(4, 4);
    RenderSurface* depth = Depth(4, 4);
    LogCapture log;
    GLCallCounter<&GLApiWrapper::glBlitFramebuffer> blits(GL());
    m_Device->ResolveColorSurface(depth, color);
    m_Device->ResolveColorSurface(color, depth);
    EXPECT_EQ(log.CountContaining("RenderTexture: Resolving non-color surfaces."), 2u);
    // A texture surface as source has no renderbuffer to resolve from.
    m_Device->ResolveColorSurface(color, color);
    EXPECT_EQ(log.CountContaining("RenderTexture: Resolving NULL buffers."), 1u);
    EXPECT_EQ(blits.Count(), 0);
}

TEST_F(GLRenderTargetTest, DestroyingTheActiveTextureFallsBackToTheWindowAndForgetsItsFramebuffers)
{
    RenderSurface* color = Color(8, 8);
    RenderSurface* depth = Depth(8, 8);
    const size_t cached = Frame().GetCachedFramebufferCount();
    m_Device->SetRenderTargets(Targets(color, depth));
    m_Device->BeforeDrawCall();
    EXPECT_EQ(Frame().GetCachedFramebufferCount(), cached + 1);
    LogCapture log;
    Destroy(color);
    EXPECT_EQ(log.CountContaining("RenderTexture warning: Destroying active render texture. Switching to main context."), 1u);
    EXPECT_EQ(Frame().GetCachedFramebufferCount(), cached);
    EXPECT_TRUE(m_Device->GetActiveRenderColorSurface(0)->m_BackBuffer);
    m_Device->Clear(1, kClearColor, 1.0f, 0);
    EXPECT_EQ(GL().GetBoundFramebuffer(kGLDrawFramebuffer).name, 0u) << "the next clear goes to the window";
    // Destroying a surface no set uses reports nothing.
    Destroy(depth);
    EXPECT_EQ(log.CountContaining("Destroying active render texture"), 1u);
}

// A plug-in's texture registered over a render surface's id takes its place: the next draw into
// the surface lands in the plug-in's texture, not in a framebuffer cached for the texture the id
// named before (which registration deleted), whether the surface was left or is asked for again.
TEST_F(GLRenderTargetTest, DrawingAfterANativeTextureTookTheSurfacesIdReachesTheNewTexture)
{
    for (const bool leftBetween : {true, false})
    {
        SCOPED_TRACE(leftBetween ? "the window was active between the draws" : "the surface was asked for again");
        RenderSurface* color = Color(4, 4);
        m_Device->SetRenderTargets(Targets(color, nullptr));
        m_Device->Clear(1, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);

        GLuint native = 0;
        GL().glGenTextures(1, &native);
        GL().glBindTexture(GL_TEXTURE_2D, native);
        GL().glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 4, 4);
        m_Device->InvalidateState();
        m_Device->RegisterNativeTexture(color->m_TextureID, intptr_t(native), 2);
        ASSERT_EQ(GLTexture(color), native);

        if (leftBetween)
            m_Device->SetRenderTargets(WindowTargets());
        m_Device->SetRenderTargets(Targets(color, nullptr));
        m_Device->Clear(1, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), 1.0f, 0);

        const std::vector<uint8_t> green = {0, 255, 0, 255};
        std::vector<uint8_t> expected;
        for (int i = 0; i < 16; ++i)
            expected.insert(expected.end(), green.begin(), green.end());
        EXPECT_EQ(GLTextureTestSupport::ReadTexels(GL(), native, GL_TEXTURE_2D, 0, 0, 4, 4), expected);
        m_Device->InvalidateState();
        m_Device->SetRenderTargets(WindowTargets());
        Destroy(color);
        GL().glDeleteTextures(1, &native);
    }
}

// An upload in another shape into a surface's texture id replaces its immutable storage with a
// new GL texture: the surface's next draw reaches that one.
TEST_F(GLRenderTargetTest, DrawingAfterAnUploadOfAnotherShapeReachesTheNewStorage)
{
    RenderSurface* color = Color(4, 4);
    m_Device->SetRenderTargets(Targets(color, nullptr));
    m_Device->Clear(1, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    const GLuint before = GLTexture(color);

    const std::vector<uint8_t> texels(2 * 4 * 4, 0);
    m_Device->UploadTexture2D(color->m_TextureID, 2, texels.data(), texels.size(), 4, 2, kFormatR8G8B8A8_UNorm, 1, 0, 0);
    const GLuint after = GLTexture(color);
    ASSERT_NE(before, after) << "immutable storage of another shape needs a new texture";

    m_Device->SetRenderTargets(Targets(color, nullptr));
    m_Device->Clear(1, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), 1.0f, 0);
    std::vector<uint8_t> expected;
    for (int i = 0; i < 8; ++i)
        expected.insert(expected.end(), {0, 255, 0, 255});
    EXPECT_EQ(GLTextureTestSupport::ReadTexels(GL(), after, GL_TEXTURE_2D, 0, 0, 4, 2), expected);
    m_Device->InvalidateState();
}

TEST_F(GLRenderTargetTest, AutomaticMipmapsAreOwedOncePerBindAndForgottenWithTheSurface)
{
    RenderSurface* automatic = Color(8, 8, 0, kSurfaceMipmapped | kSurfaceAutoMipmaps);
    RenderSurface* other = Color(8, 8);
    m_Device->SetRenderTargets(Targets(automatic, nullptr));
    m_Device->BeforeDrawCall();
    ASSERT_EQ(m_Device->GetPendingMipmapSurfaces().GetSurfaces().size(), 1u);
    {
        GLCallCounter<&GLApiWrapper::glGenerateMipmap> mipmaps(GL());
        m_Device->SetRenderTargets(Targets(other, nullptr));
        m_Device->BeforeDrawCall();
        EXPECT_EQ(mipmaps.Count(), 1) << "generated when the next set is applied";
        EXPECT_TRUE(m_Device->GetPendingMipmapSurfaces().GetSurfaces().empty());
    }
    // A rebind generates what the bind before it owed, then owes again.
    m_Device->SetRenderTargets(Targets(automatic, nullptr));
    m_Device->BeforeDrawCall();
    m_Device->InvalidateState();
    m_Device->BeforeDrawCall();
    EXPECT_EQ(m_Device->GetPendingMipmapSurfaces().GetSurfaces().size(), 1u) << "the rebind generated the first";
    // Listed twice: generated twice; destroying it removes both entries and keeps the others.
    PendingMipmapsGLES& pending = *GetDeviceStateGLES()->m_PendingMipmaps;
    pending.Clear();
    for (RenderSurface* listed : {automatic, other, automatic})
        pending.Append(listed);
    {
        GLCallCounter<&GLApiWrapper::glGenerateMipmap> mipmaps(GL());
        pending.Generate(GL());
        EXPECT_EQ(mipmaps.Count(), 3);
    }
    for (RenderSurface* listed : {automatic, other, automatic})
        pending.Append(listed);
    m_Device->SetRenderTargets(Targets(other, nullptr));
    Destroy(automatic);
    EXPECT_EQ(pending.GetSurfaces().size(), 1u);
    EXPECT_EQ(pending.GetSurfaces()[0], other);
    // The list is a growable array like the device's others, counted under their label.
    EXPECT_EQ(pending.GetSurfaces().GetMemoryLabel(), kMemDynamicArray);
    pending.Clear();
    EXPECT_EQ(pending.GetSurfaces().GetMemoryLabel(), kMemDynamicArray);
}

TEST_F(GLRenderTargetTest, DiscardingMarksOnlyActiveSurfacesForInvalidation)
{
    RenderSurface* active = Color(4, 4);
    RenderSurface* idle = Color(4, 4);
    m_Device->SetRenderTargets(Targets(active, nullptr));
    idle->m_StoreAction = 1;
    m_Device->DiscardContents(idle);
    m_Device->DiscardContents(active);
    EXPECT_EQ(idle->m_StoreAction, 0);
    EXPECT_EQ(active->m_StoreAction, kSurfaceStoreDontCare);
    // Leaving the bound set applies its store action once.
    m_Device->BeforeDrawCall();
    GLCallCounter<&GLApiWrapper::glInvalidateFramebuffer> invalidations(GL());
    m_Device->SetRenderTargets(Targets(idle, nullptr));
    m_Device->SetRenderTargets(Targets(active, nullptr));
    EXPECT_EQ(invalidations.Count(), 1);
    EXPECT_EQ(active->m_StoreAction, 0);
}

// Making a surface's storage binds its texture on unit 0; the device's record of its texture units
// must follow, or the next bind it thinks redundant is skipped and the wrong texture is sampled
// (or bound on the wrong unit).
TEST_F(GLRenderTargetTest, MakingSurfaceStorageLeavesTheDevicesTextureUnitsTrue)
{
    const TextureID sampled[2] = {m_Device->CreateTextureID(), m_Device->CreateTextureID()};
    GLuint names[2] = {};
    for (int32_t i = 0; i < 2; ++i)
    {
        TextureGLES* record = GetOrCreateTextureGLES(GL(), sampled[i], GL_TEXTURE_2D);
        ASSERT_NE(record, nullptr);
        names[i] = record->glName;
    }
    const auto bindAt = [&](int32_t unit, TextureID texture) {
        GfxTextureBinding binding;
        binding.textureIndex = unit;
        binding.texture = texture;
        m_Device->SetTextures(0, 1, &binding);
    };
    bindAt(0, sampled[0]);
    bindAt(1, sampled[0]); // the device's active unit is now 1
    RenderSurface* surface = Color(4, 4);
    bindAt(0, sampled[0]);
    bindAt(1, sampled[1]);

    GLint active = 0;
    GL().glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    GLint bound[2] = {};
    for (int32_t unit = 0; unit < 2; ++unit)
    {
        GL().glActiveTexture(GL_TEXTURE0 + GLenum(unit));
        GL().glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound[unit]);
    }
    GL().glActiveTexture(GLenum(active));
    EXPECT_EQ(GLuint(bound[0]), names[0]) << "unit 0 kept the surface's texture " << GLTexture(surface);
    EXPECT_EQ(GLuint(bound[1]), names[1]);
    for (const TextureID id : sampled)
        EraseTextureGLES(id);
    GL().glDeleteTextures(2, names);
}

// The GL name of a destroyed surface's texture may come back for the next texture made (drivers
// reuse freed names); the device's texture units must not still claim to hold it, or binding the
// new texture there is skipped as redundant.
TEST_F(GLRenderTargetTest, ADestroyedSurfacesTextureLeavesTheDevicesTextureUnits)
{
    RenderSurface* kept = Color(4, 4);
    RenderSurface* surface = Color(4, 4);
    const GLuint old = GLTexture(surface);
    GfxTextureBinding bindings[2];
    bindings[0].textureIndex = 0;
    bindings[0].texture = surface->m_TextureID;
    bindings[1].textureIndex = 1;
    bindings[1].texture = kept->m_TextureID;
    m_Device->SetTextures(0, 2, bindings);
    const DeviceStateGLES& state = *GetDeviceStateGLES();
    ASSERT_EQ(state.m_TextureUnits[0].name, old);
    Destroy(surface);
    EXPECT_NE(state.m_TextureUnits[0].name, old);
    EXPECT_EQ(state.m_TextureUnits[1].name, GLTexture(kept)) << "other units keep what they hold";
}

TEST_F(GLRenderTargetTest, AnAliasSharesTheTextureUntilTheLastOwnerGoes)
{
    RenderSurface* source = Color(4, 4);
    const GLuint name = GLTexture(source);
    using IsTexture = GLboolean(APIENTRYP)(GLuint);
    const auto isTexture = reinterpret_cast<IsTexture>(m_Display.GetGLProcAddress("glIsTexture"));
    ASSERT_NE(isTexture, nullptr);
    RenderSurface* alias = m_Device->AllocRenderSurface(true);
    m_Device->CopyRenderSurfaceDesc(alias, source);
    alias->m_TextureID = m_Device->CreateTextureID();
    m_Device->AliasRenderSurfacePlatform(alias, source->m_TextureID);
    m_Surfaces.push_back(alias);
    EXPECT_EQ(*AsSurfaceGLES(source)->refCount, 2u);
    EXPECT_EQ(GLTexture(alias), name);
    const uint32_t aliasID = alias->m_TextureID;
    Destroy(alias);
    EXPECT_EQ(FindTextureGLES(aliasID), nullptr);
    EXPECT_EQ(GLTexture(source), name);
    EXPECT_TRUE(isTexture(name));
    Destroy(source);
    EXPECT_FALSE(isTexture(name));
}

// Two contexts of one device: a second context sharing the master's objects, current (with the
// error guard) once an 8x8 colour and depth surface were made on the master; dropped at the end.
class GLRenderTargetSecondContextTest : public GLRenderTargetTest
{
protected:
    void SetUp() override
    {
        GLRenderTargetTest::SetUp();
        if (HasFatalFailure())
            return;
        m_SecondContext = CreateSharedGLContextForTesting();
        ASSERT_NE(m_SecondContext, nullptr);
        m_Color = Color(8, 8);
        m_Depth = Depth(8, 8);
        SwitchTo(m_SecondContext, true);
    }

    void TearDown() override
    {
        if (m_SecondContext != nullptr)
            DropContext(m_SecondContext);
        GLRenderTargetTest::TearDown();
    }

    GLDisplayContext* m_SecondContext = nullptr;
    RenderSurface* m_Color = nullptr;
    RenderSurface* m_Depth = nullptr;
};

// Each context keeps its own cache, and a surface destroyed while one is not current leaves that
// context's framebuffers when it is current again.
// A plug-in's texture registered over a surface's id while another context is current: the
// context that drew into the surface forgets its framebuffer of the old texture when it is current
// again, and its still active set draws into the new texture.
TEST_F(GLRenderTargetSecondContextTest, AContextWhoseActiveSurfaceGotANewTextureDrawsIntoItWhenCurrentAgain)
{
    FrameBufferGLES& secondFrame = Frame();
    m_Device->SetRenderTargets(Targets(m_Color, nullptr));
    m_Device->Clear(1, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);

    SwitchTo(GetMaster());
    GLuint native = 0;
    GL().glGenTextures(1, &native);
    GL().glBindTexture(GL_TEXTURE_2D, native);
    GL().glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 8, 8);
    m_Device->InvalidateState();
    m_Device->RegisterNativeTexture(m_Color->m_TextureID, intptr_t(native), 2);
    EXPECT_EQ(secondFrame.GetPendingTextureReleases().size(), 1u) << "queued for the context that is not current";

    SwitchTo(m_SecondContext);
    EXPECT_TRUE(secondFrame.GetPendingTextureReleases().empty());
    m_Device->Clear(1, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), 1.0f, 0);
    std::vector<uint8_t> expected;
    for (int i = 0; i < 64; ++i)
        expected.insert(expected.end(), {0, 255, 0, 255});
    EXPECT_EQ(GLTextureTestSupport::ReadTexels(GL(), native, GL_TEXTURE_2D, 0, 0, 8, 8), expected);
    m_Device->InvalidateState();
    m_Device->SetRenderTargets(WindowTargets());
    Destroy(m_Color);
    GL().glDeleteTextures(1, &native);
}

TEST_F(GLRenderTargetSecondContextTest, EachContextKeepsItsCacheAndReleasesForeignSurfacesWhenCurrentAgain)
{
    FrameBufferGLES& secondFrame = Frame();
    m_Device->SetRenderTargets(Targets(m_Color, m_Depth));
    m_Device->Clear(7, kClearColor, 1.0f, 0);
    EXPECT_EQ(ReadPixel(1, 1), (std::vector<uint8_t>{64, 128, 191, 255}));
    const size_t secondCached = secondFrame.GetCachedFramebufferCount();

    // Mipmaps owed by a surface rendered in this context are made right after the switch.
    RenderSurface* automatic = Color(8, 8, 0, kSurfaceMipmapped | kSurfaceAutoMipmaps);
    m_Device->SetRenderTargets(Targets(automatic, nullptr));
    m_Device->BeforeDrawCall();
    ASSERT_EQ(m_Device->GetPendingMipmapSurfaces().GetSurfaces().size(), 1u);
    const size_t secondCachedWithAutomatic = secondFrame.GetCachedFramebufferCount();

    ASSERT_TRUE(m_Display.ActivateGLContext(GetMaster(), true));
    GLCallCounter<&GLApiWrapper::glGenerateMipmap> mipmaps(GL());
    m_Device->SetActiveContext(GetMaster());
    EXPECT_EQ(mipmaps.Count(), 1);
    EXPECT_TRUE(m_Device->GetPendingMipmapSurfaces().GetSurfaces().empty());
    FrameBufferGLES& mainFrame = Frame();
    ASSERT_NE(&mainFrame, &secondFrame);
    const size_t mainCached = mainFrame.GetCachedFramebufferCount();
    EXPECT_EQ(mainFrame.GetActiveFramebuffer().name, 0u) << "the main context starts on its window";

    Destroy(automatic); // the second context's active target
    EXPECT_EQ(mainFrame.GetCachedFramebufferCount(), mainCached);
    EXPECT_EQ(secondFrame.GetCachedFramebufferCount(), secondCachedWithAutomatic) << "no GL call for a context that is not current";
    EXPECT_EQ(secondFrame.GetPendingTextureReleases().size(), 1u);
    EXPECT_FALSE(secondFrame.IsActiveValid());
    EXPECT_EQ(secondFrame.GetActiveTargets().colorCount, 0) << "the surface left the other context's target sets";

    SwitchTo(m_SecondContext);
    EXPECT_EQ(secondFrame.GetCachedFramebufferCount(), secondCachedWithAutomatic - 1);
    EXPECT_EQ(secondCachedWithAutomatic, secondCached + 1);
    EXPECT_TRUE(secondFrame.GetPendingTextureReleases().empty());
    EXPECT_TRUE(m_Device->GetActiveRenderColorSurface(0)->m_BackBuffer) << "the request fell back to the window";
    m_Device->Clear(1, kClearColor, 1.0f, 0);
}
// The same in a context that is not current when the surfaces go: its back buffer is the window
// again when it is current once more.
TEST_F(GLRenderTargetSecondContextTest, AnotherContextsBackBufferReturnsToTheWindowWhenItsSurfacesGo)
{
    FrameBufferGLES& secondFrame = Frame();
    RenderSurface* savedColor = m_Device->GetBackBufferColorSurface();
    RenderSurface* savedDepth = m_Device->GetBackBufferDepthSurface();
    m_Device->SetBackBufferColorDepthSurface(m_Color, m_Depth);
    m_Device->SetBackBufferColorDepthSurface(savedColor, savedDepth);
    m_Device->SetRenderTargets(WindowTargets());
    m_Device->BeforeDrawCall();

    SwitchTo(GetMaster());
    Destroy(m_Color);
    Destroy(m_Depth);

    SwitchTo(m_SecondContext);
    EXPECT_EQ(secondFrame.m_BackBufferFramebuffer.name, 0u);
    m_Device->Clear(1, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    EXPECT_EQ(GL().GetBoundFramebuffer(kGLDrawFramebuffer).name, 0u);
    EXPECT_EQ(ReadPixel(1, 1), (std::vector<uint8_t>{255, 0, 0, 255}));
}
} // namespace

namespace
{
TEST(FramebufferDescGLES, KeysHoldOnlyTheUsedFieldsZeroFilled)
{
    RenderSurfaceGLES color = {}, other = {}, depth = {};
    color.m_TextureID = 5;
    other.m_TextureID = 6;
    depth.renderbuffer = 9;
    depth.stencilRenderbuffer = 10;
    RenderTargetSetup a;
    a.color[0] = &color;
    a.colorCount = 1;
    RenderTargetSetup b = a;
    b.color[1] = &other; // beyond the count: not part of the key
    b.depthLoadAction = 2;
    EXPECT_EQ(MakeFramebufferDesc(a), MakeFramebufferDesc(b));
    EXPECT_TRUE(SameRenderTargets(a, b));

    // A depth surface without storage is no depth.
    depth.m_Flags = kSurfaceNoStorage;
    b.depth = &depth;
    EXPECT_EQ(MakeFramebufferDesc(b).hasDepth, 0);
    EXPECT_EQ(MakeFramebufferDesc(b).depthRenderbuffer, 0u);
    EXPECT_EQ(MakeFramebufferDesc(a), MakeFramebufferDesc(b));
    depth.m_Flags = 0;
    EXPECT_NE(MakeFramebufferDesc(a), MakeFramebufferDesc(b));

    // References: by texture, renderbuffer or stencil renderbuffer, never by a 0 field.
    const FramebufferDescGLES key = MakeFramebufferDesc(b);
    EXPECT_TRUE(FramebufferDescReferences(key, &color));
    EXPECT_FALSE(FramebufferDescReferences(key, &other));
    EXPECT_TRUE(FramebufferDescReferences(key, &depth));
    RenderSurfaceGLES stencilOnly = {};
    stencilOnly.stencilRenderbuffer = 10;
    EXPECT_TRUE(FramebufferDescReferences(key, &stencilOnly));
    RenderSurfaceGLES empty = {};
    EXPECT_FALSE(FramebufferDescReferences(key, &empty));

    // Ordering is strict and field by field: a differing face orders after the colour fields.
    RenderTargetSetup c = a;
    c.cubeFace = 3;
    EXPECT_TRUE(MakeFramebufferDesc(a) < MakeFramebufferDesc(c));
    EXPECT_FALSE(MakeFramebufferDesc(c) < MakeFramebufferDesc(a));
    EXPECT_FALSE(SameRenderTargets(a, c));
}

// Records the attachments of each glInvalidateFramebuffer call instead of making it.
std::vector<std::vector<GLenum>> g_Invalidations;
void APIENTRY RecordInvalidation(GLenum, GLsizei count, const GLenum* attachments)
{
    g_Invalidations.emplace_back(attachments, attachments + count);
}

TEST_F(GLRenderTargetTest, InvalidationNamesWindowAndFramebufferAttachmentsByTheirOwnEnums)
{
    auto original = GL().glInvalidateFramebuffer;
    GL().glInvalidateFramebuffer = &RecordInvalidation;
    g_Invalidations.clear();
    RenderSurface* color = Color(4, 4);
    RenderSurface* depth = Depth(4, 4);
    const bool colorOnly[kMaxColorRenderTargets] = {true};
    m_Device->SetRenderTargets(Targets(color, depth));
    m_Device->BeforeDrawCall();
    Frame().Invalidate(colorOnly, true, false);
    Frame().Invalidate(colorOnly, true, true);
    m_Device->SetRenderTargets(WindowTargets());
    m_Device->BeforeDrawCall();
    Frame().Invalidate(colorOnly, true, false); // the window's depth has no depth format: colour alone
    GL().glInvalidateFramebuffer = original;
    const std::vector<std::vector<GLenum>> expected = {
        {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT},
        {GL_STENCIL_ATTACHMENT},
        {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT},
        {GL_COLOR},
    };
    EXPECT_EQ(g_Invalidations, expected);
}

std::vector<GLenum> g_DrawBuffers;
void APIENTRY RecordDrawBuffer(GLenum buffer)
{
    g_DrawBuffers.push_back(buffer);
}

TEST_F(GLRenderTargetTest, TheStereoTargetSelectsTheWindowsRightOrLeftBuffer)
{
    auto original = GL().glDrawBuffer;
    GL().glDrawBuffer = &RecordDrawBuffer;
    g_DrawBuffers.clear();
    m_Device->SetStereoTarget(1);
    m_Device->SetStereoTarget(0);
    GL().glDrawBuffer = original;
    EXPECT_EQ(g_DrawBuffers, (std::vector<GLenum>{GL_BACK_RIGHT, GL_BACK_LEFT}));
}

// The display layer moves the back buffer to a render texture (a downscaled viewport), hands the
// window's surfaces back and destroys the texture: the window must be the back buffer again, not
// the framebuffer that was deleted with the texture.
TEST_F(GLRenderTargetTest, DestroyingTheSurfacesTheBackBufferMovedToReturnsItToTheWindow)
{
    RenderSurface* savedColor = m_Device->GetBackBufferColorSurface();
    RenderSurface* savedDepth = m_Device->GetBackBufferDepthSurface();
    RenderSurface* color = Color(8, 8);
    RenderSurface* depth = Depth(8, 8);
    m_Device->SetBackBufferColorDepthSurface(color, depth);
    ASSERT_NE(Frame().m_BackBufferFramebuffer.name, 0u);
    m_Device->SetBackBufferColorDepthSurface(savedColor, savedDepth);
    m_Device->SetRenderTargets(WindowTargets());
    m_Device->BeforeDrawCall();
    Destroy(color);
    Destroy(depth);
    EXPECT_EQ(Frame().m_BackBufferFramebuffer.name, 0u);
    m_Device->SetRenderTargets(WindowTargets());
    m_Device->Clear(1, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    EXPECT_EQ(GL().GetBoundFramebuffer(kGLDrawFramebuffer).name, 0u);
    EXPECT_EQ(ReadPixel(1, 1), (std::vector<uint8_t>{255, 0, 0, 255}));
}

TEST_F(GLRenderTargetTest, TheWindowEntriesOfTheCacheFollowTheBackBufferFramebuffer)
{
    // The window's own framebuffer 0: one entry for the back-buffer set.
    Frame().Reset();
    EXPECT_EQ(Frame().GetCachedFramebufferCount(), 1u);
    EXPECT_TRUE(Frame().IsInitialised());
    // Back-buffer surfaces with storage get a framebuffer of their own; the plain window
    // description then maps to framebuffer 0.
    RenderSurface* color = Color(8, 8);
    RenderSurface* depth = Depth(8, 8);
    m_Device->SetBackBufferColorDepthSurface(color, depth);
    EXPECT_NE(Frame().m_BackBufferFramebuffer.name, 0u);
    Frame().Reset();
    EXPECT_EQ(Frame().GetCachedFramebufferCount(), 2u);
    RenderSurfaceGLES plainColor = {}, plainDepth = {};
    plainColor.m_ColorSurface = true;
    EXPECT_EQ(Frame().GetFramebuffer(Targets(&plainColor, &plainDepth)).name, 0u);
    // Back to the window so that the fixture's surfaces can go.
    m_Device->SetActiveContext(GetMaster());
}
} // namespace

namespace
{
// Tile-based GPUs: don't-care loads become an invalidation (Adreno) or a cheap clear (PowerVR,
// Mali) when the targets are bound, unless the first clear covers the whole target anyway.
TEST_F(GLRenderTargetTest, DontCareLoadsBecomeInvalidationsOrClearsWhereTheGpuWantsThem)
{
    struct SwitchCase
    {
        const char* name;
        bool invalidate;
        bool clear;
        /// The request's own clear: 0 none, 1 the whole target, 2 a part of it.
        int32_t requestedClear;
        int64_t invalidations;
        int64_t clears;
    };
    const SwitchCase cases[] = {
        {"plain GPU", false, false, 0, 0, 0},
        {"Adreno", true, false, 0, 1, 0},
        {"PowerVR", false, true, 0, 0, 1},
        {"PowerVR, whole clear", false, true, 1, 0, 1},
        {"PowerVR, partial clear", false, true, 2, 0, 2},
    };
    GpuCapabilities& caps = GetGpuCapabilities();
    RenderSurface* color = Color(8, 8);
    RenderSurface* depth = Depth(8, 8);
    for (const SwitchCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        caps.gles.invalidateOnTargetSwitch = c.invalidate;
        caps.gles.clearOnTargetSwitch = c.clear;
        m_Device->SetRenderTargets(WindowTargets());
        m_Device->BeforeDrawCall();
        RenderTargetSetup targets = Targets(color, depth);
        color->m_LoadAction = kSurfaceLoadDontCare;
        depth->m_LoadAction = kSurfaceLoadDontCare;
        GLCallCounter<&GLApiWrapper::glInvalidateFramebuffer> invalidations(GL());
        GLCallCounter<&GLApiWrapper::glClear> clears(GL());
        m_Device->SetRenderTargets(targets);
        if (c.requestedClear == 2)
            m_Device->SetViewport(RectInt {0, 0, 4, 4});
        if (c.requestedClear != 0)
            m_Device->Clear(7, kClearColor, 1.0f, 0);
        else
            m_Device->BeforeDrawCall();
        EXPECT_EQ(invalidations.Count(), c.invalidations);
        EXPECT_EQ(clears.Count(), c.clears);
    }
    caps.gles.invalidateOnTargetSwitch = false;
    caps.gles.clearOnTargetSwitch = false;
}

TEST_F(GLRenderTargetTest, AMultisampledRenderbufferResolvesIntoTheTexture)
{
    RenderSurface* multisampled = m_Device->CreateRenderColorSurface(0, 8, 8, 4, 1, 2, 0, 0);
    m_Surfaces.push_back(multisampled);
    ASSERT_NE(AsSurfaceGLES(multisampled)->renderbuffer, 0u);
    RenderSurface* resolved = Color(8, 8);
    m_Device->SetRenderTargets(Targets(multisampled, nullptr));
    m_Device->Clear(1, kClearColor, 1.0f, 0);
    m_Device->ResolveColorSurface(multisampled, resolved);
    m_Device->SetRenderTargets(Targets(resolved, nullptr));
    m_Device->BeforeDrawCall();
    EXPECT_EQ(ReadPixel(5, 5), (std::vector<uint8_t>{64, 128, 191, 255}));
}

// A triangle whose edges cross pixels off the pixel grid: only samples inside a pixel tell how
// much of it the triangle covers.
constexpr const char* kOffGridTriangleVertexShader = R"(#version 330 core
const vec2 kCorners[3] = vec2[3](vec2(-0.83, -0.71), vec2(-0.27, 0.88), vec2(0.79, -0.46));
void main()
{
    gl_Position = vec4(kCorners[gl_VertexID], 0.0, 1.0);
}
)";

constexpr const char* kWhiteFragmentShader = R"(#version 330 core
out vec4 fragmentColor;
void main()
{
    fragmentColor = vec4(1.0);
}
)";

// Draws the triangle into whatever framebuffer GL has bound, with every state that could change
// coverage set here; the caller invalidates the device's state after it.
void DrawOffGridTriangle(GLApiWrapper& gl, int32_t size)
{
    uint32_t vertex = gl.CreateShader(kGLVertexShader, kOffGridTriangleVertexShader);
    uint32_t fragment = gl.CreateShader(kGLFragmentShader, kWhiteFragmentShader);
    uint32_t program = gl.CreateProgram(vertex, 0, 0, 0, fragment);
    gl.LinkProgram(program);
    ASSERT_TRUE(gl.CheckProgram(program));
    GLuint vertexArray = 0;
    gl.glGenVertexArrays(1, &vertexArray);
    gl.glBindVertexArray(vertexArray);
    gl.glUseProgram(program);
    for (GLenum cap : {GL_CULL_FACE, GL_DEPTH_TEST, GL_BLEND, GL_SCISSOR_TEST, GL_STENCIL_TEST})
        gl.glDisable(cap);
    gl.glEnable(GL_MULTISAMPLE);
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.glViewport(0, 0, size, size);
    gl.glDrawArrays(GL_TRIANGLES, 0, 3);
    gl.glUseProgram(0);
    gl.glBindVertexArray(0);
    gl.glDeleteVertexArrays(1, &vertexArray);
    gl.DeleteShader(vertex);
    gl.DeleteShader(fragment);
    gl.glDeleteProgram(program);
}

// A 4x surface of the device, drawn and resolved through the device, holds what GL itself gives
// for the same triangle in a 4x renderbuffer resolved by a blit: partly covered edge pixels.
TEST_F(GLRenderTargetTest, AFourTimesMultisampledSurfaceResolvesEdgesAsGLsOwnFourTimesTarget)
{
    constexpr int32_t kSize = 16;
    RenderSurface* multisampled = m_Device->CreateRenderColorSurface(0, kSize, kSize, 4, 1, 2, 0, 0);
    m_Surfaces.push_back(multisampled);
    RenderSurface* resolved = Color(kSize, kSize);
    m_Device->SetRenderTargets(Targets(multisampled, nullptr));
    m_Device->Clear(1, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    m_Device->BeforeDrawCall();
    DrawOffGridTriangle(GL(), kSize);
    m_Device->InvalidateState();
    m_Device->ResolveColorSurface(multisampled, resolved);
    const std::vector<uint8_t> device = GLTextureTestSupport::ReadTexels(GL(), GLTexture(resolved), GL_TEXTURE_2D, 0, 0, kSize, kSize);
    m_Device->InvalidateState();

    // The reference: GL's own 4x renderbuffer of the surface's internal format.
    GLint internalFormat = 0;
    GL().glBindRenderbuffer(GL_RENDERBUFFER, AsSurfaceGLES(multisampled)->renderbuffer);
    GL().glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_INTERNAL_FORMAT, &internalFormat);
    GLuint renderbuffer = 0, texture = 0, framebuffers[2] = {};
    GL().glGenRenderbuffers(1, &renderbuffer);
    GL().glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    GL().glRenderbufferStorageMultisample(GL_RENDERBUFFER, 4, GLenum(internalFormat), kSize, kSize);
    GL().glBindRenderbuffer(GL_RENDERBUFFER, 0);
    GL().glGenTextures(1, &texture);
    GL().glBindTexture(GL_TEXTURE_2D, texture);
    GL().glTexStorage2D(GL_TEXTURE_2D, 1, GLenum(internalFormat), kSize, kSize);
    GL().glGenFramebuffers(2, framebuffers);
    GL().glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers[0]);
    GL().glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    GL().glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    GL().glClear(GL_COLOR_BUFFER_BIT);
    DrawOffGridTriangle(GL(), kSize);
    GL().glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers[0]);
    GL().glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers[1]);
    GL().glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    GL().glBlitFramebuffer(0, 0, kSize, kSize, 0, 0, kSize, kSize, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    const std::vector<uint8_t> reference = GLTextureTestSupport::ReadTexels(GL(), texture, GL_TEXTURE_2D, 0, 0, kSize, kSize);
    GL().glBindFramebuffer(GL_FRAMEBUFFER, 0);
    GL().glDeleteFramebuffers(2, framebuffers);
    GL().glDeleteRenderbuffers(1, &renderbuffer);
    GL().glDeleteTextures(1, &texture);
    m_Device->InvalidateState();

    size_t partlyCovered = 0;
    for (size_t i = 0; i < reference.size(); i += 4)
        partlyCovered += reference[i] != 0 && reference[i] != 255 ? 1 : 0;
    ASSERT_GT(partlyCovered, 0u) << "the triangle's edges must cut pixels for the comparison to mean anything";
    EXPECT_EQ(device, reference);
}

TEST_F(GLRenderTargetTest, TheDefaultFormatsAreTheWindowsAndHalfFloatWhereItRenders)
{
    EXPECT_EQ(m_Device->GetDefaultRTFormat(), GetGpuCapabilities().gles.backBufferFormat);
    EXPECT_EQ(m_Device->GetDefaultRTFormat(), 0);
    EXPECT_EQ(m_Device->GetDefaultHDRRTFormat(), 2) << "llvmpipe renders RGBA16F";
    GpuCapabilities& caps = GetGpuCapabilities();
    const uint32_t saved = caps.formatCaps[kFormatR16G16B16A16_SFloat];
    caps.formatCaps[kFormatR16G16B16A16_SFloat] = 0;
    EXPECT_EQ(m_Device->GetDefaultHDRRTFormat(), m_Device->GetDefaultRTFormat());
    caps.formatCaps[kFormatR16G16B16A16_SFloat] = saved;
}

// The same request, clear and read-back on an OpenGL ES 2.0 context, which has one framebuffer
// target and unsized texture formats.
using GLES2RenderTargetTest = GLRenderTargetTestAt<kGLContextLevelES20>;

TEST_F(GLES2RenderTargetTest, ATextureAndDepthTargetClearsAndTheWindowAfterIt)
{
    RenderSurface* color = Color(8, 8);
    RenderSurface* depth = Depth(8, 8);
    m_Device->BeginFrame();
    m_Device->SetRenderTargets(Targets(color, depth));
    m_Device->Clear(7, kClearColor, 1.0f, 0);
    GLint framebuffer = 0;
    GL().glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    EXPECT_NE(framebuffer, 0);
    EXPECT_EQ(GL().glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    std::vector<uint8_t> rgba(4);
    GL().glReadPixels(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    EXPECT_EQ(rgba, (std::vector<uint8_t>{64, 128, 191, 255}));
    m_Device->SetRenderTargets(WindowTargets());
    m_Device->Clear(1, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    GL().glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    EXPECT_EQ(framebuffer, 0);
    GL().glReadPixels(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    EXPECT_EQ(rgba, (std::vector<uint8_t>{255, 0, 0, 255}));
    m_Device->EndFrame();
}
} // namespace

namespace
{
// A VR device that hands out its own eye texture and releases it itself.
struct TestVRDevice
{
    static bool Provide(uint32_t& glName, RenderSurface*, int32_t, TextureGLES*)
    {
        ++s_Provided;
        glName = s_EyeTexture;
        return true;
    }
    static bool Release(int32_t, RenderSurface*)
    {
        ++s_Released;
        return true;
    }
    static inline GLuint s_EyeTexture = 0;
    static inline int32_t s_Provided = 0;
    static inline int32_t s_Released = 0;
};

TEST_F(GLRenderTargetTest, AnEyeTextureComesFromTheVRDeviceWhichAlsoReleasesIt)
{
    using IsTexture = GLboolean(APIENTRYP)(GLuint);
    const auto isTexture = reinterpret_cast<IsTexture>(m_Display.GetGLProcAddress("glIsTexture"));
    GL().glGenTextures(1, &TestVRDevice::s_EyeTexture);
    GL().glBindTexture(GL_TEXTURE_2D, TestVRDevice::s_EyeTexture);
    GL().glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 8, 8);
    GL().glBindTexture(GL_TEXTURE_2D, 0);
    GL().m_TextureNames[GL().m_ActiveTextureUnit] = kGLInvalidName;
    const VREyeTextureServicesGLES vr = {&TestVRDevice::Provide, &TestVRDevice::Release};
    SetVREyeTextureServicesGLES(&vr);
    TestVRDevice::s_Provided = TestVRDevice::s_Released = 0;

    RenderSurface* eye = Color(8, 8, 0, kSurfaceVREyeTexture);
    EXPECT_EQ(TestVRDevice::s_Provided, 1);
    EXPECT_EQ(GLTexture(eye), TestVRDevice::s_EyeTexture) << "the VR device's texture stands for the surface";
    m_Device->SetRenderTargets(Targets(eye, nullptr));
    m_Device->Clear(1, kClearColor, 1.0f, 0);
    EXPECT_EQ(ReadPixel(0, 0), (std::vector<uint8_t>{64, 128, 191, 255}));
    m_Device->SetRenderTargets(WindowTargets());
    const uint32_t id = eye->m_TextureID;
    Destroy(eye);
    EXPECT_EQ(TestVRDevice::s_Released, 1);
    EXPECT_EQ(FindTextureGLES(id), nullptr);
    EXPECT_TRUE(isTexture(TestVRDevice::s_EyeTexture)) << "released by the VR device, not deleted";

    // Without a VR device an eye surface is an ordinary texture.
    SetVREyeTextureServicesGLES(nullptr);
    RenderSurface* plain = Color(8, 8, 0, kSurfaceVREyeTexture);
    const GLuint own = GLTexture(plain);
    EXPECT_NE(own, TestVRDevice::s_EyeTexture);
    Destroy(plain);
    EXPECT_FALSE(isTexture(own));
    GL().glDeleteTextures(1, &TestVRDevice::s_EyeTexture);
}
} // namespace

// A framebuffer is named after its attachments when they agree. The labels go through the
// wrapper's label operations, so a driver with the label extension alone (no KHR debug entry
// points) names its framebuffers too.
TEST_F(GLRenderTargetTest, AFramebufferTakesTheLabelItsAttachmentsAgreeOn)
{
    if (!GetGpuCapabilities().gles.hasDebugLabels || GL().glGetObjectLabelEXT == nullptr || GL().glLabelObjectEXT == nullptr)
        GTEST_SKIP() << "the driver has no GL_EXT_debug_label";
    auto objectLabel = GL().glObjectLabel;
    auto getObjectLabel = GL().glGetObjectLabel;
    GL().glObjectLabel = nullptr;
    GL().glGetObjectLabel = nullptr;
    struct LabelCase
    {
        const char* name;
        const char* colorLabel; // null: no colour surface
        const char* depthLabel; // null: no depth surface
        const char* expected;
    };
    const LabelCase cases[] = {
        {"both agree", "shadow", "shadow", "shadow"},
        {"they differ", "shadow", "depth", ""},
        {"colour alone", "scene", nullptr, "scene"},
        {"depth alone", nullptr, "cascade", "cascade"},
    };
    for (const LabelCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        RenderSurface* color = c.colorLabel != nullptr ? Color(4, 4) : nullptr;
        RenderSurface* depth = c.depthLabel != nullptr ? Depth(4, 4) : nullptr;
        if (color != nullptr)
            m_Device->SetRenderSurfaceName(color, c.colorLabel);
        if (depth != nullptr)
            m_Device->SetRenderSurfaceName(depth, c.depthLabel);
        m_Device->SetRenderTargets(Targets(color, depth));
        m_Device->BeforeDrawCall();
        const GLuint framebuffer = GLuint(GL().NameInThisContext(GL().GetBoundFramebuffer(kGLDrawFramebuffer)));
        ASSERT_NE(framebuffer, 0u);
        char text[64] = {};
        GLsizei length = 0;
        GL().glGetObjectLabelEXT(GL_FRAMEBUFFER, framebuffer, sizeof(text), &length, text);
        EXPECT_EQ(std::string(text, size_t(length)), c.expected);
    }
    GL().glObjectLabel = objectLabel;
    GL().glGetObjectLabel = getObjectLabel;
}
