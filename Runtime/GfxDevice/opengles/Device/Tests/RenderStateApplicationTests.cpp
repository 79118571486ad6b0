// Applying interned render-state objects on a real context: GL ends in the state the object
// describes, with no call for what is already applied.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/opengles/Wrapper/GLTranslationTables.h"
#include "Runtime/GfxDevice/opengles/Device/RenderStateObjectsGLES.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLCallCounter.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLTestFixture.h"

namespace
{
// Pairs a RenderStateGLES with the fixture's own m_Api. Tests set state through m_States and read
// the outcome back through m_Api, so the expectations compare what GL holds with what the object
// describes.
class RenderStateApplicationTest : public GLRegistryContextTest
{
protected:
    void SetUp() override
    {
        GLRegistryContextTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so it has to be
        // checked here. Without the check the reset below would run on a context that was not set
        // up.
        if (HasFatalFailure())
            return;
        // Gives every test the same starting point. The front-face test relies on it: it reads
        // GL_CW before setting anything, while GL itself starts with GL_CCW.
        m_States.ResetToDefaults();
    }

    // Constructed together with the fixture object, before SetUp runs, which is why the reset is a
    // separate step and not part of the construction.
    RenderStateGLES m_States {m_Api};
};

// Sets the colour half of target 0 alone. The alpha factors and the alpha operation keep their
// defaults, so a test that applies this reads GL_FUNC_SUBTRACT for colour but GL_FUNC_ADD for
// alpha, and GL_ONE as the alpha source factor.
GfxBlendState AlphaBlending()
{
    GfxBlendState blend;
    blend.renderTarget[0].sourceBlend = 5;        // source alpha
    blend.renderTarget[0].destinationBlend = 10;  // one minus source alpha
    blend.renderTarget[0].blendOperation = 1;     // subtract
    return blend;
}
} // namespace

TEST_F(RenderStateApplicationTest, ABlendObjectSetsGLAndASecondSetMakesNoCall)
{
    const DeviceBlendState* blend = m_States.CreateBlendState(AlphaBlending());
    m_States.SetBlendState(blend, 1);
    EXPECT_EQ(m_Api.glIsEnabled(GL_BLEND), GL_TRUE);
    EXPECT_EQ(m_Api.GetInteger(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
    EXPECT_EQ(m_Api.GetInteger(GL_BLEND_DST_RGB), GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(m_Api.GetInteger(GL_BLEND_SRC_ALPHA), GL_ONE);
    EXPECT_EQ(m_Api.GetInteger(GL_BLEND_EQUATION_RGB), GL_FUNC_SUBTRACT);
    EXPECT_EQ(m_Api.GetInteger(GL_BLEND_EQUATION_ALPHA), GL_FUNC_ADD);

    // The counters are created after the first set, so the calls that set up blending are not in
    // their totals.
    GLCallCounter<&GLApiWrapper::glEnable> enables(m_Api);
    GLCallCounter<&GLApiWrapper::glDisable> disables(m_Api);
    GLCallCounter<&GLApiWrapper::glBlendFuncSeparate> functions(m_Api);
    GLCallCounter<&GLApiWrapper::glBlendEquationSeparate> equations(m_Api);
    GLCallCounter<&GLApiWrapper::glColorMask> masks(m_Api);
    // An equal descriptor is interned to the object that is already applied, so none of the five
    // kinds of call may be made. Summing the counters lets one expectation cover them all.
    m_States.SetBlendState(m_States.CreateBlendState(AlphaBlending()), 1);
    EXPECT_EQ(enables.Count() + disables.Count() + functions.Count() + equations.Count() + masks.Count(), 0);

    // Back to plain writing: blending off, nothing else needed.
    m_States.SetBlendState(m_States.GetDefaultBlendState(), 1);
    // Counts run on from the creation of the counters. The repeated set added nothing, so this
    // single disable is the one that turns GL_BLEND off; the factors stay as they are because they
    // have no effect while blending is off.
    EXPECT_EQ(disables.Count(), 1);
    EXPECT_EQ(functions.Count(), 0);
    EXPECT_EQ(m_Api.glIsEnabled(GL_BLEND), GL_FALSE);
}

TEST_F(RenderStateApplicationTest, AFirstTargetWritingNothingAppliesTheNullBlendState)
{
    GfxBlendState descriptor = AlphaBlending();
    // A zero mask on target 0 outweighs the rest of the descriptor: it still asks for alpha
    // blending, yet the null state is applied in its place and blending ends up off.
    descriptor.renderTarget[0].writeMask = 0;
    m_States.SetBlendState(m_States.CreateBlendState(descriptor), 1);
    EXPECT_EQ(m_States.GetCurrentBlendState(), m_States.GetNullBlendState());
    // Starts as all ones so that a query that wrote nothing would fail the expectation below.
    GLint mask[4] = {1, 1, 1, 1};
    m_Api.glGetIntegerv(GL_COLOR_WRITEMASK, mask);
    EXPECT_FALSE(mask[0] || mask[1] || mask[2] || mask[3]);
    EXPECT_EQ(m_Api.glIsEnabled(GL_BLEND), GL_FALSE);

    // A placeholder colour surface writes nothing whatever the object says.
    m_States.SetBlendState(m_States.GetDefaultBlendState(), 1, true);
    m_Api.glGetIntegerv(GL_COLOR_WRITEMASK, mask);
    EXPECT_FALSE(mask[0] || mask[1] || mask[2] || mask[3]);
    // The same object as in the previous call, now without the placeholder flag. The colour mask
    // has to come back, so the placeholder call must not leave the default object recorded as
    // applied.
    m_States.SetBlendState(m_States.GetDefaultBlendState(), 1);
    m_Api.glGetIntegerv(GL_COLOR_WRITEMASK, mask);
    EXPECT_TRUE(mask[0] && mask[1] && mask[2] && mask[3]);
}

TEST_F(RenderStateApplicationTest, AlphaToMaskFollowsTheObject)
{
    GfxBlendState descriptor;
    // Everything but this flag is left at its default, so the capability can be turned on by
    // nothing else in the descriptor.
    descriptor.flags = kGfxBlendAlphaToMask;
    m_States.SetBlendState(m_States.CreateBlendState(descriptor), 1);
    EXPECT_EQ(m_Api.glIsEnabled(GL_SAMPLE_ALPHA_TO_COVERAGE), GL_TRUE);
    // The default object lacks the flag, and applying it has to clear the capability and not leave
    // it from the object before.
    m_States.SetBlendState(m_States.GetDefaultBlendState(), 1);
    EXPECT_EQ(m_Api.glIsEnabled(GL_SAMPLE_ALPHA_TO_COVERAGE), GL_FALSE);
}

TEST_F(RenderStateApplicationTest, DepthObjectsSetOnlyWhatDiffersAndPlaceholdersDisableDepth)
{
    GfxDepthState lessWrite;
    lessWrite.depthWrite = true;
    // Function 2 translates to GL_LESS, which is read back below.
    lessWrite.depthFunction = 2;
    const DeviceDepthState* state = m_States.CreateDepthState(lessWrite);
    m_States.SetDepthState(state);
    EXPECT_EQ(m_Api.GetInteger(GL_DEPTH_FUNC), GL_LESS);
    EXPECT_EQ(m_Api.GetInteger(GL_DEPTH_WRITEMASK), GL_TRUE);

    GLCallCounter<&GLApiWrapper::glDepthFunc> functions(m_Api);
    GLCallCounter<&GLApiWrapper::glDepthMask> masks(m_Api);
    // The variant differs from the applied object in its write flag alone, so one glDepthMask call
    // is enough and the comparison is not sent again.
    m_States.SetDepthState(m_States.DepthWithWrite(state, false));
    EXPECT_EQ(functions.Count(), 0);
    EXPECT_EQ(masks.Count(), 1);

    // With the placeholder flag the object passed in is replaced by the disabled depth state. It
    // asks for GL_LESS with writes, but GL ends with GL_ALWAYS and no writes.
    m_States.SetDepthState(state, true);
    EXPECT_EQ(m_States.GetCurrentDepthState(), m_States.GetDisabledDepthState());
    EXPECT_EQ(m_Api.GetInteger(GL_DEPTH_FUNC), GL_ALWAYS);
    EXPECT_EQ(m_Api.GetInteger(GL_DEPTH_WRITEMASK), GL_FALSE);
}

TEST_F(RenderStateApplicationTest, AGlobalDepthBiasAddsToTheObjectsBias)
{
    GfxRasterState descriptor;
    descriptor.depthBias = 2;
    descriptor.slopeScaledDepthBias = 2.0f;
    const DeviceRasterState* biased = m_States.CreateRasterState(descriptor);
    // The global bias is set before the raster object so that it is part of the sum when the
    // object is applied: units 2 + 1 = 3, slope factor 2 + 0 = 2.
    m_States.SetGlobalDepthBias(1.0f, 0.0f);
    m_States.SetRasterState(biased);
    EXPECT_EQ(m_Api.GetInteger(GL_POLYGON_OFFSET_UNITS), 3);
    EXPECT_EQ(m_Api.GetInteger(GL_POLYGON_OFFSET_FACTOR), 2);
    EXPECT_EQ(m_Api.glIsEnabled(GL_POLYGON_OFFSET_FILL), GL_TRUE);

    // The global bias is kept in m_States and would be added to the default object as well, so it
    // goes back to zero first. With both sums at zero the polygon offset is switched off.
    m_States.SetGlobalDepthBias(0.0f, 0.0f);
    m_States.SetRasterState(m_States.GetDefaultRasterState());
    EXPECT_EQ(m_Api.GetInteger(GL_POLYGON_OFFSET_UNITS), 0);
    EXPECT_EQ(m_Api.glIsEnabled(GL_POLYGON_OFFSET_FILL), GL_FALSE);
}

TEST_F(RenderStateApplicationTest, ReapplyingTheRasterAddsTheGlobalBiasOnlyOnce)
{
    GfxRasterState descriptor;
    descriptor.depthBias = 2;
    descriptor.slopeScaledDepthBias = 2.0f;
    m_States.SetGlobalDepthBias(1.0f, 1.0f);
    m_States.SetRasterState(m_States.CreateRasterState(descriptor));
    // Null applies the current raster again. The sum has to start from the object as it was passed
    // in: adding to the already biased one would give units of 4 and then 5 instead of 3.
    m_States.SetRasterState(nullptr);
    m_States.SetRasterState(nullptr);
    EXPECT_EQ(m_Api.GetInteger(GL_POLYGON_OFFSET_UNITS), 3);
    // Forcing a cull mode and lifting it again also re-apply the raster, a second path on which
    // the global bias could be added twice. Units stay at 2 + 1 and the factor at 2 + 1.
    EXPECT_TRUE(m_States.SetForceCullMode(1));
    EXPECT_TRUE(m_States.SetForceCullMode(-1));
    EXPECT_EQ(m_Api.GetInteger(GL_POLYGON_OFFSET_UNITS), 3);
    EXPECT_EQ(m_Api.GetInteger(GL_POLYGON_OFFSET_FACTOR), 3);
    // The current raster is the variant with the global bias included, not the object that was
    // passed to SetRasterState, whose depth bias is 2.
    EXPECT_EQ(m_States.GetCurrentRasterState()->sourceState.depthBias, 3);
    m_States.SetGlobalDepthBias(0.0f, 0.0f);
    m_States.SetRasterState(m_States.GetDefaultRasterState());
}

TEST_F(RenderStateApplicationTest, ForcingACullModeReappliesTheCurrentRasterAtOnce)
{
    m_States.SetRasterState(m_States.GetDefaultRasterState());
    // The default raster culls back faces. Forcing mode 1 changes GL to GL_FRONT without another
    // SetRasterState call, and the current object becomes the variant with that cull mode.
    EXPECT_TRUE(m_States.SetForceCullMode(1));
    EXPECT_EQ(m_Api.GetInteger(GL_CULL_FACE_MODE), GL_FRONT);
    EXPECT_EQ(m_States.GetCurrentRasterState()->sourceState.cullMode, 1);
    // The result tells whether the forced mode changed, so the same value a second time gives
    // false.
    EXPECT_FALSE(m_States.SetForceCullMode(1));

    // Minus one lifts the forced mode, so that the cull mode of the next object counts again.
    EXPECT_TRUE(m_States.SetForceCullMode(-1));
    GfxRasterState none;
    // Cull mode 0 disables GL_CULL_FACE altogether, so going back to the default object has to
    // enable the capability as well as have GL_BACK as the mode.
    none.cullMode = 0;
    m_States.SetRasterState(m_States.CreateRasterState(none));
    EXPECT_EQ(m_Api.glIsEnabled(GL_CULL_FACE), GL_FALSE);
    m_States.SetRasterState(m_States.GetDefaultRasterState());
    EXPECT_EQ(m_Api.GetInteger(GL_CULL_FACE_MODE), GL_BACK);
    EXPECT_EQ(m_Api.glIsEnabled(GL_CULL_FACE), GL_TRUE);
}

TEST_F(RenderStateApplicationTest, DepthClipOffClampsDepth)
{
    GfxRasterState descriptor;
    // Depth clipping has its inverse in GL: turning clipping off means turning GL_DEPTH_CLAMP on,
    // so geometry beyond the near and far planes is kept with its depth clamped.
    descriptor.depthClip = false;
    m_States.SetRasterState(m_States.CreateRasterState(descriptor));
    EXPECT_EQ(m_Api.glIsEnabled(GL_DEPTH_CLAMP), GL_TRUE);
    m_States.SetRasterState(m_States.GetDefaultRasterState());
    EXPECT_EQ(m_Api.glIsEnabled(GL_DEPTH_CLAMP), GL_FALSE);
}

TEST_F(RenderStateApplicationTest, TheFrontFaceFollowsTheBackfaceFlagAndTheNegativeScale)
{
    // The two flags each flip the winding: neither set gives GL_CW, one of them GL_CCW, and both
    // together GL_CW again. The steps below go through all four combinations.
    EXPECT_EQ(m_Api.GetInteger(GL_FRONT_FACE), GL_CW);
    m_States.SetOddNegativeScale(true);
    EXPECT_EQ(m_Api.GetInteger(GL_FRONT_FACE), GL_CCW);
    EXPECT_TRUE(m_States.SetUserBackfaceMode(true));
    EXPECT_EQ(m_Api.GetInteger(GL_FRONT_FACE), GL_CW);
    // The mode is already on, so the call reports no change.
    EXPECT_FALSE(m_States.SetUserBackfaceMode(true));
    m_States.SetOddNegativeScale(false);
    EXPECT_EQ(m_Api.GetInteger(GL_FRONT_FACE), GL_CCW);
}

TEST_F(RenderStateApplicationTest, StencilObjectsApplyOncePerObjectAndReference)
{
    GfxStencilState descriptor;
    descriptor.stencilEnable = true;
    // The read and write masks share no bits, so exchanging them would show in the values read
    // back below.
    descriptor.readMask = 0x0F;
    descriptor.writeMask = 0xF0;
    descriptor.front.compareFunction = 4;
    descriptor.front.passOperation = 2;
    const DeviceStencilState* state = m_States.CreateStencilState(descriptor);
    GLCallCounter<&GLApiWrapper::glStencilMask> masks(m_Api);
    m_States.SetStencilState(state, 1);
    // The same object with the same reference is taken as applied, which leaves the count of
    // glStencilMask calls at one.
    m_States.SetStencilState(state, 1);
    EXPECT_EQ(masks.Count(), 1);
    EXPECT_EQ(m_Api.GetInteger(GL_STENCIL_FUNC), GL_LEQUAL);
    EXPECT_EQ(m_Api.GetInteger(GL_STENCIL_PASS_DEPTH_PASS), GL_REPLACE);
    EXPECT_EQ(m_Api.GetInteger(GL_STENCIL_VALUE_MASK), 0x0F);
    EXPECT_EQ(m_Api.GetInteger(GL_STENCIL_WRITEMASK), 0xF0);
    // The descriptor sets front-face fields alone. The back face keeps its default comparison, so
    // the front's GL_LEQUAL must not reach it.
    EXPECT_EQ(m_Api.GetInteger(GL_STENCIL_BACK_FUNC), GL_ALWAYS);
    m_States.SetStencilState(m_States.GetDefaultStencilState(), 0);
    EXPECT_EQ(m_Api.glIsEnabled(GL_STENCIL_TEST), GL_FALSE);
}

// A reference alone re-issues each face's own comparison with the object's read mask, and the
// object with its first reference set again afterwards is not taken for the applied state.
TEST_F(RenderStateApplicationTest, AReferenceAloneKeepsEachFacesComparisonAndTheObjectReappliesAfterIt)
{
    GfxStencilState descriptor;
    descriptor.stencilEnable = true;
    descriptor.readMask = 0x3C;
    descriptor.writeMask = 0xC3;
    // Each face gets a different comparison, so that re-issuing one face's function for both would
    // be noticed.
    descriptor.front.compareFunction = 4; // less or equal
    descriptor.back.compareFunction = 5;  // greater
    descriptor.back.passOperation = 2;
    const DeviceStencilState* state = m_States.CreateStencilState(descriptor);
    m_States.SetStencilState(state, 1);

    GLCallCounter<&GLApiWrapper::glStencilFuncSeparate> functions(m_Api);
    GLCallCounter<&GLApiWrapper::glStencilOpSeparate> operations(m_Api);
    // GL takes comparison, reference and read mask in one call, so a new reference means sending
    // all three again: one call for each face, and none for the operations.
    m_States.SetStencilRef(2);
    EXPECT_EQ(functions.Count(), 2);
    EXPECT_EQ(operations.Count(), 0);
    // (The context has no stencil bits, so GL reads every reference back as 0: the calls tell.)
    EXPECT_EQ(m_Api.GetInteger(GL_STENCIL_FUNC), GL_LEQUAL);
    EXPECT_EQ(m_Api.GetInteger(GL_STENCIL_BACK_FUNC), GL_GREATER);
    EXPECT_EQ(m_Api.GetInteger(GL_STENCIL_VALUE_MASK), 0x3C);
    EXPECT_EQ(m_Api.GetInteger(GL_STENCIL_BACK_VALUE_MASK), 0x3C);
    EXPECT_EQ(m_Api.GetInteger(GL_STENCIL_BACK_PASS_DEPTH_PASS), GL_REPLACE);

    // The object is still the current one but the applied reference is 2, so it is set in full
    // again: two more function calls make 4, and the operations are sent once for each face.
    m_States.SetStencilState(state, 1);
    EXPECT_EQ(functions.Count(), 4) << "the first reference again is a change";
    EXPECT_EQ(operations.Count(), 2);
    m_States.SetStencilRef(1);
    EXPECT_EQ(functions.Count(), 4) << "the reference the object was set with is the applied one";

    // The reference alone moves to 3, and the default object then arrives with that same 3. An
    // equal reference must not hide that the object itself is different.
    m_States.SetStencilRef(3);
    m_States.SetStencilState(m_States.GetDefaultStencilState(), 3);
    EXPECT_EQ(m_Api.glIsEnabled(GL_STENCIL_TEST), GL_FALSE);
    EXPECT_EQ(m_Api.GetInteger(GL_STENCIL_BACK_FUNC), GL_ALWAYS);
}

TEST_F(RenderStateApplicationTest, SeparateBlendingSetsEachTargetBelowTheCount)
{
    GfxBlendState descriptor;
    descriptor.flags = kGfxBlendSeparateTargets;
    descriptor.renderTarget[0].sourceBlend = 5;
    descriptor.renderTarget[1].sourceBlend = 7;
    descriptor.renderTarget[1].writeMask = 8 | 1; // red and alpha
    // Target 2 asks for a factor other than the default, but the count below is 2, so only targets
    // 0 and 1 are set and this value must not reach GL.
    descriptor.renderTarget[2].sourceBlend = 2;
    m_States.SetBlendState(m_States.CreateBlendState(descriptor), 2);
    GLint value = 0;
    m_Api.glGetIntegeri_v(GL_BLEND_SRC_RGB, 0, &value);
    EXPECT_EQ(value, GL_SRC_ALPHA);
    m_Api.glGetIntegeri_v(GL_BLEND_SRC_RGB, 1, &value);
    EXPECT_EQ(value, GL_DST_ALPHA);
    m_Api.glGetIntegeri_v(GL_BLEND_SRC_RGB, 2, &value);
    EXPECT_EQ(value, GL_ONE) << "targets from the count on are left alone";
    GLint mask[4] = {};
    // Mask 9 is 8 for red plus 1 for alpha, so the four values read back for target 1 are on, off,
    // off, on.
    m_Api.glGetIntegeri_v(GL_COLOR_WRITEMASK, 1, mask);
    EXPECT_TRUE(mask[0] && !mask[1] && !mask[2] && mask[3]);
    m_States.SetBlendState(m_States.GetDefaultBlendState(), 2);
    EXPECT_EQ(m_Api.glIsEnabled(GL_BLEND), GL_FALSE);
}

TEST_F(RenderStateApplicationTest, TheEquationIsSetAgainAfterABlendingOffState)
{
    // Blending off does not send its equations, so the next blend cannot compare with them.
    GfxBlendState maximum;
    // Operation 4 is GL_MAX and operation 0, used by the second descriptor, is GL_FUNC_ADD.
    maximum.renderTarget[0].blendOperation = 4;
    GfxBlendState added = AlphaBlending();
    added.renderTarget[0].blendOperation = 0;
    m_States.SetBlendState(m_States.CreateBlendState(maximum), 1);
    EXPECT_EQ(m_Api.GetInteger(GL_BLEND_EQUATION_RGB), GL_MAX);
    // GL still holds GL_MAX after this, although the default object describes GL_FUNC_ADD.
    // Comparing the next blend with the default object would find the equations equal and leave
    // GL_MAX in place.
    m_States.SetBlendState(m_States.GetDefaultBlendState(), 1);
    m_States.SetBlendState(m_States.CreateBlendState(added), 1);
    EXPECT_EQ(m_Api.GetInteger(GL_BLEND_EQUATION_RGB), GL_FUNC_ADD);
    EXPECT_EQ(m_Api.GetInteger(GL_BLEND_EQUATION_ALPHA), GL_FUNC_ADD);
    EXPECT_EQ(m_Api.GetInteger(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
    m_States.SetBlendState(m_States.GetDefaultBlendState(), 1);
}

TEST_F(RenderStateApplicationTest, EquationsTheContextLacksAreNotSet)
{
    GfxBlendState multiply;
    // Operation 21 is the advanced equation GL_MULTIPLY_KHR. It has to be set for colour and alpha
    // alike, as GL does not accept advanced equations through glBlendEquationSeparate.
    multiply.renderTarget[0].blendOperation = 21;
    multiply.renderTarget[0].blendOperationAlpha = 21;
    GfxBlendState maximum;
    maximum.renderTarget[0].blendOperation = 4;
    // Two counters, because advanced equations go through glBlendEquation and minimum and maximum
    // through glBlendEquationSeparate.
    GLCallCounter<&GLApiWrapper::glBlendEquation> single(m_Api);
    GLCallCounter<&GLApiWrapper::glBlendEquationSeparate> separate(m_Api);

    // With both capabilities off, neither object may send its equation, so both counters stay at
    // zero.
    GetGpuCapabilities().hasAdvancedBlend = false;
    GetGpuCapabilities().hasBlendMinMax = false;
    m_States.SetBlendState(m_States.CreateBlendState(multiply), 1);
    m_States.SetBlendState(m_States.CreateBlendState(maximum), 1);
    EXPECT_EQ(single.Count() + separate.Count(), 0);

    GetGpuCapabilities().hasAdvancedBlend = true;
    GetGpuCapabilities().hasBlendMinMax = true;
    // Interning returns the object created while the capability was off, and now its equation is
    // sent. The capability therefore counts when the object is set, not when it is created.
    m_States.SetBlendState(m_States.CreateBlendState(multiply), 1);
    EXPECT_EQ(single.Count(), 1);
    EXPECT_EQ(m_Api.GetInteger(GL_BLEND_EQUATION_RGB), GL_MULTIPLY_KHR);
    m_States.SetBlendState(m_States.CreateBlendState(maximum), 1);
    EXPECT_EQ(separate.Count(), 1);
    EXPECT_EQ(m_Api.GetInteger(GL_BLEND_EQUATION_RGB), GL_MAX);
    m_States.SetBlendState(m_States.GetDefaultBlendState(), 1);
}

TEST_F(RenderStateApplicationTest, SRGBWritesSwitchOnlyWithLinearRendering)
{
    // Without linear rendering the request is dropped entirely: GL stays unchanged and
    // GetSRGBWrite does not report the requested value.
    GetGpuCapabilities().supportsLinearRendering = false;
    m_States.SetSRGBWrite(true);
    EXPECT_EQ(m_Api.glIsEnabled(GL_FRAMEBUFFER_SRGB), GL_FALSE);
    EXPECT_FALSE(m_States.GetSRGBWrite());

    GetGpuCapabilities().supportsLinearRendering = true;
    // Without write control the GL_FRAMEBUFFER_SRGB switch is not available, so the test stops
    // here instead of running into expectations that cannot hold.
    ASSERT_TRUE(GetGpuCapabilities().gles.hasSRGBWriteControl);
    m_States.SetSRGBWrite(true);
    EXPECT_EQ(m_Api.glIsEnabled(GL_FRAMEBUFFER_SRGB), GL_TRUE);
    EXPECT_TRUE(m_States.GetSRGBWrite());
    GLCallCounter<&GLApiWrapper::glEnable> enables(m_Api);
    // Writing is already on, so the repeated request makes no glEnable call.
    m_States.SetSRGBWrite(true);
    EXPECT_EQ(enables.Count(), 0);
    m_States.SetSRGBWrite(false);
    EXPECT_EQ(m_Api.glIsEnabled(GL_FRAMEBUFFER_SRGB), GL_FALSE);
}
