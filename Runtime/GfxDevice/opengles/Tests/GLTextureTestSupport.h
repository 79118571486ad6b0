#pragma once
// Test helpers for the GL texture tests: texel patterns, a DXT1 block writer and decoder of the
// tests' own (independent of the device's converter), and read-back of a texture image through
// the test's own GL calls (a framebuffer attachment and glReadPixels, or glGetTexImage where GL
// has it). Read-back changes GL bindings behind the wrapper's cache: callers reset it after.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/opengles/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/GLDisplayServices.h"

namespace GLTextureTestSupport
{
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

/// RGBA8 texels of one image of one level, distinct per image, level and position.
inline std::vector<uint8_t> Pattern(int32_t width, int32_t height, int32_t depth, int32_t image, int32_t level)
{
    std::vector<uint8_t> texels(size_t(width) * size_t(height) * size_t(depth) * 4);
    for (size_t i = 0; i < texels.size() / 4; ++i)
    {
        texels[i * 4 + 0] = uint8_t(i * 7 + 3);
        texels[i * 4 + 1] = uint8_t(image * 40 + 11);
        texels[i * 4 + 2] = uint8_t(level * 50 + 5);
        texels[i * 4 + 3] = uint8_t(255 - i);
    }
    return texels;
}

/// Appends the RGBA8 chain of `mipCount` levels of one image.
inline void AppendChain(std::vector<uint8_t>& out, int32_t width, int32_t height, int32_t depth, int32_t image, int32_t mipCount)
{
    for (int32_t level = 0; level < mipCount; ++level)
    {
        const int32_t w = width >> level > 0 ? width >> level : 1;
        const int32_t h = height >> level > 0 ? height >> level : 1;
        const int32_t d = depth >> level > 0 ? depth >> level : 1;
        const std::vector<uint8_t> texels = Pattern(w, h, d, image, level);
        out.insert(out.end(), texels.begin(), texels.end());
    }
}

/// One DXT1 block: two RGB565 end points and sixteen 2-bit indices, little-endian.
inline void AppendDXT1Block(std::vector<uint8_t>& out, uint16_t color0, uint16_t color1, uint32_t indices)
{
    const uint8_t bytes[8] = {uint8_t(color0), uint8_t(color0 >> 8), uint8_t(color1), uint8_t(color1 >> 8),
        uint8_t(indices), uint8_t(indices >> 8), uint8_t(indices >> 16), uint8_t(indices >> 24)};
    out.insert(out.end(), bytes, bytes + 8);
}

/// The tests' own decoder of a whole RGB DXT1 image (width and height multiples of 4).
inline std::vector<uint8_t> DecodeDXT1(const uint8_t* blocks, int32_t width, int32_t height)
{
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    auto expand = [](uint16_t c, uint8_t out[3]) {
        const int r = c >> 11, g = (c >> 5) & 63, b = c & 31;
        out[0] = uint8_t((r << 3) | (r >> 2));
        out[1] = uint8_t((g << 2) | (g >> 4));
        out[2] = uint8_t((b << 3) | (b >> 2));
    };
    for (int32_t by = 0; by < height / 4; ++by)
        for (int32_t bx = 0; bx < width / 4; ++bx)
        {
            const uint8_t* block = blocks + (size_t(by) * size_t(width / 4) + size_t(bx)) * 8;
            const uint16_t c0 = uint16_t(block[0] | block[1] << 8);
            const uint16_t c1 = uint16_t(block[2] | block[3] << 8);
            uint8_t colors[4][4] = {};
            expand(c0, colors[0]);
            expand(c1, colors[1]);
            for (int k = 0; k < 3; ++k)
            {
                colors[2][k] = uint8_t(c0 > c1 ? (2 * colors[0][k] + colors[1][k]) / 3 : (colors[0][k] + colors[1][k]) / 2);
                colors[3][k] = uint8_t(c0 > c1 ? (colors[0][k] + 2 * colors[1][k]) / 3 : 0);
            }
            // RGB DXT1: the three-colour mode's last entry is opaque black.
            colors[0][3] = colors[1][3] = colors[2][3] = colors[3][3] = 255;
            for (int texel = 0; texel < 16; ++texel)
            {
                const int index = (block[4 + texel / 4] >> ((texel % 4) * 2)) & 3;
                uint8_t* out = &rgba[((size_t(by) * 4 + size_t(texel / 4)) * size_t(width) + size_t(bx) * 4 + size_t(texel % 4)) * 4];
                for (int k = 0; k < 4; ++k)
                    out[k] = colors[index][k];
            }
        }
    return rgba;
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
