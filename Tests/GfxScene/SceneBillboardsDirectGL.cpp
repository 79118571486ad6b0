/*
 * Turns the caller's quads into one interleaved vertex buffer and renders them in a single draw
 * call with a small GLSL 330 program, then copies the pixels into the caller's image. Positions
 * arrive in window pixels and the vertex shader alone maps them to clip space, so no camera or
 * matrix is involved. The GL objects live for one call: all are made, used and released inside the
 * function.
 */
#include "Tests/GfxScene/SceneBillboardsDirectGL.h"

#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneDirectGL.h"
#include "Tests/GfxScene/GfxSceneDraws.h"

namespace
{
// Maps 0..u_WindowSize to -1..1: in a window 640 wide, x = 160 gives 160 / 640 * 2 - 1 = -0.5.
// With w fixed at 1, v_Place interpolates linearly across the window.
constexpr const char* kBillboardReferenceVertexGLSL = R"(#version 330
uniform vec2 u_WindowSize;
layout(location = 0) in vec2 a_Pixel;
layout(location = 1) in vec2 a_Place;
out vec2 v_Place;
void main()
{
    gl_Position = vec4(a_Pixel / u_WindowSize * 2.0 - 1.0, 0.0, 1.0);
    v_Place = a_Place;
}
)";

constexpr const char* kBillboardReferenceFragmentGLSL = R"(#version 330
uniform float u_Blue;
in vec2 v_Place;
layout(location = 0) out vec4 o_Color;
void main()
{
    o_Color = vec4(v_Place, u_Blue, 1.0);
}
)";
} // namespace

bool DrawSceneBillboardsDirectGL(GfxSceneContext& context, const std::vector<SceneBillboardQuad>& quads, float blue,
    ComparedImage& image)
{
    GLApiWrapper& gl = *context.gl;
    const GLuint program = LinkDirectGLProgram(gl, kBillboardReferenceVertexGLSL, kBillboardReferenceFragmentGLSL);
    // Nothing but the program has been requested yet, so this return has no buffers or target to
    // release.
    if (program == 0)
    {
        context.Log("billboards: the raw GL reference program does not build\n");
        return false;
    }
    // Two triangles a quad, four floats a vertex: the pixel, then the place.
    std::vector<float> vertices;
    // Both triangles share the diagonal from corner 0 to corner 2, which is why the corners must
    // come in order around the quad.
    for (const SceneBillboardQuad& quad : quads)
        for (int corner : {0, 1, 2, 0, 2, 3})
            vertices.insert(vertices.end(),
                {quad.corners[corner][0], quad.corners[corner][1], quad.places[corner][0], quad.places[corner][1]});

    ReferenceTarget target = MakeReferenceTarget(gl, context.width, context.height, 1, false, false);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    ClearReferenceTarget(gl, context, black);
    GLuint vertexArray = 0, buffer = 0;
    gl.glGenVertexArrays(1, &vertexArray);
    gl.glBindVertexArray(vertexArray);
    gl.glGenBuffers(1, &buffer);
    gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
    gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(float)), vertices.data(), GL_STREAM_DRAW);
    // The glUniform calls below write to the program in use, so this must precede them.
    gl.glUseProgram(program);
    const float windowSize[2] = {float(context.width), float(context.height)};
    gl.glUniform2fv(gl.glGetUniformLocation(program, "u_WindowSize"), 1, windowSize);
    gl.glUniform1fv(gl.glGetUniformLocation(program, "u_Blue"), 1, &blue);
    gl.glViewport(0, 0, context.width, context.height);
    // With depth testing off, later quads cover earlier ones; with culling off, a quad's winding
    // does not matter.
    gl.glDisable(GL_DEPTH_TEST);
    gl.glDisable(GL_CULL_FACE);
    gl.glDisable(GL_BLEND);
    gl.glDisable(GL_SCISSOR_TEST);
    gl.glEnableVertexAttribArray(0);
    gl.glEnableVertexAttribArray(1);
    // Each vertex is 16 bytes, with the place starting at byte 8; both pointers refer to the
    // buffer bound at this moment.
    gl.glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
    gl.glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), reinterpret_cast<const void*>(2 * sizeof(float)));
    // A hundred quads give 2400 floats, hence 600 vertices.
    gl.glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices.size() / 4));
    gl.glFinish();
    // The result is kept rather than returned at once, so the cleanup below also runs after a
    // failed read.
    const bool read = ReadFramebufferImage(gl, target.framebuffer, context.width, context.height, image);

    gl.glDisableVertexAttribArray(0);
    gl.glDisableVertexAttribArray(1);
    gl.glUseProgram(0);
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.glBindVertexArray(0);
    gl.glDeleteBuffers(1, &buffer);
    gl.glDeleteVertexArrays(1, &vertexArray);
    gl.glDeleteProgram(program);
    ReleaseReferenceTarget(gl, target);
    if (!read)
        context.Log("billboards: the raw GL reference did not read back\n");
    return read;
}
