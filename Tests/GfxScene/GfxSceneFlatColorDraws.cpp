/*
 * Projects solid-coloured triangles to clip space on the CPU, then draws the stored result with
 * raw GL or the harness's Vulkan path and reads it into an image. Matrices are row by row and act
 * on column points, so a caller multiplies projection by view and passes the product when
 * appending triangles. Appending transforms the points at once and records a range; the draw
 * functions use only those floats and ranges, so both backends start from identical positions. The
 * GL path makes and releases its own objects within one call, while the Vulkan path fills a
 * description and hands it over.
 */
#include "Tests/GfxScene/GfxSceneFlatColorDraws.h"

#include <cmath>
#include <string>

#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneDirectGL.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneVulkanReference.h"
#include "Tests/GfxScene/Shaders/FlatColorReference.frag.glsl.h"
#include "Tests/GfxScene/Shaders/FlatColorReference.frag.h"
#include "Tests/GfxScene/Shaders/FlatColorReference.vert.glsl.h"
#include "Tests/GfxScene/Shaders/FlatColorReference.vert.h"

namespace
{
constexpr double kFlatColorPi = 3.14159265358979323846;

// Runs before the GL path creates anything, so a refused picture leaves no objects behind. A
// picture without vertices is refused too, even if only its clear colour is wanted.
bool FlatColorPictureFits(const GfxSceneContext& context, const FlatColorPicture& picture)
{
    if (picture.clip.empty() || picture.clip.size() % 4 != 0)
        return false;
    const size_t vertices = picture.clip.size() / 4;
    for (const FlatColorPicture::Range& range : picture.ranges)
    {
        const int32_t* v = range.viewport;
        // Comparing with the remainder avoids the wrap that adding two 32-bit values could cause.
        // With 36 vertices, a range starting at 30 may hold 6; a count of 12 is refused.
        if (range.firstVertex > vertices || range.vertexCount > vertices - range.firstVertex)
            return false;
        // A width of 0 selects the whole target, so the other three values go unchecked. The sums
        // are made in 64 bits so that large int32 values cannot overflow; on a target 80 wide, x
        // 40 with width 41 reaches 81 and is refused.
        if (v[2] != 0 && (v[0] < 0 || v[1] < 0 || v[2] < 1 || v[3] < 1 || int64_t(v[0]) + v[2] > context.width ||
                             int64_t(v[1]) + v[3] > context.height))
            return false;
    }
    return true;
}
} // namespace

GfxSceneCubeMatrix FlatColorPerspective(double fieldOfViewDegrees, double aspect, double nearPlane, double farPlane)
{
    // Dividing by 360 rather than 180 halves the angle while converting it to radians: 60 degrees
    // gives tan(30°), about 0.577, and a focal length of about 1.732.
    const double focal = 1.0 / std::tan(fieldOfViewDegrees * kFlatColorPi / 360.0);
    GfxSceneCubeMatrix m {};
    m[0] = focal / aspect;
    m[5] = focal;
    // The eye looks down +z: w is the eye depth, and depth runs from -1 at the near plane to 1 at
    // the far plane.
    m[10] = (farPlane + nearPlane) / (farPlane - nearPlane);
    // With near 1 and far 3, m[10] is 2 and m[11] is -3: z = 1 gives -1 / 1 = -1, and z = 3 gives
    // 3 / 3 = 1. The two planes must differ, or both terms divide by zero.
    m[11] = -2.0 * farPlane * nearPlane / (farPlane - nearPlane);
    m[14] = 1.0;
    return m;
}

// The order matters: the product applies b to a point first and a second. The result starts at
// zero because the loop accumulates into it.
GfxSceneCubeMatrix FlatColorMultiply(const GfxSceneCubeMatrix& a, const GfxSceneCubeMatrix& b)
{
    GfxSceneCubeMatrix m {};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            for (int k = 0; k < 4; ++k)
                m[size_t(row * 4 + column)] += a[size_t(row * 4 + k)] * b[size_t(k * 4 + column)];
    return m;
}

void AppendFlatColorTriangles(FlatColorPicture& picture, const GfxSceneCubeMatrix& toClip,
    std::span<const std::array<double, 3>> points, const std::array<float, 4>& color, const std::array<int32_t, 4>& viewport)
{
    FlatColorPicture::Range range;
    // Taken before the new positions are pushed, so the range begins where the earlier ones end:
    // 144 stored floats put the next range at vertex 36.
    range.firstVertex = uint32_t(picture.clip.size() / 4);
    range.vertexCount = uint32_t(points.size());
    for (int i = 0; i < 4; ++i)
    {
        range.color[i] = color[size_t(i)];
        range.viewport[i] = viewport[size_t(i)];
    }
    // Each point counts as having w = 1, and its x, y, z and w are stored in that order without
    // dividing by w; clipping and the divide are left to the GPU.
    for (const std::array<double, 3>& p : points)
        for (int row = 0; row < 4; ++row)
            picture.clip.push_back(float(toClip[size_t(row * 4)] * p[0] + toClip[size_t(row * 4 + 1)] * p[1] +
                                         toClip[size_t(row * 4 + 2)] * p[2] + toClip[size_t(row * 4 + 3)]));
    picture.ranges.push_back(range);
}

std::vector<std::array<double, 3>> FlatColorCubeTriangles()
{
    std::vector<std::array<double, 3>> triangles;
    for (int axis = 0; axis < 3; ++axis)
        for (const double side : {-0.5, 0.5})
        {
            // The face's corners in turn around it, then its two triangles.
            std::array<double, 3> corners[4];
            // The same turn serves both sides of an axis, so opposite faces wind in opposite
            // directions when seen from outside. Drawing these triangles with face culling on
            // would lose half of the cube.
            const double turn[4][2] = {{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}};
            for (int c = 0; c < 4; ++c)
            {
                corners[c][size_t(axis)] = side;
                corners[c][size_t((axis + 1) % 3)] = turn[c][0];
                corners[c][size_t((axis + 2) % 3)] = turn[c][1];
            }
            for (const int c : {0, 1, 2, 0, 2, 3})
                triangles.push_back(corners[c]);
        }
    return triangles;
}

bool DrawFlatColorPictureGL(GfxSceneContext& context, const char* tag, const FlatColorPicture& picture, ComparedImage& image)
{
    if (!FlatColorPictureFits(context, picture))
    {
        context.Log("%s: the flat-colour reference was asked for an impossible picture\n", tag);
        return false;
    }
    GLApiWrapper& gl = *context.gl;
    const GLuint program = LinkDirectGLProgram(gl, kFlatColorReference_vert_glsl, kFlatColorReference_frag_glsl);
    if (program == 0)
    {
        context.Log("%s: the flat-colour reference program does not build\n", tag);
        return false;
    }
    ReferenceTarget target = MakeReferenceTarget(gl, context.width, context.height, 1, true, false);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    // The clear acts on the bound framebuffer, so the bind has to come first; the scissor is
    // enabled only later, when single ranges are drawn.
    ClearReferenceTarget(gl, context, picture.clear);

    GLuint vertexArray = 0, buffer = 0;
    gl.glGenVertexArrays(1, &vertexArray);
    gl.glBindVertexArray(vertexArray);
    gl.glGenBuffers(1, &buffer);
    gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
    gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(picture.clip.size() * sizeof(float)), picture.clip.data(), GL_STATIC_DRAW);
    gl.glEnableVertexAttribArray(0);
    // The null pointer is an offset of 0 into the buffer bound to GL_ARRAY_BUFFER at this call, so
    // the buffer must still be bound here.
    gl.glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, GLsizei(4 * sizeof(float)), nullptr);

    gl.glUseProgram(program);
    const GLint colorLocation = gl.glGetUniformLocation(program, "u_Color");
    gl.glDisable(GL_CULL_FACE);
    gl.glEnable(GL_SCISSOR_TEST);
    if (picture.additive)
    {
        gl.glDisable(GL_DEPTH_TEST);
        gl.glEnable(GL_BLEND);
        gl.glBlendEquation(GL_FUNC_ADD);
        gl.glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ONE, GL_ONE);
    }
    else
    {
        gl.glDisable(GL_BLEND);
        gl.glEnable(GL_DEPTH_TEST);
        // With LESS, a later triangle at exactly the same depth loses, so the range appended first
        // stays visible.
        gl.glDepthFunc(GL_LESS);
        gl.glDepthMask(GL_TRUE);
    }
    for (const FlatColorPicture::Range& range : picture.ranges)
    {
        const int32_t* v = range.viewport;
        // A viewport of {0, 0, 0, 0} on a 256 x 256 target becomes {0, 0, 256, 256}.
        const int32_t rect[4] = {v[2] == 0 ? 0 : v[0], v[2] == 0 ? 0 : v[1], v[2] == 0 ? context.width : v[2],
            v[2] == 0 ? context.height : v[3]};
        gl.glViewport(rect[0], rect[1], rect[2], rect[3]);
        gl.glScissor(rect[0], rect[1], rect[2], rect[3]);
        gl.glUniform4fv(colorLocation, 1, range.color);
        gl.glDrawArrays(GL_TRIANGLES, GLint(range.firstVertex), GLsizei(range.vertexCount));
    }
    gl.glFinish();
    // The outcome is kept rather than returned at once, so the cleanup below runs after a failed
    // read as well; the target must outlive this read.
    const bool read = ReadFramebufferImage(gl, target.framebuffer, context.width, context.height, image);

    gl.glUseProgram(0);
    gl.glDisable(GL_SCISSOR_TEST);
    gl.glDisable(GL_BLEND);
    gl.glDisable(GL_DEPTH_TEST);
    gl.glViewport(0, 0, context.width, context.height);
    gl.glDisableVertexAttribArray(0);
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.glBindVertexArray(0);
    gl.glDeleteBuffers(1, &buffer);
    gl.glDeleteVertexArrays(1, &vertexArray);
    gl.glDeleteProgram(program);
    ReleaseReferenceTarget(gl, target);
    if (!read)
        context.Log("%s: the flat-colour reference could not be read back\n", tag);
    return read;
}

bool DrawFlatColorPictureVulkan(GfxSceneContext& context, const char* tag, const FlatColorPicture& picture, ComparedImage& image)
{
    // The textured path checks the ranges and viewports itself. Its stages take a texture; the flat
    // colours sample none, so one white texel stands in.
    static const uint8_t kWhite[4] = {255, 255, 255, 255};
    SceneVulkanTexturedMeshes meshes;
    meshes.width = context.width;
    meshes.height = context.height;
    for (int c = 0; c < 4; ++c)
        meshes.clear[c] = picture.clear[c];
    meshes.vertexCode = kFlatColorReference_vert;
    meshes.vertexBytes = sizeof(kFlatColorReference_vert);
    meshes.fragmentCode = kFlatColorReference_frag;
    meshes.fragmentBytes = sizeof(kFlatColorReference_frag);
    // Only the pointer is stored, so the picture's positions must stay unchanged until
    // DrawTexturedMeshes returns.
    meshes.vertices = picture.clip.data();
    meshes.vertexFloats = 4;
    meshes.vertexCount = uint32_t(picture.clip.size() / 4);
    meshes.additive = picture.additive;
    meshes.textures.push_back({1, 1, kWhite});
    for (const FlatColorPicture::Range& range : picture.ranges)
    {
        SceneVulkanTexturedMeshes::Draw draw;
        draw.firstVertex = range.firstVertex;
        draw.vertexCount = range.vertexCount;
        for (int c = 0; c < 4; ++c)
        {
            draw.color[c] = range.color[c];
            draw.viewport[c] = range.viewport[c];
        }
        meshes.draws.push_back(draw);
    }
    std::string error;
    if (context.vulkanReference->DrawTexturedMeshes(meshes, image, error))
        return true;
    context.Log("%s: %s\n", tag, error.c_str());
    return false;
}
