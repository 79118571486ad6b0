/*
 * Draws a list of textured, tinted quads with plain GL calls and reads the picture back. The quads
 * become one vertex buffer of six vertices each, in list order, and neighbouring quads with equal
 * state share a draw call. ApplyStencilStep turns a quad's stencil step into GL state before its
 * draw, so mask quads have to come before the quads they affect. Stencil contents carry over from
 * one draw to the next.
 */
#include "Tests/GfxScene/SceneSpritesDirectGL.h"

#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneDirectGL.h"
#include "Tests/GfxScene/GfxSceneDraws.h"

namespace
{
// Maps window pixels to clip space with y up: in a window 640 wide, x = 0 gives -1, x = 160 gives
// -0.5 and x = 640 gives 1.
constexpr const char* kSpritesReferenceVertexGLSL = R"(#version 330
uniform vec2 u_WindowSize;
layout(location = 0) in vec2 a_Pixel;
layout(location = 1) in vec2 a_Place;
layout(location = 2) in vec4 a_Color;
out vec2 v_Place;
out vec4 v_Color;
void main()
{
    gl_Position = vec4(a_Pixel / u_WindowSize * 2.0 - 1.0, 0.0, 1.0);
    v_Place = a_Place;
    v_Color = a_Color;
}
)";

constexpr const char* kSpritesReferenceFragmentGLSL = R"(#version 330
uniform sampler2D u_Texture;
in vec2 v_Place;
in vec4 v_Color;
layout(location = 0) out vec4 o_Color;
void main()
{
    o_Color = texture(u_Texture, v_Place) * v_Color;
}
)";

// Five floats and four colour bytes a vertex.
struct SpritesReferenceVertex
{
    // This layout is what the attribute pointers describe: pixel at byte 0, place at 8, color at
    // 16, with a stride of 20.
    float pixel[2];
    float place[2];
    uint8_t color[4];
};

void ApplyStencilStep(GLApiWrapper& gl, SceneSpriteStencilStep step)
{
    const bool mask = step == kSceneSpriteStencilMaskAdd || step == kSceneSpriteStencilMaskRemove;
    // Set before the early return below, so that a plain quad drawn after a mask quad gets its
    // colour writes back.
    gl.glColorMask(mask ? GL_FALSE : GL_TRUE, mask ? GL_FALSE : GL_TRUE, mask ? GL_FALSE : GL_TRUE, mask ? GL_FALSE : GL_TRUE);
    if (step == kSceneSpriteStencilNone)
    {
        gl.glDisable(GL_STENCIL_TEST);
        return;
    }
    gl.glEnable(GL_STENCIL_TEST);
    // Masked quads test the stencil but must not change it, hence the zero write mask; this mask
    // outlives the call when the next step is none.
    gl.glStencilMask(mask ? 0xFFu : 0u);
    // GL compares the reference with the stored value, in that order: inside passes when 1 <=
    // stencil, outside when 1 > stencil, which leaves only 0. Where two masks overlap the stencil
    // is 2 and still counts as inside.
    const GLenum test = step == kSceneSpriteStencilInside ? GL_LEQUAL : step == kSceneSpriteStencilOutside ? GL_GREATER : GL_ALWAYS;
    gl.glStencilFuncSeparate(GL_FRONT_AND_BACK, test, 1, 0xFFu);
    // GL_INCR and GL_DECR clamp at 255 and 0 instead of wrapping. The fragment program discards
    // nothing, so a mask quad counts over its whole area, whatever its texture's alpha.
    const GLenum pass = step == kSceneSpriteStencilMaskAdd ? GL_INCR : step == kSceneSpriteStencilMaskRemove ? GL_DECR : GL_KEEP;
    gl.glStencilOpSeparate(GL_FRONT_AND_BACK, GL_KEEP, GL_KEEP, pass);
}
} // namespace

bool DrawSceneSpritesDirectGL(GfxSceneContext& context, const std::vector<SceneSpriteQuad>& quads,
    const std::vector<SceneSpritesDirectGLTexture>& textures, ComparedImage& image)
{
    GLApiWrapper& gl = *context.gl;
    const GLuint program = LinkDirectGLProgram(gl, kSpritesReferenceVertexGLSL, kSpritesReferenceFragmentGLSL);
    // Nothing but the program has been asked for yet, so this return has nothing to release.
    if (program == 0)
    {
        context.Log("sprites: the raw GL reference program does not build\n");
        return false;
    }
    std::vector<SpritesReferenceVertex> vertices;
    vertices.reserve(quads.size() * 6);
    // Corners run around the quad, so triangles 0-1-2 and 0-2-3 share the diagonal and cover each
    // pixel once; a pixel covered twice would be added, or counted in the stencil, twice.
    for (const SceneSpriteQuad& quad : quads)
        for (int corner : {0, 1, 2, 0, 2, 3})
            vertices.push_back({{quad.corners[corner][0], quad.corners[corner][1]},
                {quad.places[corner][0], quad.places[corner][1]},
                {quad.color[0], quad.color[1], quad.color[2], quad.color[3]}});

    ReferenceTarget target = MakeReferenceTarget(gl, context.width, context.height, 1, true, false);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    // The target's depth buffer holds a stencil too; the helper attaches only its depth.
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, target.depth);
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    ClearReferenceTarget(gl, context, black);
    // glClear obeys the stencil write mask, so all bits are opened first.
    gl.glStencilMask(0xFFu);
    gl.glClearStencil(0);
    gl.glClear(GL_STENCIL_BUFFER_BIT);

    std::vector<GLuint> names(textures.size());
    gl.glGenTextures(GLsizei(names.size()), names.data());
    gl.glActiveTexture(GL_TEXTURE0);
    for (size_t i = 0; i < textures.size(); ++i)
    {
        gl.glBindTexture(GL_TEXTURE_2D, names[i]);
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, textures[i].width, textures[i].height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
            textures[i].texels.data());
        // Only level 0 is uploaded; GL's default minifying filter expects mipmaps and would leave
        // the texture incomplete.
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }

    GLuint vertexArray = 0, buffer = 0;
    gl.glGenVertexArrays(1, &vertexArray);
    gl.glBindVertexArray(vertexArray);
    gl.glGenBuffers(1, &buffer);
    gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
    gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(SpritesReferenceVertex)), vertices.data(), GL_STREAM_DRAW);
    gl.glUseProgram(program);
    const float windowSize[2] = {float(context.width), float(context.height)};
    gl.glUniform2fv(gl.glGetUniformLocation(program, "u_WindowSize"), 1, windowSize);
    gl.glUniform1i(gl.glGetUniformLocation(program, "u_Texture"), 0);
    gl.glViewport(0, 0, context.width, context.height);
    gl.glDisable(GL_DEPTH_TEST);
    gl.glDisable(GL_CULL_FACE);
    gl.glDisable(GL_SCISSOR_TEST);
    gl.glEnable(GL_BLEND);
    gl.glBlendEquation(GL_FUNC_ADD);
    gl.glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ONE, GL_ONE);
    for (GLuint attribute : {0u, 1u, 2u})
        gl.glEnableVertexAttribArray(attribute);
    const GLsizei stride = GLsizei(sizeof(SpritesReferenceVertex));
    gl.glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, nullptr);
    gl.glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(SpritesReferenceVertex, place)));
    // Normalised, so a colour byte of 255 reaches the shader as 1.0.
    gl.glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<const void*>(offsetof(SpritesReferenceVertex, color)));
    // One draw per run of quads with the same stencil step, texture and blending.
    size_t first = 0;
    // Only neighbours are merged, because blending and the stencil depend on order. If quads 0 to
    // 2 match and quad 3 differs, the first draw takes 18 vertices from vertex 0 and the next
    // starts at vertex 18.
    while (first < quads.size())
    {
        size_t end = first + 1;
        while (end < quads.size() && quads[end].stencil == quads[first].stencil && quads[end].texture == quads[first].texture &&
            quads[end].alphaBlended == quads[first].alphaBlended)
            ++end;
        // Such a run is logged and left out, and the remaining runs are still drawn.
        if (quads[first].texture >= names.size())
        {
            context.Log("sprites: a raw GL reference quad names texture %d of %zu\n", int(quads[first].texture), names.size());
            first = end;
            continue;
        }
        gl.glBindTexture(GL_TEXTURE_2D, names[quads[first].texture]);
        ApplyStencilStep(gl, quads[first].stencil);
        if (quads[first].alphaBlended)
            gl.glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        else
            gl.glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ONE, GL_ONE);
        gl.glDrawArrays(GL_TRIANGLES, GLint(first * 6), GLsizei((end - first) * 6));
        first = end;
    }
    ApplyStencilStep(gl, kSceneSpriteStencilNone);
    // The none step leaves the stencil write mask as the last quad set it, possibly 0, which would
    // block later stencil clears.
    gl.glStencilMask(0xFFu);
    gl.glFinish();
    // The result is kept until the end so that the cleanup below runs whether or not the read
    // succeeded.
    const bool read = ReadFramebufferImage(gl, target.framebuffer, context.width, context.height, image);

    for (GLuint attribute : {0u, 1u, 2u})
        gl.glDisableVertexAttribArray(attribute);
    gl.glDisable(GL_BLEND);
    gl.glUseProgram(0);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.glBindVertexArray(0);
    gl.glDeleteTextures(GLsizei(names.size()), names.data());
    gl.glDeleteBuffers(1, &buffer);
    gl.glDeleteVertexArrays(1, &vertexArray);
    gl.glDeleteProgram(program);
    ReleaseReferenceTarget(gl, target);
    if (!read)
        context.Log("sprites: the raw GL reference did not read back\n");
    return read;
}
