// The wrapper's render-state cache and state reset on a real context: after the reset GL and the
// cache agree on every check, and a repeated setter reaches the driver no more.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/opengles/Context/ContextStateMapGLES.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLStateCacheChecks.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLTranslationTables.h"
#include "Runtime/GfxDevice/opengles/Device/RenderStateObjectsGLES.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLCallCounter.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLTestFixture.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLTestPrograms.h"

namespace
{
// The context made current through the registry, which runs the state reset.
class GLStateCacheTest : public GLRegistryContextTest
{
protected:
    // Every capability bit the cache records against glIsEnabled.
    void ExpectEnabledCapsMatchGL()
    {
        // Capabilities are numbered from 0 and translated to GL enums one by one. Some, such as
        // seamless cube maps, are unknown to OpenGL ES, where glIsEnabled would raise an error;
        // the ES tests below use CheckEnabledCaps instead.
        for (int32_t cap = 0; cap < kGLCapabilityCount; ++cap)
        {
            // The fixture's own debug output is on behind the cache; the rest only count where
            // the cache has recorded them.
            if (cap == kGLDebugOutput || cap == kGLDebugOutputSynchronous)
                continue;
            const bool recorded = m_Api.IsEnabled(static_cast<GLCapability>(cap));
            const bool actual = m_Api.glIsEnabled(TranslateGLCapability(cap)) == GL_TRUE;
            EXPECT_EQ(recorded, actual) << "capability " << cap;
        }
    }

};

int32_t GetGLInteger(GLApiWrapper& api, GLenum name)
{
    // GL writes nothing when it rejects a name, so a failed query reads as -1 and cannot pass for
    // a 0 such as GL_FALSE.
    GLint value = -1;
    api.glGetIntegerv(name, &value);
    return value;
}
} // namespace

TEST_F(GLStateCacheTest, AfterTheResetEveryCacheCheckPassesAgainstGL)
{
    EXPECT_TRUE(m_Api.m_CacheValid);
    // These checks only show that GL and the cache agree. That the agreed state is the intended
    // one is pinned by the constants further down.
    GLStateCacheChecks checks(m_Api);
    EXPECT_TRUE(checks.CheckFramebufferCache());
    EXPECT_TRUE(checks.CheckProgramCache());
    EXPECT_TRUE(checks.CheckSamplerCache());
    EXPECT_TRUE(checks.CheckBufferCache());
    EXPECT_TRUE(checks.CheckCullCache());
    EXPECT_TRUE(checks.CheckActiveTextureCache());
    EXPECT_TRUE(checks.CheckEnabledCaps());
    ExpectEnabledCapsMatchGL();

    // The reset's defaults, read back from GL itself.
    EXPECT_EQ(m_Api.m_ActiveTextureUnit, 0u);
    EXPECT_EQ(GetGLInteger(m_Api, GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    for (uint32_t unit = 0; unit < kGLTextureUnitCount; ++unit)
    {
        EXPECT_EQ(m_Api.m_TextureNames[unit], 0u);
        EXPECT_EQ(m_Api.m_TextureTargets[unit], static_cast<uint32_t>(GL_TEXTURE_2D));
    }
    // The depth test is on, yet GL_ALWAYS lets everything pass and the mask stops writes. GL
    // writes depth only while the test is enabled, so turning writes on later takes no more than
    // the mask.
    EXPECT_EQ(m_Api.glIsEnabled(GL_DEPTH_TEST), GL_TRUE);
    EXPECT_EQ(GetGLInteger(m_Api, GL_DEPTH_FUNC), GL_ALWAYS);
    EXPECT_EQ(GetGLInteger(m_Api, GL_DEPTH_WRITEMASK), GL_FALSE);
    // GL itself starts with counter-clockwise front faces and with pack and unpack alignments of
    // 4, so these values can only be there because the reset wrote them.
    EXPECT_EQ(GetGLInteger(m_Api, GL_FRONT_FACE), GL_CW);
    EXPECT_EQ(GetGLInteger(m_Api, GL_CULL_FACE_MODE), GL_BACK);
    EXPECT_EQ(GetGLInteger(m_Api, GL_STENCIL_WRITEMASK), 255);
    EXPECT_EQ(GetGLInteger(m_Api, GL_PACK_ALIGNMENT), 1);
    EXPECT_EQ(GetGLInteger(m_Api, GL_UNPACK_ALIGNMENT), 1);
    EXPECT_EQ(m_Api.glIsEnabled(GL_BLEND), GL_FALSE);
    EXPECT_EQ(m_Api.glIsEnabled(GL_SCISSOR_TEST), GL_FALSE);
    EXPECT_EQ(m_Api.glIsEnabled(GL_DITHER), GL_TRUE);
    EXPECT_EQ(m_Api.glIsEnabled(GL_TEXTURE_CUBE_MAP_SEAMLESS), GL_TRUE);
    if (GetGpuCapabilities().gles.hasVertexArrayObjects)
    {
        EXPECT_EQ(static_cast<uint32_t>(GetGLInteger(m_Api, GL_VERTEX_ARRAY_BINDING)), m_Api.m_DefaultVertexArray.name);
    }
}

TEST_F(GLStateCacheTest, ChecksNoticeWhenGLChangedBehindTheCache)
{
    GLStateCacheChecks checks(m_Api);
    // The raw entry point changes GL and leaves the cache as it was. Each change is undone before
    // the next, so a failing check points at one difference.
    m_Api.glActiveTexture(GL_TEXTURE3);
    EXPECT_FALSE(checks.CheckActiveTextureCache());
    m_Api.glActiveTexture(GL_TEXTURE0);

    // The cull check has two halves, the enable bit and the face. The first half is broken here,
    // then repaired so that the wrong face alone must be noticed.
    m_Api.glDisable(GL_CULL_FACE);
    EXPECT_FALSE(checks.CheckCullCache());
    m_Api.glEnable(GL_CULL_FACE);
    m_Api.glCullFace(GL_FRONT);
    EXPECT_FALSE(checks.CheckCullCache());
    m_Api.glCullFace(GL_BACK);
    EXPECT_TRUE(checks.CheckCullCache());
}

TEST_F(GLStateCacheTest, TheFirstBufferBindAfterTheResetReachesGL)
{
    GLuint buffer = 0;
    m_Api.glGenBuffers(1, &buffer);
    GLCallCounter<&GLApiWrapper::glBindBuffer> binds(m_Api);
    // An unknown binding equals no buffer name, not even 0, so the first bind goes through. It
    // makes the binding known, and the second is skipped.
    m_Api.BindBuffer(kGLArrayBuffer, 0);
    EXPECT_EQ(binds.Count(), 1) << "the reset records buffer bindings as unknown";
    m_Api.BindBuffer(kGLArrayBuffer, 0);
    EXPECT_EQ(binds.Count(), 1);
    m_Api.UnbindBuffer(kGLArrayBuffer);
    m_Api.glDeleteBuffers(1, &buffer);
}

TEST_F(GLStateCacheTest, ARepeatedSetterMakesNoGLCall)
{
    GLCallCounter<&GLApiWrapper::glEnable> enables(m_Api);
    GLCallCounter<&GLApiWrapper::glDisable> disables(m_Api);
    GLCallCounter<&GLApiWrapper::glCullFace> culls(m_Api);
    GLCallCounter<&GLApiWrapper::glActiveTexture> units(m_Api);
    GLCallCounter<&GLApiWrapper::glBindTexture> textures(m_Api);
    GLCallCounter<&GLApiWrapper::glPolygonMode> polygonModes(m_Api);

    // Blending is off after the reset, so the first Enable is a real change and its repeat is not;
    // the same goes for the Disable pair.
    m_Api.Enable(kGLBlend);
    m_Api.Enable(kGLBlend);
    m_Api.Disable(kGLBlend);
    m_Api.Disable(kGLBlend);
    EXPECT_EQ(enables.Count(), 1);
    EXPECT_EQ(disables.Count(), 1);

    // Culling is recorded on by the reset: front culling is one glCullFace and nothing else.
    enables.Reset();
    m_Api.SetCullMode(1);
    m_Api.SetCullMode(1);
    EXPECT_EQ(culls.Count(), 1);
    EXPECT_EQ(enables.Count(), 0);

    m_Api.SetActiveTextureUnit(2);
    m_Api.SetActiveTextureUnit(2);
    EXPECT_EQ(units.Count(), 1);
    GLuint texture = 0;
    m_Api.glGenTextures(1, &texture);
    // Only the name is compared with the one recorded for the active unit. The second call
    // therefore stops in the cache; in GL, binding a 2D texture to the 3D target would be an
    // error.
    m_Api.BindTexture(texture, GL_TEXTURE_2D);
    m_Api.BindTexture(texture, GL_TEXTURE_3D); // the target is not compared
    EXPECT_EQ(textures.Count(), 1);
    // Unbound through the wrapper before the raw delete. GL drops a deleted texture from its unit
    // without telling the cache, and a new texture that was given the same name would then seem to
    // be bound already.
    m_Api.BindTextureAtUnit(2, 0, GL_TEXTURE_2D);
    m_Api.SetActiveTextureUnit(0);
    m_Api.glDeleteTextures(1, &texture);

    // The reset records wireframe as off, so switching it off costs nothing, and of the two calls
    // that switch it on only the first reaches GL.
    m_Api.SetWireframe(false);
    EXPECT_EQ(polygonModes.Count(), 0);
    m_Api.SetWireframe(true);
    m_Api.SetWireframe(true);
    EXPECT_EQ(polygonModes.Count(), 1);
    m_Api.SetWireframe(false);

    // Skipping calls is only right while the record is true, so the cache is compared with GL once
    // more after all the skipped setters.
    GLStateCacheChecks checks(m_Api);
    m_Api.SetCullMode(2);
    EXPECT_TRUE(checks.CheckCullCache());
    EXPECT_TRUE(checks.CheckActiveTextureCache());
    ExpectEnabledCapsMatchGL();
}

TEST_F(GLStateCacheTest, ClipDistancesSwitchOnlyTheBitsThatChange)
{
    GLCallCounter<&GLApiWrapper::glEnable> enables(m_Api);
    GLCallCounter<&GLApiWrapper::glDisable> disables(m_Api);
    m_Api.SetClipDistances(0b101);
    EXPECT_EQ(enables.Count(), 2);
    enables.Reset();
    // From 0b101 to 0b011 bit 0 stays on, bit 1 goes on and bit 2 goes off: one glEnable and one
    // glDisable, with no call for the bit that keeps its value.
    m_Api.SetClipDistances(0b011);
    EXPECT_EQ(enables.Count(), 1);
    EXPECT_EQ(disables.Count(), 1);
    EXPECT_EQ(m_Api.glIsEnabled(GL_CLIP_DISTANCE0 + 1), GL_TRUE);
    EXPECT_EQ(m_Api.glIsEnabled(GL_CLIP_DISTANCE0 + 2), GL_FALSE);
    // The reset has to clear the recorded mask and the GL switches together. Were only the mask
    // cleared, a later SetClipDistances(0) would see no change and leave the planes on.
    m_Api.ResetState();
    EXPECT_EQ(m_Api.m_ClipDistances, 0u);
    EXPECT_EQ(m_Api.glIsEnabled(GL_CLIP_DISTANCE0), GL_FALSE);
    EXPECT_EQ(m_Api.glIsEnabled(GL_CLIP_DISTANCE0 + 1), GL_FALSE);
}

TEST_F(GLStateCacheTest, TheSameStencilObjectAndReferenceApplyOnceEvenWithoutACache)
{
    RenderStateGLES states(m_Api);
    GfxStencilState descriptor;
    descriptor.stencilEnable = true;
    descriptor.front.compareFunction = 3;
    const auto* stencil = static_cast<const DeviceStencilStateGLES*>(states.CreateStencilState(descriptor));
    m_Api.m_CacheValid = false;
    GLCallCounter<&GLApiWrapper::glStencilFuncSeparate> functions(m_Api);
    GLCallCounter<&GLApiWrapper::glStencilMask> masks(m_Api);
    m_Api.SetStencilState(stencil, 4);
    m_Api.SetStencilState(stencil, 4);
    // Applying the state sets the function once for each face, so two calls stand for one
    // application and the repeat added none. The new reference 5 applies it again, which makes
    // four.
    EXPECT_EQ(functions.Count(), 2);
    EXPECT_EQ(masks.Count(), 1);
    m_Api.SetStencilState(stencil, 5);
    EXPECT_EQ(functions.Count(), 4);
    // Compare function 3 of the descriptor arrives in GL as GL_EQUAL.
    EXPECT_EQ(GetGLInteger(m_Api, GL_STENCIL_FUNC), GL_EQUAL);
    EXPECT_EQ(GetGLInteger(m_Api, GL_STENCIL_VALUE_MASK), 255);
    EXPECT_EQ(m_Api.glIsEnabled(GL_STENCIL_TEST), GL_TRUE);
    m_Api.ResetState();
}

TEST_F(GLStateCacheTest, AProgramInUseKeepsItsTessellationFlagWhileTheCacheHolds)
{
    uint32_t program = MakeTestProgram(m_Api);
    ASSERT_NE(program, 0u);
    // The second call names the program already in use and is skipped as a whole, its flag
    // included, so the recorded flag stays 0. The flag passed with the first use is the one that
    // counts until another program is used.
    m_Api.UseProgram(program, false);
    m_Api.UseProgram(program, true);
    EXPECT_EQ(m_Api.m_ProgramHasTessellation, 0u);
    GLStateCacheChecks checks(m_Api);
    EXPECT_TRUE(checks.CheckProgramCache());
    EXPECT_TRUE(checks.IsProgramAlive(program));
    // Deleting the program in use only flags it; the check sees the flag.
    m_Api.glDeleteProgram(program);
    EXPECT_FALSE(checks.IsProgramAlive(program));
    // GL carries out the pending deletion once the program is no longer in use.
    m_Api.UseProgram(0, false);
}

namespace
{
// The same reset on an OpenGL ES context, where polygon mode, seamless cube maps and
// GL_MULTISAMPLE do not exist.
class GLESStateCacheTest : public GLStateCacheTest
{
protected:
    // Only the level differs. The registry context and the reset on making it current come from
    // the base fixture.
    int32_t GetContextLevel() const override { return kGLContextLevelES31AEP; }
};
} // namespace

TEST_F(GLESStateCacheTest, TheResetLeavesNoErrorAndEveryCheckPasses)
{
    EXPECT_TRUE(m_Api.m_CacheValid);
    GLStateCacheChecks checks(m_Api);
    EXPECT_TRUE(checks.CheckFramebufferCache());
    EXPECT_TRUE(checks.CheckProgramCache());
    EXPECT_TRUE(checks.CheckSamplerCache());
    EXPECT_TRUE(checks.CheckBufferCache());
    EXPECT_TRUE(checks.CheckCullCache());
    EXPECT_TRUE(checks.CheckActiveTextureCache());
    EXPECT_TRUE(checks.CheckEnabledCaps());
    // The reset ran before the test body, so an enum that ES does not know would already have left
    // its error in this list.
    EXPECT_TRUE(m_DebugErrors.empty());
}

// "-force-desktop-glcontext" marks an ES context as desktop GL; the reset still enables only
// what the ES context has.
TEST_F(GLESStateCacheTest, AContextMarkedDesktopOnTheCommandLineResetsWithoutAnError)
{
    GetGpuCapabilities().gles.isDesktopGLContext = true;
    // The fixture's own reset ran before the flag was set, so a second one is needed to see its
    // effect.
    m_Api.ResetState();
    EXPECT_TRUE(m_DebugErrors.empty());
    // On a real desktop context the reset turns this capability on. Here it must stay off in the
    // record too, or the cache would claim a state that the context cannot have.
    EXPECT_FALSE(m_Api.IsEnabled(kGLTextureCubeMapSeamless));
    EXPECT_TRUE(GLStateCacheChecks(m_Api).CheckEnabledCaps());
}

TEST_F(GLESStateCacheTest, WireframeDoesNothingAndOneDrawBufferUsesGlDrawBuffers)
{
    GLCallCounter<&GLApiWrapper::glPolygonMode> polygonModes(m_Api);
    GLCallCounter<&GLApiWrapper::glEnable> enables(m_Api);
    m_Api.SetWireframe(true);
    EXPECT_EQ(polygonModes.Count(), 0);
    EXPECT_EQ(enables.Count(), 0);
    // The request is not recorded either, so the cache does not report a wireframe mode that GL
    // never entered.
    EXPECT_FALSE(m_Api.m_Wireframe);

    GLCallCounter<&GLApiWrapper::glDrawBuffers> several(m_Api);
    const uint32_t back = GL_BACK;
    // OpenGL ES has no glDrawBuffer for a single buffer, so even a count of 1 goes through the
    // plural call.
    m_Api.SetDrawBuffers(GLObjectHandle {0, ~0ull}, 1, &back);
    EXPECT_EQ(several.Count(), 1);
}

TEST_F(GLStateCacheTest, ResolversFindTheTargetATextureWasMadeWith)
{
    GLuint cube = 0, flat = 0;
    m_Api.glGenTextures(1, &cube);
    m_Api.glGenTextures(1, &flat);
    // The first bind fixes a texture's target for good, which is what the resolvers have to find
    // out. Both textures are bound on unit 0, and flat, bound last, is the name the cache keeps
    // for it.
    m_Api.BindTexture(cube, GL_TEXTURE_CUBE_MAP);
    m_Api.BindTexture(flat, GL_TEXTURE_2D);
    m_Api.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);

    // The dimension alone decides here: 5 answers the 2D array target although flat is a plain 2D
    // texture.
    EXPECT_EQ(m_Api.ResolveTextureTargetByDimension(5, flat), static_cast<uint32_t>(GL_TEXTURE_2D_ARRAY));
    EXPECT_EQ(m_Api.ResolveTextureTarget(2, flat), static_cast<uint32_t>(GL_TEXTURE_2D));
    EXPECT_EQ(m_Api.ResolveTextureTarget(8, flat), 0u);
    // By query: the answer when it belongs to the dimension, else the dimension's fixed target.
    EXPECT_EQ(m_Api.ResolveTextureTargetByQuery(4, cube), static_cast<uint32_t>(GL_TEXTURE_CUBE_MAP));
    // The query finds a cube map, which does not belong to dimension 3, so the answer is that
    // dimension's own target and not the one the texture really has.
    EXPECT_EQ(m_Api.ResolveTextureTargetByQuery(3, cube), static_cast<uint32_t>(GL_TEXTURE_3D));

    // By binding: a cube map does not bind as a 2D texture (the driver's error is the probe's
    // answer); the unit keeps its texture.
    ExpectGLErrors(1);
    EXPECT_EQ(m_Api.ResolveTextureTargetByBinding(2, cube), 0u);
    EXPECT_EQ(ExpectedGLErrorsSeen(), 1);
    EXPECT_EQ(m_Api.ResolveTextureTargetByBinding(4, cube), static_cast<uint32_t>(GL_TEXTURE_CUBE_MAP));
    // Both probes by binding have put flat back, in the record as well as in GL.
    EXPECT_EQ(m_Api.m_TextureNames[0], flat);
    EXPECT_EQ(m_Api.GetInteger(GL_TEXTURE_BINDING_2D), static_cast<int32_t>(flat));

    // By framebuffer: only 2D and 3D are attached; others answer 0 without a probe framebuffer.
    EXPECT_EQ(m_Api.ResolveTextureTargetByFramebuffer(4, cube), 0u);
    EXPECT_EQ(m_Api.m_ProbeFramebuffer.name, kGLInvalidName);
    // Remembered because the probe below needs a framebuffer of its own, which is first made when
    // a texture is really attached. The caller's read binding must come through unchanged.
    const GLObjectHandle read = m_Api.GetBoundFramebuffer(kGLReadFramebuffer);
    EXPECT_EQ(m_Api.ResolveTextureTargetByFramebuffer(2, flat), static_cast<uint32_t>(GL_TEXTURE_2D));
    EXPECT_NE(m_Api.m_ProbeFramebuffer.name, kGLInvalidName);
    EXPECT_EQ(m_Api.GetBoundFramebuffer(kGLReadFramebuffer), read);
    GLStateCacheChecks checks(m_Api);
    EXPECT_TRUE(checks.CheckFramebufferCache());

    // The wrapper keeps the probe framebuffer after the call that made it, so the test deletes it
    // itself.
    m_Api.DeleteFramebuffer(m_Api.m_ProbeFramebuffer, GLObjectHandle {0, ~0ull});
    m_Api.BindTexture(0, GL_TEXTURE_2D);
    m_Api.glDeleteTextures(1, &cube);
    m_Api.glDeleteTextures(1, &flat);
}

TEST_F(GLStateCacheTest, WithTheBindWorkaroundAnElementBindKeepsTheArrayBuffer)
{
    GLuint buffers[2] = {};
    m_Api.glGenBuffers(2, buffers);
    // The workaround is installed in the glBindBuffer entry point itself, so the driver's function
    // is saved here and put back by hand below.
    auto driverBind = m_Api.glBindBuffer;
    m_Api.InstallBindBufferWorkaround();
    m_Api.glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    m_Api.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    EXPECT_EQ(m_Api.GetInteger(GL_ARRAY_BUFFER_BINDING), static_cast<int32_t>(buffers[0]));
    EXPECT_EQ(m_Api.GetInteger(GL_ELEMENT_ARRAY_BUFFER_BINDING), static_cast<int32_t>(buffers[1]));
    // Installing twice keeps the driver's function, not the workaround, behind it.
    m_Api.InstallBindBufferWorkaround();
    // Had the second install taken the workaround for the driver's function, this call would lead
    // back into itself.
    m_Api.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    m_Api.glBindBuffer = driverBind;
    m_Api.glBindBuffer(GL_ARRAY_BUFFER, 0);
    m_Api.glDeleteBuffers(2, buffers);
    // The binds above went through the raw entry point and the cache saw none of them, so the
    // reset brings both sides together again.
    m_Api.ResetState();
}

TEST_F(GLStateCacheTest, BufferAndSamplerChecksNoticeBindsBehindTheCache)
{
    GLStateCacheChecks checks(m_Api);
    GLuint buffer = 0, sampler = 0;
    m_Api.glGenBuffers(1, &buffer);
    // The reset records the single bindings as unknown; once one is known, a bind behind the
    // cache shows.
    m_Api.glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Written straight into the record to match the raw bind of 0 above. While a binding is
    // unknown there is nothing to compare, and the bind that follows would go unnoticed.
    m_Api.m_BufferBindings[kGLArrayBuffer] = 0;
    EXPECT_TRUE(checks.CheckBufferCache());
    m_Api.glBindBuffer(GL_ARRAY_BUFFER, buffer);
    EXPECT_FALSE(checks.CheckBufferCache());
    m_Api.glBindBuffer(GL_ARRAY_BUFFER, 0);

    m_Api.glGenSamplers(1, &sampler);
    m_Api.glBindSampler(3, sampler);
    // GL reports the sampler binding of the active unit only, so finding the one on unit 3 means
    // switching units. The check must then return to the unit that was active, or it would itself
    // put GL and the cache out of step.
    EXPECT_FALSE(checks.CheckSamplerCache());
    EXPECT_TRUE(checks.CheckActiveTextureCache()) << "the sampler check puts the active unit back";
    m_Api.glBindSampler(3, 0);
    EXPECT_TRUE(checks.CheckSamplerCache());
    m_Api.glDeleteSamplers(1, &sampler);
    m_Api.glDeleteBuffers(1, &buffer);

    // A recorded framebuffer of another context cannot be compared and passes.
    m_Api.m_Framebuffers[0] = GLObjectHandle {77, m_Api.m_Context + 1};
    // Framebuffer names mean nothing outside their context, so 77 is not held against what is
    // bound here.
    EXPECT_TRUE(checks.CheckFramebufferCache());
    m_Api.m_Framebuffers[0] = GLObjectHandle {kGLInvalidName, kNoGLContext};
    m_Api.ResetState();
}

TEST_F(GLStateCacheTest, TheCacheKnowsWhetherItsContextIsCurrent)
{
    EXPECT_TRUE(m_Api.IsCurrentContext());
    const uint64_t context = m_Api.GetContext();
    // The value for no context is refused, and the recorded context stays as it was.
    EXPECT_FALSE(m_Api.SetContext(kNoGLContext));
    EXPECT_EQ(m_Api.GetContext(), context);
    // SetContext changes only the record and makes nothing current. With an id that is not the
    // thread's context, IsCurrentContext turns false although GL still has the same context; the
    // real id is put back below.
    EXPECT_TRUE(m_Api.SetContext(context + 1));
    EXPECT_FALSE(m_Api.IsCurrentContext());
    EXPECT_TRUE(m_Api.SetContext(context));
    EXPECT_TRUE(m_Api.IsCurrentContext());
}

TEST_F(GLStateCacheTest, AResetAfterStateObjectsLeavesGLAndTheCacheAgreeing)
{
    RenderStateGLES states(m_Api);
    states.ResetToDefaults();
    GfxStencilState stencilDescriptor;
    stencilDescriptor.stencilEnable = true;
    stencilDescriptor.front.compareFunction = 6;
    const DeviceStencilState* stencil = states.CreateStencilState(stencilDescriptor);
    GfxRasterState clampDescriptor;
    // Switching depth clipping off is done in GL by enabling GL_DEPTH_CLAMP.
    clampDescriptor.depthClip = false;
    states.SetStencilState(stencil, 1);
    states.SetRasterState(states.CreateRasterState(clampDescriptor));
    m_Api.Enable(kGLScissorTest);
    // Asserted so that finding the clamp off after the reset proves something; it must have been
    // on first.
    ASSERT_EQ(m_Api.glIsEnabled(GL_DEPTH_CLAMP), GL_TRUE);

    m_Api.ResetState();
    states.ResetToDefaults();
    ExpectEnabledCapsMatchGL();
    EXPECT_EQ(m_Api.glIsEnabled(GL_DEPTH_CLAMP), GL_FALSE);
    EXPECT_EQ(GetGLInteger(m_Api, GL_STENCIL_FUNC), GL_ALWAYS);

    // The object applied before the reset reaches GL again.
    states.SetStencilState(stencil, 1);
    // Object and reference are the same as before the reset, a pair that is otherwise skipped.
    // Compare function 6 showing up as GL_NOTEQUAL proves that the reset also forgot which object
    // was applied.
    EXPECT_EQ(GetGLInteger(m_Api, GL_STENCIL_FUNC), GL_NOTEQUAL);
    EXPECT_EQ(m_Api.glIsEnabled(GL_STENCIL_TEST), GL_TRUE);
    m_Api.ResetState();
}
