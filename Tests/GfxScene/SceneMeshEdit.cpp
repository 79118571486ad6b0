// Scene "mesh-edit" (GL core and Vulkan): meshes made only through the mesh editing calls, uploaded
// and drawn sub-mesh by sub-mesh through their draw data, as the "mesh" scene draws its meshes:
// - left, coloured by their colour channel: a strip sub-mesh (0, 1, 2, 2, 3, 4), which must become
//   the triangles (0, 1, 2) and (3, 2, 4) and leave the gap between them, and a quads sub-mesh
//   whose second quad is a dart, so that only the diagonal 0-2 covers what it should; below them a
//   3 x 3 grid of cells with vertices of their own, welded and rebuilt from the weld's tables;
// - right, coloured by their normal: four triangles of their own vertices at four tilts, shaded by
//   the recalculated normals, and a quad copied through a non-uniform scale, whose normal goes
//   through the inverse transpose.
// The reference draws the triangles the harness expects, worked out here from the same corners
// without the engine (strips and quads expanded by hand, normals from cross products), with raw
// GL, or on Vulkan through the harness's own path. Every triangle's three vertices carry the same
// value, so the flat colours cannot depend on the provoking vertex; nothing overlaps.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceStates.h"
#include "Runtime/GfxDevice/Programs/GpuProgram.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshDrawData.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"
#include "Runtime/Rendering/Meshes/WeldVertices.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneDirectGL.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneMeshDraws.h"
#include "Tests/GfxScene/GfxSceneVulkanPrograms.h"
#include "Tests/GfxScene/GfxSceneVulkanReference.h"
#include "Tests/GfxScene/Shaders/SampleGameReference.frag.h"
#include "Tests/GfxScene/Shaders/SampleGameReference.vert.h"

namespace
{
constexpr float kMeshEditSceneClear[4] = {0.1f, 0.1f, 0.1f, 1.0f};
constexpr uint32_t kMeshEditSceneChannels = 0x01 | 0x02 | 0x04 | 0x08;
constexpr int32_t kMeshEditSceneCompareAlways = 8;

const ColorRGBA32 kMeshEditStripColor = {220, 40, 40, 255};
const ColorRGBA32 kMeshEditQuadsColor = {40, 200, 60, 255};
const ColorRGBA32 kMeshEditGridColor = {50, 90, 230, 255};

// The strip's five corners and its indices (with the repeated 2 of a joined strip).
const Vector3f kMeshEditStrip[5] = {Vector3f(-0.875f, 0.5f, 0), Vector3f(-0.875f, 0.875f, 0),
    Vector3f(-0.625f, 0.5f, 0), Vector3f(-0.625f, 0.875f, 0), Vector3f(-0.375f, 0.5f, 0)};
const uint32_t kMeshEditStripIndices[6] = {0, 1, 2, 2, 3, 4};
// Two quads: a square and a dart (its third corner is reflex).
const Vector3f kMeshEditQuads[8] = {Vector3f(-0.875f, 0.0625f, 0), Vector3f(-0.625f, 0.0625f, 0),
    Vector3f(-0.625f, 0.375f, 0), Vector3f(-0.875f, 0.375f, 0), Vector3f(-0.5f, 0.0625f, 0),
    Vector3f(-0.125f, 0.0625f, 0), Vector3f(-0.3125f, 0.1875f, 0), Vector3f(-0.3125f, 0.375f, 0)};
// The grid: 3 x 3 cells of 0.25 from (-0.875, -0.875).
constexpr int kMeshEditGridCells = 3;
constexpr float kMeshEditGridOrigin = -0.875f;
constexpr float kMeshEditGridStep = 0.25f;
// The tilted triangles: lower-left corner and the slopes of z along x and y.
struct MeshEditTilt
{
    float x, y, dzdx, dzdy;
};
const MeshEditTilt kMeshEditTilts[4] = {{0.125f, 0.125f, 0, 0}, {0.5f, 0.125f, -1, 0}, {0.125f, 0.5f, 0, -1},
    {0.5f, 0.5f, -1, -1}};
constexpr float kMeshEditTiltSize = 0.25f;
// The copied quad: the unit square with one normal, through scale (0.25, 0.5, 1) and a move.
const Vector3f kMeshEditCopyNormal(0.6f, 0.0f, 0.8f);
const Vector3f kMeshEditCopyScale(0.25f, 0.5f, 1.0f);
const Vector3f kMeshEditCopyMove(0.5f, -0.875f, 0.0f);

// One triangle as the harness expects it: corners and the flat colour it shows.
struct MeshEditSceneTriangle
{
    Vector3f corners[3];
    float color[3];
};

struct MeshEditSceneEntry
{
    const char* name = "";
    Mesh* mesh = nullptr;
    MeshDrawData data;
};

struct MeshEditSceneState
{
    GpuProgram* program = nullptr;
    GpuProgramCreationRecord* record = nullptr;
    MeshEditSceneEntry meshes[4];
    std::vector<MeshEditSceneTriangle> expected;
    std::vector<uint8_t> frame;
} s_MeshEditScene;

Mesh* MakeMeshEditSceneMesh()
{
    return static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
}

void AddMeshEditSceneTriangle(const Vector3f& a, const Vector3f& b, const Vector3f& c, const float (&color)[3])
{
    MeshEditSceneTriangle triangle = {{a, b, c}, {color[0], color[1], color[2]}};
    s_MeshEditScene.expected.push_back(triangle);
}

void MeshEditColorFloats(const ColorRGBA32& color, float (&out)[3])
{
    out[0] = float(color.r) / 255.0f;
    out[1] = float(color.g) / 255.0f;
    out[2] = float(color.b) / 255.0f;
}

Vector3f MeshEditNormalized(const Vector3f& v)
{
    return v / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// The strip and the quads in one mesh of two sub-meshes, each range coloured on its own.
Mesh* MakeMeshEditStripsAndQuads()
{
    Mesh* mesh = MakeMeshEditSceneMesh();
    std::vector<Vector3f> positions(kMeshEditStrip, kMeshEditStrip + 5);
    positions.insert(positions.end(), kMeshEditQuads, kMeshEditQuads + 8);
    std::vector<ColorRGBA32> colors(5, kMeshEditStripColor);
    colors.resize(13, kMeshEditQuadsColor);
    mesh->SetVertices(positions.data(), uint32_t(positions.size()));
    mesh->SetColors32(colors.data(), uint32_t(colors.size()));
    mesh->SetSubMeshCount(2, false);
    const uint32_t quads[8] = {5, 6, 7, 8, 9, 10, 11, 12};
    if (!mesh->SetIndices32(kMeshEditStripIndices, 6, 0, kPrimitiveTriangleStrip, true) ||
        !mesh->SetIndices32(quads, 8, 1, kPrimitiveQuads, true))
        return mesh;

    float strip[3];
    float quad[3];
    MeshEditColorFloats(kMeshEditStripColor, strip);
    MeshEditColorFloats(kMeshEditQuadsColor, quad);
    const Vector3f* s = kMeshEditStrip;
    AddMeshEditSceneTriangle(s[0], s[1], s[2], strip);
    AddMeshEditSceneTriangle(s[3], s[2], s[4], strip);
    for (int q = 0; q < 2; ++q)
    {
        const Vector3f* c = kMeshEditQuads + 4 * q;
        AddMeshEditSceneTriangle(c[0], c[1], c[2], quad);
        AddMeshEditSceneTriangle(c[0], c[2], c[3], quad);
    }
    return mesh;
}

Vector3f MeshEditGridCorner(int column, int row)
{
    return Vector3f(kMeshEditGridOrigin + kMeshEditGridStep * float(column), kMeshEditGridOrigin + kMeshEditGridStep * float(row), 0);
}

// Every cell with four vertices of its own, welded to the 4 x 4 corners and rebuilt from the weld's
// tables: the indices remapped first (they stay inside the old vertices), then the kept vertices.
Mesh* MakeMeshEditWeldedGrid(GfxSceneContext& context)
{
    Mesh* mesh = MakeMeshEditSceneMesh();
    std::vector<Vector3f> positions;
    std::vector<uint32_t> indices;
    float color[3];
    MeshEditColorFloats(kMeshEditGridColor, color);
    for (int row = 0; row < kMeshEditGridCells; ++row)
        for (int column = 0; column < kMeshEditGridCells; ++column)
        {
            const uint32_t first = uint32_t(positions.size());
            const Vector3f corners[4] = {MeshEditGridCorner(column, row), MeshEditGridCorner(column + 1, row),
                MeshEditGridCorner(column + 1, row + 1), MeshEditGridCorner(column, row + 1)};
            positions.insert(positions.end(), corners, corners + 4);
            for (uint32_t corner : {0u, 1u, 2u, 0u, 2u, 3u})
                indices.push_back(first + corner);
            AddMeshEditSceneTriangle(corners[0], corners[1], corners[2], color);
            AddMeshEditSceneTriangle(corners[0], corners[2], corners[3], color);
        }
    const std::vector<ColorRGBA32> colors(positions.size(), kMeshEditGridColor);
    mesh->SetVertices(positions.data(), uint32_t(positions.size()));
    mesh->SetColors32(colors.data(), uint32_t(colors.size()));
    mesh->SetIndices32(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles, true);

    dynamic_array<uint32_t> kept;
    dynamic_array<uint32_t> remap;
    WeldVertices(mesh->GetVertexData(), dynamic_array<uint32_t>(), 0.0f, kept, remap);
    std::vector<uint32_t> remapped;
    for (uint32_t index : indices)
        remapped.push_back(remap[index]);
    std::vector<Vector3f> keptPositions;
    for (uint32_t vertex : kept)
        keptPositions.push_back(positions[vertex]);
    mesh->SetIndices32(remapped.data(), uint32_t(remapped.size()), 0, kPrimitiveTriangles, true);
    mesh->SetVertices(keptPositions.data(), uint32_t(keptPositions.size()));
    context.Log("mesh-edit: welded grid: %u vertices to %u\n", uint32_t(positions.size()), mesh->GetVertexCount());
    return mesh;
}

// Four triangles of their own vertices, z rising along their slopes: the recalculated normals are
// the faces' normals.
Mesh* MakeMeshEditTilts()
{
    Mesh* mesh = MakeMeshEditSceneMesh();
    std::vector<Vector3f> positions;
    std::vector<uint32_t> indices;
    for (const MeshEditTilt& tilt : kMeshEditTilts)
    {
        const float d = kMeshEditTiltSize;
        const Vector3f a(tilt.x, tilt.y, 0);
        const Vector3f b(tilt.x + d, tilt.y, tilt.dzdx * d);
        const Vector3f c(tilt.x, tilt.y + d, tilt.dzdy * d);
        for (const Vector3f& corner : {a, b, c})
        {
            indices.push_back(uint32_t(positions.size()));
            positions.push_back(corner);
        }
        // (b - a) x (c - a) for these corners.
        const Vector3f normal = MeshEditNormalized(Vector3f(-tilt.dzdx * d * d, -tilt.dzdy * d * d, d * d));
        const float color[3] = {normal.x, normal.y, normal.z};
        AddMeshEditSceneTriangle(a, b, c, color);
    }
    mesh->SetVertices(positions.data(), uint32_t(positions.size()));
    mesh->SetIndices32(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles, true);
    mesh->RecalculateNormals();
    return mesh;
}

// The unit square with one normal, copied through the scale and the move.
Mesh* MakeMeshEditCopy()
{
    Mesh* source = MakeMeshEditSceneMesh();
    const Vector3f square[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
    const Vector3f normals[4] = {kMeshEditCopyNormal, kMeshEditCopyNormal, kMeshEditCopyNormal, kMeshEditCopyNormal};
    const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
    source->SetVertices(square, 4);
    source->SetNormals(normals, 4);
    source->SetIndices32(indices, 6, 0, kPrimitiveTriangles, true);
    Matrix4x4f matrix;
    matrix.SetScale(kMeshEditCopyScale);
    matrix.Set(0, 3, kMeshEditCopyMove.x);
    matrix.Set(1, 3, kMeshEditCopyMove.y);
    Mesh* copy = MakeMeshEditSceneMesh();
    copy->CopyTransformed(*source, matrix);
    DestroyObjectInstance(source);

    // The inverse transpose of a scale divides by it.
    const Vector3f n = MeshEditNormalized(Vector3f(kMeshEditCopyNormal.x / kMeshEditCopyScale.x,
        kMeshEditCopyNormal.y / kMeshEditCopyScale.y, kMeshEditCopyNormal.z / kMeshEditCopyScale.z));
    const float color[3] = {n.x, n.y, n.z};
    Vector3f placed[4];
    for (int v = 0; v < 4; ++v)
        placed[v] = Vector3f(square[v].x * kMeshEditCopyScale.x + kMeshEditCopyMove.x,
            square[v].y * kMeshEditCopyScale.y + kMeshEditCopyMove.y, 0);
    AddMeshEditSceneTriangle(placed[0], placed[1], placed[2], color);
    AddMeshEditSceneTriangle(placed[0], placed[2], placed[3], color);
    return copy;
}

bool RunMeshEditScene(GfxSceneContext& context)
{
    GfxDevice& device = *context.device;
    const bool vulkan = context.deviceName == "vulkan";
    if (!vulkan && context.deviceName != "glcore")
    {
        context.Log("mesh-edit: the fixture program is desktop GLSL; run it on glcore\n");
        return false;
    }
    ResolveStaticVertexLayouts();
    s_MeshEditScene.program = vulkan ? MakeVulkanMeshDefaultsProgram(device, s_MeshEditScene.record)
                                     : MakeSceneProgram(device, "Test/MeshDefaults", kSceneMeshDefaultsProgram, s_MeshEditScene.record);
    GpuProgramCreationRecord* record = s_MeshEditScene.record;
    const GpuProgramParameters* parameters = nullptr;
    if (s_MeshEditScene.program != nullptr && s_MeshEditScene.program->IsSupported() && record != nullptr)
        parameters = vulkan ? &record->m_Parameters : record->m_CreatedParameters;
    if (parameters == nullptr)
    {
        context.Log("mesh-edit: the fixture program did not build\n");
        return false;
    }

    s_MeshEditScene.expected.clear();
    s_MeshEditScene.meshes[0] = {"strips and quads", MakeMeshEditStripsAndQuads(), {}};
    s_MeshEditScene.meshes[1] = {"welded grid", MakeMeshEditWeldedGrid(context), {}};
    s_MeshEditScene.meshes[2] = {"recalculated normals", MakeMeshEditTilts(), {}};
    s_MeshEditScene.meshes[3] = {"transformed copy", MakeMeshEditCopy(), {}};
    for (MeshEditSceneEntry& entry : s_MeshEditScene.meshes)
    {
        entry.mesh->UploadMeshData(device, false);
        BuildMeshDrawData(entry.data, *entry.mesh, nullptr, 0, nullptr, nullptr);
    }

    BeginSceneBackBufferFrame(context, device);
    device.Clear(7, ColorRGBAf(kMeshEditSceneClear[0], kMeshEditSceneClear[1], kMeshEditSceneClear[2], kMeshEditSceneClear[3]),
        1.0f, 0);
    SetSceneClipSpaceDrawing(device);
    GfxDepthState depth;
    depth.depthWrite = false;
    depth.depthFunction = kMeshEditSceneCompareAlways;
    device.SetDepthState(device.CreateDepthState(depth));
    device.SetBlendState(device.CreateBlendState(GfxBlendState()));
    BindScenePass(device, s_MeshEditScene.program, parameters, ShaderParameterSheet());
    for (const MeshEditSceneEntry& entry : s_MeshEditScene.meshes)
        if (!DrawSceneMeshSubMeshes(context, "mesh-edit", entry.name, entry.data, int32_t(entry.mesh->GetSubMeshCount()),
                kMeshEditSceneChannels))
            return false;
    return EndSceneFrame(context, device, vulkan, "mesh-edit", s_MeshEditScene.frame);
}

bool ReadMeshEditSceneResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_MeshEditScene.frame, context.width, context.height);
    return true;
}

// The expected triangles as plain arrays, the colour doubling as the normal: the program shows
// one of them on either side.
bool DrawMeshEditSceneReference(GfxSceneContext& context, ComparedImage& image)
{
    GLApiWrapper& gl = *context.gl;
    ReferenceProgram program;
    if (!MakeReferenceProgram(gl, kSceneMeshDefaultsProgram, context.level, program))
    {
        context.Log("mesh-edit: the reference program did not build\n");
        return false;
    }
    std::vector<float> positions;
    std::vector<float> colors;
    for (const MeshEditSceneTriangle& triangle : s_MeshEditScene.expected)
        for (const Vector3f& corner : triangle.corners)
        {
            positions.insert(positions.end(), {corner.x, corner.y, corner.z});
            colors.insert(colors.end(), {triangle.color[0], triangle.color[1], triangle.color[2], 1.0f});
        }
    GLuint vertexArray = 0;
    gl.glGenVertexArrays(1, &vertexArray);
    gl.glBindVertexArray(vertexArray);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    ClearReferenceTarget(gl, context, kMeshEditSceneClear);
    gl.glDisable(GL_CULL_FACE);
    gl.glDisable(GL_BLEND);
    gl.glDisable(GL_DEPTH_TEST);
    gl.glUseProgram(program.program);
    const GLint attributes[3] = {gl.glGetAttribLocation(program.program, "in_POSITION0"),
        gl.glGetAttribLocation(program.program, "in_NORMAL0"), gl.glGetAttribLocation(program.program, "in_COLOR0")};
    const std::vector<float>* sources[3] = {&positions, &colors, &colors};
    const GLint components[3] = {3, 4, 4};
    GLuint buffers[3] = {};
    gl.glGenBuffers(3, buffers);
    for (int a = 0; a < 3; ++a)
    {
        gl.glBindBuffer(GL_ARRAY_BUFFER, buffers[a]);
        gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(sources[a]->size() * 4), sources[a]->data(), GL_STATIC_DRAW);
        gl.glEnableVertexAttribArray(GLuint(attributes[a]));
        gl.glVertexAttribPointer(GLuint(attributes[a]), components[a], GL_FLOAT, GL_FALSE, 0, nullptr);
    }
    gl.glVertexAttrib4f(GLuint(gl.glGetAttribLocation(program.program, "in_TEXCOORD0")), 0.0f, 0.0f, 0.0f, 1.0f);
    gl.glDrawArrays(GL_TRIANGLES, 0, GLsizei(positions.size() / 3));
    const bool read = ReadFramebufferImage(gl, 0, context.width, context.height, image);
    for (GLint attribute : attributes)
        gl.glDisableVertexAttribArray(GLuint(attribute));
    gl.glUseProgram(0);
    gl.glBindVertexArray(0);
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.glDeleteBuffers(3, buffers);
    gl.glDeleteVertexArrays(1, &vertexArray);
    gl.glDeleteProgram(program.program);
    return read;
}

// The same triangles through the harness's own Vulkan path: one white texel times each
// triangle's colour.
bool DrawMeshEditSceneVulkanReference(GfxSceneContext& context, ComparedImage& image)
{
    static const uint8_t kWhiteTexel[4] = {255, 255, 255, 255};
    SceneVulkanTexturedMeshes draw;
    draw.width = context.width;
    draw.height = context.height;
    std::memcpy(draw.clear, kMeshEditSceneClear, sizeof(draw.clear));
    draw.vertexCode = kSampleGameReference_vert;
    draw.vertexBytes = sizeof(kSampleGameReference_vert);
    draw.fragmentCode = kSampleGameReference_frag;
    draw.fragmentBytes = sizeof(kSampleGameReference_frag);
    draw.textures.push_back({1, 1, kWhiteTexel});
    std::vector<float> vertices;
    for (const MeshEditSceneTriangle& triangle : s_MeshEditScene.expected)
    {
        SceneVulkanTexturedMeshes::Draw d;
        d.firstVertex = uint32_t(vertices.size() / 6);
        d.vertexCount = 3;
        for (int c = 0; c < 3; ++c)
            d.color[c] = triangle.color[c];
        d.color[3] = 1.0f;
        draw.draws.push_back(d);
        for (const Vector3f& corner : triangle.corners)
            vertices.insert(vertices.end(), {corner.x, corner.y, 0.0f, 1.0f, 0.0f, 0.0f});
    }
    draw.vertices = vertices.data();
    draw.vertexCount = uint32_t(vertices.size() / 6);
    std::string error;
    if (context.vulkanReference->DrawTexturedMeshes(draw, image, error))
        return true;
    context.Log("mesh-edit: %s\n", error.c_str());
    return false;
}

void FinishMeshEditScene(GfxSceneContext& context)
{
    GfxDevice& device = *context.device;
    for (MeshEditSceneEntry& entry : s_MeshEditScene.meshes)
    {
        ReleaseMeshDrawData(entry.data);
        if (entry.mesh == nullptr)
            continue;
        entry.mesh->ReleaseDeviceBuffers(device);
        DestroyObjectInstance(entry.mesh);
    }
    if (s_MeshEditScene.program != nullptr)
        ReleaseSceneObjects(device, nullptr, nullptr, s_MeshEditScene.program, s_MeshEditScene.record);
    else
        delete s_MeshEditScene.record;
    s_MeshEditScene = MeshEditSceneState();
}
} // namespace

extern const GfxScene kSceneMeshEdit;
const GfxScene kSceneMeshEdit = {"mesh-edit",
    "meshes made through the editing calls (a strip and a quads sub-mesh, a welded grid, recalculated normals, a "
    "transformed copy) drawn through their draw data",
    &RunMeshEditScene, &ReadMeshEditSceneResult, &DrawMeshEditSceneReference, &FinishMeshEditScene,
    &DrawMeshEditSceneVulkanReference};
