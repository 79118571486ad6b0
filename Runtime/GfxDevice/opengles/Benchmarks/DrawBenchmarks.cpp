// Draws through the GL device against their peers on the same offscreen context: the GL calls a
// static draw makes, counted by forwarding every entry point, against the minimum of one draw
// call; and the CPU time of tiny draws into a 1 x 1 target against a raw GL loop that issues only
// the calls such a draw needs (with nothing changed, glDrawElements alone). Ratios print after the
// table.
#include <benchmark/benchmark.h>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/Geometry/GfxBuffer.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceStates.h"
#include "Runtime/GfxDevice/Programs/GpuProgram.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Programs/GpuProgramValueStream.h"
#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/GfxDevice/Programs/ShaderStagePrograms.h"
#include "Runtime/GfxDevice/Geometry/VertexChannelLayout.h"
#include "Runtime/GfxDevice/Geometry/VertexStreamSource.h"
#include "Runtime/GfxDevice/opengles/Benchmarks/GLBenchmarkDevice.h"
#include "Runtime/GfxDevice/opengles/Buffers/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/Context/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLAllCallsCounter.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLSLTestVariants.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"

namespace
{
// A quad of "Test/Unlit" into a 1 x 1 render texture, its pass prepared once.
struct DrawBenchmarkScene
{
    GfxDeviceGLES* device = nullptr;
    GpuProgram* program = nullptr;
    GpuProgramCreationRecord record;
    GfxBuffer* vertices = nullptr;
    GfxBuffer* indices = nullptr;
    VertexDeclaration* declaration = nullptr;
    RenderSurface* target = nullptr;
    ShaderStagePrograms stages;
    dynamic_array<uint8_t> values {kMemDynamicArray};
    PreparedShaderValues prepared;
    VertexStreamSource stream;
    DrawBuffersRange range;
};

DrawBenchmarkScene* GetDrawBenchmarkScene()
{
    static DrawBenchmarkScene* s_Scene = [] () -> DrawBenchmarkScene* {
        GfxDeviceGLES* device = GetGLBenchmarkDevice();
        if (device == nullptr)
            return nullptr;
        DrawBenchmarkScene* scene = new DrawBenchmarkScene();
        scene->device = device;
        const GLSLTestVariant variant = GetGLSLTestVariant("Test/Unlit", kGLContextLevelCore45);
        scene->record.m_ShaderName = variant.name;
        scene->program = device->CreateGpuProgram(6, variant.text.c_str(), variant.text.size(), scene->record);
        if (scene->program == nullptr || !scene->program->IsSupported() || scene->record.m_CreatedParameters == nullptr)
            return nullptr;
        const float positions[12] = {-1, -1, 0, -1, 1, 0, 1, 1, 0, 1, -1, 0};
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        GfxBufferDesc vertexDesc;
        vertexDesc.m_Size = sizeof(positions);
        vertexDesc.m_Target = 1;
        vertexDesc.m_Stride = 12;
        scene->vertices = device->CreateBuffer(vertexDesc, positions, 0);
        GfxBufferDesc indexDesc;
        indexDesc.m_Size = sizeof(indices);
        indexDesc.m_Target = 2;
        indexDesc.m_Stride = 2;
        scene->indices = device->CreateBuffer(indexDesc, indices, 0);
        VertexChannelLayout layout;
        layout.channels[0] = {0, 0, 0, 3};
        scene->declaration = device->GetVertexDeclaration(layout);
        scene->target = device->CreateRenderColorSurface(device->CreateTextureID(), 1, 1, 1, 1, 2, 0, 0);

        Matrix4x4f identity;
        identity.SetIdentity();
        device->SetViewMatrix(identity);
        device->SetProjectionMatrix(identity);
        device->UpdateViewProjectionMatrix();
        device->SetWorldMatrix(identity);
        int32_t color = -1;
        InternPropertyName(color, "_Color");
        ShaderParameterSheet sheet;
        sheet.SetVector(color, Vector4f(1, 0.5f, 0.25f, 1));
        WriteValues(*scene->record.m_CreatedParameters, &sheet, nullptr, scene->values, 0, nullptr, nullptr,
            &device->GetBuiltinParamValues());
        scene->stages.programs[1] = scene->program;
        scene->stages.parameters[1] = scene->record.m_CreatedParameters;
        scene->prepared.values[1] = scene->values.data();
        scene->prepared.sizes[1] = uint32_t(scene->values.size());
        scene->stream.m_Buffer = scene->vertices;
        scene->stream.m_Stride = 12;
        scene->range.m_IndexCount = 6;
        scene->range.m_VertexCount = 4;
        return scene;
    }();
    if (s_Scene != nullptr)
        gGL = &s_Scene->device->GetApi();
    return s_Scene;
}

// Binds the target and the pass and draws once, so that what a benchmark measures is the steady state.
DrawBenchmarkScene* PrepareDrawBenchmark(benchmark::State& state)
{
    DrawBenchmarkScene* scene = GetDrawBenchmarkScene();
    if (scene == nullptr)
    {
        state.SkipWithError("no GL device or program on the offscreen context");
        return nullptr;
    }
    RenderTargetSetup setup;
    setup.color[0] = scene->target;
    setup.colorCount = 1;
    scene->device->SetRenderTargets(setup);
    scene->device->SetViewport(RectInt {0, 0, 1, 1});
    scene->device->SetShadersThreadable(scene->stages, scene->prepared);
    scene->device->DrawBuffers(scene->indices, &scene->stream, 1, &scene->range, 1, scene->declaration, 1);
    return scene;
}

void DrawStatic(DrawBenchmarkScene& scene)
{
    scene.device->DrawBuffers(scene.indices, &scene.stream, 1, &scene.range, 1, scene.declaration, 1);
}

// Static draws of one bound pass: every GL call counted, one per draw expected.
void BM_StaticDrawGLCalls(benchmark::State& state)
{
    DrawBenchmarkScene* scene = PrepareDrawBenchmark(state);
    if (scene == nullptr)
        return;
    GLAllCallsCounter calls(scene->device->GetApi());
    for (auto _ : state)
        DrawStatic(*scene);
    const double perDraw = double(calls.Count()) / double(state.iterations());
    state.counters["glCallsPerDraw"] = perDraw;
    state.counters["minimum"] = 1.0;
}

// The same with the pass set again before each draw, as a renderer does per object: the value
// stream's view-projection, a matrix of the value table, is sent with every binding.
void BM_StaticDrawRebindingPassGLCalls(benchmark::State& state)
{
    DrawBenchmarkScene* scene = PrepareDrawBenchmark(state);
    if (scene == nullptr)
        return;
    GLAllCallsCounter calls(scene->device->GetApi());
    for (auto _ : state)
    {
        scene->device->SetShadersThreadable(scene->stages, scene->prepared);
        DrawStatic(*scene);
    }
    state.counters["glCallsPerDraw"] = double(calls.Count()) / double(state.iterations());
    state.counters["minimum"] = 1.0;
}

// 100,000 tiny draws into the 1 x 1 target through the device.
void BM_TinyDrawsThroughDevice(benchmark::State& state)
{
    DrawBenchmarkScene* scene = PrepareDrawBenchmark(state);
    if (scene == nullptr)
        return;
    for (auto _ : state)
        DrawStatic(*scene);
    scene->device->GetApi().glFinish();
}

// The peer: the same draws as raw GL on the state the device left, which needs only the draw.
void BM_TinyDrawsRawGL(benchmark::State& state)
{
    DrawBenchmarkScene* scene = PrepareDrawBenchmark(state);
    if (scene == nullptr)
        return;
    GLApiWrapper& gl = scene->device->GetApi();
    for (auto _ : state)
        gl.glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
    gl.glFinish();
}

BENCHMARK(BM_StaticDrawGLCalls)->Iterations(1000);
BENCHMARK(BM_StaticDrawRebindingPassGLCalls)->Iterations(1000);
BENCHMARK(BM_TinyDrawsThroughDevice)->Iterations(100000);
BENCHMARK(BM_TinyDrawsRawGL)->Iterations(100000);
// Ratios go by full run name, which carries the fixed iteration count.
const bool kTinyDrawRatio = BenchmarkTimesReporter::RegisterRatio("BM_TinyDrawsThroughDevice/iterations:100000",
    "BM_TinyDrawsRawGL/iterations:100000");
} // namespace
