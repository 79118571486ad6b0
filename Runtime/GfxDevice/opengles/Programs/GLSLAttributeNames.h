#pragma once
// The vertex inputs of cross-compiled GLSL, recognised by name: two or four names per vertex
// channel (0 position, 1 normal, 2 colour, 3..6 texture coordinates 0..3, 7 tangent), in the order
// they are tried. Program creation binds each channel's first name found in the vertex text at the
// channel's dense location (the number of lower channels the program reads), which is where the
// vertex attribute binding points that channel's stream. Read-only: any thread.
#include <cstddef>
#include <cstdint>
#include <string_view>

struct GLSLAttributeName
{
    const char* name;
    uint32_t channel;
};

constexpr size_t kGLSLAttributeNameCount = 18;
constexpr uint32_t kGLSLVertexChannelCount = 8;

extern const GLSLAttributeName kGLSLAttributeNames[kGLSLAttributeNameCount];

/// Position of the first occurrence of `name` in `text` as a whole identifier (no letter, digit or
/// underscore on either side), or npos.
size_t FindGLSLIdentifier(std::string_view text, std::string_view name);
