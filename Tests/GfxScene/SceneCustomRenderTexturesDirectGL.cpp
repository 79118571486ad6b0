/*
 * Builds a small GLSL program and its own textures, runs the scene's updates on them with plain GL
 * calls and reads the results back as images. DrawCrtSceneDirectGL sets up state that stays in
 * force for the whole run: the program, texture unit 0, the vertex array and the fixed-function
 * switches. CrtReferenceDraw::Update then relies on that state and changes only the attachment,
 * viewport, target size and source texture for each draw. A failed draw or read skips the work
 * after it, but control still reaches the shared cleanup at the end.
 */
#include "Tests/GfxScene/SceneCustomRenderTexturesDirectGL.h"

#include <algorithm>
#include <iterator>

#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneDirectGL.h"

namespace
{
// One triangle over the whole target from the vertex index, no buffers.
constexpr const char* kCrtReferenceVertexGLSL = R"(#version 330
void main()
{
    vec2 corner = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID & 2) * 2 - 1));
    gl_Position = vec4(corner, 0.0, 1.0);
}
)";

// The texel of the source under this one (a 1 x 1 source everywhere) plus 1/255.
constexpr const char* kCrtReferenceFragmentGLSL = R"(#version 330
uniform sampler2D u_Source;
uniform vec2 u_TargetSize;
layout(location = 0) out vec4 o_Color;
void main()
{
    o_Color = texture(u_Source, gl_FragCoord.xy / u_TargetSize) + vec4(1.0 / 255.0);
}
)";

// An RGBA8 texture of `target` (2D, cube or 3D) holding zeros, sampled nearest.
GLuint MakeZeroTexture(GLApiWrapper& gl, GLenum target, int32_t side, int32_t depth, const std::vector<uint8_t>& zeros)
{
    GLuint texture = 0;
    gl.glGenTextures(1, &texture);
    gl.glBindTexture(target, texture);
    // The default minifying filter expects a mip chain. Only level 0 is specified here, so without
    // these parameters the texture would be incomplete and could not be sampled properly.
    gl.glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, 0);
    // The zeros must cover side * side * depth * 4 bytes. The six cube faces all upload from the
    // start of the same buffer, so one face's worth is enough for them.
    if (target == GL_TEXTURE_3D)
        gl.glTexImage3D(target, 0, GL_RGBA8, side, side, depth, 0, GL_RGBA, GL_UNSIGNED_BYTE, zeros.data());
    else if (target == GL_TEXTURE_CUBE_MAP)
        for (GLenum face = 0; face < 6; ++face)
            gl.glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGBA8, side, side, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                zeros.data());
    else
        gl.glTexImage2D(target, 0, GL_RGBA8, side, side, 0, GL_RGBA, GL_UNSIGNED_BYTE, zeros.data());
    gl.glBindTexture(target, 0);
    return texture;
}

// Borrows the wrapper and the GL names; the caller deletes them. The program must be current and a
// vertex array bound before Update is called.
struct CrtReferenceDraw
{
    GLApiWrapper& gl;
    GLuint program;
    GLuint framebuffer;

    // Attaches one image of `texture` (`face` a cube face target, else `layer` of a 3D texture or
    // level 0 of a 2D one) and draws the update from `source` into it.
    bool Update(GLuint texture, GLenum attachTarget, int32_t layer, GLuint source, int32_t side)
    {
        gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        // A slice of a 3D texture is chosen by layer, while a cube face is chosen by its own
        // texture target.
        if (attachTarget == GL_TEXTURE_3D)
            gl.glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, texture, 0, layer);
        else
            gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, attachTarget, texture, 0);
        if (gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            return false;
        gl.glViewport(0, 0, side, side);
        // Dividing the fragment position by the side lands on texel centres: column 3 of 256
        // samples at 3.5 / 256, the centre of source texel 3, so nearest filtering takes exactly
        // that texel.
        const float size[2] = {float(side), float(side)};
        gl.glUniform2fv(gl.glGetUniformLocation(program, "u_TargetSize"), 1, size);
        gl.glBindTexture(GL_TEXTURE_2D, source);
        gl.glDrawArrays(GL_TRIANGLES, 0, 3);
        // Detached, so that the next update can read this image.
        gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        return true;
    }
};
} // namespace

bool DrawCrtSceneDirectGL(GfxSceneContext& context, const CrtSceneDirectGLSetup& setup, CrtSceneDirectGLImages& images)
{
    GLApiWrapper& gl = *context.gl;
    const GLuint program = LinkDirectGLProgram(gl, kCrtReferenceVertexGLSL, kCrtReferenceFragmentGLSL);
    // Nothing has been created or changed in the context's bindings that needs undoing yet, so
    // this is the one early return.
    if (program == 0)
    {
        context.Log("crt: the raw GL reference program does not build\n");
        return false;
    }
    GLint previousFramebuffer = 0;
    GLint previousViewport[4] = {};
    gl.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
    gl.glGetIntegerv(GL_VIEWPORT, previousViewport);

    const int32_t small = setup.smallSide;
    // One buffer serves every upload, so it takes the largest: 256 * 256 = 65536 texels against 16
    // * 16 * 16 = 4096 gives 262144 bytes.
    const std::vector<uint8_t> zeros(size_t(std::max(setup.counterSide * setup.counterSide, small * small * setup.volumeDepth)) * 4, 0);
    const uint8_t opaqueBlack[4] = {0, 0, 0, 255};
    GLuint pair[2] = {MakeZeroTexture(gl, GL_TEXTURE_2D, setup.counterSide, 1, zeros),
        MakeZeroTexture(gl, GL_TEXTURE_2D, setup.counterSide, 1, zeros)};
    const GLuint cube = MakeZeroTexture(gl, GL_TEXTURE_CUBE_MAP, small, 1, zeros);
    const GLuint volume = MakeZeroTexture(gl, GL_TEXTURE_3D, small, setup.volumeDepth, zeros);
    // Starts as a zero texel and is then overwritten with alpha 255. Adding 1/255 to it saturates
    // alpha, so drawn faces and slices hold 1, 1, 1, 255 while skipped ones keep 0, 0, 0, 0.
    GLuint black = MakeZeroTexture(gl, GL_TEXTURE_2D, 1, 1, zeros);
    gl.glBindTexture(GL_TEXTURE_2D, black);
    gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, opaqueBlack);

    GLuint vertexArray = 0, framebuffer = 0;
    // A core profile refuses to draw without a bound vertex array, even though the shader reads no
    // attributes.
    gl.glGenVertexArrays(1, &vertexArray);
    gl.glBindVertexArray(vertexArray);
    gl.glGenFramebuffers(1, &framebuffer);
    // Blending, scissoring or a partial colour mask left on by earlier drawing would alter the
    // written texels.
    gl.glDisable(GL_BLEND);
    gl.glDisable(GL_DEPTH_TEST);
    gl.glDisable(GL_SCISSOR_TEST);
    gl.glDisable(GL_CULL_FACE);
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Must come before the uniform calls, which act on the current program.
    gl.glUseProgram(program);
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glUniform1i(gl.glGetUniformLocation(program, "u_Source"), 0);

    CrtReferenceDraw draw {gl, program, framebuffer};
    bool drawn = true;
    // Update n writes the buffer n - 1 did not, from that one: the first into the second buffer.
    for (int32_t update = 1; update <= setup.counterUpdates; ++update)
        drawn = drawn && draw.Update(pair[update % 2], GL_TEXTURE_2D, 0, pair[1 - update % 2], setup.counterSide);
    for (int32_t face = 0; face < 6; ++face)
        if ((setup.cubeFaceMask >> face) & 1u)
            drawn = drawn && draw.Update(cube, GL_TEXTURE_CUBE_MAP_POSITIVE_X + GLenum(face), 0, black, small);
    // A slice is inside the zone when its centre is.
    const double low = setup.zoneCenterZ - 0.5 * setup.zoneDepth, high = setup.zoneCenterZ + 0.5 * setup.zoneDepth;
    // With centre 0.5 and depth 0.5 the range is 0.25 to 0.75. Slice 3 (0.21875) is out, 4
    // (0.28125) and 11 (0.71875) are in, 12 (0.78125) is out.
    for (int32_t slice = 0; slice < setup.volumeDepth; ++slice)
    {
        const double centre = (slice + 0.5) / setup.volumeDepth;
        if (centre >= low && centre < high)
            drawn = drawn && draw.Update(volume, GL_TEXTURE_3D, slice, black, small);
    }
    gl.glFinish();

    // The newest update went into pair[counterUpdates % 2].
    const int32_t newest = setup.counterUpdates % 2;
    // With 5 updates newest is 1: pair[1] received updates 1, 3 and 5 and holds 5/255, pair[0]
    // received 2 and 4 and holds 4/255.
    bool read = drawn && ReadTexture2DImage(gl, pair[1 - newest], setup.counterSide, setup.counterSide, images.counter) &&
                ReadTexture2DImage(gl, pair[newest], setup.counterSide, setup.counterSide, images.second);
    // Sized even after a failure, so the caller gets 6 faces and volumeDepth slices, with unread
    // ones left empty.
    images.faces.assign(6, ComparedImage());
    images.slices.assign(size_t(setup.volumeDepth), ComparedImage());
    for (int32_t face = 0; read && face < 6; ++face)
        read = ReadTextureImage(gl, cube, GL_TEXTURE_CUBE_MAP_POSITIVE_X + GLenum(face), 0, 0, small, small, images.faces[size_t(face)]);
    for (int32_t slice = 0; read && slice < setup.volumeDepth; ++slice)
        read = ReadTextureImage(gl, volume, GL_TEXTURE_3D, 0, slice, small, small, images.slices[size_t(slice)]);

    gl.glUseProgram(0);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    gl.glBindVertexArray(0);
    gl.glDeleteVertexArrays(1, &vertexArray);
    // Rebinding comes before the delete, because deleting a bound framebuffer resets the binding
    // to 0.
    gl.glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previousFramebuffer));
    gl.glDeleteFramebuffers(1, &framebuffer);
    const GLuint textures[] = {pair[0], pair[1], cube, volume, black};
    gl.glDeleteTextures(GLsizei(std::size(textures)), textures);
    gl.glDeleteProgram(program);
    gl.glViewport(previousViewport[0], previousViewport[1], previousViewport[2], previousViewport[3]);
    // A failed draw also leaves read false, so drawn alone decides which stage the message names.
    if (!drawn || !read)
        context.Log("crt: the raw GL reference did not %s\n", drawn ? "read back" : "draw (a target is incomplete)");
    return drawn && read;
}
