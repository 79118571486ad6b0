#pragma once
// The records the wrapper's framebuffer operations take and answer.
#include <cstdint>

/// Index of a framebuffer binding: the format table turns it into GL_DRAW_FRAMEBUFFER and
/// GL_READ_FRAMEBUFFER, or GL_FRAMEBUFFER for both where the context has one target.
enum GLFramebufferTarget : int32_t
{
    kGLDrawFramebuffer = 0,
    kGLReadFramebuffer = 1,
};

/// What one attachment point of a framebuffer holds.
struct GLFramebufferAttachment
{
    /// GL_NONE, GL_TEXTURE or GL_RENDERBUFFER.
    int32_t type = 0;
    /// Always GL_FRAMEBUFFER: the target queried.
    uint32_t target = 0;
    uint32_t name = 0;
    uint32_t reserved0 = 0;
    uint32_t reserved1 = 0;
};

/// The bit depths and sample counts of the bound framebuffer; fields not queried stay 0.
struct GLFramebufferBits
{
    int32_t red = 0;
    int32_t green = 0;
    int32_t blue = 0;
    int32_t alpha = 0;
    int32_t depth = 0;
    int32_t stencil = 0;
    int32_t samples = 0;
    int32_t sampleBuffers = 0;
    int32_t coverageSamples = 0;
    int32_t coverageBuffers = 0;
};
