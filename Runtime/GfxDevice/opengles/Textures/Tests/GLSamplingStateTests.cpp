// Sampling parameters of textures and sampler objects, as GL reports them back.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/Textures/GfxTextureSamplerSettings.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLCallCounter.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLTestFixture.h"

namespace
{
constexpr GLenum kMaxAnisotropy = 0x84FE;
constexpr GLint kMirrorClampToEdge = 0x8743;

// Gives each test a 4 x 4 texture bound to GL_TEXTURE_2D. The binding matters because both the
// setter under test and the readback work on whatever texture the target holds.
class GLSamplingStateTest : public GLRegistryContextTest
{
protected:
    void SetUp() override
    {
        GLRegistryContextTest::SetUp();
        // A fatal failure in the base only leaves the base's SetUp. Without this check the calls
        // below would run on a context that was not made.
        if (HasFatalFailure())
            return;
        m_Texture = m_Api.CreateTexture(GL_TEXTURE_2D, kFormatR8G8B8A8_UNorm, 1, 1, 4, 4, 1);
        m_Api.BindTexture(m_Texture, GL_TEXTURE_2D);
    }
    void TearDown() override
    {
        // Still 0 when SetUp stopped early. The texture goes before the base tears down, while its
        // context is there.
        if (m_Texture != 0)
            m_Api.DeleteTexture(m_Texture);
        GLRegistryContextTest::TearDown();
    }
    GLint Parameter(GLenum parameter)
    {
        // The preset -1 is none of the values the tests expect, so a query that writes nothing
        // fails the comparison.
        GLint value = -1;
        m_Api.glGetTexParameteriv(GL_TEXTURE_2D, parameter, &value);
        return value;
    }
    GLint SamplerParameter(uint32_t sampler, GLenum parameter)
    {
        using GetSamplerParameter = void(APIENTRYP)(GLuint, GLenum, GLint*);
        // Fetched by name from the display services; when the function is missing the answer stays
        // -1 and the comparison fails instead of a null pointer being called.
        const auto get = reinterpret_cast<GetSamplerParameter>(GetGLDisplayServices().GetGLProcAddress("glGetSamplerParameteriv"));
        GLint value = -1;
        if (get != nullptr)
            get(sampler, parameter, &value);
        return value;
    }

    uint32_t m_Texture = 0;
};

// The capability is read on each call, so changing it between two calls with the same settings is
// enough to see both wrap modes.
TEST_F(GLSamplingStateTest, MirrorOnceFallsBackToMirrorWithoutMirrorClampToEdge)
{
    GfxTextureSamplerSettings settings;
    settings.wrapU = kTexWrapMirrorOnce;
    settings.wrapV = kTexWrapClamp;
    GetGpuCapabilities().hasMirrorOnce = true;
    m_Api.SetTextureSamplingState(GL_TEXTURE_2D, settings, 1);
    EXPECT_EQ(kMirrorClampToEdge, Parameter(GL_TEXTURE_WRAP_S));
    EXPECT_EQ(GL_CLAMP_TO_EDGE, Parameter(GL_TEXTURE_WRAP_T));
    GetGpuCapabilities().hasMirrorOnce = false;
    m_Api.SetTextureSamplingState(GL_TEXTURE_2D, settings, 1);
    EXPECT_EQ(GL_MIRRORED_REPEAT, Parameter(GL_TEXTURE_WRAP_S));
}

TEST_F(GLSamplingStateTest, AnisotropyIsCappedAtTheMaximumAndNotSetAtZero)
{
    ASSERT_TRUE(GetGpuCapabilities().hasAnisoFilter);
    GetGpuCapabilities().maxAnisotropy = 8;
    GfxTextureSamplerSettings settings;
    // Asks for 16 where the maximum was set to 8, so 8 is what GL holds.
    settings.anisoLevel = 16;
    m_Api.SetTextureSamplingState(GL_TEXTURE_2D, settings, 1);
    EXPECT_EQ(8, Parameter(kMaxAnisotropy));
    settings.anisoLevel = 0;
    m_Api.SetTextureSamplingState(GL_TEXTURE_2D, settings, 1);
    // The 8 is left from the call before: level 0 sends no anisotropy at all, where sending a
    // value would have replaced it.
    EXPECT_EQ(8, Parameter(kMaxAnisotropy));
}

TEST_F(GLSamplingStateTest, ShadowModesCompareReadRawOrLeaveTheComparison)
{
    GfxTextureSamplerSettings settings;
    settings.shadowSamplingMode = kShadowSamplingCompareDepths;
    m_Api.SetTextureSamplingState(GL_TEXTURE_2D, settings, 1);
    EXPECT_EQ(GL_COMPARE_REF_TO_TEXTURE, Parameter(GL_TEXTURE_COMPARE_MODE));
    EXPECT_EQ(GL_LEQUAL, Parameter(GL_TEXTURE_COMPARE_FUNC));
    // The order of the three modes matters. None comes right after the comparing mode, so finding
    // the comparison still on shows that it was left alone, whereas raw depth then turns it off.
    settings.shadowSamplingMode = kShadowSamplingNone;
    m_Api.SetTextureSamplingState(GL_TEXTURE_2D, settings, 1);
    EXPECT_EQ(GL_COMPARE_REF_TO_TEXTURE, Parameter(GL_TEXTURE_COMPARE_MODE));
    settings.shadowSamplingMode = kShadowSamplingRawDepth;
    m_Api.SetTextureSamplingState(GL_TEXTURE_2D, settings, 1);
    EXPECT_EQ(GL_NONE, Parameter(GL_TEXTURE_COMPARE_MODE));
}

TEST_F(GLSamplingStateTest, OpenGLES20SetsNoLodBiasAndNoComparison)
{
    GpuCapabilities& caps = GetGpuCapabilities();
    caps.gles.contextLevel = kGLContextLevelES20;
    caps.hasMipLevelBias = false;
    GfxTextureSamplerSettings settings;
    settings.mipBias = 2.0f;
    settings.shadowSamplingMode = kShadowSamplingCompareDepths;
    // Float parameters are counted because the bias of 2.0 would leave no trace in the integer
    // readback. The counter has to be in place before the call.
    GLCallCounter<&GLApiWrapper::glTexParameterf> floats(m_Api);
    m_Api.SetTextureSamplingState(GL_TEXTURE_2D, settings, 1);
    EXPECT_EQ(0, floats.Count());
    // The texture is new and GL starts it without a comparison, so this value shows that the
    // requested comparing mode was not applied.
    EXPECT_EQ(GL_NONE, Parameter(GL_TEXTURE_COMPARE_MODE));
}

// Trilinear gets GL_LINEAR and no mipmap filter for minification, the same as bilinear. The
// sampler is then bound twice to one unit to show that the cache drops the repeated call.
TEST_F(GLSamplingStateTest, SamplerObjectsMinifyWithoutMipmapsAndBindThroughTheCache)
{
    struct SamplerCase
    {
        int32_t filter;
        GLint minFilter;
        GLint magFilter;
    };
    const SamplerCase cases[] = {
        {kTexFilterNearest, GL_NEAREST, GL_NEAREST},
        {kTexFilterBilinear, GL_LINEAR, GL_LINEAR},
        {kTexFilterTrilinear, GL_LINEAR, GL_LINEAR},
    };
    for (const SamplerCase& c : cases)
    {
        SCOPED_TRACE(c.filter);
        uint32_t sampler = m_Api.CreateSampler(c.filter, kTexWrapClamp, kTexWrapRepeat, kTexWrapMirror, 0);
        EXPECT_EQ(c.minFilter, SamplerParameter(sampler, GL_TEXTURE_MIN_FILTER));
        EXPECT_EQ(c.magFilter, SamplerParameter(sampler, GL_TEXTURE_MAG_FILTER));
        EXPECT_EQ(GL_CLAMP_TO_EDGE, SamplerParameter(sampler, GL_TEXTURE_WRAP_S));
        EXPECT_EQ(GL_MIRRORED_REPEAT, SamplerParameter(sampler, GL_TEXTURE_WRAP_R));
        {
            GLCallCounter<&GLApiWrapper::glBindSampler> binds(m_Api);
            m_Api.BindSampler(2, sampler);
            m_Api.BindSampler(2, sampler);
            // The second bind finds the sampler already on unit 2, so one GL call is made for two
            // requests.
            EXPECT_EQ(1, binds.Count());
        }
        // GL may give the next sampler the name just freed; with unit 2 cleared first, the cache
        // cannot take that sampler for one already bound.
        m_Api.BindSampler(2, 0);
        m_Api.DeleteSampler(sampler);
        // Deletion writes the invalid name into the caller's variable, which is why it is passed
        // as a variable.
        EXPECT_EQ(kGLInvalidName, sampler);
    }
    // Neither 0 nor a name already marked invalid may reach GL, so deleting an empty or an already
    // deleted sampler costs no call.
    GLCallCounter<&GLApiWrapper::glDeleteSamplers> deletes(m_Api);
    uint32_t none = 0, deleted = kGLInvalidName;
    m_Api.DeleteSampler(none);
    m_Api.DeleteSampler(deleted);
    EXPECT_EQ(0, deletes.Count());
}

TEST_F(GLSamplingStateTest, ASwizzleSetsEachComponentsSource)
{
    // The arguments give the source for red, green, blue and alpha in turn: 0, 1 and 2 pick red,
    // green and blue, and 5 the constant one. This call swaps red and blue and makes alpha opaque.
    m_Api.SetTextureSwizzle(GL_TEXTURE_2D, 2, 1, 0, 5);
    EXPECT_EQ(GL_BLUE, Parameter(GL_TEXTURE_SWIZZLE_R));
    EXPECT_EQ(GL_GREEN, Parameter(GL_TEXTURE_SWIZZLE_G));
    EXPECT_EQ(GL_RED, Parameter(GL_TEXTURE_SWIZZLE_B));
    EXPECT_EQ(GL_ONE, Parameter(GL_TEXTURE_SWIZZLE_A));
}
} // namespace
