// Scene "sample-game" (GL core and Vulkan): the independent reference of the sample game's first
// frame, drawn from the table its writer exports (--table FILE, see GfxSceneSampleGameTable.h)
// without the engine: the harness's own double-precision matrices put every triangle in clip
// space, and its own shaders draw them with the table's texture bytes uploaded as they are
// (bilinear, no mips, repeat) times the material colours, with a depth test, on the table's clear
// colour. The device is left alone.
//
// What it writes into --out:
// - frame.png: that picture, drawn by raw GL (--device glcore) or by the harness's own Vulkan
//   path (--device vulkan);
// - reference.png: the same triangles rasterized on the CPU by the harness's code (pixel centres,
//   perspective-correct coordinates), which agrees with frame.png away from the edges;
// - edges.png: white where a pixel's centre lies within one pixel of a projected triangle edge,
//   from the geometry alone, and every pixel outside the table's viewport when it has one (the
//   mask for QueltImageCompare --mask);
// - checks.txt: per drawn mesh, "check X Y R G B A NODE NAME" lines (rows top first) naming pixels
//   clear of every edge and the colour they must show (two of different colours for a patterned
//   texture such as the ground's checker); the log repeats them.
// The picture is in gamma space, as the sample game renders.
#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneDirectGL.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneHarness.h"
#include "Tests/GfxScene/GfxSceneSampleGameTable.h"
#include "Tests/GfxScene/GfxSceneVulkanReference.h"
#include "Tests/GfxScene/Shaders/SampleGameReference.frag.h"
#include "Tests/GfxScene/Shaders/SampleGameReference.vert.h"

namespace
{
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

// What Run computed, for the read-back and the reference that follow.
struct SampleGameSceneState
{
    SampleGameTable table;
    SampleGameClipScene scene;
    /// The clip-space vertices as the GPU paths take them: x, y, z, w, u, v.
    std::vector<float> vertices;
    ComparedImage rasterized;
};
SampleGameSceneState g_SampleGameScene;

bool WriteSampleGameChecks(const std::string& path, const std::vector<SampleGameCheckPixel>& checks, const GfxSceneContext& context)
{
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr)
        return false;
    std::fprintf(file, "# check X Y R G B A NODE NAME (rows top first)\n");
    for (const SampleGameCheckPixel& check : checks)
    {
        std::fprintf(file, "check %u %u %u %u %u %u %s\n", check.x, check.y, check.rgba[0], check.rgba[1], check.rgba[2],
            check.rgba[3], check.node.c_str());
        context.Log("sample-game: check %s at (%u, %u) shows (%u, %u, %u, %u)\n", check.node.c_str(), check.x, check.y,
            check.rgba[0], check.rgba[1], check.rgba[2], check.rgba[3]);
    }
    return std::fclose(file) == 0;
}

bool RunSampleGame(GfxSceneContext& context)
{
    SampleGameSceneState& state = g_SampleGameScene;
    state = SampleGameSceneState();
    if (context.deviceName != "glcore" && context.deviceName != "vulkan")
    {
        context.Log("sample-game: draws on glcore and vulkan only\n");
        return false;
    }
    if (context.tablePath.empty())
    {
        context.Log("sample-game: --table FILE names the sample game's exported table\n");
        return false;
    }
    std::string error;
    if (!ReadSampleGameTable(context.tablePath, state.table, error))
    {
        context.Log("sample-game: %s\n", error.c_str());
        return false;
    }
    if (state.table.meshes.empty())
    {
        context.Log("sample-game: the table draws no mesh\n");
        return false;
    }
    const int32_t* viewport = state.table.viewport;
    if (state.table.hasViewport &&
        (int64_t(viewport[0]) + viewport[2] > context.width || int64_t(viewport[1]) + viewport[3] > context.height))
    {
        context.Log("sample-game: the viewport (%d, %d, %d, %d) does not fit the %dx%d target\n", viewport[0], viewport[1],
            viewport[2], viewport[3], context.width, context.height);
        return false;
    }
    ProjectSampleGameTable(state.table, context.width, context.height, state.scene);
    for (const SampleGameClipVertex& vertex : state.scene.vertices)
    {
        for (double value : vertex.clip)
            state.vertices.push_back(float(value));
        state.vertices.push_back(float(vertex.uv[0]));
        state.vertices.push_back(float(vertex.uv[1]));
    }
    const ComparedImage edges = SampleGameEdgeMask(state.scene);
    std::vector<SampleGameCheckPixel> checks;
    state.rasterized = RasterizeSampleGame(state.table, state.scene, edges, checks);
    context.Log("sample-game: %zu nodes, %zu meshes, %zu triangles, %zu textures at %dx%d\n", state.table.nodes.size(),
        state.table.meshes.size(), state.scene.vertices.size() / 3, state.table.textures.size(), context.width, context.height);
    if (!WriteSceneImage(context.outFolder + "/edges.png", edges) ||
        !WriteSampleGameChecks(context.outFolder + "/checks.txt", checks, context))
    {
        context.Log("sample-game: cannot write edges.png or checks.txt into %s\n", context.outFolder.c_str());
        return false;
    }
    return true;
}

uint32_t LinkSampleGameProgram(GLApiWrapper& gl)
{
    const GLuint vertex = CompileDirectGLShader(gl, GL_VERTEX_SHADER, kSampleGameVertexGLSL);
    const GLuint fragment = CompileDirectGLShader(gl, GL_FRAGMENT_SHADER, kSampleGameFragmentGLSL);
    GLuint program = 0;
    if (vertex != 0 && fragment != 0)
    {
        program = gl.glCreateProgram();
        gl.glAttachShader(program, vertex);
        gl.glAttachShader(program, fragment);
        gl.glLinkProgram(program);
        GLint linked = GL_FALSE;
        gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (linked != GL_TRUE)
        {
            gl.glDeleteProgram(program);
            program = 0;
        }
    }
    gl.glDeleteShader(vertex);
    gl.glDeleteShader(fragment);
    return program;
}

bool DrawSampleGameGL(GfxSceneContext& context, ComparedImage& image)
{
    const SampleGameSceneState& state = g_SampleGameScene;
    GLApiWrapper& gl = *context.gl;
    const GLuint program = LinkSampleGameProgram(gl);
    if (program == 0)
    {
        context.Log("sample-game: the reference program does not build\n");
        return false;
    }
    ReferenceTarget target = MakeReferenceTarget(gl, context.width, context.height, 1, true, false);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    ClearReferenceTarget(gl, context, state.table.clear);

    std::vector<GLuint> textures(state.table.textures.size());
    gl.glGenTextures(GLsizei(textures.size()), textures.data());
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (size_t i = 0; i < textures.size(); ++i)
    {
        const SampleGameTableTexture& texture = state.table.textures[i];
        gl.glBindTexture(GL_TEXTURE_2D, textures[i]);
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture.width, texture.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, texture.rgba.data());
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    }
    GLuint vertexArray = 0, buffer = 0;
    gl.glGenVertexArrays(1, &vertexArray);
    gl.glBindVertexArray(vertexArray);
    gl.glGenBuffers(1, &buffer);
    gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
    gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(state.vertices.size() * sizeof(float)), state.vertices.data(), GL_STATIC_DRAW);
    gl.glEnableVertexAttribArray(0);
    gl.glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
    gl.glEnableVertexAttribArray(1);
    gl.glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 6 * sizeof(float), reinterpret_cast<const void*>(4 * sizeof(float)));

    gl.glUseProgram(program);
    gl.glUniform1i(gl.glGetUniformLocation(program, "u_Texture"), 0);
    const GLint colorLocation = gl.glGetUniformLocation(program, "u_Color");
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glDisable(GL_BLEND);
    gl.glDisable(GL_CULL_FACE);
    gl.glEnable(GL_DEPTH_TEST);
    gl.glDepthFunc(GL_LESS);
    for (const SampleGameClipScene::Range& range : state.scene.ranges)
    {
        const SampleGameTableMesh& mesh = state.table.meshes[range.mesh];
        gl.glBindTexture(GL_TEXTURE_2D, textures[mesh.texture]);
        const float color[4] = {float(mesh.color[0]), float(mesh.color[1]), float(mesh.color[2]), float(mesh.color[3])};
        gl.glUniform4fv(colorLocation, 1, color);
        gl.glDrawArrays(GL_TRIANGLES, GLint(range.first), GLsizei(range.count));
    }
    gl.glFinish();
    const bool read = ReadFramebufferImage(gl, target.framebuffer, context.width, context.height, image);

    gl.glUseProgram(0);
    gl.glDisable(GL_DEPTH_TEST);
    gl.glDisableVertexAttribArray(0);
    gl.glDisableVertexAttribArray(1);
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.glBindVertexArray(0);
    gl.glDeleteBuffers(1, &buffer);
    gl.glDeleteVertexArrays(1, &vertexArray);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    gl.glDeleteTextures(GLsizei(textures.size()), textures.data());
    gl.glDeleteProgram(program);
    ReleaseReferenceTarget(gl, target);
    return read;
}

bool DrawSampleGameVulkan(GfxSceneContext& context, ComparedImage& image)
{
    const SampleGameSceneState& state = g_SampleGameScene;
    SceneVulkanTexturedMeshes draw;
    draw.width = context.width;
    draw.height = context.height;
    for (int c = 0; c < 4; ++c)
        draw.clear[c] = state.table.clear[c];
    draw.vertexCode = kSampleGameReference_vert;
    draw.vertexBytes = sizeof(kSampleGameReference_vert);
    draw.fragmentCode = kSampleGameReference_frag;
    draw.fragmentBytes = sizeof(kSampleGameReference_frag);
    draw.vertices = state.vertices.data();
    draw.vertexCount = uint32_t(state.vertices.size() / 6);
    for (const SampleGameTableTexture& texture : state.table.textures)
        draw.textures.push_back({texture.width, texture.height, texture.rgba.data()});
    for (const SampleGameClipScene::Range& range : state.scene.ranges)
    {
        const SampleGameTableMesh& mesh = state.table.meshes[range.mesh];
        SceneVulkanTexturedMeshes::Draw d;
        d.firstVertex = range.first;
        d.vertexCount = range.count;
        d.texture = uint32_t(mesh.texture);
        for (int c = 0; c < 4; ++c)
            d.color[c] = float(mesh.color[c]);
        draw.draws.push_back(d);
    }
    std::string error;
    if (context.vulkanReference->DrawTexturedMeshes(draw, image, error))
        return true;
    context.Log("sample-game: %s\n", error.c_str());
    return false;
}

bool RasterizedSampleGame(GfxSceneContext&, ComparedImage& image)
{
    image = g_SampleGameScene.rasterized;
    return !image.rgba.empty();
}
} // namespace

extern const GfxScene kSceneSampleGame;
const GfxScene kSceneSampleGame = {"sample-game",
    "the sample game's first frame drawn from its writer's exported table (--table FILE) by raw GL or the harness's own "
    "Vulkan path, with the CPU's rasterization of it, the edge mask and the check pixels",
    &RunSampleGame, &DrawSampleGameGL, &RasterizedSampleGame, nullptr, &RasterizedSampleGame, false, false,
    &DrawSampleGameVulkan};
