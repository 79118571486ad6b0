// Warming one shader variant up on the GL device against linking its GLSL directly, on the
// offscreen llvmpipe context. The warm-up applies a pass whose vertex and fragment variants are
// new, which makes and links their program, and draws the zero-area triangle; the peer, the
// floor, compiles the variant's two stages, attaches and links them (the same text, split at its
// stage sections) and draws one triangle with the program and no vertex input, since the driver
// finishes a program's compilation at its first draw. Each iteration uses a text of its own (a numbered comment in both stages), so
// neither the device's program look-ups nor the driver's shader cache serve it from an earlier
// one; glFinish ends both. The pass is made and released outside the timing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/GfxDevice/GlobalShaderState.h"
#include "Runtime/GfxDevice/GpuProgramSourceSplit.h"
#include "Runtime/GfxDevice/ShaderParameterSheet.h"
#include "Runtime/GfxDevice/opengles/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/GLTranslationTables.h"
#include "Runtime/GfxDevice/opengles/Tests/GLSLTestVariants.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Rendering/Core/Benchmarks/CoreBenchmarkGLDevice.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Rendering/Shaders/Programs/ShaderProgram.h"
#include "Runtime/Rendering/Shaders/Programs/ShaderProgramSet.h"
#include "Runtime/Rendering/Shaders/ShaderWarmup.h"

namespace
{
// The GLSL program type of the GL device.
constexpr int32_t kWarmupBenchGLSLType = 7;

// "Test/Unlit" with a numbered comment opening both stages (comments may precede the version line).
std::string NumberedWarmupBenchText(uint64_t number)
{
    static const std::string unlit = GetGLSLTestVariant("Test/Unlit", kGLContextLevelCore45).text;
    const std::string comment = "// warm-up " + std::to_string(number) + "\n";
    return "#ifdef VERTEX\n" + comment + "#endif\n#ifdef FRAGMENT\n" + comment + "#endif\n" + unlit;
}

// A normal pass whose two stages hold one variant of `text` each; released by the caller.
ShaderPass* MakeWarmupBenchPass(const std::string& text, const GlobalShaderState& context)
{
    auto* pass = new ShaderPass(kShaderPassNormal);
    for (int32_t slot : {kShaderStateVertexSlot, kShaderStateFragmentSlot})
    {
        ShaderProgramSet* set = ShaderProgramSet::Create(kMemShader, 1, slot);
        set->AddVariant(new ShaderProgram("WarmupBench", kWarmupBenchGLSLType, reinterpret_cast<const uint8_t*>(text.data()),
            text.size(), &pass->GetUsedPropertyNames(), ShaderKeywordBits()));
        pass->GetState().SetStageProgram(slot, set, nullptr);
        set->Release();
    }
    const ShaderParameterSheet* global = &context.GetGlobalSheet();
    pass->GetState().GetOrCreateDeviceStates(0, global, global);
    return pass;
}

void BM_WarmUpVariantGL(benchmark::State& state)
{
    GfxDeviceGLES* device = StartCoreBenchmarkGLDevice();
    if (device == nullptr)
    {
        state.SkipWithError("no GL device on an offscreen context");
        return;
    }
    ResolveStaticVertexLayouts();
    GlobalShaderState context(GlobalShaderState::WorkingCopy {});
    uint64_t number = 0;
    int64_t applied = 0;
    WarmupSession session;
    if (!session.CanDraw())
    {
        state.SkipWithError("the warm-up geometry could not be written");
        return;
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        ShaderPass* pass = MakeWarmupBenchPass(NumberedWarmupBenchText(++number), context);
        state.ResumeTiming();
        applied += WarmUpVariant(nullptr, *pass, ShaderKeywordBits(), session.GetGeometry(), context) ? 1 : 0;
        gGL->glFinish();
        state.PauseTiming();
        pass->Release();
        state.ResumeTiming();
    }
    if (applied != int64_t(state.iterations()))
        state.SkipWithError("a warm-up variant was not applied");
}

void BM_LinkProgramGL(benchmark::State& state)
{
    if (StartCoreBenchmarkGLDevice() == nullptr)
    {
        state.SkipWithError("no GL device on an offscreen context");
        return;
    }
    GLApiWrapper& gl = *gGL;
    uint32_t vertexArray = 0;
    gl.glGenVertexArrays(1, &vertexArray);
    uint64_t number = 0;
    bool linked = true;
    for (auto _ : state)
    {
        state.PauseTiming();
        const core::string source(NumberedWarmupBenchText(++number).c_str(), kMemTempAlloc);
        core::string vertexText(kMemTempAlloc), fragmentText(kMemTempAlloc), rest(kMemTempAlloc), unused(kMemTempAlloc);
        SplitGpuProgramSource(vertexText, "VERTEX", source, rest);
        SplitGpuProgramSource(fragmentText, "FRAGMENT", rest, unused);
        state.ResumeTiming();
        uint32_t vertex = gl.CreateShader(kGLVertexShader, vertexText.c_str());
        uint32_t fragment = gl.CreateShader(kGLFragmentShader, fragmentText.c_str());
        uint32_t program = gl.CreateProgram(vertex, 0, 0, 0, fragment);
        gl.LinkProgram(program);
        linked &= gl.CheckProgram(program);
        gl.glBindVertexArray(vertexArray);
        gl.glUseProgram(program);
        gl.glDrawArrays(GL_TRIANGLES, 0, 3);
        gl.glFinish();
        state.PauseTiming();
        gl.DeleteShader(vertex);
        gl.DeleteShader(fragment);
        gl.DeleteProgram(program);
        state.ResumeTiming();
    }
    gl.glUseProgram(0);
    gl.glBindVertexArray(0);
    gl.glDeleteVertexArrays(1, &vertexArray);
    // The raw calls went past the wrapper's record of the bindings: start it afresh.
    gl.ResetState();
    if (!linked)
        state.SkipWithError("the variant's program did not link");
}

const bool g_WarmupRatio = BenchmarkTimesReporter::RegisterRatio("BM_WarmUpVariantGL", "BM_LinkProgramGL");
} // namespace

BENCHMARK(BM_WarmUpVariantGL)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LinkProgramGL)->Unit(benchmark::kMicrosecond);
