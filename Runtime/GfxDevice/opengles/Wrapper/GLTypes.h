#pragma once
// The GL module's small shared types: GL's own scalar types (the core profile header, without
// prototypes, so that no GL function can be called except through the wrapper's table), a GL
// object name paired with the context it belongs to, and the record of one attribute pointer.
#include <cstdint>

#include <GL/glcorearb.h>

/// The context value that means "no GL context".
constexpr uint64_t kNoGLContext = 0xdeaddeaddeaddeadull;

/// A GL object that contexts do not share (framebuffer, vertex array, query) and its context.
/// Name 0 is the default framebuffer or no vertex array, whatever the context.
struct GLObjectHandle
{
    uint32_t name = 0;
    uint64_t context = kNoGLContext;

    friend bool operator==(const GLObjectHandle&, const GLObjectHandle&) = default;
};

/// The attribute pointer last given for one attribute index.
struct GLVertexAttribState
{
    uint32_t buffer = 0;
    /// The engine's vertex format code, translated by the format table.
    uint16_t format = 0;
    uint16_t componentCount = 0;
    uint32_t stride = 0;
    uint64_t offset = 0;

    friend bool operator==(const GLVertexAttribState&, const GLVertexAttribState&) = default;
};
