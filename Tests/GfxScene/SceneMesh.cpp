// Scene "mesh" (GL core and Vulkan): meshes drawn through their draw data. Three meshes are built
// through the meshes subsystem, uploaded to the device, and each sub-mesh is drawn with the streams,
// declaration and range FillDrawBuffersForSubMesh gives, through the device's DrawBuffers:
// - the 24-vertex cube (positions, normals, uv0) with its two sub-meshes of three faces each,
//   unfolded by the fixture program into six slots of the upper-left quarter;
// - the same cube written at compression level 2 and read back (its normals come back quantised),
//   its faces in a row of smaller slots in the upper-right quarter, below the quad;
// - a positions-only mesh of two rectangles in the lower half, drawn with a program that outputs its
//   colour input left of x = 0 and its normal input right of it: both come from the device's default
//   streams, white and (0, 0, 1), and the missing uv0 added to the normal reads 0;
// - a quads sub-mesh (positions and normals) whose corners lie on pixel edges, drawn with the same
//   program through the upload's triangle-list copy: it fills the pixel rectangle x 40-55, y 8-23 of
//   a 64 x 64 frame (rows top first) with its normal (1, 0.6, 0.2).
// The meshes are destroyed right after their draws, before the frame ends, so that on a threaded
// device they go while the draws still wait on the worker.
// The reference draws the same vertices and indices with direct GL calls (the decompressed cube's
// as they came back), the missing channels as constant attributes of the default values. On Vulkan the same stages in SPIR-V draw into the back
// buffer, and the harness's own Vulkan path draws the reference from the vertex index alone. The
// colours are flat (the provoking vertex's), so that the two paths' interpolation cannot round
// apart; every channel still reaches them. Nothing overlaps, so no depth test is needed.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceStates.h"
#include "Runtime/GfxDevice/Programs/GpuProgram.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Services/MeshDrawServices.h"
#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshDrawData.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Meshes/VertexData.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"
#include "Runtime/Serialization/Utilities/ObjectBytes.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneDirectGL.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneMeshDraws.h"
#include "Tests/GfxScene/GfxSceneVulkanPrograms.h"
#include "Tests/GfxScene/GfxSceneVulkanReference.h"
#include "Tests/GfxScene/Shaders/MeshColor.frag.h"
#include "Tests/GfxScene/Shaders/MeshReference.vert.h"

namespace
{
constexpr uint32_t kChannelVertex = 0x01;
constexpr uint32_t kChannelNormal = 0x02;
constexpr uint32_t kChannelColor = 0x04;
constexpr uint32_t kChannelTexCoord0 = 0x08;
constexpr uint32_t kCubeChannels = kChannelVertex | kChannelNormal | kChannelTexCoord0;
constexpr uint32_t kDefaultsChannels = kChannelVertex | kChannelNormal | kChannelColor | kChannelTexCoord0;
constexpr float kMeshClear[4] = {0.1f, 0.1f, 0.1f, 1.0f};
constexpr int32_t kCompareAlways = 8;

constexpr uint8_t kDecompressedCubeLevel = 2;

// The cube unfolded: each face in a slot of its own, placed by its uv, so that no face hides
// another; its flat colour mixes normal, uv and position. PLACE gives the face's lower-left corner
// and size: three columns and two rows in the upper-left quarter for the cube, one row in the
// upper-right quarter for the decompressed cube.
const char* kCubeProgramSource = R"(#ifdef VERTEX
#version 330
in vec4 in_POSITION0;
in vec3 in_NORMAL0;
in vec2 in_TEXCOORD0;
flat out vec4 vs_COLOR0;
void main()
{
    int axis = abs(in_NORMAL0.x) > 0.5 ? 0 : (abs(in_NORMAL0.y) > 0.5 ? 1 : 2);
    int slot = axis * 2 + (in_NORMAL0.x + in_NORMAL0.y + in_NORMAL0.z > 0.0 ? 0 : 1);
    gl_Position = vec4(PLACE, 0.0, 1.0);
    vs_COLOR0 = vec4(abs(in_NORMAL0) * 0.5 + vec3(in_TEXCOORD0 * 0.25, 0.0) + (in_POSITION0.xyz + 0.5) * 0.25, 1.0);
}
#endif
#ifdef FRAGMENT
#version 330
flat in vec4 vs_COLOR0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    SV_Target0 = vs_COLOR0;
}
#endif
)";

std::string CubeProgram(const std::string& place)
{
    std::string text = kCubeProgramSource;
    text.replace(text.find("PLACE"), 5, place);
    return text;
}
const std::string kCubeProgram =
    CubeProgram("vec2(-0.9375 + float(slot % 3) * 0.3125, 0.125 + float(slot / 3) * 0.4375) + in_TEXCOORD0 * 0.25");
const std::string kCubeRowProgram = CubeProgram("vec2(0.0625 + float(slot) * 0.15625, 0.0625) + in_TEXCOORD0 * 0.125");

struct CubeVertex
{
    float position[3];
    float normal[3];
    float uv[2];
};

// Face f holds vertices 4f .. 4f+3; faces 0-2 are sub-mesh 0, faces 3-5 sub-mesh 1.
std::vector<CubeVertex> CubeVertices()
{
    std::vector<CubeVertex> vertices(24);
    for (uint32_t v = 0; v < 24; ++v)
    {
        const uint32_t face = v / 4;
        const float sign = face % 2 == 0 ? 1.0f : -1.0f;
        const uint32_t axis = face / 2;
        CubeVertex& vertex = vertices[v];
        vertex = CubeVertex {};
        // The two axes across the face take the corner's bits.
        const uint32_t across[2] = {(axis + 1) % 3, (axis + 2) % 3};
        vertex.position[across[0]] = (v & 1) ? 0.5f : -0.5f;
        vertex.position[across[1]] = (v & 2) ? 0.5f : -0.5f;
        vertex.position[axis] = 0.5f * sign;
        vertex.normal[axis] = sign;
        vertex.uv[0] = (v & 1) ? 1.0f : 0.0f;
        vertex.uv[1] = (v & 2) ? 1.0f : 0.0f;
    }
    return vertices;
}

std::vector<uint16_t> QuadListIndices(uint16_t quadCount)
{
    std::vector<uint16_t> indices;
    for (uint16_t quad = 0; quad < quadCount; ++quad)
        for (uint16_t corner : {0, 1, 2, 2, 1, 3})
            indices.push_back(uint16_t(quad * 4 + corner));
    return indices;
}

// Two rectangles in the lower half, one each side of x = 0; corners in bit order as the cube's.
std::vector<float> DefaultsPositions()
{
    std::vector<float> positions;
    for (const float left : {-0.75f, 0.25f})
        for (uint32_t corner = 0; corner < 4; ++corner)
        {
            positions.push_back((corner & 1) ? left + 0.5f : left);
            positions.push_back((corner & 2) ? -0.25f : -0.75f);
            positions.push_back(0.0f);
        }
    return positions;
}

// On pixel edges of a 64 x 64 frame: x 40-56 and (bottom first) y 40-56.
constexpr float kQuadCorners[4][3] = {{0.25f, 0.25f, 0}, {0.75f, 0.25f, 0}, {0.75f, 0.75f, 0}, {0.25f, 0.75f, 0}};
constexpr float kQuadNormal[3] = {1.0f, 0.6f, 0.2f};
const uint16_t kQuadIndices[4] = {0, 1, 2, 3};
// The triangle list a quad becomes.
const uint16_t kQuadTriangleIndices[6] = {0, 1, 2, 0, 2, 3};

dynamic_array<uint8_t> IndexBytes(const uint16_t* indices, size_t count)
{
    dynamic_array<uint8_t> bytes(kMemVertexData);
    const uint8_t* source = reinterpret_cast<const uint8_t*>(indices);
    for (size_t b = 0; b < count * 2; ++b)
        bytes.push_back(source[b]);
    return bytes;
}

void WriteChannel(VertexData& data, uint32_t vertex, int channel, const void* value, size_t bytes)
{
    const ChannelInfo& info = data.GetChannel(channel);
    uint8_t* at = data.GetDataPtr() + data.GetStream(info.stream).offset + size_t(vertex) * data.GetStream(info.stream).stride +
                  info.offset;
    std::memcpy(at, value, bytes);
}

Mesh* MakeMeshObject()
{
    return static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
}

Mesh* MakeCubeMesh()
{
    Mesh* mesh = MakeMeshObject();
    const std::vector<CubeVertex> vertices = CubeVertices();
    mesh->ResizeVertices(24, kCubeChannels);
    VertexData& data = mesh->GetGeometry().m_VertexData;
    for (uint32_t v = 0; v < 24; ++v)
    {
        WriteChannel(data, v, 0, vertices[v].position, 12);
        WriteChannel(data, v, 1, vertices[v].normal, 12);
        WriteChannel(data, v, 3, vertices[v].uv, 8);
    }
    const std::vector<uint16_t> indices = QuadListIndices(6);
    dynamic_array<SubMesh> subMeshes;
    for (uint32_t i = 0; i < 2; ++i)
    {
        SubMesh subMesh;
        subMesh.firstByte = i * 36;
        subMesh.indexCount = 18;
        subMesh.firstVertex = i * 12;
        subMesh.vertexCount = 12;
        subMeshes.push_back(subMesh);
    }
    mesh->SetIndexData(IndexBytes(indices.data(), indices.size()), subMeshes);
    return mesh;
}

// The cube through its stored form at a compression level: the vertices the mesh reads back.
Mesh* MakeDecompressedCubeMesh()
{
    Mesh* cube = MakeCubeMesh();
    cube->SetMeshCompression(kDecompressedCubeLevel);
    dynamic_array<uint8_t> stored;
    WriteObjectToBytesWithOptions(*cube, stored, 0);
    DestroyObjectInstance(cube);
    Mesh* mesh = MakeMeshObject();
    ReadObjectFromBytes(*mesh, stored, 0);
    return mesh;
}

// The stream-0 vertices of a mesh as floats (the decompressed cube keeps the cube's layout).
std::vector<CubeVertex> MeshCubeVertices(const Mesh& mesh)
{
    const VertexData& data = mesh.GetVertexData();
    std::vector<CubeVertex> vertices(data.GetVertexCount());
    if (data.GetStream(0).stride != sizeof(CubeVertex) || data.GetDataPtr() == nullptr)
        return {};
    std::memcpy(vertices.data(), data.GetDataPtr(), vertices.size() * sizeof(CubeVertex));
    return vertices;
}

Mesh* MakePositionsOnlyMesh()
{
    Mesh* mesh = MakeMeshObject();
    const std::vector<float> positions = DefaultsPositions();
    mesh->ResizeVertices(8, kChannelVertex);
    VertexData& data = mesh->GetGeometry().m_VertexData;
    for (uint32_t v = 0; v < 8; ++v)
        WriteChannel(data, v, 0, &positions[v * 3], 12);
    const std::vector<uint16_t> indices = QuadListIndices(2);
    dynamic_array<SubMesh> subMeshes;
    SubMesh subMesh;
    subMesh.indexCount = uint32_t(indices.size());
    subMesh.vertexCount = 8;
    subMeshes.push_back(subMesh);
    mesh->SetIndexData(IndexBytes(indices.data(), indices.size()), subMeshes);
    return mesh;
}

Mesh* MakeQuadsMesh()
{
    Mesh* mesh = MakeMeshObject();
    mesh->ResizeVertices(4, kChannelVertex | kChannelNormal);
    VertexData& data = mesh->GetGeometry().m_VertexData;
    for (uint32_t v = 0; v < 4; ++v)
    {
        WriteChannel(data, v, 0, kQuadCorners[v], 12);
        WriteChannel(data, v, 1, kQuadNormal, 12);
    }
    dynamic_array<SubMesh> subMeshes;
    SubMesh subMesh;
    subMesh.indexCount = 4;
    subMesh.topology = kPrimitiveQuads;
    subMesh.vertexCount = 4;
    subMeshes.push_back(subMesh);
    mesh->SetIndexData(IndexBytes(kQuadIndices, 4), subMeshes);
    return mesh;
}

struct SceneMeshEntry
{
    Mesh* mesh = nullptr;
    MeshDrawData data;
};

struct MeshScene
{
    GpuProgram* cubeProgram = nullptr;
    GpuProgramCreationRecord* cubeRecord = nullptr;
    GpuProgram* cubeRowProgram = nullptr;
    GpuProgramCreationRecord* cubeRowRecord = nullptr;
    GpuProgram* defaultsProgram = nullptr;
    GpuProgramCreationRecord* defaultsRecord = nullptr;
    SceneMeshEntry meshes[4];
    // What the decompressed cube read back, for the reference.
    std::vector<CubeVertex> decompressed;
    std::vector<uint8_t> frame;
} s_Scene;

// Every sub-mesh of the entry through its draw data and the device's DrawBuffers.
bool DrawMeshEntry(GfxSceneContext& context, const char* name, const SceneMeshEntry& entry, uint32_t channels)
{
    return DrawSceneMeshSubMeshes(context, "mesh", name, entry.data, int32_t(entry.mesh->GetSubMeshCount()), channels);
}

bool Run(GfxSceneContext& context)
{
    GfxDevice& device = *context.device;
    const bool vulkan = context.deviceName == "vulkan";
    if (!vulkan && context.deviceName != "glcore")
    {
        context.Log("mesh: the fixture programs are desktop GLSL; run it on glcore\n");
        return false;
    }
    // What graphics initialisation does before meshes draw.
    ResolveStaticVertexLayouts();
    if (vulkan)
    {
        s_Scene.cubeProgram = MakeVulkanMeshCubeProgram(device, s_Scene.cubeRecord);
        s_Scene.cubeRowProgram = MakeVulkanMeshCubeRowProgram(device, s_Scene.cubeRowRecord);
        s_Scene.defaultsProgram = MakeVulkanMeshDefaultsProgram(device, s_Scene.defaultsRecord);
    }
    else
    {
        s_Scene.cubeProgram = MakeSceneProgram(device, "Test/MeshCube", kCubeProgram, s_Scene.cubeRecord);
        s_Scene.cubeRowProgram = MakeSceneProgram(device, "Test/MeshCubeRow", kCubeRowProgram, s_Scene.cubeRowRecord);
        s_Scene.defaultsProgram = MakeSceneProgram(device, "Test/MeshDefaults", kSceneMeshDefaultsProgram, s_Scene.defaultsRecord);
    }
    // The GL device reflects its own tables; the Vulkan programs' come with them.
    const auto parametersOf = [vulkan](GpuProgram* program, GpuProgramCreationRecord* record) -> const GpuProgramParameters* {
        if (program == nullptr || !program->IsSupported() || record == nullptr)
            return nullptr;
        return vulkan ? &record->m_Parameters : record->m_CreatedParameters;
    };
    const GpuProgramParameters* cubeParameters = parametersOf(s_Scene.cubeProgram, s_Scene.cubeRecord);
    const GpuProgramParameters* cubeRowParameters = parametersOf(s_Scene.cubeRowProgram, s_Scene.cubeRowRecord);
    const GpuProgramParameters* defaultsParameters = parametersOf(s_Scene.defaultsProgram, s_Scene.defaultsRecord);
    if (cubeParameters == nullptr || cubeRowParameters == nullptr || defaultsParameters == nullptr)
    {
        context.Log("mesh: the fixture programs did not build\n");
        return false;
    }

    s_Scene.meshes[0].mesh = MakeCubeMesh();
    s_Scene.meshes[1].mesh = MakePositionsOnlyMesh();
    s_Scene.meshes[2].mesh = MakeQuadsMesh();
    s_Scene.meshes[3].mesh = MakeDecompressedCubeMesh();
    s_Scene.decompressed = MeshCubeVertices(*s_Scene.meshes[3].mesh);
    if (s_Scene.decompressed.size() != 24 || s_Scene.meshes[3].mesh->GetSubMeshCount() != 2)
    {
        context.Log("mesh: the decompressed cube did not come back as the cube's 24 vertices and two sub-meshes\n");
        return false;
    }
    for (SceneMeshEntry& entry : s_Scene.meshes)
    {
        entry.mesh->UpdateDeviceBuffers(device);
        BuildMeshDrawData(entry.data, *entry.mesh, nullptr, 0, nullptr, nullptr);
    }

    BeginSceneBackBufferFrame(context, device);
    device.Clear(7, ColorRGBAf(kMeshClear[0], kMeshClear[1], kMeshClear[2], kMeshClear[3]), 1.0f, 0);
    SetSceneClipSpaceDrawing(device);
    // Nothing overlaps: no depth test, which the devices' depth conventions would otherwise enter.
    GfxDepthState depth;
    depth.depthWrite = false;
    depth.depthFunction = kCompareAlways;
    device.SetDepthState(device.CreateDepthState(depth));
    device.SetBlendState(device.CreateBlendState(GfxBlendState()));
    const ShaderParameterSheet sheet;
    BindScenePass(device, s_Scene.cubeProgram, cubeParameters, sheet);
    if (!DrawMeshEntry(context, "cube", s_Scene.meshes[0], kCubeChannels))
        return false;
    BindScenePass(device, s_Scene.cubeRowProgram, cubeRowParameters, sheet);
    if (!DrawMeshEntry(context, "decompressed cube", s_Scene.meshes[3], kCubeChannels))
        return false;
    BindScenePass(device, s_Scene.defaultsProgram, defaultsParameters, sheet);
    if (!DrawMeshEntry(context, "positions-only mesh", s_Scene.meshes[1], kDefaultsChannels) ||
        !DrawMeshEntry(context, "quads mesh", s_Scene.meshes[2], kDefaultsChannels))
        return false;
    // The meshes go while their draws may still wait on a threaded device's worker: their buffers
    // are deleted through the device, after the draws that read them.
    for (SceneMeshEntry& entry : s_Scene.meshes)
    {
        ReleaseMeshDrawData(entry.data);
        DestroyObjectInstance(entry.mesh);
        entry.mesh = nullptr;
    }
    context.Log("mesh: the meshes are destroyed with their draws queued\n");
    return EndSceneFrame(context, device, vulkan, "mesh", s_Scene.frame);
}

bool ReadResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_Scene.frame, context.width, context.height);
    return true;
}

// One buffer of tightly packed floats as the attribute; the caller deletes the buffer.
GLuint ReferenceFloatAttribute(GLApiWrapper& gl, GLint location, const void* data, size_t bytes, GLint components,
    GLsizei stride, size_t offset)
{
    GLuint buffer = 0;
    gl.glGenBuffers(1, &buffer);
    gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
    gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), data, GL_STATIC_DRAW);
    gl.glEnableVertexAttribArray(GLuint(location));
    gl.glVertexAttribPointer(GLuint(location), components, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offset));
    return buffer;
}

GLuint ReferenceIndices(GLApiWrapper& gl, const uint16_t* indices, size_t count)
{
    GLuint buffer = 0;
    gl.glGenBuffers(1, &buffer);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
    gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(count * 2), indices, GL_STATIC_DRAW);
    return buffer;
}

bool DrawReference(GfxSceneContext& context, ComparedImage& image)
{
    GLApiWrapper& gl = *context.gl;
    ReferenceProgram cube;
    ReferenceProgram cubeRow;
    ReferenceProgram defaults;
    if (!MakeReferenceProgram(gl, kCubeProgram, context.level, cube) ||
        !MakeReferenceProgram(gl, kCubeRowProgram, context.level, cubeRow) ||
        !MakeReferenceProgram(gl, kSceneMeshDefaultsProgram, context.level, defaults))
    {
        context.Log("mesh: the reference programs did not build\n");
        return false;
    }
    GLuint vertexArray = 0;
    gl.glGenVertexArrays(1, &vertexArray);
    gl.glBindVertexArray(vertexArray);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    ClearReferenceTarget(gl, context, kMeshClear);
    gl.glDisable(GL_CULL_FACE);
    gl.glDisable(GL_BLEND);
    gl.glDisable(GL_DEPTH_TEST);
    std::vector<GLuint> buffers;

    // The cube and the decompressed cube: their two sub-meshes as two draws of 18 indices each.
    const std::vector<uint16_t> cubeIndices = QuadListIndices(6);
    const std::vector<CubeVertex> cubeVertices = CubeVertices();
    using CubeDraw = std::pair<GLuint, const std::vector<CubeVertex>*>;
    for (const auto& [program, vertices] : {CubeDraw(cube.program, &cubeVertices), CubeDraw(cubeRow.program, &s_Scene.decompressed)})
    {
        gl.glUseProgram(program);
        const size_t cubeBytes = vertices->size() * sizeof(CubeVertex);
        const GLsizei cubeStride = GLsizei(sizeof(CubeVertex));
        buffers.push_back(ReferenceFloatAttribute(gl, gl.glGetAttribLocation(program, "in_POSITION0"), vertices->data(),
            cubeBytes, 3, cubeStride, 0));
        buffers.push_back(ReferenceFloatAttribute(gl, gl.glGetAttribLocation(program, "in_NORMAL0"), vertices->data(),
            cubeBytes, 3, cubeStride, 12));
        buffers.push_back(ReferenceFloatAttribute(gl, gl.glGetAttribLocation(program, "in_TEXCOORD0"), vertices->data(),
            cubeBytes, 2, cubeStride, 24));
        buffers.push_back(ReferenceIndices(gl, cubeIndices.data(), cubeIndices.size()));
        gl.glDrawElements(GL_TRIANGLES, 18, GL_UNSIGNED_SHORT, nullptr);
        gl.glDrawElements(GL_TRIANGLES, 18, GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(36));
        for (GLuint location = 0; location < 3; ++location)
            gl.glDisableVertexAttribArray(location);
    }

    // The default values as constant attributes: a white colour, the normal (0, 0, 1) and uv0 0.
    gl.glUseProgram(defaults.program);
    const GLint position = gl.glGetAttribLocation(defaults.program, "in_POSITION0");
    const GLint normal = gl.glGetAttribLocation(defaults.program, "in_NORMAL0");
    const GLint color = gl.glGetAttribLocation(defaults.program, "in_COLOR0");
    gl.glVertexAttrib4f(GLuint(color), 1.0f, 1.0f, 1.0f, 1.0f);
    gl.glVertexAttrib4f(GLuint(normal), 0.0f, 0.0f, 1.0f, 0.0f);
    gl.glVertexAttrib4f(GLuint(gl.glGetAttribLocation(defaults.program, "in_TEXCOORD0")), 0.0f, 0.0f, 0.0f, 1.0f);
    const std::vector<float> positions = DefaultsPositions();
    const std::vector<uint16_t> defaultsIndices = QuadListIndices(2);
    buffers.push_back(ReferenceFloatAttribute(gl, position, positions.data(), positions.size() * 4, 3, 0, 0));
    buffers.push_back(ReferenceIndices(gl, defaultsIndices.data(), defaultsIndices.size()));
    gl.glDrawElements(GL_TRIANGLES, GLsizei(defaultsIndices.size()), GL_UNSIGNED_SHORT, nullptr);

    // The quad as its two triangles, its normal from a buffer of its own.
    float quadNormals[4][3];
    for (auto& n : quadNormals)
        std::memcpy(n, kQuadNormal, sizeof(kQuadNormal));
    buffers.push_back(ReferenceFloatAttribute(gl, position, kQuadCorners, sizeof(kQuadCorners), 3, 0, 0));
    buffers.push_back(ReferenceFloatAttribute(gl, normal, quadNormals, sizeof(quadNormals), 3, 0, 0));
    buffers.push_back(ReferenceIndices(gl, kQuadTriangleIndices, 6));
    gl.glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);

    const bool read = ReadFramebufferImage(gl, 0, context.width, context.height, image);
    gl.glDisableVertexAttribArray(GLuint(position));
    gl.glDisableVertexAttribArray(GLuint(normal));
    gl.glUseProgram(0);
    gl.glBindVertexArray(0);
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.glDeleteBuffers(GLsizei(buffers.size()), buffers.data());
    gl.glDeleteVertexArrays(1, &vertexArray);
    gl.glDeleteProgram(cube.program);
    gl.glDeleteProgram(cubeRow.program);
    gl.glDeleteProgram(defaults.program);
    return read;
}

bool DrawVulkanReference(GfxSceneContext& context, ComparedImage& image)
{
    return DrawSceneStages(context, kMeshClear, kMeshReference_vert, kMeshColor_frag, 90, "mesh", image);
}

void Finish(GfxSceneContext& context)
{
    GfxDevice& device = *context.device;
    for (SceneMeshEntry& entry : s_Scene.meshes)
    {
        ReleaseMeshDrawData(entry.data);
        if (entry.mesh == nullptr)
            continue;
        entry.mesh->ReleaseDeviceBuffers(device);
        DestroyObjectInstance(entry.mesh);
    }
    if (s_Scene.cubeProgram != nullptr)
        ReleaseSceneObjects(device, nullptr, nullptr, s_Scene.cubeProgram, s_Scene.cubeRecord);
    else
        delete s_Scene.cubeRecord;
    if (s_Scene.cubeRowProgram != nullptr)
        ReleaseSceneObjects(device, nullptr, nullptr, s_Scene.cubeRowProgram, s_Scene.cubeRowRecord);
    else
        delete s_Scene.cubeRowRecord;
    if (s_Scene.defaultsProgram != nullptr)
        ReleaseSceneObjects(device, nullptr, nullptr, s_Scene.defaultsProgram, s_Scene.defaultsRecord);
    else
        delete s_Scene.defaultsRecord;
    s_Scene = MeshScene();
}
} // namespace

extern const GfxScene kSceneMesh;
const GfxScene kSceneMesh = {"mesh",
    "a cube of two sub-meshes, the same cube decompressed, a positions-only mesh on the default streams and a quads "
    "sub-mesh, drawn through their draw data",
    &Run, &ReadResult, &DrawReference, &Finish, &DrawVulkanReference};
