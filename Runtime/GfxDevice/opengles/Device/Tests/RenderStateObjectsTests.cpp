// Interning, variants and GL translation of the render-state objects; nothing here needs a GL
// context (creating and deriving objects makes no GL call).
#include <gtest/gtest.h>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLTranslationTables.h"
#include "Runtime/GfxDevice/opengles/Buffers/QuadExpansion.h"
#include "Runtime/GfxDevice/opengles/Device/RenderStateObjectsGLES.h"

namespace
{
// Holds a wrapper and the state cache on top of it, without any context fixture. That is enough
// because these tests create and derive objects but do not apply them.
class RenderStateObjects : public ::testing::Test
{
protected:
    // Declared before m_States because members are initialised in declaration order and m_States
    // is constructed with it.
    GLApiWrapper m_GL;
    RenderStateGLES m_States {m_GL};
};

} // namespace

TEST_F(RenderStateObjects, EqualDescriptorsGiveOneObjectAndDifferentOnesTwo)
{
    GfxBlendState a;
    // The fields changed here lie beyond target 0, and the next one is in the last target, so a
    // comparison that stopped at the first target would not pass.
    a.renderTarget[3].sourceBlend = 5;
    GfxBlendState b = a;
    EXPECT_EQ(m_States.CreateBlendState(a), m_States.CreateBlendState(b));
    b.renderTarget[7].blendOperationAlpha = 1;
    EXPECT_NE(m_States.CreateBlendState(a), m_States.CreateBlendState(b));

    GfxDepthState depth;
    EXPECT_EQ(m_States.CreateDepthState(depth), m_States.CreateDepthState(depth));
    GfxStencilState stencil;
    // A back-face field, which checks that interning tells descriptors apart by more than the
    // front face.
    stencil.back.failOperation = 3;
    EXPECT_EQ(m_States.CreateStencilState(stencil), m_States.CreateStencilState(stencil));
    GfxStencilState otherStencil = stencil;
    otherStencil.back.failOperation = 4;
    EXPECT_NE(m_States.CreateStencilState(stencil), m_States.CreateStencilState(otherStencil));
    GfxRasterState raster;
    raster.slopeScaledDepthBias = 1.5f;
    EXPECT_EQ(m_States.CreateRasterState(raster), m_States.CreateRasterState(raster));
}

TEST_F(RenderStateObjects, VariantsReturnTheObjectItselfWhenTheFieldAlreadyHasTheValue)
{
    const DeviceBlendState* writesAll = m_States.GetDefaultBlendState();
    // Mask 15 is what the default object has already, so no new object is made.
    EXPECT_EQ(m_States.BlendWithWriteMask(writesAll, 15), writesAll);
    // Clearing the mask on the default object gives a descriptor equal to that of the null state,
    // and interning therefore returns that very object. The loop checks that every target was
    // cleared, not just the first.
    const DeviceBlendState* writesNone = m_States.BlendWithWriteMask(writesAll, 0);
    EXPECT_EQ(writesNone, m_States.GetNullBlendState());
    for (const GfxBlendTargetState& target : writesNone->sourceState.renderTarget)
        EXPECT_EQ(target.writeMask, 0);

    const DeviceDepthState* disabled = m_States.GetDisabledDepthState();
    EXPECT_EQ(m_States.DepthWithWrite(disabled, false), disabled);
    // Changes the write flag alone; the comparison is carried over from the object it derives
    // from.
    const DeviceDepthState* writing = m_States.DepthWithWrite(disabled, true);
    EXPECT_TRUE(writing->sourceState.depthWrite);
    EXPECT_EQ(writing->sourceState.depthFunction, disabled->sourceState.depthFunction);

    // The low byte holds the write flag and the high byte the function: 0x0401 is write on with
    // function 4.
    const DeviceDepthState* packed = m_States.DepthFromPacked(0x0401);
    EXPECT_TRUE(packed->sourceState.depthWrite);
    EXPECT_EQ(packed->sourceState.depthFunction, 4);

    const DeviceStencilState* stencil = m_States.GetDefaultStencilState();
    // The default write mask is 255, so asking for 255 returns the same object, while 7 needs a
    // variant.
    EXPECT_EQ(m_States.StencilWithWriteMask(stencil, 255), stencil);
    EXPECT_EQ(m_States.StencilWithWriteMask(stencil, 7)->sourceState.writeMask, 7);

    const DeviceRasterState* back = m_States.GetDefaultRasterState();
    // The default raster has cull mode 2, so only the request for mode 1 leads to another object.
    EXPECT_EQ(m_States.RasterWithCullMode(back, 2), back);
    EXPECT_EQ(m_States.RasterWithCullMode(back, 1)->sourceState.cullMode, 1);
}

TEST_F(RenderStateObjects, BiasVariantAddsAndTruncatesTheIntegerBias)
{
    GfxRasterState descriptor;
    descriptor.depthBias = 2;
    descriptor.slopeScaledDepthBias = 0.5f;
    const DeviceRasterState* state = m_States.CreateRasterState(descriptor);
    // The integer bias is 2 + 1.75 = 3.75, cut to 3 rather than rounded to 4. The slope bias is a
    // float and keeps its fraction: 0.5 + 0.25 = 0.75.
    const DeviceRasterState* biased = m_States.RasterWithBias(state, 1.75f, 0.25f);
    EXPECT_EQ(biased->sourceState.depthBias, 3);
    EXPECT_FLOAT_EQ(biased->sourceState.slopeScaledDepthBias, 0.75f);
    // A zero bias changes neither field, so the object itself comes back.
    EXPECT_EQ(m_States.RasterWithBias(state, 0.0f, 0.0f), state);
}

TEST(RenderStateTranslation, PlainWritingIsNotBlendingAndAlphaToMaskAloneIs)
{
    DeviceBlendStateGLES plain {};
    TranslateBlendState(plain, GfxBlendState());
    // Source times one plus destination times zero, added, is the same as writing without
    // blending, so such a state counts as blending off.
    EXPECT_EQ(plain.blendingOn, 0);
    EXPECT_EQ(plain.targets[0].sourceFactor, GL_ONE);
    EXPECT_EQ(plain.targets[0].destinationFactor, GL_ZERO);
    EXPECT_EQ(plain.targets[0].colorEquation, GL_FUNC_ADD);

    GfxBlendState alphaToMask;
    // The factors still describe plain writing here, so it is the flag alone that makes the state
    // count as on.
    alphaToMask.flags = kGfxBlendAlphaToMask;
    DeviceBlendStateGLES withMask {};
    TranslateBlendState(withMask, alphaToMask);
    EXPECT_EQ(withMask.blendingOn, 1);

    GfxBlendState onlyLastTarget;
    // Only target 7 differs from plain writing, so the decision has to look at all the targets up
    // to the last.
    onlyLastTarget.renderTarget[7].destinationBlend = 10;
    DeviceBlendStateGLES last {};
    TranslateBlendState(last, onlyLastTarget);
    EXPECT_EQ(last.blendingOn, 1);
    EXPECT_EQ(last.targets[7].destinationFactor, GL_ONE_MINUS_SRC_ALPHA);
}

TEST(RenderStateTranslation, MinMaxAndAdvancedOperationsSetTheirFlags)
{
    struct Case
    {
        uint8_t colorOperation;
        uint8_t alphaOperation;
        uint16_t flags;
    };
    // The rows sit on the edges of the ranges: 3 and 4 are minimum and maximum, 21 and 35 are
    // advanced, while 5 and 20 are neither. Colour and alpha both contribute, so 35 with 3 gives
    // the two flags together.
    const Case cases[] = {
        {0, 0, 0},
        {3, 0, kBlendFlagMinMax},
        {0, 4, kBlendFlagMinMax},
        {21, 0, kBlendFlagAdvanced},
        {0, 35, kBlendFlagAdvanced},
        {36 - 1, 3, kBlendFlagAdvanced | kBlendFlagMinMax},
        {20, 5, 0},
    };
    for (const Case& c : cases)
    {
        GfxBlendState descriptor;
        descriptor.renderTarget[0].blendOperation = c.colorOperation;
        descriptor.renderTarget[0].blendOperationAlpha = c.alphaOperation;
        DeviceBlendStateGLES state {};
        TranslateBlendState(state, descriptor);
        EXPECT_EQ(state.targets[0].flags, c.flags) << int(c.colorOperation) << " " << int(c.alphaOperation);
    }
}

TEST(RenderStateTranslation, StencilFacesTranslateFunctionsAndOperations)
{
    GfxStencilState descriptor;
    // The values stand in the order comparison, pass, fail, depth fail. The front face {2, 2, 6,
    // 7} thus becomes less, replace, increment with wrap and decrement with wrap.
    descriptor.front = {2, 2, 6, 7};
    descriptor.back = {0, 1, 3, 5};
    DeviceStencilStateGLES state {};
    TranslateStencilState(state, descriptor);
    EXPECT_EQ(state.gl.frontCompare, GL_LESS);
    EXPECT_EQ(state.gl.frontPass, GL_REPLACE);
    EXPECT_EQ(state.gl.frontFail, GL_INCR_WRAP);
    EXPECT_EQ(state.gl.frontDepthFail, GL_DECR_WRAP);
    EXPECT_EQ(state.gl.backCompare, GL_ALWAYS);
    EXPECT_EQ(state.gl.backPass, GL_ZERO);
    EXPECT_EQ(state.gl.backFail, GL_INCR);
    EXPECT_EQ(state.gl.backDepthFail, GL_INVERT);
}

TEST(RenderStateTranslation, ValuesOutsideTheTablesAreRefusedWithAMessage)
{
    // Created before the translations so that it collects the messages they log.
    LogCapture capture;
    GfxBlendState descriptor;
    // A value outside the table falls back to a usable one: 200 becomes GL_ONE, comparison 9
    // becomes GL_ALWAYS and operation -1 becomes GL_KEEP.
    descriptor.renderTarget[0].sourceBlend = 200;
    DeviceBlendStateGLES blend {};
    TranslateBlendState(blend, descriptor);
    EXPECT_EQ(blend.targets[0].sourceFactor, GL_ONE);

    GfxStencilState stencil;
    stencil.front.compareFunction = 9;
    stencil.back.passOperation = -1;
    DeviceStencilStateGLES translated {};
    TranslateStencilState(translated, stencil);
    EXPECT_EQ(translated.gl.frontCompare, GL_ALWAYS);
    EXPECT_EQ(translated.gl.backPass, GL_KEEP);
    // Three values were refused, so at least three messages are expected; further ones do not fail
    // the test.
    EXPECT_GE(capture.Entries().size(), 3u);
}

TEST(QuadExpansion, EachQuadBecomesTwoTrianglesKeepingItsWinding)
{
    const uint16_t quads[] = {0, 1, 2, 3, 10, 11, 12, 13};
    dynamic_array<uint16_t> triangles;
    ASSERT_TRUE(ExpandQuadsToTriangles(quads, 8, triangles));
    // Each quad a, b, c, d turns into a, b, c and a, c, d, so both triangles run in the same
    // direction as the quad.
    const uint16_t expected[] = {0, 1, 2, 0, 2, 3, 10, 11, 12, 10, 12, 13};
    // Asserted, not merely expected, because the loop below reads twelve elements.
    ASSERT_EQ(triangles.size(), 12u);
    for (size_t i = 0; i < 12; ++i)
        EXPECT_EQ(triangles[i], expected[i]) << i;
}

TEST(QuadExpansion, ACountThatIsNotAMultipleOfFourIsRefused)
{
    const uint16_t quads[] = {0, 1, 2, 3, 4, 5};
    dynamic_array<uint16_t> triangles;
    // Put in beforehand to show that a refusal empties the output. Six indices make one quad with
    // two left over, and not even the complete quad is kept.
    triangles.push_back(99);
    EXPECT_FALSE(ExpandQuadsToTriangles(quads, 6, triangles));
    EXPECT_TRUE(triangles.empty());
}
