/*
 * Builds a small program, renders each strip into an offscreen target with additive blending, and
 * reads the pixels back into the caller's image. One vertex array and one buffer serve the whole
 * strip loop, with the buffer refilled before each draw. The GL state set for the draws is undone
 * after the readback, before the objects are deleted.
 */
#include "Tests/GfxScene/SceneLinesDirectGL.h"

#include <cstddef>

#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneDirectGL.h"
#include "Tests/GfxScene/GfxSceneDraws.h"

namespace
{
// Position through the view-projection in the same order of products and sums as the engine's
// vertex stages, so that both land on the same clip coordinates.
constexpr const char* kSceneLinesVertexGLSL = R"(#version 330
uniform vec4 u_ViewProjection[4];
layout(location = 0) in vec3 a_Position;
layout(location = 1) in vec4 a_Color;
out vec4 v_Color;
void main()
{
    vec4 world = vec4(a_Position, 1.0);
    gl_Position = u_ViewProjection[0] * world.xxxx + u_ViewProjection[1] * world.yyyy
        + u_ViewProjection[2] * world.zzzz + u_ViewProjection[3] * world.wwww;
    v_Color = a_Color;
}
)";

constexpr const char* kSceneLinesFragmentGLSL = R"(#version 330
in vec4 v_Color;
layout(location = 0) out vec4 o_Color;
void main()
{
    o_Color = v_Color;
}
)";

// Where the colour bytes sit in each vertex size.
constexpr size_t kColorOffsetUnlit = 12;
constexpr size_t kColorOffsetLit = 24;
} // namespace

// False has two causes, a program that does not build and a failed readback, and each logs its own
// line.
bool DrawSceneLinesDirectGL(GfxSceneContext& context, const std::vector<SceneLineStrip>& strips,
    const Matrix4x4f& viewProjection, ComparedImage& image)
{
    GLApiWrapper& gl = *context.gl;
    const GLuint program = LinkDirectGLProgram(gl, kSceneLinesVertexGLSL, kSceneLinesFragmentGLSL);
    // Leaving here needs no cleanup, since the target, vertex array and buffer are created further
    // down.
    if (program == 0)
    {
        context.Log("lines: the raw GL reference program does not build\n");
        return false;
    }
    ReferenceTarget target = MakeReferenceTarget(gl, context.width, context.height, 1, false, false);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    ClearReferenceTarget(gl, context, black);

    GLuint vertexArray = 0, buffer = 0;
    gl.glGenVertexArrays(1, &vertexArray);
    gl.glBindVertexArray(vertexArray);
    gl.glGenBuffers(1, &buffer);
    gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
    gl.glUseProgram(program);
    // The 16 floats go up as four vec4s, so floats 0 to 3 scale x and floats 12 to 15 are the
    // translation. glUniform4fv writes to the program in use, so glUseProgram has to come first.
    gl.glUniform4fv(gl.glGetUniformLocation(program, "u_ViewProjection"), 4, viewProjection.GetPtr());
    gl.glDisable(GL_DEPTH_TEST);
    gl.glDisable(GL_CULL_FACE);
    // The material adds its colour onto the target.
    gl.glEnable(GL_BLEND);
    gl.glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ONE, GL_ONE);
    gl.glEnableVertexAttribArray(0);
    gl.glEnableVertexAttribArray(1);
    for (const SceneLineStrip& strip : strips)
    {
        // A triangle strip needs three vertices to form its first triangle, so empty and shorter
        // strips are skipped.
        if (strip.vertexCount < 3)
            continue;
        gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(strip.bytes.size()), strip.bytes.data(), GL_STREAM_DRAW);
        // With stride 52 the colour is read from bytes 24 to 27; any other stride takes bytes 12
        // to 15, right after the three position floats.
        const size_t colorOffset = strip.stride == 52 ? kColorOffsetLit : kColorOffsetUnlit;
        gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, strip.stride, nullptr);
        // GL_TRUE normalises the bytes, so 255 reaches the shader as 1.0.
        gl.glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, strip.stride, reinterpret_cast<const void*>(colorOffset));
        gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, strip.vertexCount);
    }
    gl.glFinish();
    // The result is kept rather than returned at once, so that a failed readback still runs the
    // cleanup below.
    const bool read = ReadFramebufferImage(gl, target.framebuffer, context.width, context.height, image);

    // The enabled arrays belong to the bound vertex array, so they are disabled before it is
    // unbound.
    gl.glDisableVertexAttribArray(0);
    gl.glDisableVertexAttribArray(1);
    gl.glDisable(GL_BLEND);
    gl.glUseProgram(0);
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.glBindVertexArray(0);
    gl.glDeleteBuffers(1, &buffer);
    gl.glDeleteVertexArrays(1, &vertexArray);
    gl.glDeleteProgram(program);
    ReleaseReferenceTarget(gl, target);
    if (!read)
        context.Log("lines: the raw GL reference did not read back\n");
    return read;
}
