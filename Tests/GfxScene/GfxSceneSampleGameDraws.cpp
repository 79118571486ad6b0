/*
 * Turns the exported table into a reference image, drawn by raw GL or by Vulkan. Loading checks
 * the table and projects it to clip space; the vertices are then flattened into one float list,
 * and one of two builders pairs that list with shader stages in a draw record. Both draw paths
 * read the same record and walk the clip scene's ranges in order, so mesh order, colours and
 * texture choice match between them. The record points at the table, clip scene and vertices
 * instead of holding them, so these must stay alive and unchanged until the draw returns.
 */
#include "Tests/GfxScene/GfxSceneSampleGameDraws.h"

#include <cstdio>
#include <ctime>

#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneDirectGL.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneVulkanReference.h"
#include "Tests/GfxScene/Shaders/SampleGameLitReference.frag.glsl.h"
#include "Tests/GfxScene/Shaders/SampleGameLitReference.frag.h"
#include "Tests/GfxScene/Shaders/SampleGameLitReference.vert.glsl.h"
#include "Tests/GfxScene/Shaders/SampleGameLitReference.vert.h"
#include "Tests/GfxScene/Shaders/SampleGameReference.frag.h"
#include "Tests/GfxScene/Shaders/SampleGameReference.vert.h"

// The checks run from cheapest to dearest, and the clip scene is filled only after the last one
// passes. The table may already hold data when this returns false, so use neither output then.
bool LoadSampleGameForScene(GfxSceneContext& context, const char* scene, SampleGameTable& table, SampleGameClipScene& clip)
{
    if (context.deviceName != "glcore" && context.deviceName != "vulkan")
    {
        context.Log("%s: draws on glcore and vulkan only\n", scene);
        return false;
    }
    if (context.tablePath.empty())
    {
        context.Log("%s: --table FILE names the sample game's exported table\n", scene);
        return false;
    }
    std::string error;
    if (!ReadSampleGameTable(context.tablePath, table, error))
    {
        context.Log("%s: %s\n", scene, error.c_str());
        return false;
    }
    if (table.meshes.empty())
    {
        context.Log("%s: the table draws no mesh\n", scene);
        return false;
    }
    const int32_t* viewport = table.viewport;
    // The sums are made in 64 bits because the offset and size come from the file: 2147483647 + 1
    // would overflow an int32_t and could slip under the target's width.
    if (table.hasViewport &&
        (int64_t(viewport[0]) + viewport[2] > context.width || int64_t(viewport[1]) + viewport[3] > context.height))
    {
        context.Log("%s: the viewport (%d, %d, %d, %d) does not fit the %dx%d target\n", scene, viewport[0], viewport[1], viewport[2],
            viewport[3], context.width, context.height);
        return false;
    }
    ProjectSampleGameTable(table, context.width, context.height, clip);
    return true;
}

std::vector<float> SampleGameGPUVertices(const SampleGameClipScene& clip, bool lit)
{
    std::vector<float> vertices;
    // Twelve floats a vertex when lit, six otherwise, so three lit vertices reserve 36 and the
    // loop never reallocates.
    vertices.reserve(clip.vertices.size() * (lit ? 12 : 6));
    for (const SampleGameClipVertex& vertex : clip.vertices)
    {
        for (double value : vertex.clip)
            vertices.push_back(float(value));
        vertices.push_back(float(vertex.uv[0]));
        vertices.push_back(float(vertex.uv[1]));
        // The lit extras go after the first six floats, so position and uv sit at the same offsets
        // in both layouts. The vertexFloats of the draw record must match the choice made here.
        if (!lit)
            continue;
        for (double value : vertex.world)
            vertices.push_back(float(value));
        for (double value : vertex.normal)
            vertices.push_back(float(value));
    }
    return vertices;
}

namespace
{
// One frame of the reference: the clear and every mesh range, the program and its inputs bound.
void DrawSampleGameGLPass(GLApiWrapper& gl, const GfxSceneContext& context, const SampleGameGPUDraw& draw,
    const std::vector<GLuint>& textures, GLint colorLocation, GLint receiverLocation)
{
    const SampleGameTable& table = *draw.table;
    ClearReferenceTarget(gl, context, table.clear);
    // With GL_LESS a fragment at the same depth as an earlier one is dropped, so of two coplanar
    // meshes the one earlier in the ranges shows.
    gl.glEnable(GL_DEPTH_TEST);
    gl.glDepthFunc(GL_LESS);
    for (const SampleGameClipScene::Range& range : draw.clip->ranges)
    {
        const SampleGameTableMesh& mesh = table.meshes[range.mesh];
        // Binds to whichever texture unit is active, so the caller must have selected unit 0, the
        // one u_Texture samples.
        gl.glBindTexture(GL_TEXTURE_2D, textures[mesh.texture]);
        const float color[4] = {float(mesh.color[0]), float(mesh.color[1]), float(mesh.color[2]), float(mesh.color[3])};
        gl.glUniform4fv(colorLocation, 1, color);
        const float receiver[4] = {float(range.mesh), float(mesh.specular[0]), float(mesh.specular[1]), float(mesh.specular[2])};
        // The location is -1 when the linked program has no active u_Receiver, as with the unlit
        // stages.
        if (receiverLocation >= 0)
            gl.glUniform4fv(receiverLocation, 1, receiver);
        gl.glDrawArrays(GL_TRIANGLES, GLint(range.first), GLsizei(range.count));
    }
}

double SecondsOfClock(clockid_t clock)
{
    // Whole seconds and nanoseconds are joined into one double: 2 s and 500000000 ns give 2.5.
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// --reference-frames N: the same frame drawn N more times after the one read back, each finished
// before the next begins as a presented frame would be, so that a frame's cost can be set against
// the player's. The main thread's processor time leaves the rasteriser's threads out, the
// process's holds them.
void TimeSampleGameGLPasses(GLApiWrapper& gl, const GfxSceneContext& context, const char* scene, const SampleGameGPUDraw& draw,
    const std::vector<GLuint>& textures, GLint colorLocation, GLint receiverLocation)
{
    // All three clocks start after the image's own frame has finished and been read, so texture
    // upload and program linking are not counted.
    const double thread = SecondsOfClock(CLOCK_THREAD_CPUTIME_ID);
    const double process = SecondsOfClock(CLOCK_PROCESS_CPUTIME_ID);
    const double wall = SecondsOfClock(CLOCK_MONOTONIC);
    for (int32_t frame = 0; frame < context.referenceFrames; ++frame)
    {
        DrawSampleGameGLPass(gl, context, draw, textures, colorLocation, receiverLocation);
        gl.glFinish();
    }
    // The divisor for the averages, so the caller must ask for at least one frame. Half a second
    // over 100 frames logs as 5.000 ms.
    const double frames = double(context.referenceFrames);
    context.Log("%s: %d reference frames at %dx%d: %.3f ms main thread, %.3f ms process, %.3f ms wall per frame\n", scene,
        context.referenceFrames, context.width, context.height, 1000.0 * (SecondsOfClock(CLOCK_THREAD_CPUTIME_ID) - thread) / frames,
        1000.0 * (SecondsOfClock(CLOCK_PROCESS_CPUTIME_ID) - process) / frames,
        1000.0 * (SecondsOfClock(CLOCK_MONOTONIC) - wall) / frames);
}
} // namespace

bool DrawSampleGameGL(GfxSceneContext& context, const char* scene, const SampleGameGPUDraw& draw, ComparedImage& image)
{
    const SampleGameTable& table = *draw.table;
    GLApiWrapper& gl = *context.gl;
    // Linking comes first so that a failed build can return before any other GL object exists;
    // past this point every path runs through the clean-up at the end.
    const GLuint program = LinkDirectGLProgram(gl, draw.vertexGLSL, draw.fragmentGLSL);
    if (program == 0)
    {
        context.Log("%s: the reference program does not build\n", scene);
        return false;
    }
    ReferenceTarget target = MakeReferenceTarget(gl, context.width, context.height, 1, true, false);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);

    std::vector<GLuint> textures(table.textures.size());
    gl.glGenTextures(GLsizei(textures.size()), textures.data());
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (size_t i = 0; i < textures.size(); ++i)
    {
        const SampleGameTableTexture& texture = table.textures[i];
        gl.glBindTexture(GL_TEXTURE_2D, textures[i]);
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture.width, texture.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, texture.rgba.data());
        // Only level 0 is uploaded. GL's default minification filter expects mipmaps and would
        // leave the texture incomplete, so the filter is set to linear and the top level capped at
        // 0.
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    }
    GLuint vertexArray = 0, buffer = 0, uniforms = 0;
    gl.glGenVertexArrays(1, &vertexArray);
    gl.glBindVertexArray(vertexArray);
    gl.glGenBuffers(1, &buffer);
    gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
    gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(draw.vertices->size() * sizeof(float)), draw.vertices->data(), GL_STATIC_DRAW);
    const GLsizei stride = GLsizei(draw.vertexFloats * sizeof(float));
    // Position and uv are two attributes, and every further three floats make one more: 6 floats
    // give 2 attributes, 12 give 4.
    const GLuint attributes = 2 + (draw.vertexFloats - 6) / 3;
    for (GLuint attribute = 0; attribute < attributes; ++attribute)
    {
        const GLint size = attribute == 0 ? 4 : attribute == 1 ? 2 : 3;
        // Offsets count floats until the call below turns them into bytes. For the lit layout
        // attributes 2 and 3 start at floats 6 and 9, bytes 24 and 36 of a 48-byte stride.
        const size_t offset = attribute == 0 ? 0 : attribute == 1 ? 4 : 6 + 3 * (attribute - 2);
        gl.glEnableVertexAttribArray(attribute);
        gl.glVertexAttribPointer(attribute, size, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offset * sizeof(float)));
    }
    // Without uniforms the buffer name stays 0, which is how the clean-up knows there is nothing
    // to unbind or delete.
    if (!draw.uniforms.empty())
    {
        gl.glGenBuffers(1, &uniforms);
        gl.glBindBuffer(GL_UNIFORM_BUFFER, uniforms);
        gl.glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(draw.uniforms.size() * sizeof(float)), draw.uniforms.data(), GL_STATIC_DRAW);
        gl.glBindBufferBase(GL_UNIFORM_BUFFER, 1, uniforms);
    }

    // glUniform calls write to the program in use, so this has to come before the sampler units
    // and the colours are set.
    gl.glUseProgram(program);
    gl.glUniform1i(gl.glGetUniformLocation(program, "u_Texture"), 0);
    if (draw.secondTexture >= 0)
    {
        gl.glUniform1i(gl.glGetUniformLocation(program, "u_Cookie"), 2);
        gl.glActiveTexture(GL_TEXTURE2);
        gl.glBindTexture(GL_TEXTURE_2D, textures[size_t(draw.secondTexture)]);
    }
    const GLint colorLocation = gl.glGetUniformLocation(program, "u_Color");
    const GLint receiverLocation = gl.glGetUniformLocation(program, "u_Receiver");
    // The cookie was bound with unit 2 active. Without this switch back, the pass would bind each
    // mesh's texture over the cookie and leave unit 0 unset.
    gl.glActiveTexture(GL_TEXTURE0);
    // With blending off the shader's alpha is stored as it is, and with culling off triangles of
    // either winding are drawn.
    gl.glDisable(GL_BLEND);
    gl.glDisable(GL_CULL_FACE);
    DrawSampleGameGLPass(gl, context, draw, textures, colorLocation, receiverLocation);
    gl.glFinish();
    // The image is read before the timed frames draw over the same target; if the read fails, they
    // are skipped.
    const bool read = ReadFramebufferImage(gl, target.framebuffer, context.width, context.height, image);
    if (read && context.referenceFrames > 0)
        TimeSampleGameGLPasses(gl, context, scene, draw, textures, colorLocation, receiverLocation);

    gl.glUseProgram(0);
    gl.glDisable(GL_DEPTH_TEST);
    // The enabled attributes are state of the bound vertex array, so they are disabled before it
    // is unbound.
    for (GLuint attribute = 0; attribute < attributes; ++attribute)
        gl.glDisableVertexAttribArray(attribute);
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (uniforms != 0)
    {
        gl.glBindBufferBase(GL_UNIFORM_BUFFER, 1, 0);
        gl.glBindBuffer(GL_UNIFORM_BUFFER, 0);
        gl.glDeleteBuffers(1, &uniforms);
    }
    gl.glBindVertexArray(0);
    gl.glDeleteBuffers(1, &buffer);
    gl.glDeleteVertexArrays(1, &vertexArray);
    // Unit 2 is cleared first and unit 0 made active again, so the unbind that follows reaches the
    // last mesh's texture.
    if (draw.secondTexture >= 0)
    {
        gl.glActiveTexture(GL_TEXTURE2);
        gl.glBindTexture(GL_TEXTURE_2D, 0);
        gl.glActiveTexture(GL_TEXTURE0);
    }
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    gl.glDeleteTextures(GLsizei(textures.size()), textures.data());
    gl.glDeleteProgram(program);
    ReleaseReferenceTarget(gl, target);
    return read;
}

// Describes the same draw as the GL path in one structure. Vertices, shader code and texture
// pixels are passed as pointers into the record and the table, while the uniforms are copied.
bool DrawSampleGameVulkan(GfxSceneContext& context, const char* scene, const SampleGameGPUDraw& draw, ComparedImage& image)
{
    const SampleGameTable& table = *draw.table;
    SceneVulkanTexturedMeshes meshes;
    meshes.width = context.width;
    meshes.height = context.height;
    for (int c = 0; c < 4; ++c)
        meshes.clear[c] = table.clear[c];
    meshes.vertexCode = draw.vertexCode;
    meshes.vertexBytes = draw.vertexBytes;
    meshes.fragmentCode = draw.fragmentCode;
    meshes.fragmentBytes = draw.fragmentBytes;
    meshes.vertices = draw.vertices->data();
    meshes.vertexFloats = draw.vertexFloats;
    // The list is flat, so its length is divided by the floats per vertex: 36 floats at 12 each
    // are 3 vertices.
    meshes.vertexCount = uint32_t(draw.vertices->size() / draw.vertexFloats);
    meshes.fragmentUniforms = draw.uniforms;
    meshes.secondTexture = draw.secondTexture;
    for (const SampleGameTableTexture& texture : table.textures)
        meshes.textures.push_back({texture.width, texture.height, texture.rgba.data()});
    for (const SampleGameClipScene::Range& range : draw.clip->ranges)
    {
        const SampleGameTableMesh& mesh = table.meshes[range.mesh];
        SceneVulkanTexturedMeshes::Draw d;
        d.firstVertex = range.first;
        d.vertexCount = range.count;
        d.texture = uint32_t(mesh.texture);
        for (int c = 0; c < 4; ++c)
            d.color[c] = float(mesh.color[c]);
        // Same layout as the GL path's u_Receiver: mesh index first, then the three specular
        // components.
        d.receiver[0] = float(range.mesh);
        for (int c = 0; c < 3; ++c)
            d.receiver[1 + c] = float(mesh.specular[c]);
        meshes.draws.push_back(d);
    }
    std::string error;
    if (context.vulkanReference->DrawTexturedMeshes(meshes, image, error))
        return true;
    context.Log("%s: %s\n", scene, error.c_str());
    return false;
}

bool WriteSampleGameChecks(const std::string& path, const std::vector<SampleGameCheckPixel>& checks, const GfxSceneContext& context,
    const char* scene)
{
    // A file that cannot be opened returns false without a log line, so reporting it is left to
    // the caller.
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr)
        return false;
    std::fprintf(file, "# check X Y R G B A NODE NAME (rows top first)\n");
    for (const SampleGameCheckPixel& check : checks)
    {
        std::fprintf(file, "check %u %u %u %u %u %u %s\n", check.x, check.y, check.rgba[0], check.rgba[1], check.rgba[2],
            check.rgba[3], check.node.c_str());
        context.Log("%s: check %s at (%u, %u) shows (%u, %u, %u, %u)\n", scene, check.node.c_str(), check.x, check.y, check.rgba[0],
            check.rgba[1], check.rgba[2], check.rgba[3]);
    }
    // fclose flushes what is still buffered, so a last write that fails, on a full disk for
    // instance, turns the result false.
    return std::fclose(file) == 0;
}

namespace
{
// The vertices are already in clip space, so the stage passes them through. Keeping w, instead of
// dividing by it beforehand, lets GL interpolate the uv with correct perspective.
const char* const kSampleGameVertexGLSL = R"(#version 330
layout(location = 0) in vec4 in_Clip;
layout(location = 1) in vec2 in_UV;
out vec2 v_UV;
void main()
{
    v_UV = in_UV;
    gl_Position = in_Clip;
}
)";
const char* const kSampleGameFragmentGLSL = R"(#version 330
uniform sampler2D u_Texture;
uniform vec4 u_Color;
in vec2 v_UV;
out vec4 outColor;
void main()
{
    outColor = texture(u_Texture, v_UV) * u_Color;
}
)";
} // namespace

// Leaves vertexFloats at 6, the uniforms empty and secondTexture at -1, so the GL path makes no
// uniform buffer and binds no second texture.
SampleGameGPUDraw SampleGameUnlitReferenceDraw(const SampleGameTable& table, const SampleGameClipScene& clip, const std::vector<float>& vertices)
{
    SampleGameGPUDraw draw;
    draw.table = &table;
    draw.clip = &clip;
    draw.vertices = &vertices;
    draw.vertexGLSL = kSampleGameVertexGLSL;
    draw.fragmentGLSL = kSampleGameFragmentGLSL;
    draw.vertexCode = kSampleGameReference_vert;
    // sizeof gives the byte count only because the shader code is an array here; taken from the
    // record's pointer it would give the pointer's size.
    draw.vertexBytes = sizeof(kSampleGameReference_vert);
    draw.fragmentCode = kSampleGameReference_frag;
    draw.fragmentBytes = sizeof(kSampleGameReference_frag);
    return draw;
}

SampleGameGPUDraw SampleGameLitReferenceDraw(const SampleGameTable& table, const SampleGameClipScene& clip,
    const std::vector<float>& vertices, const std::vector<float>& lighting)
{
    SampleGameGPUDraw draw;
    draw.table = &table;
    draw.clip = &clip;
    draw.vertices = &vertices;
    draw.vertexFloats = 12;
    draw.vertexGLSL = kSampleGameLitReference_vert_glsl;
    draw.fragmentGLSL = kSampleGameLitReference_frag_glsl;
    draw.vertexCode = kSampleGameLitReference_vert;
    draw.vertexBytes = sizeof(kSampleGameLitReference_vert);
    draw.fragmentCode = kSampleGameLitReference_frag;
    draw.fragmentBytes = sizeof(kSampleGameLitReference_frag);
    // The lighting is copied into the record, unlike the table, clip scene and vertices, which are
    // only pointed to.
    draw.uniforms = lighting;
    // The stages always read a cookie: a table without one lends them its first texture, unread.
    draw.secondTexture = 0;
    // The last light with a cookie wins, since the stages have a single cookie sampler: cookies
    // -1, 3 and 5 select texture 5.
    for (const SampleGameTableLight& light : table.lights)
    {
        if (light.cookie >= 0)
            draw.secondTexture = light.cookie;
    }
    return draw;
}
