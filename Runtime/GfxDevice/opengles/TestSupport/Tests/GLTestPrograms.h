#pragma once
// Test helper: the two small GLSL stages the GL tests draw with. Positions come from the vertex
// index (a clockwise quad, so the reset's front face and back culling keep it); the colour is a
// uniform-free constant.
//
//     uint32_t program = MakeTestProgram(api);   // linked, or 0 with a test failure
#include <cstdint>

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLTranslationTables.h"

inline const char* kTestVertexShader = R"(#version 330 core
const vec2 kCorners[4] = vec2[4](vec2(-0.5, -0.5), vec2(-0.5, 0.5), vec2(0.5, 0.5), vec2(0.5, -0.5));
void main()
{
    gl_Position = vec4(kCorners[gl_VertexID % 4], 0.0, 1.0);
}
)";

inline const char* kTestFragmentShader = R"(#version 330 core
out vec4 fragmentColor;
void main()
{
    fragmentColor = vec4(1.0, 0.5, 0.25, 1.0);
}
)";

/// Compiles and links the two stages through the wrapper.
inline uint32_t MakeTestProgram(GLApiWrapper& api)
{
    uint32_t vertex = api.CreateShader(kGLVertexShader, kTestVertexShader);
    uint32_t fragment = api.CreateShader(kGLFragmentShader, kTestFragmentShader);
    EXPECT_TRUE(api.CheckShader(vertex));
    EXPECT_TRUE(api.CheckShader(fragment));
    uint32_t program = api.CreateProgram(vertex, 0, 0, 0, fragment);
    api.LinkProgram(program);
    const bool linked = api.CheckProgram(program);
    EXPECT_TRUE(linked);
    api.DeleteShader(vertex);
    api.DeleteShader(fragment);
    return linked ? program : 0;
}
