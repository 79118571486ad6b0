// Playing back a buffer of 10,000 DrawMesh commands against making the same draws directly, on the
// null device and on the GL device (llvmpipe).
//
// Engine side: one buffer holding 10,000 DrawMesh commands of a two-sub-mesh cube, each with its
// own matrix, with the built-in copy material ("Hidden/BlitCopy", loaded from the built-in
// resources file as the player loads it); each iteration executes it with the global shader state,
// cleans it up and cleans the node queue up (GL: then glFinish).
//
// Peers: on the null device, per draw the world matrix, the material's pass applied and one
// DrawBuffers call of the cube's prepared buffers (aim: execution at most 1.5 times as long); on GL,
// one program of two trivial stages and the cube in a vertex array, per draw a matrix uniform and
// one glDrawElements, then glFinish.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Batching/MeshBatching.h"
#include "Runtime/GfxDevice/Services/MeshDrawServices.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Rendering/Core/Benchmarks/CoreBenchmarkBuiltinResources.h"
#include "Runtime/Rendering/Core/Benchmarks/CoreBenchmarkGLDevice.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderState.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderSurfaceRegistry.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"

namespace
{
constexpr int kExecBenchDraws = 10000;

Matrix4x4f ExecBenchMatrix(int index)
{
    Matrix4x4f matrix = Matrix4x4f::identity;
    matrix.m_Data[0] = matrix.m_Data[5] = matrix.m_Data[10] = 0.01f;
    matrix.m_Data[12] = float(index % 100) * 0.02f - 1.0f;
    matrix.m_Data[13] = float(index / 100) * 0.02f - 1.0f;
    return matrix;
}

// A cube of 24 vertices (positions only) and two sub-meshes of 18 indices.
Mesh* MakeExecBenchCube(GfxDevice& device)
{
    Mesh* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    mesh->ResizeVertices(24, 0x01);
    dynamic_array<uint8_t> indices(kMemVertexData);
    for (uint16_t face = 0; face < 6; ++face)
    {
        for (uint16_t corner : {0, 1, 2, 2, 1, 3})
        {
            const uint16_t index = uint16_t(face * 4 + corner);
            indices.push_back(uint8_t(index & 0xFF));
            indices.push_back(uint8_t(index >> 8));
        }
    }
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
    mesh->SetIndexData(indices, subMeshes);
    mesh->UpdateDeviceBuffers(device);
    return mesh;
}

// What both sides of a pair draw with on the current device; everything goes at the end of the
// benchmark, before the device's scope.
class ExecBenchScene
{
public:
    ExecBenchScene(benchmark::State& state, GfxDevice& device) : m_Resources(state), m_Device(device)
    {
        if (!m_Resources.Ready())
            return;
        ResolveStaticVertexLayouts();
        CreateRenderSurfaceRegistry();
        CreateTempRenderTexturePool();
        m_Material = GetBlitMaterial(kBlitMaterialCopy);
        if (m_Material == nullptr)
        {
            state.SkipWithError("no built-in copy material");
            return;
        }
        m_Cube = MakeExecBenchCube(device);
        for (int i = 0; i < kExecBenchDraws; ++i)
            m_Buffer.AddDrawMesh(ExecBenchMatrix(i), m_Cube, m_Material, 0, 0, nullptr);
    }
    ~ExecBenchScene()
    {
        if (!m_Resources.Ready())
            return;
        m_Buffer.Clear();
        if (m_Cube != nullptr)
        {
            m_Cube->ReleaseDeviceBuffers(m_Device);
            DestroyObjectInstance(m_Cube);
        }
        for (int32_t kind : {kBlitMaterialCopy, kBlitMaterialTexArraySlice, kBlitMaterialCopyDepth})
        {
            if (Material* material = GetBlitMaterial(kind))
                DestroyObjectInstance(material);
        }
        ForgetBlitMaterials();
        GetTempRenderTexturePool()->DestroyAll();
        DestroyTempRenderTexturePool();
        DestroyRenderSurfaceRegistry();
    }
    ExecBenchScene(const ExecBenchScene&) = delete;
    ExecBenchScene& operator=(const ExecBenchScene&) = delete;

    bool Ready() const { return m_Cube != nullptr; }
    /// One playback of the buffer with its clean-ups.
    void Execute(RenderNodeQueue& queue)
    {
        m_Buffer.Execute(GetGlobalShaderState(), queue, 0, nullptr);
        m_Buffer.CleanupAfterExecution();
        queue.Cleanup();
    }
    Mesh& GetCube() { return *m_Cube; }
    Material& GetMaterial() { return *m_Material; }

private:
    CoreBenchmarkBuiltinResources m_Resources;
    GfxDevice& m_Device;
    Material* m_Material = nullptr;
    Mesh* m_Cube = nullptr;
    RenderingCommandBuffer m_Buffer {kMemRenderer};
};

// The null device the null pair runs on, made once (one device per process).
NullGfxDevice* StartExecBenchNullDevice()
{
    static NullGfxDevice* s_Device = [] {
        FillNullGpuCapabilities(GetGpuCapabilities());
        return CreateNullGfxDevice();
    }();
    SetGfxDevice(s_Device);
    SetExecutingGfxDevice(s_Device);
    return s_Device;
}

void BM_ExecuteDrawMeshNull(benchmark::State& state)
{
    NullGfxDevice* device = StartExecBenchNullDevice();
    ExecBenchScene scene(state, *device);
    if (!scene.Ready())
        return;
    RenderNodeQueue queue;
    for (auto _ : state)
        scene.Execute(queue);
    state.SetItemsProcessed(state.iterations() * kExecBenchDraws);
}

// The per-draw work the execution does, made by hand: the same world matrix kind, the same pass
// application through the material's state and one DrawBuffers of the prepared sub-mesh.
template <class Draw>
void RunDirectExecBenchDraws(benchmark::State& state, ExecBenchScene& scene, GfxDevice& device, Draw&& finish)
{
    Material& material = scene.GetMaterial();
    MaterialSharedState* shared = material.AcquireSharedData();
    Shader* shader = material.GetShader();
    ShaderPass* pass = shader->GetParsedForm()->GetActiveSubShader().GetPass(0);
    RenderNodeQueue queue;
    queue.AddNode();
    PrepareMeshForDrawing(scene.GetCube());
    if (!AttachMeshDrawDataToNode(scene.GetCube(), nullptr, 0, queue.GetPageCursor(0), queue.GetNode(0)))
    {
        state.SkipWithError("no draw data for the cube");
        shared->Release();
        return;
    }
    std::vector<Matrix4x4f> matrices;
    for (int i = 0; i < kExecBenchDraws; ++i)
        matrices.push_back(ExecBenchMatrix(i));
    GlobalShaderState& context = GetGlobalShaderState();
    for (auto _ : state)
    {
        for (int i = 0; i < kExecBenchDraws; ++i)
        {
            device.SetWorldMatrixAndType(matrices[size_t(i)], int32_t(ComputeTransformScaleKind(matrices[size_t(i)], 0.00001f)));
            const uint32_t channels = shared->ApplyPass(context, shader, pass, 0, true);
            if (channels == kShaderStateNoProgramMask)
                continue;
            MeshDrawBuffers buffers;
            DrawBuffersRange range;
            if (GetInstancedMeshBuffers(queue.GetNode(0), channels, 0, buffers, range))
                device.DrawBuffers(buffers.m_IndexBuffer, buffers.m_Streams, buffers.m_StreamCount, &range, 1, buffers.m_Declaration,
                    channels);
        }
        finish();
    }
    queue.Cleanup();
    shared->Release();
    state.SetItemsProcessed(state.iterations() * kExecBenchDraws);
}

void BM_DirectDrawMeshNull(benchmark::State& state)
{
    NullGfxDevice* device = StartExecBenchNullDevice();
    ExecBenchScene scene(state, *device);
    if (!scene.Ready())
        return;
    RunDirectExecBenchDraws(state, scene, *device, [] {});
}

void BM_ExecuteDrawMeshGL(benchmark::State& state)
{
    GfxDeviceGLES* device = StartCoreBenchmarkGLDevice();
    if (device == nullptr)
    {
        state.SkipWithError("no GL device on an offscreen context");
        return;
    }
    ExecBenchScene scene(state, *device);
    if (!scene.Ready())
        return;
    RenderNodeQueue queue;
    // The warming playback counts what reached GL: two triangles per face of sub-mesh 0.
    GLApiWrapper& gl = *gGL;
    GLuint query = 0;
    gl.glGenQueries(1, &query);
    gl.glBeginQuery(GL_PRIMITIVES_GENERATED, query);
    scene.Execute(queue);
    gl.glEndQuery(GL_PRIMITIVES_GENERATED);
    GLuint64 primitives = 0;
    gl.glGetQueryObjectui64v(query, GL_QUERY_RESULT, &primitives);
    gl.glDeleteQueries(1, &query);
    if (primitives < GLuint64(kExecBenchDraws) * 6)
    {
        state.SkipWithError("the playback did not make every draw");
        return;
    }
    for (auto _ : state)
    {
        scene.Execute(queue);
        gGL->glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kExecBenchDraws);
}

constexpr const char* kExecBenchVertexSource = "#version 330 core\n"
                                               "layout(location = 0) in vec3 position;\n"
                                               "uniform mat4 world;\n"
                                               "void main() { gl_Position = world * vec4(position, 1.0); }\n";
constexpr const char* kExecBenchFragmentSource = "#version 330 core\n"
                                                 "out vec4 color;\n"
                                                 "void main() { color = vec4(1.0, 0.0, 0.0, 1.0); }\n";

GLuint CompileExecBenchStage(GLApiWrapper& gl, GLenum stage, const char* source)
{
    const GLuint shader = gl.glCreateShader(stage);
    gl.glShaderSource(shader, 1, &source, nullptr);
    gl.glCompileShader(shader);
    GLint compiled = 0;
    gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    return compiled != 0 ? shader : 0;
}

void BM_DirectDrawMeshGL(benchmark::State& state)
{
    GfxDeviceGLES* device = StartCoreBenchmarkGLDevice();
    if (device == nullptr)
    {
        state.SkipWithError("no GL device on an offscreen context");
        return;
    }
    GLApiWrapper& gl = *gGL;
    const GLuint vertex = CompileExecBenchStage(gl, GL_VERTEX_SHADER, kExecBenchVertexSource);
    const GLuint fragment = CompileExecBenchStage(gl, GL_FRAGMENT_SHADER, kExecBenchFragmentSource);
    const GLuint program = gl.glCreateProgram();
    gl.glAttachShader(program, vertex);
    gl.glAttachShader(program, fragment);
    gl.glLinkProgram(program);
    GLint linked = 0;
    gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    std::vector<float> positions;
    for (int v = 0; v < 24; ++v)
    {
        positions.push_back((v & 1) ? 0.5f : -0.5f);
        positions.push_back((v & 2) ? 0.5f : -0.5f);
        positions.push_back(0.5f);
    }
    std::vector<uint16_t> indices;
    for (uint16_t face = 0; face < 6; ++face)
        for (uint16_t corner : {0, 1, 2, 2, 1, 3})
            indices.push_back(uint16_t(face * 4 + corner));
    GLuint vertexArray = 0;
    GLuint buffers[2] = {};
    gl.glGenVertexArrays(1, &vertexArray);
    gl.glGenBuffers(2, buffers);
    gl.glBindVertexArray(vertexArray);
    gl.glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(positions.size() * sizeof(float)), positions.data(), GL_STATIC_DRAW);
    gl.glEnableVertexAttribArray(0);
    gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint16_t)), indices.data(), GL_STATIC_DRAW);
    std::vector<Matrix4x4f> matrices;
    for (int i = 0; i < kExecBenchDraws; ++i)
        matrices.push_back(ExecBenchMatrix(i));
    if (vertex != 0 && fragment != 0 && linked != 0)
    {
        gl.glUseProgram(program);
        const GLint world = gl.glGetUniformLocation(program, "world");
        for (auto _ : state)
        {
            for (int i = 0; i < kExecBenchDraws; ++i)
            {
                gl.glUniformMatrix4fv(world, 1, GL_FALSE, matrices[size_t(i)].GetPtr());
                gl.glDrawElements(GL_TRIANGLES, 18, GL_UNSIGNED_SHORT, nullptr);
            }
            gl.glFinish();
        }
        state.SetItemsProcessed(state.iterations() * kExecBenchDraws);
    }
    else
        state.SkipWithError("the peer's program did not build");
    gl.glUseProgram(0);
    gl.glBindVertexArray(0);
    gl.glDeleteVertexArrays(1, &vertexArray);
    gl.glDeleteBuffers(2, buffers);
    gl.glDeleteProgram(program);
    gl.glDeleteShader(vertex);
    gl.glDeleteShader(fragment);
    // The device's binding cache still names what it bound before the peer ran.
    device->InvalidateState();
}

const bool g_ExecNullRatio = BenchmarkTimesReporter::RegisterRatio("BM_ExecuteDrawMeshNull", "BM_DirectDrawMeshNull");
const bool g_ExecGLRatio = BenchmarkTimesReporter::RegisterRatio("BM_ExecuteDrawMeshGL", "BM_DirectDrawMeshGL");
// The same without the rasteriser's threads, which the wall time holds on both sides.
const bool g_ExecGLCpuRatio = BenchmarkTimesReporter::RegisterCpuRatio("BM_ExecuteDrawMeshGL", "BM_DirectDrawMeshGL");
}

BENCHMARK(BM_ExecuteDrawMeshNull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectDrawMeshNull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExecuteDrawMeshGL)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectDrawMeshGL)->Unit(benchmark::kMillisecond);
