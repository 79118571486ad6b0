#pragma once
// Test helpers for the GL texture tests: the texel data of TextureTestData.h, and read-back of a
// texture image through the test's own GL calls (a framebuffer attachment and glReadPixels, or glGetTexImage where GL
// has it). Read-back changes GL bindings behind the wrapper's cache: callers reset it after.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/Context/GLDisplayServices.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/TextureTestData.h"

namespace GLTextureTestSupport
{
using namespace TextureTestData;

/// Equal RGBA8 images; a failure names the first texel that differs.
inline ::testing::AssertionResult SameTexels(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual, int32_t width)
{
    if (expected.size() != actual.size())
        return ::testing::AssertionFailure() << "sizes " << expected.size() << " and " << actual.size();
    for (size_t i = 0; i < expected.size(); i += 4)
        for (size_t k = 0; k < 4; ++k)
            if (expected[i + k] != actual[i + k])
                return ::testing::AssertionFailure() << "texel (" << (i / 4) % size_t(width) << ", " << (i / 4) / size_t(width) << ") channel "
                                                     << k << ": expected " << int(expected[i + k]) << ", got " << int(actual[i + k]);
    return ::testing::AssertionSuccess();
}

/// The RGBA8 texels of one image of one level: `layer` is the cube face (+X, -X, +Y, -Y, +Z, -Z)
/// or the array layer or 3D slice.
inline std::vector<uint8_t> ReadTexels(GLApiWrapper& api, uint32_t texture, uint32_t target, int32_t level, int32_t layer,
    int32_t width, int32_t height)
{
    std::vector<uint8_t> texels(size_t(width) * size_t(height) * 4, 0xCD);
    GLuint framebuffer = 0;
    api.glGenFramebuffers(1, &framebuffer);
    api.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    if (target == GL_TEXTURE_CUBE_MAP)
        api.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_CUBE_MAP_POSITIVE_X + uint32_t(layer), texture, level);
    else if (target == GL_TEXTURE_2D)
        api.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, level);
    else
        api.glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, texture, level, layer);
    EXPECT_EQ(GLenum(GL_FRAMEBUFFER_COMPLETE), api.glCheckFramebufferStatus(GL_FRAMEBUFFER));
    api.glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    api.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    api.glDeleteFramebuffers(1, &framebuffer);
    return texels;
}

/// Whether GL knows the name as a texture (the wrapper's table has no glIsTexture).
inline bool IsTexture(uint32_t name)
{
    using IsTextureFunction = GLboolean(APIENTRYP)(GLuint);
    const auto isTexture = reinterpret_cast<IsTextureFunction>(GetGLDisplayServices().GetGLProcAddress("glIsTexture"));
    EXPECT_NE(isTexture, nullptr);
    return isTexture != nullptr && isTexture(name) == GL_TRUE;
}

/// Level 0 of a 2D texture of any format as RGBA8, through glGetTexImage (core contexts only).
inline std::vector<uint8_t> GetTexImageRGBA(GLApiWrapper& api, uint32_t texture, int32_t width, int32_t height)
{
    using GetTexImage = void(APIENTRYP)(GLenum, GLint, GLenum, GLenum, void*);
    const auto getTexImage = reinterpret_cast<GetTexImage>(GetGLDisplayServices().GetGLProcAddress("glGetTexImage"));
    std::vector<uint8_t> texels(size_t(width) * size_t(height) * 4, 0xCD);
    EXPECT_NE(getTexImage, nullptr);
    if (getTexImage == nullptr)
        return texels;
    api.glBindTexture(GL_TEXTURE_2D, texture);
    getTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    api.glBindTexture(GL_TEXTURE_2D, 0);
    return texels;
}
} // namespace GLTextureTestSupport
